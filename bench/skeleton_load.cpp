// Loading skeleton files whose parts come in large numbers: a chain of N
// bones with a slot each, and one animation of N rotate keys. Lookups go by
// name, so the time per item stays flat as N grows (the reported complexity
// should read O(N)); past the limits (10,000 bones, 500,000 keys, 2,000,000
// values) the file is refused after one pass over it. Goal: the largest
// files a player's folder could hold answer within a second or two.
// Files of few values that each cost much (two million texts of 28
// characters, two million empty objects) are refused once their parsed form
// would pass 64 MB: "peak_MB" is the process's peak resident set after the
// run (the file's own text included), "growth_MB" what loading added to
// it, "file_MB" the file.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "engine/core/log.h"
#include "engine/skeleton/skeleton_data.h"

using namespace eng::spine;

namespace {

std::string bonesAndSlots(int n) {
  std::string bones = R"({"name": "b0"})", slots;
  for (int i = 1; i < n; ++i)
    bones += R"(, {"name": "b)" + std::to_string(i) + R"(", "parent": "b)" + std::to_string(i - 1) + R"(", "x": 1})";
  for (int i = 0; i < n; ++i)
    slots += std::string(i ? ", " : "") + R"({"name": "s)" + std::to_string(i) + R"(", "bone": "b)" +
             std::to_string(i) + "\"}";
  return R"({"bones": [)" + bones + R"(], "slots": [)" + slots + "]}";
}

std::string rotateKeys(int n) {
  std::string keys;
  for (int i = 0; i < n; ++i)
    keys += std::string(i ? ", " : "") + R"({"time": )" + std::to_string(i) + R"(, "angle": 1})";
  return R"({"bones": [{"name": "root"}], "animations": {"spin": {"bones": {"root": {"rotate": [)" + keys + "]}}}}}";
}

template <std::string (*Make)(int)>
void BM_Load(benchmark::State& state) {
  eng::setLogToStderr(false);
  const std::string json = Make(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(loadSkeletonJson(json, nullptr, 1, "bench.json"));
  state.SetComplexityN(state.range(0));
  state.counters["MB"] = double(json.size()) / 1e6;
}

// Peak resident set of the process so far, in MB.
double peakResidentMB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

std::string padOf(const std::string& item, int n) {
  std::string json = R"({"bones": [{"name": "root"}], "pad": [)";
  json.reserve(json.size() + size_t(n) * (item.size() + 1) + 2);
  for (int i = 0; i < n; ++i) (json += i ? "," : "") += item;
  json += "]}";
  return json;
}

void BM_RefuseCostlyValues(benchmark::State& state, const std::string& item) {
  eng::setLogToStderr(false);
  const std::string json = padOf(item, 2'000'000 - 10);
  const double before = peakResidentMB();
  for (auto _ : state) benchmark::DoNotOptimize(loadSkeletonJson(json, nullptr, 1, "bench.json"));
  state.counters["file_MB"] = double(json.size()) / 1e6;
  state.counters["peak_MB"] = peakResidentMB();
  state.counters["growth_MB"] = peakResidentMB() - before;
}

}  // namespace

BENCHMARK_CAPTURE(BM_RefuseCostlyValues, texts_of_28, "\"" + std::string(28, 'x') + "\"")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_RefuseCostlyValues, empty_objects, std::string("{}"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// 1,000 and 10,000 load; 100,000 and 1,000,000 are refused (more than 10,000 bones).
BENCHMARK_TEMPLATE(BM_Load, bonesAndSlots)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
// Up to 100,000 load; 1,000,000 is refused (more than 2,000,000 values).
BENCHMARK_TEMPLATE(BM_Load, rotateKeys)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

BENCHMARK_MAIN();
