// Particle descriptions: an input that starts with '<' is the plist file a
// system loads, with its embedded or named picture; any other input chooses
// the keys and values of a well-formed description, so that odd numbers reach
// the loader more often than broken XML does. The system then runs and draws
// for a while on the null renderer; whatever the file says, it never emits
// past its cap and draws a finite quad for every live particle.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/file_utils.h"
#include "engine/core/random.h"
#include "engine/core/ref.h"
#include "engine/formats/codec.h"
#include "engine/formats/plist.h"
#include "engine/render/image.h"
#include "engine/render/image_budget.h"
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

const char* const kKeys[] = {"maxParticles",
                             "emitterType",
                             "positionType",
                             "duration",
                             "sourcePositionx",
                             "sourcePositiony",
                             "sourcePositionVariancex",
                             "sourcePositionVariancey",
                             "angle",
                             "angleVariance",
                             "particleLifespan",
                             "particleLifespanVariance",
                             "startParticleSize",
                             "startParticleSizeVariance",
                             "finishParticleSize",
                             "finishParticleSizeVariance",
                             "rotationStart",
                             "rotationStartVariance",
                             "rotationEnd",
                             "rotationEndVariance",
                             "startColorRed",
                             "startColorGreen",
                             "startColorBlue",
                             "startColorAlpha",
                             "startColorVarianceRed",
                             "startColorVarianceAlpha",
                             "finishColorRed",
                             "finishColorGreen",
                             "finishColorBlue",
                             "finishColorAlpha",
                             "finishColorVarianceBlue",
                             "blendFuncSource",
                             "blendFuncDestination",
                             "gravityx",
                             "gravityy",
                             "speed",
                             "speedVariance",
                             "radialAcceleration",
                             "radialAccelVariance",
                             "tangentialAcceleration",
                             "tangentialAccelVariance",
                             "rotationIsDir",
                             "maxRadius",
                             "maxRadiusVariance",
                             "minRadius",
                             "minRadiusVariance",
                             "rotatePerSecond",
                             "rotatePerSecondVariance",
                             "textureFileName",
                             "textureImageData"};

std::string number(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.9g", v);
  return buf;
}

std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '<') {
      out += "&lt;";
    } else if (c == '&') {
      out += "&amp;";
    } else {
      out += c;
    }
  }
  return out;
}

// A description whose entries the input picks: known keys with numbers of
// any size or sign, numbers as text, booleans, picture names and embedded
// pictures (plain or compressed PNG, or any bytes).
std::string describe(FuzzedDataProvider& in) {
  std::string xml = "<plist version=\"1.0\"><dict>";
  while (in.remaining_bytes() > 0) {
    std::string key = in.ConsumeBool() ? kKeys[in.ConsumeIntegralInRange<size_t>(0, std::size(kKeys) - 1)]
                                       : in.ConsumeRandomLengthString(16);
    std::string value;
    switch (in.ConsumeIntegralInRange(0, 7)) {
      case 0:
        value = "<real>" + number(in.ConsumeFloatingPoint<double>()) + "</real>";
        break;
      case 1:
        value = "<integer>" + std::to_string(in.ConsumeIntegralInRange(-2, 6000)) + "</integer>";
        break;
      case 2:
        value = "<real>" + number(in.ConsumeFloatingPointInRange(-2.0, 2.0)) + "</real>";
        break;
      case 3:
        value = "<string>" + escaped(in.ConsumeRandomLengthString(24)) + "</string>";
        break;
      case 4:
        value = in.ConsumeBool() ? "<true/>" : "<false/>";
        break;
      case 5:
        value = in.ConsumeBool() ? "<string>spark.png</string>" : "<string>fx.plist</string>";
        break;
      default: {
        std::vector<uint8_t> bytes;
        if (in.ConsumeBool()) {
          eng::Image picture;
          picture.reset(in.ConsumeIntegralInRange(1, 16), in.ConsumeIntegralInRange(1, 16));
          bytes = picture.encodePNG();
          size_t cut = in.ConsumeIntegralInRange<size_t>(0, bytes.size());
          if (in.ConsumeBool()) bytes.resize(cut);  // truncated
        } else {
          bytes = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange(0, 64));
        }
        value = "<data>" + eng::codec::encodeBase64(bytes.data(), bytes.size()) + "</data>";
      }
    }
    xml += "<key>" + escaped(key) + "</key>" + value;
  }
  return xml + "</dict></plist>";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CheckingRenderer* renderer = [] {
    fuzz::quietLogs();
    // Limits low enough that inputs of a few kilobytes reach them: the
    // plist's sizes and the decoded bytes of pictures resident at once.
    eng::plist::setLimitsForTesting({128, 256, 12, 1024});
    eng::ImageBudget::setLimitForTesting(64 << 10);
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
  if (size > 0 && data[0] == '<') {
    fuzz::writeScratch("fx.plist", data, size);
  } else {
    FuzzedDataProvider in(data, size);
    std::string xml = describe(in);
    fuzz::writeScratch("fx.plist", reinterpret_cast<const uint8_t*>(xml.data()), xml.size());
  }

  eng::ParticleSystem* ps = eng::ParticleSystem::create("fx.plist");
  ps->retain();
  // Loaded twice: a second load replaces the first one's picture and particles.
  for (int load = 0; load < 2; ++load) {
    if (load == 1) ps->initWithFile("fx.plist");
    const int cap = ps->getTotalParticles();
    FUZZ_CHECK(cap >= 0 && cap <= eng::ParticleSystem::kMaxParticlesCap);
    FUZZ_CHECK(ps->getParticleCount() == 0);
    for (int frame = 0; frame < 12; ++frame) {
      ps->update(frame == 6 ? 0.5f : 1.0f / 30.0f);
      FUZZ_CHECK(ps->getParticleCount() <= static_cast<unsigned>(cap));
      renderer->quads = 0;
      ps->draw(*renderer, eng::AffineTransform());
      FUZZ_CHECK(renderer->quads == 0 || renderer->quads == static_cast<int>(ps->getParticleCount()));
    }
  }
  ps->release();
  eng::AutoreleasePool::instance().drain();
  eng::TextureCache::instance().removeAllTextures();
  return 0;
}
