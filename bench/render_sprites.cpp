// 2,000 sprites from 4 textures drawn by the GLES2 renderer on headless EGL.
// Reports draw calls per frame next to the texture changes in draw order
// (batching should make them equal) and the CPU time to submit one frame:
// beginFrame, visiting the tree, endFrame. The GPU's own work is waited for
// outside the timed part.
//
// On llvmpipe the "GPU" is the CPU, and its triangle set-up and binning run
// inside glDrawElements on the calling thread. The off-screen variant moves
// the whole tree out of view: the renderer leaves every quad out before it
// reaches GL, so the time left is the tree walk and the culling test.
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "engine/core/ref.h"
#include "engine/render/gl/egl_context.h"
#include "engine/render/gl/gles2_renderer.h"
#include "engine/render/image.h"
#include "engine/render/texture.h"
#include "engine/scene/node.h"
#include "engine/scene/sprite.h"

namespace {

using namespace eng;

constexpr int kSprites = 2000;
constexpr int kTextures = 4;

Image picture(int index) {
  Image img;
  img.reset(32, 32);
  auto& p = img.pixels();
  for (size_t i = 0; i < p.size(); i += 4) {
    p[i] = static_cast<uint8_t>(60 * index);
    p[i + 1] = static_cast<uint8_t>(255 - 60 * index);
    p[i + 2] = 128;
    p[i + 3] = 255;
  }
  return img;
}

// runLength: how many sprites in a row share a texture (kSprites / kTextures =
// sorted by texture, 1 = a change at every sprite).
void BM_DrawSprites(benchmark::State& state) {
  const int runLength = static_cast<int>(state.range(0));
  const bool onScreen = state.range(1) != 0;
  EglHeadlessContext context;
  if (!context.create(1024, 768)) {
    state.SkipWithError("no headless EGL context");
    return;
  }
  GLES2Renderer renderer;
  renderer.initGL();
  Texture2D* textures[kTextures];
  for (int t = 0; t < kTextures; ++t) {
    textures[t] = Texture2D::createWithImage(picture(t), "bench" + std::to_string(t));
    textures[t]->retain();
  }
  Node* root = Node::create();
  root->retain();
  int changes = 0;
  for (int i = 0; i < kSprites; ++i) {
    int t = (i / runLength) % kTextures;
    if (i == 0 || t != ((i - 1) / runLength) % kTextures) ++changes;
    Sprite* s = Sprite::createWithTexture(textures[t]);
    s->setPosition(static_cast<float>((i * 37) % 1000 + 12), static_cast<float>((i * 53) % 740 + 14));
    s->setRotation(static_cast<float>(i % 360));
    s->setOpacity(static_cast<uint8_t>(128 + i % 128));
    root->addChild(s);
  }
  if (!onScreen) root->setPosition(100000, 100000);
  AutoreleasePool::instance().drain();

  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    renderer.beginFrame(1024, 768, Size(1024, 768), Color4F{0, 0, 0, 1});
    root->visit(renderer, AffineTransform());
    renderer.endFrame();
    auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    glFinish();
  }
  state.counters["draw_calls"] = renderer.lastFrameStats().drawCalls;
  state.counters["texture_changes"] = changes;
  state.counters["quads"] = renderer.lastFrameStats().quads;

  root->release();
  for (Texture2D* t : textures) t->release();
  AutoreleasePool::instance().drain();
}

BENCHMARK(BM_DrawSprites)
    ->ArgNames({"run_length", "on_screen"})
    ->ArgsProduct({{kSprites / kTextures, 50, 1}, {1, 0}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
