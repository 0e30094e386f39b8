// Title screen -> map -> an activity, and the map's back button, through
// `busbuddies --headless`, read from its trace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/trace_run.h"

namespace {

using bbtest::at;
using bbtest::Json;
using bbtest::select;

// Each test plays one script through the runner, picks events out of the returned list with
// `select`, asserts how many there are before indexing, and then checks their times. The moment a
// touch took effect is read from the sound it plays, so later events are measured from that sound.
const bbtest::TraceRun kRun{BB_RUNNER, BB_SCRIPT_DIR, BB_RUN_DIR};

constexpr double kSlack = 0.05;  // a few frames

}  // namespace

TEST(MapEndToEnd, TitleToMapToBusRace) {
  const std::vector<Json> events = kRun.run("title_map_activity");
  ASSERT_FALSE(events.empty());

  const auto ads = select(events, "host", {{"method", "showInterstitialAd"}});
  ASSERT_EQ(ads.size(), 1u) << "the map asks for the advertisement as it is built";
  EXPECT_NEAR(at(ads[0]), 11.5, kSlack);
  // The advertisement is asked for at 11.5 s, but the map's scene event follows 1 s later, at 12.5
  // s.
  const auto map = select(events, "scene", {{"name", "Level_Screen"}});
  ASSERT_EQ(map.size(), 1u);
  EXPECT_NEAR(at(map[0]), 12.5, kSlack);

  const auto chime = select(events, "effect", {{"action", "play"}, {"file", "particle 2.mp3"}});
  ASSERT_EQ(chime.size(), 1u);
  const double touched = at(chime[0]);
  EXPECT_NEAR(touched, 14.0, kSlack);

  const auto toRace = select(events, "transition", {{"to", "Phase9"}});
  ASSERT_EQ(toRace.size(), 1u);
  EXPECT_EQ(toRace[0]["kind"], "round-fade");
  EXPECT_EQ(toRace[0]["duration"], 1.0);
  // The fade starts 3 s after the chime and lasts 1 s, so a chime at 14.0 s gives the transition
  // at 17.0 s and the race at 18.0 s.
  EXPECT_NEAR(at(toRace[0]), touched + 3.0, kSlack);
  const auto race = select(events, "scene", {{"name", "Phase9"}});
  ASSERT_EQ(race.size(), 1u);
  EXPECT_NEAR(at(race[0]), touched + 4.0, kSlack);
}

TEST(MapEndToEnd, TheBackButtonLeadsHome) {
  const std::vector<Json> events = kRun.run("map_spot_and_back");
  ASSERT_FALSE(events.empty());

  const auto button = select(events, "effect", {{"action", "play"}, {"file", "other button.mp3"}});
  ASSERT_EQ(button.size(), 1u);
  EXPECT_NEAR(at(button[0]), 15.0, 0.1) << "the button acts as the finger lifts";
  const auto transitions = select(events, "transition");
  ASSERT_EQ(transitions.size(), 2u) << "title -> map, map -> title";
  EXPECT_EQ(transitions[1]["to"], "Main_Screen");
  EXPECT_EQ(transitions[1]["kind"], "round-fade");
  EXPECT_EQ(transitions[1]["duration"], 1.0);
  EXPECT_NEAR(at(transitions[1]), at(button[0]) + 0.3, kSlack);
  // The first Main_Screen event is the launch, the second the return: 0.3 s before the fade plus
  // its 1 s make 1.3 s.
  const auto title = select(events, "scene", {{"name", "Main_Screen"}});
  ASSERT_EQ(title.size(), 2u);
  EXPECT_NEAR(at(title[1]), at(button[0]) + 1.3, kSlack);
}
