// A whole race through `busbuddies --headless`, read from its trace: the map
// starts the race, the child wins in top gear, the popup's map button leads
// back to the map.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/trace_run.h"

namespace {

using bbtest::at;
using bbtest::Json;
using bbtest::select;

const bbtest::TraceRun kRun{BB_RUNNER, BB_RACE_E2E_DIR, BB_RACE_E2E_OUT};

using bbtest::plays;

}  // namespace

TEST(BusRaceEndToEnd, FromTheMapToAWinAndBackToTheMap) {
  const std::vector<Json> events = kRun.run("map_race_map", {"--scene", "Level_Screen"});
  ASSERT_FALSE(events.empty());

  // The title is replaced by the map at once (--scene).
  const auto transitions = bbtest::fromTheMapAndBack(events, "Phase9");
  const auto scenes = select(events, "scene");
  ASSERT_EQ(transitions.size(), 3u);
  EXPECT_NEAR(at(transitions[1]), 4.2, 0.05);
  const double raceBuilt = at(transitions[1]);

  // Multi-touch asked for once the race is built; four countdown steps a second apart.
  const auto multitouch = select(events, "host", {{"method", "multitouchon"}});
  ASSERT_EQ(multitouch.size(), 1u);
  EXPECT_NEAR(at(multitouch[0]), raceBuilt, 0.05);
  for (int n = 1; n <= 4; ++n) {
    const auto step = plays(events, "CountDown_SOund" + std::to_string(n) + ".m4a");
    ASSERT_EQ(step.size(), 1u) << n;
    EXPECT_NEAR(at(step[0]), raceBuilt + 3.5 + n, 0.05) << n;
  }

  // Each gear's engine loop started once, looping, and stopped by its id.
  for (const char* loop : {"P9_first speed.mp3", "P9_second speed.mp3", "P9_third speed.mp3", "P9_forth speed.mp3"}) {
    const auto started = plays(events, loop);
    ASSERT_EQ(started.size(), 1u) << loop;
    EXPECT_EQ(started[0]["loop"], true) << loop;
    EXPECT_EQ(select(events, "effect", {{"action", "stop"}, {"id", started[0]["id"]}}).size(), 1u) << loop;
  }
  EXPECT_EQ(plays(events, "P9_gear change.mp3").size(), 3u);

  // The child wins; the map button follows the popup.
  const auto won = plays(events, "you_won.mp3");
  ASSERT_EQ(won.size(), 1u);
  EXPECT_TRUE(plays(events, "you_lost.mp3").empty());
  EXPECT_EQ(plays(events, "particle 3.mp3").size(), 1u);
  const auto tap = plays(events, "tap button.mp3");
  ASSERT_EQ(tap.size(), 1u);
  EXPECT_GT(at(tap[0]), at(won[0]) + 1.0);
  EXPECT_NEAR(at(transitions[2]), at(tap[0]), 0.05);
  EXPECT_NEAR(at(scenes.back()), at(tap[0]) + 1.0, 0.05);

  bbtest::expectNoWarnings(events);
}
