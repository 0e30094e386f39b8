// A context loss on every screen of each pack: the tour with its losses
// (tour_with_losses.script) on the small and the large profile, and each
// screen on its own (screen_with_loss.script, --scene) on the fixture packs
// with every picture stretched square. Every screen is reached, no picture
// that was resident before a loss is missing a second after it (the live
// textures hold as many bytes on the GPU and the CPU as before), nothing is
// logged but the budget's refusals of what does not fit, and the process
// peaks under 400 MB (in the builds without a sanitizer, whose allocators
// weigh more).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/trace_run.h"

namespace {

using bbtest::Json;

struct Pack {
  const char* name;
  std::string dir;       // "" for the generated pack alone
  bool refusesPictures;  // past the budget: some pictures are refused by name
};

const Pack kSmall{"small", "", false};
const Pack kLarge{"large", BB_ASSET_PACK_LARGE_DIR, false};
const std::vector<Pack> kSquare = {
    {"square_1536", std::string(BB_ASSET_FIXTURES_DIR) + "/square_1536", true},
    {"square_2048", std::string(BB_ASSET_FIXTURES_DIR) + "/square_2048", true},
    {"square_4096", std::string(BB_ASSET_FIXTURES_DIR) + "/square_4096", true},
};
const std::vector<std::string> kScreens = {
    "Main_Screen", "Level_Screen",          "phase_1_jisgsaw",    "View3",           "Phase8",
    "Phase_4Bus",  "phase_5_Paint_The_Bus", "Phase_6_Travelling", "Phase_7_Dressup", "Phase9"};

// The game times of the script's context losses: its waits add up, a tap
// takes a frame.
std::vector<double> lossTimes(const std::string& script) {
  std::vector<double> out;
  std::ifstream in(script);
  double t = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "wait") {
      double secs = 0;
      words >> secs;
      t += secs;
    } else if (command == "tap") {
      t += 1.0 / 60;
    } else if (command == "context-lost") {
      out.push_back(t);
    }
  }
  return out;
}

// The --stats lines, by column name.
std::vector<std::map<std::string, std::string>> readStats(const std::string& path) {
  std::vector<std::map<std::string, std::string>> rows;
  std::ifstream in(path);
  std::string line;
  std::vector<std::string> header;
  auto split = [](const std::string& text) {
    std::vector<std::string> cells;
    std::stringstream ss(text);
    for (std::string cell; std::getline(ss, cell, ',');) cells.push_back(cell);
    return cells;
  };
  if (std::getline(in, line)) header = split(line);
  while (std::getline(in, line)) {
    const std::vector<std::string> cells = split(line);
    if (cells.size() != header.size()) continue;  // the summary
    std::map<std::string, std::string> row;
    for (size_t i = 0; i < cells.size(); ++i) row[header[i]] = cells[i];
    rows.push_back(std::move(row));
  }
  return rows;
}

uint64_t number(const std::map<std::string, std::string>& row, const char* column) {
  return std::strtoull(row.at(column).c_str(), nullptr, 10);
}

// Plays `script` (a file of this folder) on `pack`, from `screen` when
// given, and checks the run as the file's comment says.
void playWithLosses(const Pack& pack, const std::string& script, const std::string& screen,
                    const std::vector<std::string>& mustReach) {
  const std::string name = std::string(pack.name) + "_" + (screen.empty() ? std::string("tour") : screen);
  const std::string out = std::string(BB_PACKS_OUT) + "/" + name;
  std::filesystem::create_directories(out);
  const std::string source = std::string(BB_PACKS_DIR) + "/" + script;
  std::filesystem::copy_file(source, out + "/" + name + ".script", std::filesystem::copy_options::overwrite_existing);
  const std::string stats = out + "/stats.csv";
  std::vector<std::string> args = {"--stats", stats};
  if (!pack.dir.empty()) args.insert(args.end(), {"--assets", pack.dir});
  if (!screen.empty()) args.insert(args.end(), {"--scene", screen});
  const std::vector<Json> events = bbtest::TraceRun{BB_RUNNER, out, out}.run(name, args);

  std::map<std::string, int> visits;
  for (const std::string& scene : bbtest::sceneNames(events)) ++visits[scene];
  for (const std::string& s : mustReach) EXPECT_GT(visits[s], 0) << s << " was never reached";

  if (!pack.refusesPictures) {
    bbtest::expectNoWarnings(events);
  } else {
    for (const Json& e : bbtest::select(events, "log")) {
      const std::string message = e.value("message", "");
      // Refused by the budget, and the atlas pages that were among them.
      EXPECT_TRUE(message.find("budget of decoded pictures") != std::string::npos ||
                  message.find("page picture") != std::string::npos)
          << message;
    }
  }

  const auto rows = readStats(stats);
  ASSERT_FALSE(rows.empty());
  const int kSettle = 60;  // frames: a restore's patience, then a frame's uploads at a time
  for (const double loss : lossTimes(source)) {
    size_t before = 0;
    while (before + 1 < rows.size() && std::strtod(rows[before + 1].at("time").c_str(), nullptr) < loss - 1e-6)
      ++before;
    ASSERT_LT(before + kSettle, rows.size()) << "loss at " << loss;
    const auto& a = rows[before];
    const auto& b = rows[before + kSettle];
    EXPECT_GE(number(b, "texture_gpu_bytes") + number(b, "texture_cpu_bytes"),
              number(a, "texture_gpu_bytes") + number(a, "texture_cpu_bytes"))
        << "pictures missing a second after the context loss at " << loss << " s on " << a.at("scene");
  }

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  uint64_t peak = 0;
  for (const auto& row : rows) peak = std::max(peak, number(row, "rss_bytes"));
  EXPECT_LT(peak, uint64_t(400) << 20) << "peak resident " << (peak >> 20) << " MB";
#endif
}

TEST(PackTour, SmallProfileContextLossesOnEveryScreenLoseNoPicture) {
  playWithLosses(kSmall, "tour_with_losses.script", "", kScreens);
}

TEST(PackTour, LargeProfileContextLossesOnEveryScreenLoseNoPicture) {
  playWithLosses(kLarge, "tour_with_losses.script", "", kScreens);
}

// The tour on the fixture packs: the budget full on the title and the map
// through their losses (the stretched pictures cover the map's spots, so
// its taps all lead to the first activity).
class SquareTour : public ::testing::TestWithParam<Pack> {};

TEST_P(SquareTour, ContextLossesWithTheBudgetFullLoseNoPicture) {
  playWithLosses(GetParam(), "tour_with_losses.script", "", {"Main_Screen", "Level_Screen", "phase_1_jisgsaw"});
}

INSTANTIATE_TEST_SUITE_P(Packs, SquareTour, ::testing::ValuesIn(kSquare),
                         [](const ::testing::TestParamInfo<Pack>& p) { return std::string(p.param.name); });

// Each screen on its own (--scene: the title built at the launch still holds
// its pictures while the screen is built, so under the budget the screen
// gets what is left).
class SquarePictures : public ::testing::TestWithParam<std::tuple<Pack, std::string>> {};

TEST_P(SquarePictures, ContextLossesLoseNoPictureThatFitsTheBudget) {
  const auto& [pack, screen] = GetParam();
  playWithLosses(pack, "screen_with_loss.script", screen, {screen});
}

INSTANTIATE_TEST_SUITE_P(Packs, SquarePictures,
                         ::testing::Combine(::testing::ValuesIn(kSquare), ::testing::ValuesIn(kScreens)),
                         [](const ::testing::TestParamInfo<std::tuple<Pack, std::string>>& p) {
                           return std::string(std::get<0>(p.param).name) + "_" + std::get<1>(p.param);
                         });

}  // namespace
