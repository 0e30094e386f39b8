// The title screen to the map through `busbuddies --headless`, read from its trace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/trace_run.h"

namespace {

using bbtest::at;
using bbtest::Json;
using bbtest::select;

const bbtest::TraceRun kRun{BB_RUNNER, BB_E2E_DIR, BB_E2E_OUT};

}  // namespace

TEST(EndToEnd, TitleScreenToTheMap) {
  const std::vector<Json> events = kRun.run("title_to_map");
  ASSERT_FALSE(events.empty());

  // Launch: the music loops, 0.5 then 1.0 from the title's switch; English is reported.
  const auto music = select(events, "music", {{"action", "play"}});
  ASSERT_EQ(music.size(), 1u);
  EXPECT_EQ(music[0]["file"], "ZBR_MainScreen.mp3");
  EXPECT_EQ(music[0]["loop"], true);
  const auto volumes = select(events, "music-volume");
  ASSERT_GE(volumes.size(), 2u);
  EXPECT_EQ(volumes[0]["value"], 0.5);
  EXPECT_EQ(volumes[1]["value"], 1.0);
  const auto language = select(events, "host", {{"method", "call_multilang"}});
  ASSERT_EQ(language.size(), 1u);
  EXPECT_EQ(language[0]["args"], Json::array({"13"}));
  EXPECT_EQ(at(language[0]), 0);

  // The bus sound loops from the start and stops when the title drops at 8.5 s.
  const auto bus = select(events, "effect", {{"action", "play"}, {"file", "bus start.mp3"}});
  ASSERT_EQ(bus.size(), 1u);
  EXPECT_EQ(bus[0]["loop"], true);
  const auto busStop = select(events, "effect", {{"action", "stop"}, {"id", bus[0]["id"]}});
  ASSERT_EQ(busStop.size(), 1u);
  EXPECT_NEAR(at(busStop[0]), 8.5, 0.05);

  // Play at 11 s: more-apps hidden again, the burst sound, the round fade at 11.5 s.
  const auto hideMore = select(events, "host", {{"method", "hideMore"}});
  ASSERT_EQ(hideMore.size(), 2u);
  EXPECT_NEAR(at(hideMore[1]), 11.0, 0.05);
  const auto burst = select(events, "effect", {{"action", "play"}, {"file", "particle.mp3"}});
  ASSERT_EQ(burst.size(), 1u);
  EXPECT_NEAR(at(burst[0]), 11.0, 0.05);
  const auto transitions = select(events, "transition");
  ASSERT_EQ(transitions.size(), 1u);
  EXPECT_EQ(transitions[0]["kind"], "round-fade");
  EXPECT_EQ(transitions[0]["duration"], 1.0);
  EXPECT_EQ(transitions[0]["to"], "Level_Screen");
  EXPECT_NEAR(at(transitions[0]), 11.5, 0.05);
  const auto map = select(events, "scene", {{"name", "Level_Screen"}});
  ASSERT_EQ(map.size(), 1u);
  EXPECT_NEAR(at(map[0]), 12.5, 0.05);

  // Every asset the title screen names is in the pack.
  bbtest::expectNoWarnings(events);
}
