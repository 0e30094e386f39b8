// A whole visit through `busbuddies --headless`, read from its trace and a
// dump: the map starts Bus Paint at spot 5, the child washes the bus,
// decorates it with all four tools, taps Done and the down button, and the
// finale leads back to the map.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/trace_run.h"

namespace {

using bbtest::at;
using bbtest::Json;
using bbtest::select;

const bbtest::TraceRun kRun{BB_RUNNER, BB_PAINT_E2E_DIR, BB_PAINT_E2E_OUT};

using bbtest::plays;

// The sprites of a dump that show `picture` on screen: they and every
// ancestor are visible.
void collect(const Json& node, const std::string& picture, bool onScreen, std::vector<Json>& out) {
  onScreen = onScreen && node["visible"] == true;
  if (onScreen && node["type"] == "sprite" && node["picture"] == picture) out.push_back(node);
  if (node.contains("children"))
    for (const Json& c : node["children"]) collect(c, picture, onScreen, out);
}

std::vector<Json> shown(const Json& dump, const std::string& picture) {
  std::vector<Json> out;
  collect(dump, picture, true, out);
  return out;
}

}  // namespace

TEST(BusPaintEndToEnd, FromSpotFiveThroughWashingAndDecoratingBackToTheMap) {
  const std::vector<Json> events = kRun.run("map_paint_map", {"--scene", "Level_Screen"});
  ASSERT_FALSE(events.empty());

  const auto transitions = bbtest::fromTheMapAndBack(events, "phase_5_Paint_The_Bus");
  ASSERT_EQ(transitions.size(), 3u);

  // Washing: the looping shower sound ends with the dust; the colour prompt
  // follows the towel.
  const auto shower = plays(events, "shower.mp3");
  ASSERT_EQ(shower.size(), 1u);
  EXPECT_EQ(shower[0]["loop"], true);
  EXPECT_FALSE(select(events, "effect", {{"action", "stop-all"}}).empty());
  const auto colourPrompt = plays(events, "it's time to color the bus .mp3");
  ASSERT_EQ(colourPrompt.size(), 1u);
  EXPECT_GT(at(colourPrompt[0]), at(shower[0]));

  // One reward per choice: colour 2, sticker 1, tyre 4; the painting finished.
  for (const char* reward : {"good choice.mp3", "super cool.mp3", "so smart.mp3", "stylish tire .mp3"})
    EXPECT_EQ(plays(events, reward).size(), 1u) << reward;
  EXPECT_EQ(plays(events, "particle 3.mp3").size(), 4u) << "shower, towel, painting, finale";

  // The finale: the map 6.5 s after it starts.
  const auto finale = plays(events, "the bus looks so clean and beautiful good job .mp3");
  ASSERT_EQ(finale.size(), 1u);
  EXPECT_NEAR(at(transitions[2]), at(finale[0]) + 6.5, 0.05);

  bbtest::expectNoWarnings(events);

  // The decorated bus, dumped just before Done.
  std::ifstream in(bbtest::outFor(BB_PAINT_E2E_OUT) + "/decorated.json");
  ASSERT_TRUE(in.good());
  const Json dump = Json::parse(in);
  EXPECT_EQ(shown(dump, "phase5_Color_bus_2.png").size(), 1u);
  EXPECT_EQ(shown(dump, "phase5_Bus_Window2.png").size(), 1u);
  EXPECT_EQ(shown(dump, "phase5_Bus_Pattern_3.png").size(), 1u);
  EXPECT_EQ(shown(dump, "phase5_Tyre_4.png").size(), 2u);
  EXPECT_TRUE(shown(dump, "phase5_Tyre.png").empty());
  const auto sticker = shown(dump, "phase5_Sticker_1.png");
  ASSERT_EQ(sticker.size(), 1u);
  const Json& box = sticker[0]["box"];
  EXPECT_NEAR(box[0].get<double>() + box[2].get<double>() / 2, 400, 1) << "dragged to (400, 450)";
  EXPECT_NEAR(box[1].get<double>() + box[3].get<double>() / 2, 450, 1);
  const auto dust = shown(dump, "phase5_busDust.png");
  ASSERT_EQ(dust.size(), 1u);
  EXPECT_EQ(dust[0]["opacity"], 0);
}
