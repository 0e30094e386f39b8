// One frame's update cost with the null renderer: 1,000 nodes each running a
// sequence of actions and 100 timers. Goal: under 0.2 ms a frame.
#include <benchmark/benchmark.h>

#include "engine/actions/actions.h"
#include "engine/core/log.h"
#include "engine/director/director.h"
#include "engine/render/renderer.h"
#include "engine/scene/layer.h"
#include "engine/scene/scene.h"

namespace {

using namespace eng;

// Times Director::mainLoop over a scene of nodes running endless action sequences and of timer
// nodes. BM_CoreFrame calls setUpScene before the timed loop, and both work on the one Director
// singleton. It is reset before the scene is built and again once the counters are set, so runs do
// not share a scene.
class Ticker : public Node {
 public:
  void tick(float dt) { total += dt; }
  float total = 0;
};

void setUpScene(int nodes, int timers) {
  Director& d = Director::instance();
  d.reset();
  d.setRenderer(std::make_unique<NullRenderer>());
  d.setFixedTimeStep(1.0f / 60.0f);
  Scene* scene = Scene::create();
  Layer* layer = Layer::create();
  scene->addChild(layer);
  for (int i = 0; i < nodes; ++i) {
    Node* n = Node::create();
    n->setPosition(float(i % 40) * 25, float(i / 40) * 30);
    layer->addChild(n, i % 5);
    n->runAction(RepeatForever::create(Sequence::create(
        MoveBy::create(0.5f, {20, 0}), Spawn::create(RotateBy::create(0.25f, 90), ScaleTo::create(0.25f, 1.5f)),
        DelayTime::create(0.1f), MoveBy::create(0.5f, {-20, 0}), ScaleTo::create(0.25f, 1.0f))));
  }
  for (int i = 0; i < timers; ++i) {
    auto* t = createAutoreleased<Ticker>();
    layer->addChild(t);
    // Intervals run from 0 to 0.09 seconds (timer 13 gets 0.03) against a fixed step of 1/60,
    // which spreads the due times over different frames.
    t->schedule(schedule_selector(Ticker::tick), 0.01f * float(i % 10));
  }
  d.runWithScene(scene);
  // Runs one frame now, so first-frame work on the new scene stays out of the measurement.
  d.mainLoop();
}

void BM_CoreFrame(benchmark::State& state) {
  setLogToStderr(false);
  setUpScene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  Director& d = Director::instance();
  for (auto _ : state) d.mainLoop();
  state.counters["nodes"] = double(state.range(0));
  state.counters["timers"] = double(state.range(1));
  d.reset();
}

BENCHMARK(BM_CoreFrame)->Args({1000, 100})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
