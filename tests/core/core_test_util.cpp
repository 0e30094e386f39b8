/*
 * Gives each test an engine in a known state and takes it apart again, so that nothing carries
 * over between tests sharing the singletons. SetUp resets the director, then installs a null
 * renderer, a fixed step and a log sink that collects warnings; TearDown releases scenes, textures
 * and pooled objects before it removes the sink. In between, a test puts a scene up with stage()
 * and moves time forward with frames().
 */
#include "tests/core/core_test_util.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "engine/core/file_utils.h"
#include "engine/core/log.h"
#include "engine/core/ref.h"
#include "engine/director/director.h"
#include "engine/render/texture.h"
#include "engine/scene/layer.h"
#include "engine/scene/scene.h"

namespace coretest {

// n counts quads, not vertices, so v must hold 4 * n entries. The vertices are copied because the
// caller's array need not outlive the call.
void RecordingRenderer::drawQuads(eng::Texture2D* t, const eng::Vertex* v, int n, const eng::BlendFunc& b) {
  NullRenderer::drawQuads(t, v, n, b);
  for (int i = 0; i < n; ++i) {
    Quad q{t, {}, b};
    std::copy(v + i * 4, v + i * 4 + 4, q.v);
    quads.push_back(q);
  }
}

void EngineTest::SetUp() {
  eng::Director& d = eng::Director::instance();
  d.reset();
  d.setRenderer(std::make_unique<eng::NullRenderer>());
  d.setFixedTimeStep(kFrame);
  d.setFrameSize(1024, 768);
  d.setDesignResolutionSize(1024, 768);
  d.setSceneObserver({});
  eng::setLogToStderr(false);
  eng::resetLogOnce();
  // The sink captures this fixture, so its id is kept for TearDown to remove it before the fixture
  // is destroyed.
  sink_ = eng::addLogSink([this](eng::LogLevel level, std::string_view msg) {
    if (level >= eng::LogLevel::Warn) warnings_.emplace_back(msg);
  });
}

void EngineTest::TearDown() {
  eng::Director::instance().reset();
  eng::Director::instance().setSceneObserver({});
  eng::TextureCache::instance().removeAllTextures();
  eng::AutoreleasePool::instance().drain();
  eng::FileUtils::instance().setSearchPaths({});
  eng::FileUtils::instance().setWritablePath("");
  eng::removeLogSink(sink_);
  if (!tempDir_.empty()) std::filesystem::remove_all(tempDir_);
}

void EngineTest::frames(int n) {
  for (int i = 0; i < n; ++i) eng::Director::instance().mainLoop();
}

eng::Layer* EngineTest::stage(const std::string& name) {
  eng::Scene* scene = eng::Scene::create();
  eng::Layer* layer = eng::Layer::create();
  layer->setName(name);
  scene->addChild(layer);
  eng::Director::instance().runWithScene(scene);
  return layer;
}

const std::string& EngineTest::tempDir() {
  if (tempDir_.empty()) {
    // Process id and counter together keep folders apart between parallel test processes and
    // between tests in one process.
    static std::atomic<int> counter{0};
    tempDir_ = (std::filesystem::temp_directory_path() /
                ("bb_core_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++)))
                   .string();
    // A folder left by an earlier process with the same id is cleared first.
    std::filesystem::remove_all(tempDir_);
    std::filesystem::create_directories(tempDir_);
  }
  return tempDir_;
}

int EngineTest::warningsContaining(const std::string& text) const {
  int n = 0;
  for (const auto& w : warnings_)
    if (w.find(text) != std::string::npos) ++n;
  return n;
}

eng::Texture2D* makeTexture(int w, int h, const std::string& name) { return eng::Texture2D::createEmpty(w, h, name); }

}  // namespace coretest
