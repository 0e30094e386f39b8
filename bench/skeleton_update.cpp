// One frame of skeletal animation for a crowded screen: 100 characters of
// 30 bones and 20 slots, each running a looping animation that keys every
// bone (Bézier and linear curves), some attachments and colours. Measures the
// state update, posing and world transforms per frame (goal: under 0.5 ms),
// and apart the two halves: applying animations (goal: 1.6 times faster than
// the first version of this runtime, which took about 105 us on the 15-core
// build machine) and world transforms alone.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/skeleton/animation_state.h"
#include "engine/skeleton/skeleton.h"

using namespace eng::spine;

namespace {

constexpr int kBones = 30, kSlots = 20, kCharacters = 100;

std::string characterJson() {
  std::string j = R"({"skeleton": {"spine": "3.6.53"}, "bones": [{"name": "b0"})";
  // A body of short chains: each bone hangs from one of the last few.
  for (int i = 1; i < kBones; ++i)
    j += R"(, {"name": "b)" + std::to_string(i) + R"(", "parent": "b)" + std::to_string(i > 4 ? i - 3 : 0) +
         R"(", "length": 20, "x": 18, "rotation": )" + std::to_string(i * 7 % 40 - 20) + "}";
  j += R"(], "slots": [)";
  for (int i = 0; i < kSlots; ++i)
    j += std::string(i ? ", " : "") + R"({"name": "s)" + std::to_string(i) + R"(", "bone": "b)" +
         std::to_string(i + 5) + R"(", "attachment": "a"})";
  j += R"(], "skins": {"default": {)";
  for (int i = 0; i < kSlots; ++i)
    j += std::string(i ? ", " : "") + R"("s)" + std::to_string(i) +
         R"(": {"a": {"width": 30, "height": 20}, "b": {"width": 30, "height": 20}})";
  j += R"(}}, "animations": {"walk": {"bones": {)";
  for (int i = 0; i < kBones; ++i) {
    const char* curve = i % 2 ? R"(, "curve": [0.25, 0, 0.75, 1])" : "";
    j += std::string(i ? ", " : "") + R"("b)" + std::to_string(i) + R"(": {"rotate": [)" + R"({"time": 0, "angle": 0)" +
         curve + R"(}, {"time": 0.4, "angle": 25)" + curve +
         R"(}, {"time": 0.8, "angle": -15}, {"time": 1.2, "angle": 0}], )" +
         R"("translate": [{"time": 0, "x": 0, "y": 0}, {"time": 0.6, "x": 3, "y": 5}, {"time": 1.2, "x": 0, "y": 0}]})";
  }
  j += R"(}, "slots": {)";
  for (int i = 0; i < 5; ++i)
    j += std::string(i ? ", " : "") + R"("s)" + std::to_string(i) +
         R"(": {"attachment": [{"time": 0, "name": "a"}, {"time": 0.6, "name": "b"}],)" +
         R"( "color": [{"time": 0, "color": "ffffffff"}, {"time": 1.2, "color": "ff8080ff"}]})";
  j += "}}}}";
  return j;
}

struct Crowd {
  std::shared_ptr<SkeletonData> data;
  std::vector<std::unique_ptr<Skeleton>> skeletons;
  std::vector<std::unique_ptr<AnimationState>> states;
};

// 100 copies of the plain character, out of step with each other.
bool makeCrowd(Crowd& c, benchmark::State& st) {
  eng::setLogToStderr(false);  // the atlas has no page picture here
  auto atlas = std::make_shared<Atlas>();
  atlas->parse("page.png\nsize: 64,64\na\n  xy: 0, 0\n  size: 30, 20\nb\n  xy: 0, 32\n  size: 30, 20\n", "bench.atlas",
               nullptr);
  c.data = loadSkeletonJson(characterJson(), atlas, 1, "bench.json");
  if (!c.data || c.data->bones.size() != kBones || c.data->slots.size() != kSlots) {
    st.SkipWithError("character did not load");
    return false;
  }
  for (int i = 0; i < kCharacters; ++i) {
    c.skeletons.push_back(std::make_unique<Skeleton>(c.data));
    c.states.push_back(std::make_unique<AnimationState>(c.data));
    c.states.back()->setAnimation(1, "walk", true);
    c.states.back()->update(i * 0.013f);
  }
  return true;
}

// The whole frame: state update, posing and world transforms.
void BM_SkeletonFrame(benchmark::State& st) {
  Crowd c;
  if (!makeCrowd(c, st)) return;
  for (auto _ : st) {
    for (int i = 0; i < kCharacters; ++i) {
      c.states[i]->update(1.0f / 60);
      c.states[i]->apply(*c.skeletons[i]);
      c.skeletons[i]->updateWorldTransform();
    }
    benchmark::DoNotOptimize(c.skeletons.back()->bones().back().worldX);
  }
}
BENCHMARK(BM_SkeletonFrame)->Unit(benchmark::kMicrosecond);

// Applying animations only: state update and posing of the bone locals.
void BM_SkeletonApply(benchmark::State& st) {
  Crowd c;
  if (!makeCrowd(c, st)) return;
  for (auto _ : st) {
    for (int i = 0; i < kCharacters; ++i) {
      c.states[i]->update(1.0f / 60);
      c.states[i]->apply(*c.skeletons[i]);
    }
    benchmark::DoNotOptimize(c.skeletons.back()->bones().back().rotation);
  }
}
BENCHMARK(BM_SkeletonApply)->Unit(benchmark::kMicrosecond);

// World transforms only.
void BM_SkeletonWorld(benchmark::State& st) {
  Crowd c;
  if (!makeCrowd(c, st)) return;
  for (auto _ : st) {
    for (int i = 0; i < kCharacters; ++i) c.skeletons[i]->updateWorldTransform();
    benchmark::DoNotOptimize(c.skeletons.back()->bones().back().worldX);
  }
}
BENCHMARK(BM_SkeletonWorld)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
