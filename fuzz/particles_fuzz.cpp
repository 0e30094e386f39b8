// Particle descriptions: the input is the plist file a system loads, with its
// embedded or named picture. The system then runs and draws for a while on
// the null renderer; whatever the file says, it never emits past its cap and
// draws a finite quad for every live particle.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/file_utils.h"
#include "engine/core/random.h"
#include "engine/core/ref.h"
#include "engine/render/image.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "engine/scene/particle_system.h"
#include "fuzz/fuzz_util.h"

namespace {

// Counts the quads and checks their corners.
struct CheckingRenderer : eng::NullRenderer {
  int quads = 0;
  void drawQuads(eng::Texture2D* t, const eng::Vertex* v, int n, const eng::BlendFunc& b) override {
    NullRenderer::drawQuads(t, v, n, b);
    quads += n;
    for (int i = 0; i < 4 * n; ++i) FUZZ_CHECK(!std::isnan(v[i].x) && !std::isnan(v[i].y));
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CheckingRenderer* renderer = [] {
    fuzz::quietLogs();
    eng::FileUtils::instance().setSearchPaths({fuzz::scratchDir()});
    // The picture a description may name (the seeds name spark.png).
    eng::Image spark;
    spark.reset(2, 2);
    std::vector<uint8_t> png = spark.encodePNG();
    fuzz::writeScratch("spark.png", png.data(), png.size());
    auto* r = new CheckingRenderer();
    eng::Renderer::setCurrent(r);
    return r;
  }();
  eng::resetLogOnce();
  eng::random().seed(size);
  fuzz::writeScratch("fx.plist", data, size);

  eng::ParticleSystem* ps = eng::ParticleSystem::create("fx.plist");
  ps->retain();
  const int cap = ps->getTotalParticles();
  FUZZ_CHECK(cap >= 0 && cap <= eng::ParticleSystem::kMaxParticlesCap);
  for (int frame = 0; frame < 20; ++frame) {
    ps->update(frame == 10 ? 0.5f : 1.0f / 30.0f);
    FUZZ_CHECK(ps->getParticleCount() <= static_cast<unsigned>(cap));
    renderer->quads = 0;
    ps->draw(*renderer, eng::AffineTransform());
    FUZZ_CHECK(renderer->quads == 0 || renderer->quads == static_cast<int>(ps->getParticleCount()));
  }
  ps->release();
  eng::AutoreleasePool::instance().drain();
  eng::TextureCache::instance().removeAllTextures();
  return 0;
}
