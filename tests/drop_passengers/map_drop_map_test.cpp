// A whole Drop Passengers journey through `busbuddies --headless`: the map
// starts the activity from spot 2; a first run dumps the scene to read the
// children's wishes from their bubbles, a second run with the same start
// drives to each wished stop, taps the child off, and ends on the map.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/trace_run.h"

namespace {

using bbtest::at;
using bbtest::Json;
using bbtest::select;

const std::string kOut = bbtest::outFor(BB_DROP_E2E_OUT);
const bbtest::TraceRun kRun{BB_RUNNER, kOut, BB_DROP_E2E_OUT};

// Spot 2 is touched at 1.2 s; the activity is built 3 s later and takes
// touches 1 s after that.
const char* const kStart =
    "wait 1.2\n"
    "tap 179 180\n"
    "wait 6\n";
constexpr float kPedalX = 948, kPedalY = 175;
constexpr float kSpeed = 300;  // road points a second with the pedal held still
constexpr float kReachedAt[] = {535, 2400, 3840, 5501, 7228, 8591, 10181, 11581, 13174, 14595};
// Who sits behind each bubble slot, in the bus's order of slots.
const char* const kSlotChild[] = {"boy_3", "Girl_2", "boy_2", "Girl_1"};

// A text field of a dump node, "" when absent or null.
std::string text(const Json& node, const char* key) {
  return node.contains(key) && node[key].is_string() ? node[key].get<std::string>() : std::string();
}

void writeFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

const Json* findNode(const Json& node, const std::function<bool(const Json&)>& pred) {
  if (pred(node)) return &node;
  if (node.contains("children"))
    for (const Json& c : node["children"])
      if (const Json* f = findNode(c, pred)) return f;
  return nullptr;
}

bool inBox(const Json& box, float x, float y) {
  const float bx = box[0], by = box[1], bw = box[2], bh = box[3];
  return x >= bx && x <= bx + bw && y >= by && y <= by + bh;
}

struct Wish {
  int stop;
  float x, y;  // where to tap the child
};

// Reads each slot's number and a point on its child that no other child's box covers.
std::vector<Wish> readWishes(const Json& scene) {
  const Json* bus = findNode(scene, [](const Json& n) { return text(n, "picture") == "VIew3_Bus.png"; });
  if (!bus) return {};
  std::vector<int> numbers;  // bubbles in the order they joined the bus: slots 0..3
  std::map<std::string, Json> boxes;
  for (const Json& c : (*bus)["children"]) {
    int n = 0;
    if (std::sscanf(text(c, "picture").c_str(), "VIew3_thinkingbubble%d.png", &n) == 1) numbers.push_back(n);
    if (text(c, "type") == "skeleton") boxes[text(c, "skeleton")] = c["box"];
  }
  std::vector<Wish> wishes;
  for (size_t slot = 0; slot < numbers.size() && slot < std::size(kSlotChild); ++slot) {
    const Json& box = boxes[kSlotChild[slot]];
    Wish w{numbers[slot], 0, 0};
    for (float fy : {0.8f, 0.6f, 0.4f})
      for (float fx : {0.5f, 0.35f, 0.65f}) {
        const float x = box[0].get<float>() + box[2].get<float>() * fx,
                    y = box[1].get<float>() + box[3].get<float>() * fy;
        bool clear = true;
        for (const char* other : kSlotChild)
          if (other != std::string(kSlotChild[slot]) && inBox(boxes[other], x, y)) clear = false;
        if (clear && w.x == 0) w = {numbers[slot], x, y};
      }
    wishes.push_back(w);
  }
  return wishes;
}

using bbtest::plays;

}  // namespace

TEST(DropPassengersEndToEnd, FromTheMapThroughEveryStopAndBackToTheMap) {
  const std::string dump = kOut + "/wishes.json";
  writeFile(kOut + "/drop_wishes.script", std::string(kStart) + "dump " + dump + "\nquit\n");
  kRun.run("drop_wishes", {"--scene", "Level_Screen"});
  std::ifstream in(dump);
  ASSERT_TRUE(in.good()) << dump;
  std::vector<Wish> wishes = readWishes(Json::parse(in));
  ASSERT_EQ(wishes.size(), 4u);
  std::sort(wishes.begin(), wishes.end(), [](const Wish& a, const Wish& b) { return a.stop < b.stop; });
  for (const Wish& w : wishes) ASSERT_NE(w.x, 0) << "no free point on the child for stop " << w.stop;

  // Same start, then hold the pedal until past each wished stop (the bus
  // stops there by itself), let go and tap the child off.
  std::string script = kStart;
  float road = 0;
  for (const Wish& w : wishes) {
    char lines[256];
    const float hold = (kReachedAt[w.stop - 1] - road) / kSpeed + 0.6f;
    std::snprintf(lines, sizeof lines, "down 0 %g %g\nwait %.2f\nup 0 %g %g\nwait 0.3\ntap %.1f %.1f\nwait 1\n",
                  kPedalX, kPedalY, hold, kPedalX, kPedalY, w.x, w.y);
    script += lines;
    road = kReachedAt[w.stop - 1];
  }
  script += "wait 5\nquit\n";
  writeFile(kOut + "/drop_journey.script", script);
  const std::vector<Json> events = kRun.run("drop_journey", {"--scene", "Level_Screen"});
  ASSERT_FALSE(events.empty());

  const auto transitions = bbtest::fromTheMapAndBack(events, "View3");
  ASSERT_EQ(transitions.size(), 3u);

  // One prompt per wished stop, one drop each, the map 3 s after the last drop.
  const size_t prompts = plays(events, "tap on the same numbers which is there on the board .mp3").size() +
                         plays(events, "tap on the  passenger.mp3").size();
  EXPECT_EQ(prompts, 4u);
  const auto drops = plays(events, "good going .mp3");
  ASSERT_EQ(drops.size(), 4u);
  EXPECT_EQ(plays(events, "particle.mp3").size(), 4u);
  EXPECT_EQ(plays(events, "particle 3.mp3").size(), 2u) << "two end bursts";
  EXPECT_NEAR(at(transitions[2]), at(drops.back()) + 3.0, 0.05);
  EXPECT_EQ(plays(events, "it's time to drop the passengers.mp3").size(), 1u);

  // The engine loop ran once per stretch of road and was stopped by its id each time.
  // (The title screen's bus, replaced at once by --scene, played it too.)
  std::vector<Json> engine;
  for (const Json& e : plays(events, "bus start.mp3"))
    if (at(e) > at(transitions[1])) engine.push_back(e);
  EXPECT_EQ(engine.size(), 4u);
  for (const Json& e : engine) {
    EXPECT_EQ(e["loop"], true);
    EXPECT_GE(select(events, "effect", {{"action", "stop"}, {"id", e["id"]}}).size(), 1u);
  }

  bbtest::expectNoWarnings(events);
}
