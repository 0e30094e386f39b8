#include "tests/support/trace_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace bbtest {

std::string testAssets() {
  const char* pack = std::getenv("BB_TEST_ASSETS");
  return pack ? pack : "";
}

std::string outFor(const std::string& base) {
  const std::string pack = testAssets();
  if (pack.empty()) return base;
  const std::string out = base + "/" + std::filesystem::path(pack).filename().string();
  std::filesystem::create_directories(out);
  return out;
}

std::vector<Json> TraceRun::run(const std::string& name, const std::vector<std::string>& extraArgs) const {
  const std::string out = outFor(outDir) + "/" + name;
  std::string args = testAssets().empty() ? std::string() : "--assets " + testAssets() + " ";
  for (const std::string& a : extraArgs) args += a + " ";
  std::filesystem::remove_all(out);
  std::filesystem::create_directories(out);
  const std::string trace = out + "/trace.jsonl";
  // A small surface: the game plays in design points whatever the size, and
  // the software renderer's cost goes with the pixels. One renderer thread,
  // as tests run side by side.
  const std::string command = "LP_NUM_THREADS=1 " + runner + " --headless --seed 1 --language en --size 160x120 " +
                              args + "--writable-dir " + out + " --script " + scriptDir + "/" + name +
                              ".script --trace " + trace + " > " + out + "/stdout.txt 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::vector<Json> events;
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) events.push_back(Json::parse(line));
  return events;
}

std::vector<Json> select(const std::vector<Json>& events, const std::string& event, const Json& match) {
  std::vector<Json> out;
  for (const Json& e : events) {
    if (e.value("event", "") != event) continue;
    bool all = true;
    // The default match is a null value, not an object, so the name alone decides. Otherwise
    // contains is asked before e[key], because reading a missing key of a const object is
    // undefined.
    if (match.is_object())
      for (const auto& [key, value] : match.items()) all = all && e.contains(key) && e[key] == value;
    if (all) out.push_back(e);
  }
  return out;
}

std::vector<Json> plays(const std::vector<Json>& events, const std::string& file) {
  return select(events, "effect", {{"action", "play"}, {"file", file}});
}

std::vector<std::string> sceneNames(const std::vector<Json>& events) {
  std::vector<std::string> names;
  for (const Json& s : select(events, "scene")) names.push_back(s["name"]);
  return names;
}

std::vector<Json> fromTheMapAndBack(const std::vector<Json>& events, const std::string& activity) {
  EXPECT_EQ(sceneNames(events), (std::vector<std::string>{"Main_Screen", "Level_Screen", activity, "Level_Screen"}));
  std::vector<Json> transitions = select(events, "transition");
  // The checks below index up to 2, so any other count returns early with what was found.
  if (transitions.size() != 3) {
    ADD_FAILURE() << "expected 3 transitions (the --scene start, to " << activity << ", back), got "
                  << transitions.size();
    return transitions;
  }
  EXPECT_EQ(transitions[1]["to"], activity);
  EXPECT_EQ(transitions[1]["kind"], "round-fade");
  EXPECT_EQ(transitions[2]["to"], "Level_Screen");
  EXPECT_EQ(transitions[2]["kind"], "round-fade");
  EXPECT_EQ(transitions[2]["duration"], 1.0);
  return transitions;
}

void expectNoWarnings(const std::vector<Json>& events) {
  for (const Json& e : select(events, "log")) {
    EXPECT_NE(e["level"], "warn") << e.dump();
    EXPECT_NE(e["level"], "error") << e.dump();
  }
}

}  // namespace bbtest
