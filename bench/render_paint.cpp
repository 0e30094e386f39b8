// Painting on a 1024 x 768 render texture, as Bus Paint's brush does: every
// move begins the target, stamps the brush once and ends it. The strokes stay
// on the GPU; the "read_back" variant also reads the whole target back after
// every move (a full pipeline wait, and 3 MB copied), which is what keeping a
// CPU copy current per move costs. Thread CPU time per move, the driver's
// drawing included (on llvmpipe the drawing runs partly on this thread).
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include "engine/core/ref.h"
#include "engine/render/gl/egl_context.h"
#include "engine/render/gl/gles2_renderer.h"
#include "engine/render/image.h"
#include "engine/render/texture.h"
#include "engine/scene/render_texture.h"
#include "engine/scene/sprite.h"

namespace {

using namespace eng;

void BM_PaintMove(benchmark::State& state) {
  const bool readBack = state.range(0) != 0;
  EglHeadlessContext context;
  if (!context.create(1024, 768)) {
    state.SkipWithError("no headless EGL context");
    return;
  }
  GLES2Renderer renderer;
  renderer.initGL();
  Renderer::setCurrent(&renderer);
  RenderTexture* canvas = RenderTexture::create(1024, 768);
  canvas->retain();
  canvas->beginWithClear(1, 1, 1, 1);
  canvas->end();
  Image dab;
  dab.reset(48, 48);
  for (size_t i = 0; i < dab.pixels().size(); i += 4) dab.pixels()[i] = dab.pixels()[i + 3] = 255;
  Sprite* brush = Sprite::createWithTexture(Texture2D::createWithImage(dab, "brush"));
  brush->retain();
  AutoreleasePool::instance().drain();

  int move = 0;
  for (auto _ : state) {
    canvas->begin();
    brush->setPosition(static_cast<float>(100 + (move * 7) % 800), static_cast<float>(100 + (move * 3) % 500));
    canvas->drawNode(brush);
    canvas->end();
    if (readBack) benchmark::DoNotOptimize(canvas->newImage());
    ++move;
  }
  glFinish();
  state.counters["read_backs_per_move"] =
      benchmark::Counter(static_cast<double>(renderer.currentStats().readBacks) / move);
  brush->release();
  canvas->release();
  AutoreleasePool::instance().drain();
  Renderer::setCurrent(nullptr);
}

BENCHMARK(BM_PaintMove)->ArgName("read_back")->Arg(0)->Arg(1)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
