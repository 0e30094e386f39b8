// The busbuddies executable run headless on scripts, as users and CI run it:
// the trace, the dumps and the screenshots it writes are read back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "engine/render/image.h"
#include "tests/support/trace_run.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

struct GameRun {
  int exitCode = -1;
  std::string err;          // standard error
  std::vector<json> trace;  // one event per line
  fs::path dir;             // where the run's files are

  std::vector<json> events(const std::string& event, const json& match = json::object()) const {
    return bbtest::select(trace, event, match);
  }
  json readJson(const std::string& file) const {
    std::ifstream in(dir / file);
    return json::parse(in, nullptr, false);
  }
};

std::string quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string readFile(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each test runs in directories of its own, removed when it passes (build
// trees may run their tests at the same time, so the process id is in the name).
class Runner : public testing::Test {
 protected:
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(base_);
  }

  fs::path scratchDir(const std::string& name) {
    fs::path dir = base_ / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
  }

  // Runs busbuddies headless with `script` as script.txt and the trace in
  // trace.jsonl; `args` come after the standard ones.
  GameRun runGame(const std::string& script, const std::vector<std::string>& args = {}) {
    GameRun run;
    run.dir = scratchDir("run" + std::to_string(++runs_));
    std::ofstream(run.dir / "script.txt") << script;
    std::string cmd = "cd " + quote(run.dir.string()) + " && " + quote(BB_BUSBUDDIES) +
                      " --headless --writable-dir data --trace trace.jsonl --script script.txt";
    for (const std::string& a : args) cmd += " " + quote(a);
    cmd += " >out.txt 2>err.txt";
    int status = std::system(cmd.c_str());
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = readFile(run.dir / "err.txt");
    std::ifstream trace(run.dir / "trace.jsonl");
    for (std::string line; std::getline(trace, line);) run.trace.push_back(json::parse(line));
    return run;
  }

 private:
  fs::path base_ = fs::path(testing::TempDir()) / ("runner_" + std::to_string(getpid()) + "_" +
                                                   testing::UnitTest::GetInstance()->current_test_info()->name());
  int runs_ = 0;
};

// Depth-first search of a dump for the first node matching `pred`.
template <class Pred>
const json* findNode(const json& node, Pred pred) {
  if (pred(node)) return &node;
  for (const json& child : node["children"])
    if (const json* found = findNode(child, pred)) return found;
  return nullptr;
}

TEST_F(Runner, StatsHaveOneLinePerFrameWithTheFiguresOfThatFrame) {
  GameRun run = runGame("wait 1\n", {"--size", "160x120", "--stats", "stats.csv"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::ifstream in(run.dir / "stats.csv");
  std::string header;
  std::getline(in, header);
  EXPECT_EQ(header,
            "frame,time,scene,our_cpu_us,raster_cpu_us,upload_cpu_us,draw_calls,quads,culled_quads,textures,"
            "texture_gpu_bytes,texture_cpu_bytes,heap_bytes,rss_bytes,drawn,skipped,covered_quads,overdraw,blended,"
            "submitted,wall_us,main_decodes,main_decode_bytes,main_decode_us,blocked,preempted");
  int frames = 0;
  for (std::string line; std::getline(in, line); ++frames) {
    std::vector<std::string> cells;
    std::stringstream row(line);
    for (std::string cell; std::getline(row, cell, ',');) cells.push_back(cell);
    ASSERT_EQ(cells.size(), 26u) << line;
    EXPECT_EQ(std::stoi(cells[0]), frames);
    // Game time starts with frame 0, which built the title (the launch's wait came before it).
    EXPECT_NEAR(std::stod(cells[1]), (frames + 1) / 60.0, 1e-4) << line;
    EXPECT_EQ(cells[2], "Main_Screen") << line;
    EXPECT_GE(std::stoll(cells[3]), 0) << line;
    // The title is drawn, or not drawn again where it shows what it showed.
    const int drawn = std::stoi(cells[14]), skipped = std::stoi(cells[15]);
    EXPECT_EQ(drawn + skipped, 1) << line;
    EXPECT_EQ(std::stoi(cells[6]) > 0, drawn == 1) << line;
    if (drawn) {
      EXPECT_GT(std::stod(cells[17]), 0.99) << line;  // at least the screen's background
    }
    EXPECT_GT(std::stoi(cells[9]), 0) << line;  // with its pictures
    EXPECT_GT(std::stoll(cells[13]), 0) << line;
    // Wall time holds our CPU (give or take the two clocks' rounding).
    EXPECT_GE(std::stoll(cells[20]) + 20, std::stoll(cells[3])) << line;
    // Pictures the main thread decoded itself: bytes only with pictures.
    EXPECT_EQ(std::stoll(cells[21]) == 0, std::stoll(cells[22]) == 0) << line;
  }
  EXPECT_NEAR(frames, 60, 2);
  EXPECT_NE(run.err.find("stats: longest frame of our CPU"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("stats: before frame 0, longest step of our CPU"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("for the title's pictures and sounds decoded ahead"), std::string::npos) << run.err;
}

TEST_F(Runner, StatsShowFramesThatDrawNothingAsThey) {
  // In the background no frame is drawn: those lines must not repeat the
  // figures of the last frame drawn, nor take its drawing from our CPU.
  GameRun run =
      runGame("wait 0.5\nbackground\nwait 0.5\nforeground\nwait 0.5\n", {"--size", "160x120", "--stats", "stats.csv"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::ifstream in(run.dir / "stats.csv");
  std::string line;
  std::getline(in, line);
  int nothing = 0, drawnAfter = 0;
  for (int frame = 0; std::getline(in, line); ++frame) {
    std::vector<std::string> cells;
    std::stringstream row(line);
    for (std::string cell; std::getline(row, cell, ',');) cells.push_back(cell);
    ASSERT_EQ(cells.size(), 26u) << line;
    EXPECT_GE(std::stoll(cells[3]), 0) << line;
    if (std::stoi(cells[14]) == 0 && std::stoi(cells[15]) == 0) {
      ++nothing;
      EXPECT_EQ(std::stoi(cells[6]), 0) << line;   // draw calls
      EXPECT_EQ(std::stoi(cells[7]), 0) << line;   // quads
      EXPECT_EQ(std::stoll(cells[4]), 0) << line;  // the rasteriser's time
      EXPECT_EQ(std::stod(cells[17]), 0) << line;  // overdraw
    } else if (nothing > 0) {
      ++drawnAfter;
    }
  }
  EXPECT_NEAR(nothing, 30, 2);
  EXPECT_GT(drawnAfter, 20);
  EXPECT_NE(run.err.find("drawing nothing (paused, no GL)"), std::string::npos) << run.err;
}

TEST_F(Runner, BadScriptsStopBeforeAnythingRuns) {
  const struct {
    const char* script;
    const char* error;
  } cases[] = {
      {"wait 1\n\njump\n", "script.txt:3: unknown command 'jump'"},
      {"# taps\ntap 100\n", "script.txt:2: tap: missing y"},
      {"down 0 1 1\nmove 0 x 1\n", "script.txt:2: move: x 'x' is not a number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    GameRun run = runGame(c.script);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_EQ(run.err, std::string(c.error) + "\n");
    EXPECT_FALSE(fs::exists(run.dir / "trace.jsonl"));
  }
  GameRun missing = runGame("", {"--script", "nowhere.txt"});
  EXPECT_NE(missing.exitCode, 0);
  EXPECT_EQ(missing.err, "nowhere.txt: cannot read the script file (No such file or directory)\n");
  // A FIFO or a folder given as the script is refused at once, never waited on.
  ASSERT_EQ(mkfifo((missing.dir / "fifo.txt").c_str(), 0600), 0);
  fs::create_directories(missing.dir / "folder.txt");
  for (const char* odd : {"fifo.txt", "folder.txt"}) {
    GameRun run = runGame("", {"--script", (missing.dir / odd).string()});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("cannot read the script file (not a regular file)"), std::string::npos) << run.err;
  }
}

// A command that fails while the game runs stops the run with its line and a
// failing exit status, not a quiet success.
TEST_F(Runner, FailedCommandsStopTheRunWithTheirLine) {
  for (const char* command : {"screenshot no/such/dir/shot.png", "dump no/such/dir/tree.json"}) {
    SCOPED_TRACE(command);
    GameRun run = runGame(std::string("wait 0.1\n") + command + "\nwait 1\n");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("script.txt:2: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("cannot write 'no/such/dir/"), std::string::npos) << run.err;
    ASSERT_FALSE(run.trace.empty());
    EXPECT_LT(run.trace.back()["t"].get<double>(), 0.2);
  }
}

// The runner turns design points into surface pixels; the engine turns them
// back. Whatever the surface, the game must see the points of the script.
TEST_F(Runner, TouchesArriveAtTheScriptsDesignPointsWhateverTheSize) {
  const char* script =
      "down 0 100 700\n"
      "wait 0.1\n"
      "move 0 1023 1\n"
      "down 1 0 768\n"
      "up 0 512 384\n"
      "up 1 0.5 0.25\n"
      "tap 10.5 20.25\n"
      "wait 0.1\n";
  const struct {
    const char* phase;
    int id;
    double x, y;
  } expected[] = {{"down", 0, 100, 700}, {"move", 0, 1023, 1},     {"down", 1, 0, 768},   {"up", 0, 512, 384},
                  {"up", 1, 0.5, 0.25},  {"down", 0, 10.5, 20.25}, {"up", 0, 10.5, 20.25}};
  for (const char* size : {"1024x768", "640x480", "1920x1080", "300x900"}) {
    SCOPED_TRACE(size);
    GameRun run = runGame(script, {"--size", size});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<json> touches = run.events("touch");
    ASSERT_EQ(touches.size(), std::size(expected));
    for (size_t i = 0; i < touches.size(); ++i) {
      EXPECT_EQ(touches[i]["phase"], expected[i].phase);
      EXPECT_EQ(touches[i]["id"], expected[i].id);
      EXPECT_NEAR(touches[i]["x"].get<double>(), expected[i].x, 0.01);
      EXPECT_NEAR(touches[i]["y"].get<double>(), expected[i].y, 0.01);
    }
    // The tap's two halves are one frame apart.
    EXPECT_NEAR(touches[6]["t"].get<double>() - touches[5]["t"].get<double>(), 1.0 / 60, 1e-3);
  }
}

// The dump's boxes are where touches land: tapping the centre of the Play
// button's box, on surfaces of other shapes, leads to the activity map.
TEST_F(Runner, TappingADumpedBoxHitsThatButton) {
  for (const char* size : {"1024x768", "500x900"}) {
    SCOPED_TRACE(size);
    GameRun first = runGame("wait 11\ndump title.json\n", {"--size", size, "--language", "en"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    json dump = first.readJson("title.json");
    ASSERT_FALSE(dump.is_discarded());
    EXPECT_EQ(dump["type"], "scene");
    EXPECT_EQ(dump["box"], json::array({0, 0, 1024, 768}));
    const json* play = findNode(
        dump, [](const json& n) { return n["type"] == "menu-item" && n["picture"] == "MainScrren_Play1.png"; });
    ASSERT_NE(play, nullptr);
    const json& box = (*play)["box"];
    double cx = box[0].get<double>() + box[2].get<double>() / 2;
    double cy = box[1].get<double>() + box[3].get<double>() / 2;
    EXPECT_NEAR(cx, 530, 1);  // the Play menu's resting place
    EXPECT_NEAR(cy, 255, 1);

    std::ostringstream script;
    script << "wait 11\ntap " << cx << " " << cy << "\nwait 2\ndump map.json\n";
    GameRun second = runGame(script.str(), {"--size", size, "--language", "en"});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(second.events("transition", {{"kind", "round-fade"}, {"duration", 1.0}, {"to", "Level_Screen"}}).size(),
              1u);
    EXPECT_EQ(second.events("scene", {{"name", "Level_Screen"}}).size(), 1u);
    json map = second.readJson("map.json");
    EXPECT_NE(findNode(map, [](const json& n) { return n["name"] == "Level_Screen"; }), nullptr);
  }
}

// Launch: the device language and the settings store reach the game, which
// reports its language index to the host and picks its title picture.
TEST_F(Runner, LanguageAndSettingsReachTheLaunch) {
  const struct {
    std::vector<std::string> args;
    const char* index;
    const char* title;
  } cases[] = {
      {{"--language", "fr"}, "19", "French.png"},
      {{"--language", "en"}, "13", "Main_title.png"},
      {{"--language", "hr"}, "13", "Main_title.png"},
      {{"--language", "fr", "--setting", "IsLocalAppLanguage=true", "--setting", "MyMultiLanguageID=26"},
       "26",
       "Japanese.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    GameRun run = runGame("wait 0.1\ndump d.json\n", c.args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.events("host", {{"method", "call_multilang"}, {"args", {c.index}}}).size(), 1u);
    EXPECT_EQ(run.events("music", {{"action", "play"}, {"file", "ZBR_MainScreen.mp3"}, {"loop", true}}).size(), 1u);
    EXPECT_EQ(run.events("scene", {{"name", "Main_Screen"}}).size(), 1u);
    json dump = run.readJson("d.json");
    EXPECT_NE(findNode(dump, [&](const json& n) { return n["picture"] == c.title; }), nullptr);
  }
}

// A folder given with --assets is searched before the generated pack.
TEST_F(Runner, AssetsFolderComesBeforeThePack) {
  fs::path real = scratchDir("real_assets");
  eng::Image tiny;
  tiny.reset(4, 2);
  ASSERT_TRUE(tiny.savePNG((real / "mainscreen_ipad_background.png").string()));
  auto backgroundBox = [](const json& dump) {
    const json* n = findNode(dump, [](const json& n) { return n["picture"] == "mainscreen_ipad_background.png"; });
    return n ? (*n)["box"] : json();
  };
  GameRun packOnly = runGame("wait 0.1\ndump d.json\n");
  EXPECT_EQ(backgroundBox(packOnly.readJson("d.json")), json::array({0, 0, 1024, 768}));
  GameRun withReal = runGame("wait 0.1\ndump d.json\n", {"--assets", real.string()});
  EXPECT_EQ(backgroundBox(withReal.readJson("d.json")), json::array({510, 383, 4, 2}));
}

TEST_F(Runner, SceneOptionStartsThatScreenAtOnce) {
  GameRun run = runGame("wait 0.5\ndump d.json\n", {"--scene", "Level_Screen"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.events("transition", {{"kind", "none"}, {"duration", 0}, {"to", "Level_Screen"}}).size(), 1u);
  std::vector<json> scenes = run.events("scene");
  ASSERT_FALSE(scenes.empty());
  EXPECT_EQ(scenes.back()["name"], "Level_Screen");
  json dump = run.readJson("d.json");
  ASSERT_FALSE(dump["children"].empty());
  EXPECT_EQ(dump["children"][0]["name"], "Level_Screen");

  // The chosen screen's opening voice plays on as in real play: nothing
  // stops it after the screen was built.
  GameRun drive = runGame("wait 0.5\n", {"--scene", "Phase_4Bus"});
  ASSERT_EQ(drive.exitCode, 0) << drive.err;
  const auto opening = std::find_if(drive.trace.begin(), drive.trace.end(), [](const json& e) {
    return e.value("event", "") == "effect" && e.value("file", "") == "let's drive the bus.mp3";
  });
  ASSERT_NE(opening, drive.trace.end());
  for (auto e = opening; e != drive.trace.end(); ++e) {
    if (e->value("event", "") != "effect") continue;
    EXPECT_TRUE((*e)["action"] == "play" || ((*e)["action"] == "stop" && (*e)["id"] != (*opening)["id"])) << *e;
  }

  GameRun unknown = runGame("wait 1\n", {"--scene", "Nowhere_Screen"});
  EXPECT_NE(unknown.exitCode, 0);
  EXPECT_NE(unknown.err.find("unknown scene 'Nowhere_Screen' (known: "), std::string::npos) << unknown.err;
  EXPECT_NE(unknown.err.find("Main_Screen"), std::string::npos);
  EXPECT_TRUE(unknown.trace.empty());
}

// What the host does to a running game: background and foreground, a GL
// context loss, the banner room, screenshots, the back key.
TEST_F(Runner, HostCommandsReachTheGame) {
  GameRun run = runGame(
      "wait 1\n"
      "background\n"
      "wait 2\n"
      "foreground\n"
      "context-lost\n"
      "host ScaleMyView 89\n"
      "host saveShareCallback\n"
      "wait 0.5\n"
      "screenshot shot.png\n"
      "wait 8\n"
      "back\n"
      "wait 5\n"
      "dump never.json\n",
      {"--size", "640x480"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // No game time passes in the background; both volumes go to 0 and come back.
  std::vector<json> music = run.events("music-volume");
  ASSERT_GE(music.size(), 3u);
  EXPECT_EQ(music[music.size() - 2]["value"], 0);
  EXPECT_EQ(music.back()["value"], 1);
  EXPECT_NEAR(music.back()["t"].get<double>(), 1.0, 0.02);
  EXPECT_EQ(run.events("effects-volume", {{"value", 0}}).size(), 1u);

  eng::Image shot;
  std::string png = readFile(run.dir / "shot.png");
  ASSERT_TRUE(shot.decodePNG(reinterpret_cast<const uint8_t*>(png.data()), png.size(), "shot.png"));
  EXPECT_EQ(shot.width(), 640);
  EXPECT_EQ(shot.height(), 480);
  // After the context loss the title screen still draws: not one flat colour.
  bool varied = false;
  for (int y = 0; y < shot.height() && !varied; y += 8)
    for (int x = 0; x < shot.width() && !varied; x += 8) varied = shot.pixelRGBA(x, y) != shot.pixelRGBA(0, 0);
  EXPECT_TRUE(varied);

  // The back key on the idle title screen ends the game and the run.
  std::vector<json> end = run.events("end");
  ASSERT_EQ(end.size(), 1u);
  EXPECT_NEAR(end[0]["t"].get<double>(), 9.5, 0.05);
  EXPECT_EQ(run.trace.back()["event"], "end");
  EXPECT_FALSE(fs::exists(run.dir / "never.json"));
}

// A context loss changes nothing the game does: the same run with and
// without one gives the same trace (a tap on the lift button lands while the
// pictures come back) and the same pixels once they are back; the frame
// just after the loss shows the whole scene or the clear colour alone.
TEST_F(Runner, AContextLossChangesNothingButAFewFramesOfClearColour) {
  auto play = [&](bool lose) {
    return runGame(std::string("wait 2\n") + (lose ? "context-lost\n" : "") +
                       "wait 0.0167\nscreenshot during.png\ntap 51 448\nwait 1.5\nscreenshot after.png\n",
                   {"--size", "160x120", "--seed", "7", "--scene", "phase_5_Paint_The_Bus"});
  };
  auto picture = [](const GameRun& run, const std::string& name) {
    eng::Image img;
    std::string png = readFile(run.dir / name);
    EXPECT_TRUE(img.decodePNG(reinterpret_cast<const uint8_t*>(png.data()), png.size(), name)) << name;
    return img;
  };
  GameRun kept = play(false), lost = play(true);
  ASSERT_EQ(kept.exitCode, 0) << kept.err;
  ASSERT_EQ(lost.exitCode, 0) << lost.err;
  EXPECT_EQ(lost.trace, kept.trace);
  EXPECT_FALSE(kept.events("effect", {{"file", "other button.mp3"}}).empty());  // the tap was taken

  const eng::Image keptAfter = picture(kept, "after.png"), lostAfter = picture(lost, "after.png");
  ASSERT_EQ(lostAfter.width(), 160);
  EXPECT_EQ(lostAfter.pixels(), keptAfter.pixels());
  const eng::Image keptDuring = picture(kept, "during.png"), during = picture(lost, "during.png");
  bool clearOnly = true;
  for (int y = 0; y < during.height() && clearOnly; ++y)
    for (int x = 0; x < during.width() && clearOnly; ++x) clearOnly = during.pixelRGBA(x, y) == 0x000000FFu;
  EXPECT_TRUE(clearOnly || during.pixels() == keptDuring.pixels());
}

}  // namespace

// A headless run without --writable-dir keeps away from the player's own
// settings: it writes into a temporary folder that is gone after the run.
// Unknown settings keys stop the run before anything is written.
TEST_F(Runner, HeadlessRunsWithoutAWritableDirLeaveNoFiles) {
  fs::path home = scratchDir("home"), tmp = scratchDir("tmp");
  const std::string env = "HOME=" + quote(home.string()) + " XDG_DATA_HOME= TMPDIR=" + quote(tmp.string()) + " ";
  auto run = [&](const std::string& setting) {
    return std::system((env + quote(BB_BUSBUDDIES) + " --headless --setting " + quote(setting) + " --script " +
                        quote((tmp.parent_path() / "empty.txt").string()) + " >/dev/null 2>" +
                        quote((tmp.parent_path() / "err.txt").string()))
                           .c_str());
  };
  std::ofstream(tmp.parent_path() / "empty.txt") << "wait 0.1\n";
  int status = run("isAdLoaded=true");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << readFile(tmp.parent_path() / "err.txt");
  EXPECT_TRUE(fs::is_empty(home)) << "the run wrote into HOME";
  EXPECT_TRUE(fs::is_empty(tmp)) << "the temporary writable folder was left behind";

  status = run("Foo=1");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_NE(readFile(tmp.parent_path() / "err.txt").find("unknown key 'Foo'; the known keys are"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(home));
}

// What a player did, recorded as a script, replays to the same trace: here
// the player is the monkey (touches, two fingers, back, background, context
// loss, banner-room texts), recorded with --record and replayed with --script.
TEST_F(Runner, ARecordedRunReplaysToTheSameTrace) {
  // Small, as the monkey runs everywhere: scripts and traces are in design
  // points, and at 1024 x 768 a software rasteriser spends minutes on the
  // pixels of this run.
  GameRun played = runGame("", {"--size", "160x120", "--monkey", "120", "--seed", "7", "--record", "recorded.txt"});
  ASSERT_EQ(played.exitCode, 0) << played.err;
  const fs::path recording = played.dir / "recorded.txt";
  ASSERT_TRUE(fs::exists(recording));
  EXPECT_NE(readFile(recording).find("busbuddies --headless --seed 7"), std::string::npos);

  fs::copy_file(recording, scratchDir("replay_input") / "recorded.txt");
  GameRun replayed = runGame(readFile(recording), {"--size", "160x120", "--seed", "7"});
  ASSERT_EQ(replayed.exitCode, 0) << replayed.err;
  // Files written land in each run's own folder; everything else is the same.
  auto comparable = [](std::vector<json> trace) {
    for (json& e : trace)
      if (e["event"] == "file") e["path"] = fs::path(e["path"].get<std::string>()).filename().string();
    return trace;
  };
  ASSERT_GT(played.trace.size(), 200u);
  EXPECT_EQ(comparable(played.trace), comparable(replayed.trace));
  EXPECT_GE(played.events("touch").size(), 100u);
}

// SIGTERM, SIGINT and SIGHUP end a headless run at its next frame, or at
// once while the launch waits for its decodes: exit 128 + the signal, the
// trace so far written, the temporary writable folder removed. A second
// signal before then ends the process by that signal, tidied all the same:
// the trace so far (whole lines) in place, no temporary left. The signals go
// once the game has launched (its first host call is on standard error), or
// as soon as the host has made its folder ("audio:" comes after that); the
// test then waits for the process to end.
TEST_F(Runner, StopSignalsEndAHeadlessRunTidily) {
  struct Case {
    const char* name;
    std::vector<int> signals;
    const char* sendAfter;  // text on standard error
  };
  const Case cases[] = {
      {"term", {SIGTERM}, "host: call_multilang"}, {"int", {SIGINT}, "host: call_multilang"},
      {"hup", {SIGHUP}, "host: call_multilang"},   {"term then hup", {SIGTERM, SIGHUP}, "host: call_multilang"},
      {"int at launch", {SIGINT}, "audio:"},       {"term then int at launch", {SIGTERM, SIGINT}, "audio:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path dir = scratchDir(std::string("signal ") + c.name), tmp = dir / "tmp";
    fs::create_directories(tmp);
    // Two minutes of game: a run that went on after the signal writes late.json.
    std::ofstream(dir / "long.txt") << "wait 120\ndump late.json\n";
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      dup2(err[1], 2);
      close(err[0]);
      close(err[1]);
      setenv("TMPDIR", tmp.c_str(), 1);
      if (chdir(dir.c_str()) == 0)
        execl(BB_BUSBUDDIES, BB_BUSBUDDIES, "--headless", "--size", "160x120", "--script", "long.txt", "--trace",
              "trace.jsonl", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(err[1]);
    std::string output;
    char buf[4096];
    bool signalled = false;
    for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;) {
      output.append(buf, size_t(n));
      if (!signalled && output.find(c.sendAfter) != std::string::npos) {
        EXPECT_FALSE(fs::is_empty(tmp)) << "the run's temporary folder";
        for (int sig : c.signals) kill(pid, sig);
        signalled = true;
      }
    }
    close(err[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(signalled) << output;
    if (c.signals.size() == 1) {
      ASSERT_TRUE(WIFEXITED(status)) << output;
      EXPECT_EQ(WEXITSTATUS(status), 128 + c.signals[0]) << output;
    } else {
      // Ended by the one that came second (a signal that reached another
      // thread is passed on, so they may swap), or tidily by the first when
      // its frame came before the second signal did.
      auto sent = [&](int sig) { return std::find(c.signals.begin(), c.signals.end(), sig) != c.signals.end(); };
      EXPECT_TRUE((WIFSIGNALED(status) && sent(WTERMSIG(status))) ||
                  (WIFEXITED(status) && sent(WEXITSTATUS(status) - 128)))
          << status << "\n"
          << output;
    }
    EXPECT_TRUE(fs::is_empty(tmp)) << "the temporary writable folder was left behind";
    EXPECT_FALSE(fs::exists(dir / "late.json")) << "the run went on to the end of its script";
    std::set<std::string> files;
    for (const auto& e : fs::directory_iterator(dir)) files.insert(e.path().filename().string());
    EXPECT_EQ(files, (std::set<std::string>{"long.txt", "tmp", "trace.jsonl"})) << "no temporary of the trace";
    std::vector<json> trace;
    std::ifstream in(dir / "trace.jsonl");
    for (std::string line; std::getline(in, line);) {
      trace.push_back(json::parse(line, nullptr, false));
      EXPECT_FALSE(trace.back().is_discarded()) << "a torn line: " << line;
    }
    const size_t titles = bbtest::select(trace, "scene", {{"name", "Main_Screen"}}).size();
    if (std::string(c.sendAfter) == "audio:") {
      EXPECT_EQ(titles, 0u) << "stopped in the launch's wait, before the title was built";
    } else if (c.signals.size() == 1) {
      EXPECT_EQ(titles, 1u);
    }
  }
}

// A trace read through a pipe that closes (`--trace - | head -2`): the
// writes fail, the run ends on SIGPIPE with 141 like any stop signal, and
// the temporary writable folder goes.
TEST_F(Runner, AClosedTracePipeEndsTheRunTidily) {
  fs::path dir = scratchDir("pipe"), tmp = dir / "tmp";
  fs::create_directories(tmp);
  std::ofstream(dir / "long.txt") << "wait 120\n";
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    setenv("TMPDIR", tmp.c_str(), 1);
    signal(SIGPIPE, SIG_DFL);
    if (chdir(dir.c_str()) == 0)
      execl(BB_BUSBUDDIES, BB_BUSBUDDIES, "--headless", "--size", "160x120", "--script", "long.txt", "--trace", "-",
            static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  // Two lines, as head -2 takes them, then the reader goes.
  std::string got;
  char c = 0;
  for (int lines = 0; lines < 2 && read(out[0], &c, 1) == 1;) {
    got += c;
    if (c == '\n') ++lines;
  }
  close(out[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_NE(got.find("\"event\":\"music\""), std::string::npos) << got;
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGPIPE);
  EXPECT_TRUE(fs::is_empty(tmp)) << "the temporary writable folder was left behind";
}

// A settings file that could not be read is never replaced by --setting
// (its other keys would be lost): the run stops with exit 1 and says why.
// Files that cannot be written at launch are exit 1 too; 2 is for options.
TEST_F(Runner, UnreadableSettingsAreKeptAndFileFailuresExitOne) {
  fs::path dir = scratchDir("settings");
  const std::string big = "a=1\n" + std::string(2u << 20, '#');
  fs::create_directories(dir / "big");
  std::ofstream(dir / "big" / "settings.txt") << big;
  fs::create_directories(dir / "fifo");
  ASSERT_EQ(mkfifo((dir / "fifo" / "settings.txt").c_str(), 0600), 0);
  std::ofstream(dir / "plain.txt") << "x";
  std::ofstream(dir / "empty.txt") << "wait 0.1\n";
  auto run = [&](const std::string& writable, std::string& err) {
    std::string cmd = quote(BB_BUSBUDDIES) + " --headless --size 160x120 --setting isAdLoaded=true --script " +
                      quote((dir / "empty.txt").string()) + " --writable-dir " + quote(writable) + " >/dev/null 2>" +
                      quote((dir / "err.txt").string());
    int status = std::system(cmd.c_str());
    err = readFile(dir / "err.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  std::string err;
  for (const char* folder : {"big", "fifo"}) {
    SCOPED_TRACE(folder);
    EXPECT_EQ(run((dir / folder).string(), err), 1) << err;
    EXPECT_NE(err.find("could not be read"), std::string::npos) << err;
  }
  EXPECT_EQ(readFile(dir / "big" / "settings.txt"), big);
  EXPECT_TRUE(fs::is_fifo(dir / "fifo" / "settings.txt"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "big"), fs::directory_iterator()), 1);

  EXPECT_EQ(run((dir / "plain.txt" / "sub").string(), err), 1) << err;
  EXPECT_NE(err.find("cannot create the writable directory"), std::string::npos) << err;

  // A settings.txt that is a symlink loop is no file that can be read: said
  // so, and left as it is.
  fs::create_directories(dir / "loop");
  fs::create_symlink("settings.txt", dir / "loop" / "settings.txt");
  EXPECT_EQ(run((dir / "loop").string(), err), 1) << err;
  EXPECT_NE(err.find("Too many levels of symbolic links; none read"), std::string::npos) << err;
  EXPECT_NE(err.find("could not be read"), std::string::npos) << err;
  EXPECT_EQ(fs::read_symlink(dir / "loop" / "settings.txt"), "settings.txt");

  // One that leads to the player's own file is written through, comments kept.
  fs::create_directories(dir / "linked");
  std::ofstream(dir / "own settings.txt") << "# mine\nAdScaleRatio=0.5\n";
  fs::create_symlink("../own settings.txt", dir / "linked" / "settings.txt");
  EXPECT_EQ(run((dir / "linked").string(), err), 0) << err;
  EXPECT_TRUE(fs::is_symlink(dir / "linked" / "settings.txt"));
  EXPECT_EQ(readFile(dir / "own settings.txt"), "# mine\nAdScaleRatio=0.5\nisAdLoaded=true\n");
}
