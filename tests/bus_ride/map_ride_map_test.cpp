// A whole bus ride through `busbuddies --headless`, read from its trace: the
// map starts the ride from spot 6, a script fastens the belts, hands out four
// tickets, serves four dishes, opens the box and gives four toys, and the
// ride returns to the map.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/trace_run.h"

namespace {

using bbtest::at;
using bbtest::Json;
using bbtest::select;

const bbtest::TraceRun kRun{BB_RUNNER, BB_RIDE_E2E_DIR, BB_RIDE_E2E_OUT};

using bbtest::plays;

}  // namespace

TEST(BusRideEndToEnd, FromTheMapThroughEveryStageAndBackToTheMap) {
  const std::vector<Json> events = kRun.run("map_ride_map", {"--scene", "Level_Screen"});
  ASSERT_FALSE(events.empty());

  const auto transitions = bbtest::fromTheMapAndBack(events, "Phase_6_Travelling");
  ASSERT_EQ(transitions.size(), 3u);

  // Every stage's sounds, as often as the stage makes them.
  const struct {
    const char* file;
    size_t times;
  } stages[] = {
      {"tap on the passenegers to fasten the sit belt.mp3", 1},
      {"tap on the bag .mp3", 4},
      {"machine switch tap.mp3", 4},
      {"paper out.mp3", 4},
      {"it's snacks time .mp3", 1},
      {"serve the foods to passengers .mp3", 1},
      {"eating.mp3", 4},
      {"enjoy the snacks .mp3", 2},
      {"open the surprise .mp3", 1},
      {"box open pop up.mp3", 1},
      {"toy put tap.mp3", 4},
      {"they have reached to their destination .mp3", 1},
  };
  for (const auto& s : stages) EXPECT_EQ(plays(events, s.file).size(), s.times) << s.file;

  // The stages follow one another, and the map comes 5 s after the fourth toy.
  const auto firstOf = [&](const char* file) {
    const auto p = plays(events, file);
    return p.empty() ? -1.0 : at(p.front());
  };
  EXPECT_LT(firstOf("tap on the bag .mp3"), firstOf("it's snacks time .mp3"));
  EXPECT_LT(firstOf("it's snacks time .mp3"), firstOf("eating.mp3"));
  EXPECT_LT(firstOf("eating.mp3"), firstOf("open the surprise .mp3"));
  const auto toys = plays(events, "toy put tap.mp3");
  ASSERT_FALSE(toys.empty());
  EXPECT_NEAR(at(transitions[2]), at(toys.back()) - 0.1 + 5, 0.05);

  bbtest::expectNoWarnings(events);
}
