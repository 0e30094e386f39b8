// Drive Bus through `busbuddies --headless`, read from its trace: a drive
// with the wheel held left that collects all four children and returns to
// the map, and a straight drive that crashes and builds the scene anew.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/trace_run.h"

namespace {

using bbtest::at;
using bbtest::Json;
using bbtest::select;

const bbtest::TraceRun kRun{BB_RUNNER, BB_DRIVE_E2E_DIR, BB_DRIVE_E2E_OUT};

using bbtest::plays;

}  // namespace

TEST(DriveBusEndToEnd, WheelHeldLeftCollectsAllFourChildrenAndReturnsToTheMap) {
  const std::vector<Json> events = kRun.run("map_drive_map", {"--scene", "Level_Screen"});
  ASSERT_FALSE(events.empty());
  const auto transitions = bbtest::fromTheMapAndBack(events, "Phase_4Bus");
  ASSERT_EQ(transitions.size(), 3u);
  const double built = at(transitions[1]);
  const auto multitouch = select(events, "host", {{"method", "multitouchon"}});
  ASSERT_EQ(multitouch.size(), 1u);
  EXPECT_NEAR(at(multitouch[0]), built, 0.05);

  // Four arrivals, each with its prompt; three pickups with the tap sound and
  // the fanfare for the last one.
  EXPECT_EQ(plays(events, "bus break stop.mp3").size(), 4u);
  EXPECT_EQ(plays(events, "hey there is a passenger .mp3").size(), 2u);
  EXPECT_EQ(plays(events, "pick the passenger .mp3").size(), 2u);
  EXPECT_EQ(plays(events, "character tap.mp3").size(), 3u);
  const auto fanfare = plays(events, "particle 3.mp3");
  ASSERT_EQ(fanfare.size(), 1u);
  EXPECT_NEAR(at(transitions[2]), at(fanfare[0]) + 2.0, 0.05);
  bbtest::expectNoWarnings(events);
}

TEST(DriveBusEndToEnd, StraightDriveCrashesAndTheSceneIsBuiltAnew) {
  const std::vector<Json> events = kRun.run("map_drive_crash", {"--scene", "Level_Screen"});
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(bbtest::sceneNames(events),
            (std::vector<std::string>{"Main_Screen", "Level_Screen", "Phase_4Bus", "Phase_4Bus", "Level_Screen"}));
  const auto crash = plays(events, "bus break stop.mp3");
  ASSERT_EQ(crash.size(), 1u);
  const auto transitions = select(events, "transition");
  ASSERT_EQ(transitions.size(), 4u);
  EXPECT_EQ(transitions[2]["to"], "Phase_4Bus");
  EXPECT_EQ(transitions[2]["kind"], "none");
  EXPECT_NEAR(at(transitions[2]), at(crash[0]) + 4.0, 0.05);
  EXPECT_EQ(transitions[3]["to"], "Level_Screen");
  EXPECT_EQ(transitions[3]["kind"], "fade");
  EXPECT_EQ(plays(events, "let's drive the bus.mp3").size(), 2u);
  EXPECT_TRUE(plays(events, "character tap.mp3").empty());
  bbtest::expectNoWarnings(events);
}
