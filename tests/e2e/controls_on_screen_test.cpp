// Every control a player must reach lies fully inside the design area, read
// from dumps of the title screen, the map and every activity in the headless
// runner, each taken at a stage where those controls are shown.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/trace_run.h"

namespace {

using bbtest::Json;

const char* const kSettings = "Setting_Setting.png";

struct Dump {
  const char* name;
  // Pictures (or skeletons) of what a child touches, all shown at this dump.
  std::vector<std::string> controls;
};

struct Stage {
  const char* name;
  const char* scene;   // --scene; nullptr starts on the title screen
  const char* script;  // "dump NAME" writes <out>/NAME.json
  std::vector<Dump> dumps;
};

const Stage kRuns[] = {
    // The title's buttons have arrived by 10.9 s, the map's 3 s after Play.
    {"title_map",
     nullptr,
     "wait 10.9\ndump title\ntap 530 255\nwait 3\ndump map\n",
     {{"title", {"MainScrren_Play1.png", "MainScrren_Sound_On.png"}},
      {"map",
       {"Setting_Back.png", "levle_scren_pop-up.png", "levle_screen1.png", "levle_2_house.png", "level_3_road.png",
        "levle_4_levle_screen_background.png", "levle_5_level_screen_bus.png", "levle_screen_level_7_bg.png",
        "levle_6_levle_scrren_bus.png", "levle_8_levle_screen_2.png"}}}},
    // Bus Race's controls are all placed once its touches come on at 7.5 s.
    {"race",
     "Phase9",
     "wait 8\ndump race\n",
     {{"race", {"Phase9_gas.png", "Phase9_handle.png", "Phase9_gear_box.png", kSettings}}}},
    // The up button lifts the machine; part 1 is on the tray 1.5 s later.
    {"puzzle",
     "phase_1_jisgsaw",
     "wait 1.1\ntap 57 431\nwait 2.2\ndump puzzle\n",
     {{"puzzle", {"pahse_1_Up_Button.png", "pahse_1_Down_Button.png", "panel_part_1.png", kSettings}}}},
    {"drop", "View3", "wait 1.5\ndump drop\n", {{"drop", {"Accelerator.png", kSettings}}}},
    // The children wait on the far pavement from the start.
    {"crossing", "Phase8", "wait 1.5\ndump crossing\n", {{"crossing", {"Girl_1", "Girl_2", "boy_3", kSettings}}}},
    {"drive",
     "Phase_4Bus",
     "wait 1.5\ndump drive\n",
     {{"drive",
       {"Steering_WheelPhase4.png", "HornPhase4.png", "left -arrowPhase4.png", "Right_ArrowPhase4.png",
        "GearPhase4.png", kSettings}}}},
    // The tool panel is in 4 s after the lift.
    {"paint",
     "phase_5_Paint_The_Bus",
     "wait 1.1\ntap 57 431\nwait 4.5\ndump paint\n",
     {{"paint",
       {"pahse_1_Up_Button.png", "pahse_1_Down_Button.png", "phase5_panel_Shower.png", "phase5_panel_Towel.png",
        "phase5_Color_paint.png", "phase5_Brush.png", "phase5_Sticker.png", "phase5_panel_Tyre.png", kSettings}}}},
    // Belts on the four passengers, then the first ticket held towards its
    // pulsing target at seat 4.
    {"ride",
     "Phase_6_Travelling",
     "wait 1.3\ntap 40 250\nwait 0.3\ntap 260 250\nwait 0.3\ntap 760 250\nwait 0.3\ntap 980 250\nwait 1\n"
     "dump ride_belts\nwait 6.5\ntap 570 230\nwait 2.5\ntap 521 460\nwait 3.6\ndown 0 530 150\nmove 0 800 155\n"
     "wait 0.4\ndump ride_ticket\n",
     {{"ride_belts", {"character_1", "character_2", "character_3", "character_4", "phase_6_seat-belt.png", kSettings}},
      {"ride_ticket", {"Common_Indication_Circle.png"}}}},
    // Cap, glasses, pants, shoes (page 2) and a shirt: every category has been
    // chosen, Done pulses, the shirt page shows with both page buttons.
    {"dressup",
     "Phase_7_Dressup",
     "wait 2\ntap 76 283\nwait 0.5\ntap 171 581\nwait 0.6\ntap 78 173\nwait 0.5\ntap 171 491\nwait 0.6\n"
     "tap 74 493\nwait 0.5\ntap 171 401\nwait 0.6\ntap 76 385\nwait 0.5\ntap 169 142\nwait 0.4\ntap 171 488\n"
     "wait 0.6\ntap 76 605\nwait 0.5\ntap 171 311\nwait 0.6\ndump dressup\n",
     {{"dressup",
       {"phase_7_main_1.png", "phase_7_main_2.png", "phase_7_main_3.png", "phase_7_main_4.png", "phase_7_main_5.png",
        "phase_7_panel_shirt_2.png", "phase_7_panel_shirt_3.png", "phase_7_panel_shirt_4.png",
        "phase_7_panel_shirt_5.png", "phase_7_panel_shirt_6.png", "Next_Button.png", "Previous_Button.png",
        "phase_5_Done.png", kSettings}}}},
};

std::string nameOf(const Json& node) {
  for (const char* key : {"picture", "skeleton"})
    if (node.contains(key) && node[key].is_string()) return node[key].get<std::string>();
  return {};
}

// Visible nodes showing one of `controls`, with their boxes.
void collect(const Json& node, const std::set<std::string>& controls, std::vector<Json>& out) {
  if (!node.value("visible", true)) return;
  if (controls.count(nameOf(node))) out.push_back(node);
  if (node.contains("children"))
    for (const Json& child : node["children"]) collect(child, controls, out);
}

}  // namespace

TEST(EndToEnd, ControlsLieInsideTheScreen) {
  const std::string scriptDir = bbtest::outFor(BB_E2E_OUT) + "/controls_script";
  std::filesystem::create_directories(scriptDir);
  for (const Stage& run : kRuns) {
    const std::string out = bbtest::outFor(BB_E2E_OUT) + "/controls/" + run.name;
    std::filesystem::create_directories(out);
    std::string script;
    std::string line;
    for (const char* p = run.script; *p; ++p) {
      line += *p;
      if (*p != '\n') continue;
      script += line.rfind("dump ", 0) == 0 ? "dump " + out + "/" + line.substr(5, line.size() - 6) + ".json\n" : line;
      line.clear();
    }
    std::ofstream(scriptDir + "/" + run.name + ".script") << script << "quit\n";
    const bbtest::TraceRun runner{BB_RUNNER, scriptDir, BB_E2E_OUT};
    std::vector<std::string> args;
    if (run.scene) args = {"--scene", run.scene};
    ASSERT_FALSE(runner.run(run.name, args).empty()) << run.name;

    for (const Dump& dump : run.dumps) {
      std::ifstream in(out + "/" + dump.name + ".json");
      ASSERT_TRUE(in) << dump.name;
      const Json tree = Json::parse(in);
      const std::set<std::string> controls(dump.controls.begin(), dump.controls.end());
      std::vector<Json> found;
      collect(tree, controls, found);
      std::set<std::string> seen;
      for (const Json& node : found) {
        seen.insert(nameOf(node));
        const Json& b = node["box"];
        const double x = b[0], y = b[1], w = b[2], h = b[3];
        EXPECT_TRUE(x >= -0.5 && y >= -0.5 && x + w <= 1024.5 && y + h <= 768.5)
            << dump.name << ": " << nameOf(node) << " box " << b;
      }
      for (const std::string& control : dump.controls)
        EXPECT_TRUE(seen.count(control)) << dump.name << ": " << control << " not shown";
    }
  }
}
