// Every control a player must reach lies fully inside the design area, read
// from dumps of the title screen, the map and Bus Race in the headless runner.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/trace_run.h"

namespace {

using bbtest::Json;

struct Screen {
  const char* dump;
  std::vector<std::string> controls;  // pictures of what a child touches
};

const Screen kScreens[] = {
    {"title.json", {"MainScrren_Play1.png", "MainScrren_Sound_On.png"}},
    {"map.json",
     {"Setting_Back.png", "levle_scren_pop-up.png", "levle_screen1.png", "levle_2_house.png", "level_3_road.png",
      "levle_4_levle_screen_background.png", "levle_5_level_screen_bus.png", "levle_screen_level_7_bg.png",
      "levle_6_levle_scrren_bus.png", "levle_8_levle_screen_2.png"}},
    {"race.json", {"Phase9_gas.png", "Phase9_handle.png", "Phase9_gear_box.png", "Setting_Setting.png"}},
};

// Visible nodes showing one of `pictures`, with their boxes.
void collect(const Json& node, const std::set<std::string>& pictures, std::vector<Json>& out) {
  if (!node.value("visible", true)) return;
  if (node.contains("picture") && node["picture"].is_string() && pictures.count(node["picture"])) out.push_back(node);
  if (node.contains("children"))
    for (const Json& child : node["children"]) collect(child, pictures, out);
}

}  // namespace

TEST(EndToEnd, ControlsLieInsideTheScreen) {
  const std::string out = std::string(BB_E2E_OUT) + "/controls";
  const std::string scriptDir = std::string(BB_E2E_OUT) + "/controls_script";
  std::filesystem::create_directories(scriptDir);
  // The title's buttons have arrived by 10.9 s; spot 8 opens Bus Race, whose
  // controls are all placed once its touches come on.
  std::ofstream(scriptDir + "/controls.script") << "wait 10.9\ndump " << out << "/title.json\n"
                                                << "tap 530 255\nwait 3\ndump " << out << "/map.json\n"
                                                << "tap 462 717\nwait 14\ndump " << out << "/race.json\nquit\n";
  const bbtest::TraceRun run{BB_RUNNER, scriptDir, BB_E2E_OUT};
  ASSERT_FALSE(run.run("controls").empty());

  for (const Screen& screen : kScreens) {
    std::ifstream in(out + "/" + screen.dump);
    ASSERT_TRUE(in) << screen.dump;
    const Json tree = Json::parse(in);
    const std::set<std::string> pictures(screen.controls.begin(), screen.controls.end());
    std::vector<Json> found;
    collect(tree, pictures, found);
    std::set<std::string> seen;
    for (const Json& node : found) {
      seen.insert(node["picture"].get<std::string>());
      const Json& b = node["box"];
      const double x = b[0], y = b[1], w = b[2], h = b[3];
      EXPECT_TRUE(x >= -0.5 && y >= -0.5 && x + w <= 1024.5 && y + h <= 768.5)
          << screen.dump << ": " << node["picture"] << " box " << b;
    }
    for (const std::string& picture : screen.controls)
      EXPECT_TRUE(seen.count(picture)) << screen.dump << ": " << picture;
  }
}
