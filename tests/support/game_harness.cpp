#include "tests/support/game_harness.h"

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/app_delegate.h"
#include "app/entry.h"
#include "app/globals.h"
#include "engine/core/file_utils.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/ref.h"
#include "engine/core/settings.h"
#include "engine/director/director.h"
#include "engine/render/image.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"

namespace bbtest {

namespace {

// The process id keeps test programs running side by side apart, and the counter keeps harnesses
// of one process apart: process 4711 gets bb_screen_test_4711_0, then bb_screen_test_4711_1.
std::string makeWritableDir() {
  static std::atomic<int> counter{0};
  auto dir = std::filesystem::temp_directory_path() /
             ("bb_screen_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
  // Process ids are reused, so a folder left by an earlier run is emptied first.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

// Tests each child before going into its own children, so results come parents first. The starting
// node itself is not tested, and a null one adds nothing, which covers a search while no scene
// runs.
void collect(const eng::Node* node, const GameHarness::Pred& pred, std::vector<eng::Node*>& out) {
  if (!node) return;
  for (eng::Node* child : node->getChildren()) {
    if (pred(child)) out.push_back(child);
    collect(child, pred, out);
  }
}
}  // namespace

GameHarness::GameHarness() : GameHarness(Options{}) {}

GameHarness::GameHarness(Options options) : options_(std::move(options)) { boot(); }

// resetAll comes first because it detaches the observers that captured this object. The log sink
// goes after it, so warnings logged during the shutdown still land in a live warnings_.
GameHarness::~GameHarness() {
  resetAll();
  if (logSink_ >= 0) eng::removeLogSink(logSink_);
  // With an error code a failed delete is ignored; the throwing overload would end the process
  // from inside a destructor.
  std::error_code ec;
  std::filesystem::remove_all(writable_, ec);
}

void GameHarness::resetAll() {
  // The game is shut down while the director, audio and caches it uses are still in place.
  game::shutdown();
  eng::Director& director = eng::Director::instance();
  director.reset();
  // The old observer's lambdas point at a harness that may be about to die, so a later scene
  // change must not reach them.
  director.setSceneObserver({});
  director.setMultipleTouchEnabled(false);
  director.startAnimation();
  resetGlobals();
  eng::AudioEngine::instance().setObserver(nullptr);
  eng::AudioEngine::instance().reset();
  eng::Settings::instance().clear();
  eng::TextureCache::instance().removeAllTextures();
  eng::AutoreleasePool::instance().drain();
  eng::HostBridge& host = eng::HostBridge::instance();
  host.setObserver(nullptr);
  host.clearRecorded();
  host.clearRecordedAnswers();
  eng::FileUtils::instance().setSearchPaths({});
  eng::FileUtils::instance().setWritablePath("");
  eng::resetLogOnce();
}

// The reset has to come before everything else here: run later, it would wipe the observers,
// recorded answers, settings and paths set below.
void GameHarness::boot() {
  resetAll();
  eng::setLogToStderr(false);
  logSink_ = eng::addLogSink([this](eng::LogLevel level, std::string_view message) {
    if (level >= eng::LogLevel::Warn) warnings_.emplace_back(message);
  });

  eng::Director& director = eng::Director::instance();
  director.setRenderer(std::make_unique<eng::NullRenderer>());
  // The director steps by the same constant that time() multiplies by, so game time does not
  // depend on how fast the test runs.
  director.setFixedTimeStep(static_cast<float>(kFrame));
  director.setSceneObserver({
      .onTransition =
          [this](const std::string& kind, float duration, const std::string& to) {
            // frames() counts a frame after rendering it, so a change seen during the 61st frame
            // is stamped 60/60 = 1.0 s.
            transitions_.push_back({kind, duration, to, time()});
          },
      .onSceneRunning = [this](const std::string& name) { scenesRun_.push_back(name); },
      .onEnd = nullptr,
  });

  auto backend = std::make_unique<eng::RecordingAudioBackend>();
  // The pointer is taken before the move, which leaves backend empty. The audio engine owns the
  // object from then on.
  audio_ = backend.get();
  eng::AudioEngine::instance().setBackend(std::move(backend));
  eng::AudioEngine::instance().setObserver([this](const eng::AudioEvent& e) { audioEvents_.push_back(e); });

  eng::HostBridge::instance().setRecordedAnswer("getCurrentLanguage", options_.deviceLanguage);
  for (const auto& [key, value] : options_.settings) eng::Settings::instance().setString(key, value);

  writable_ = makeWritableDir();
  // Lying inside the writable folder, this one is deleted along with it by the destructor.
  extraAssets_ = writable_ + "/test_assets";
  std::filesystem::create_directories(extraAssets_);
  eng::FileUtils::instance().setSearchPaths({extraAssets_, BB_ASSET_PACK_DIR});
  eng::FileUtils::instance().setWritablePath(writable_);
  eng::random().seed(options_.seed);
}

void GameHarness::launch() {
  game::setFirstScene(options_.firstScene);
  game::rendererInit(options_.surfaceWidth, options_.surfaceHeight);
  // As the headless runner does: the title is built once its pictures are
  // decoded, before the first frame.
  game::waitForLaunch();
  game::finishLaunch();
}

// --- Time ---------------------------------------------------------------------

void GameHarness::frames(int n) {
  for (int i = 0; i < n; ++i) {
    game::renderFrame();
    ++frames_;
  }
}

// Rounds because 1/60 has no exact binary form and truncation could lose a frame: 1.1 s gives 66
// frames. Less than half a frame gives none.
void GameHarness::advance(double seconds) { frames(static_cast<int>(std::lround(seconds / kFrame))); }

// Stops at the first frame at or after t, so 1.01 s from the start takes 61 frames. The small
// margin keeps rounding noise from costing an extra frame, and a time already passed runs nothing.
void GameHarness::advanceTo(double t) {
  while (time() + 1e-9 < t) frames(1);
}

// --- Input ----------------------------------------------------------------------

namespace {
eng::Vec2 toView(eng::Vec2 design) { return eng::Director::instance().convertToUI(design); }
}  // namespace

void GameHarness::touchDown(eng::Vec2 p, int id) {
  const eng::Vec2 v = toView(p);
  game::touchesBegin(id, v.x, v.y);
  frames(1);
}

void GameHarness::touchMove(eng::Vec2 p, int id) {
  const eng::Vec2 v = toView(p);
  game::touchesMove({id}, {v.x}, {v.y});
  frames(1);
}

void GameHarness::touchUp(eng::Vec2 p, int id) {
  const eng::Vec2 v = toView(p);
  game::touchesEnd(id, v.x, v.y);
  frames(1);
}

// Moves game time on by two frames, about 0.033 s, which tests near a deadline must allow for.
void GameHarness::tap(eng::Vec2 p, int id) {
  touchDown(p, id);
  touchUp(p, id);
}

void GameHarness::backKey() {
  game::keyDown(4);
  frames(1);
}

void GameHarness::background() { game::onPause(); }

void GameHarness::foreground() { game::onResume(); }

// --- Scene ------------------------------------------------------------------------

eng::Scene* GameHarness::scene() const { return eng::Director::instance().getRunningScene(); }

// Picks the first child that is a Layer, passing over children of other kinds.
eng::Layer* GameHarness::screen() const {
  eng::Scene* s = scene();
  if (!s) return nullptr;
  for (eng::Node* child : s->getChildren())
    if (auto* layer = dynamic_cast<eng::Layer*>(child)) return layer;
  return nullptr;
}

std::string GameHarness::screenName() const {
  eng::Scene* s = scene();
  return s ? s->screenName() : std::string();
}

bool GameHarness::ended() const { return game::hasEnded(); }

std::vector<eng::Node*> GameHarness::findAll(const Pred& pred, const eng::Node* root) const {
  std::vector<eng::Node*> out;
  collect(root ? root : scene(), pred, out);
  return out;
}

// Collects every match and takes the first, so among duplicates the one met earliest in the
// parents-first walk wins.
eng::Node* GameHarness::find(const Pred& pred, const eng::Node* root) const {
  std::vector<eng::Node*> all = findAll(pred, root);
  return all.empty() ? nullptr : all.front();
}

eng::Node* GameHarness::findByPicture(const std::string& file) const {
  return find([&](const eng::Node* n) { return n->pictureName() == file; });
}

std::vector<eng::Node*> GameHarness::findAllByPicture(const std::string& file) const {
  return findAll([&](const eng::Node* n) { return n->pictureName() == file; });
}

eng::Node* GameHarness::findByTag(int tag) const {
  return find([&](const eng::Node* n) { return n->getTag() == tag; });
}

eng::Node* GameHarness::findByName(const std::string& name) const {
  return find([&](const eng::Node* n) { return n->getName() == name; });
}

std::vector<eng::Node*> GameHarness::findByType(const std::string& typeName) const {
  // Compares the exact name a node reports, while findAllOf uses dynamic_cast and so accepts
  // derived classes too.
  return findAll([&](const eng::Node* n) { return typeName == n->typeName(); });
}

eng::Vec2 GameHarness::centerOf(const eng::Node* node) {
  if (!node) return {};
  const eng::Rect box = node->worldBoundingBox();
  return {box.midX(), box.midY()};
}

// --- Sound and host -----------------------------------------------------------------

float GameHarness::musicVolume() const { return eng::AudioEngine::instance().getBackgroundMusicVolume(); }

float GameHarness::effectsVolume() const { return eng::AudioEngine::instance().getEffectsVolume(); }

const std::vector<eng::HostCall>& GameHarness::hostCalls() const { return eng::HostBridge::instance().recordedCalls(); }

int GameHarness::hostCallCount(const std::string& method) const {
  int n = 0;
  for (const eng::HostCall& c : hostCalls()) n += c.method == method;
  return n;
}

std::vector<std::vector<std::string>> GameHarness::hostCallArgs(const std::string& method) const {
  std::vector<std::vector<std::string>> out;
  for (const eng::HostCall& c : hostCalls())
    if (c.method == method) out.push_back(c.args);
  return out;
}

void GameHarness::setHostMissing(const std::string& method) { eng::HostBridge::instance().setRecordedMissing(method); }

}  // namespace bbtest

namespace bbtest {

// --- Files made by a test -------------------------------------------------------------

std::string GameHarness::writeAsset(const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = extraAssets_ + "/" + name;
  // The stream is a temporary, so it is closed at the end of this statement and the bytes can be
  // read back once the path is returned. A file of the same name is overwritten.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// Builds a 44-byte header and then the samples: 0.5 s is 4000 samples, 8000 data bytes and 8044
// bytes in all. A fraction of a sample is dropped.
std::vector<uint8_t> GameHarness::silentWav(double seconds) {
  constexpr uint32_t kRate = 8000;
  const uint32_t samples = static_cast<uint32_t>(seconds * kRate);
  const uint32_t dataBytes = samples * 2;
  std::vector<uint8_t> out;
  // Writes exactly four characters, which is why the "fmt " tag carries a space.
  auto text = [&](const char* s) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(s[i]));
  };
  // WAV numbers are little-endian: 8000, or 0x1F40, is written as 40 1F 00 00.
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto u16 = [&](uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  text("RIFF");
  // Counts what follows this field: 4 bytes of "WAVE", 24 of the format chunk, 8 of the data
  // chunk's header, then the samples.
  u32(36 + dataBytes);
  text("WAVE");
  text("fmt ");
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(kRate);
  u32(kRate * 2);
  u16(2);
  u16(16);
  text("data");
  u32(dataBytes);
  out.resize(out.size() + dataBytes, 0);
  return out;
}

std::vector<uint8_t> GameHarness::solidPng(int w, int h, eng::Color4B color) {
  eng::Image image;
  image.reset(w, h);
  std::vector<uint8_t>& px = image.pixels();
  // Adding 3 to i, not taking 3 from the size, keeps an empty buffer from wrapping round to a huge
  // unsigned bound.
  for (size_t i = 0; i + 3 < px.size(); i += 4) {
    px[i] = color.r;
    px[i + 1] = color.g;
    px[i + 2] = color.b;
    px[i + 3] = color.a;
  }
  return image.encodePNG();
}

}  // namespace bbtest
