#include "tests/support/trace_run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace bbtest {

std::vector<Json> TraceRun::run(const std::string& name, const std::vector<std::string>& extraArgs) const {
  const std::string out = outDir + "/" + name;
  std::string args;
  for (const std::string& a : extraArgs) args += a + " ";
  std::filesystem::remove_all(out);
  std::filesystem::create_directories(out);
  const std::string trace = out + "/trace.jsonl";
  const std::string command = runner + " --headless --seed 1 --language en " + args + "--writable-dir " + out +
                              " --script " + scriptDir + "/" + name + ".script --trace " + trace + " > " + out +
                              "/stdout.txt 2>&1";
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
    if (match.is_object())
      for (const auto& [key, value] : match.items()) all = all && e.contains(key) && e[key] == value;
    if (all) out.push_back(e);
  }
  return out;
}

}  // namespace bbtest
