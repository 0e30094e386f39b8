// A whole dressing through `busbuddies --headless`, read from its trace: the
// map starts Driver Dressup from spot 7, the child picks a choice in every
// category (shoes from the second page), takes the shirt off again, taps
// Done and is back on the map 4 s later.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/trace_run.h"

namespace {

using bbtest::at;
using bbtest::Json;
using bbtest::select;

const bbtest::TraceRun kRun{BB_RUNNER, BB_DRESSUP_E2E_DIR, BB_DRESSUP_E2E_OUT};

using bbtest::plays;

}  // namespace

TEST(DressupEndToEnd, FromTheMapThroughEveryCategoryToDoneAndBackToTheMap) {
  const std::vector<Json> events = kRun.run("map_dressup_map", {"--scene", "Level_Screen"});
  ASSERT_FALSE(events.empty());

  const auto transitions = bbtest::fromTheMapAndBack(events, "Phase_7_Dressup");
  ASSERT_EQ(transitions.size(), 3u);
  EXPECT_NEAR(at(transitions[1]), 4.2, 0.05);
  const double built = at(transitions[1]);
  const auto hide = select(events, "host", {{"method", "hideMore"}});
  ASSERT_FALSE(hide.empty());
  EXPECT_NEAR(at(hide.back()), built, 0.05) << "the more-apps button hidden as the dressup is built";
  const auto intro = plays(events, "it's dress up time.mp3");
  ASSERT_EQ(intro.size(), 1u);
  EXPECT_NEAR(at(intro[0]), built, 0.05);

  // One sparkle per choice; the shirt's second tap takes it off without one.
  for (const char* sparkle : {"4. sparkle for cap.mp3", "5. sparkle for glares.mp3", "2.sparkle for pant.mp3",
                              "3. sparkle for shoe.mp3", "1.sparkle for dress.mp3"})
    EXPECT_EQ(plays(events, sparkle).size(), 1u) << sparkle;
  EXPECT_EQ(plays(events, "tap button.mp3").size(), 5u + 6u);  // categories and choices; page turns are silent
  EXPECT_EQ(plays(events, "it's time to choose the cap .mp3").size(), 1u);

  const auto done = plays(events, "particle 3.mp3");
  ASSERT_EQ(done.size(), 1u);
  EXPECT_NEAR(at(transitions[2]), at(done[0]) + 4.0, 0.05);

  bbtest::expectNoWarnings(events);
}
