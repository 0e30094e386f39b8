// Runs `busbuddies --headless` on a script and reads back its JSON Lines trace,
// for the end-to-end tests of every folder.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace bbtest {

using Json = nlohmann::json;

// Where the runner is, where the scripts are and where each run writes.
struct TraceRun {
  std::string runner;     // the busbuddies executable
  std::string scriptDir;  // holds <name>.script
  std::string outDir;     // <name>/ below it: writable directory, trace.jsonl, stdout.txt

  // Runs <name>.script (seed 1, English, then `extraArgs`) and returns the
  // trace's events. A failed run is a test failure. With BB_TEST_ASSETS set
  // (the large profile's tests) the run looks there for assets first.
  std::vector<Json> run(const std::string& name, const std::vector<std::string>& extraArgs = {}) const;
};

// The folder of assets the runs look in first (BB_TEST_ASSETS: the large
// profile's tests), "" for the generated pack alone.
std::string testAssets();
// Where a test writes beside `base`: `base` itself, or a folder in it named
// after the other pack, so that both packs' runs may go at once. (Those of
// the other pack run with that folder as their working directory.)
std::string outFor(const std::string& base);

// The events named `event` whose fields include every field of `match`.
std::vector<Json> select(const std::vector<Json>& events, const std::string& event, const Json& match = {});

// The effects started from `file`.
std::vector<Json> plays(const std::vector<Json>& events, const std::string& file);

// The screens that became the running scene, in order.
std::vector<std::string> sceneNames(const std::vector<Json>& events);

// Checks that a run started on the map (--scene Level_Screen) went to
// `activity` and back: the screens in that order, a round fade each way
// (1 s on the way back). Returns the run's transitions: the --scene start,
// the way there, the way back.
std::vector<Json> fromTheMapAndBack(const std::vector<Json>& events, const std::string& activity);

// A test failure for each warning or error the run logged (a missing asset,
// a broken file).
void expectNoWarnings(const std::vector<Json>& events);

// An event's game time.
inline double at(const Json& e) { return e.at("t").get<double>(); }

}  // namespace bbtest
