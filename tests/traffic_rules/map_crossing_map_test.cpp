// Traffic Rules through `busbuddies --headless`, read from its trace: the map
// starts the activity from spot 3, a script taps the three children in turn,
// and the activity returns to the map by itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/trace_run.h"

namespace {

using bbtest::at;
using bbtest::Json;
using bbtest::select;

const bbtest::TraceRun kRun{BB_RUNNER, BB_CROSSING_E2E_DIR, BB_CROSSING_E2E_OUT};

using bbtest::plays;

}  // namespace

TEST(TrafficRulesEndToEnd, FromTheMapAcrossTheRoadAndBackToTheMap) {
  const std::vector<Json> events = kRun.run("map_crossing_map", {"--scene", "Level_Screen"});
  ASSERT_FALSE(events.empty());

  const auto transitions = bbtest::fromTheMapAndBack(events, "Phase8");
  ASSERT_EQ(transitions.size(), 3u);
  const double built = at(transitions[1]);

  // The three taps each started a crossing and each child was praised 15 s later.
  const auto taps = plays(events, "other button.mp3");
  const auto praise = plays(events, "P8_good job .mp3");
  ASSERT_EQ(taps.size(), 3u);
  ASSERT_EQ(praise.size(), 3u);
  EXPECT_GT(at(taps[0]), built + 22.0) << "no crossing before the bus has stopped";
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(at(praise[i]) - at(taps[i]), 15.0, 0.05) << i;

  // Completion burst 5.7 s and the map 7.7 s after boy_3's walk ends.
  const auto burst = plays(events, "particle 3.mp3");
  ASSERT_EQ(burst.size(), 1u);
  EXPECT_NEAR(at(burst[0]) - at(praise[2]), 5.7, 0.05);
  EXPECT_NEAR(at(transitions[2]) - at(praise[2]), 7.7, 0.05);

  bbtest::expectNoWarnings(events);
}
