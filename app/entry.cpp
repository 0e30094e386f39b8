// Entry points: what the host calls. The first renderer initialisation starts
// a staged launch: what can be done before the game's first frame (files, GL,
// the title's pictures and sounds decoded on worker threads) is done while
// the host shows blank frames, and the application is created once it is,
// so the title is built in one short frame; later initialisations only
// restore GL state.
#include "app/entry.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <utility>

#include "app/app_delegate.h"
#include "app/demo_class.h"
#include "app/globals.h"
#include "engine/audio/audio_engine.h"
#include "engine/audio/sound_loader.h"
#include "engine/core/file_utils.h"
#include "engine/core/log.h"
#include "engine/core/notification_center.h"
#include "engine/core/safe_file.h"
#include "engine/core/settings.h"
#include "engine/director/director.h"
#include "engine/render/picture_loader.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "engine/scene/render_texture.h"
#include "menus/main_screen.h"

namespace game {

namespace {

using Clock = std::chrono::steady_clock;

std::unique_ptr<AppDelegate> app;
// From the first renderer initialisation until the application is created.
bool launching = false;
bool pausedWhileLaunching = false;
double waitLimitSeconds = 2.0;
Clock::time_point launchDeadline;
// Read by the host's UI thread (is the back key the game's?).
std::atomic<bool> backKeyIsGames{false};

// Whether the decodes queued at launch are done, waiting for them until `until`.
bool decodesDone(Clock::time_point until) {
  const bool pictures = eng::PictureLoader::instance().waitUntilIdle(until);
  const bool sounds = eng::SoundLoader::instance().waitUntilIdle(until);
  return pictures && sounds;
}

std::vector<std::string> splitPaths(const char* list) {
  std::vector<std::string> out;
  std::string s = list ? list : "";
  size_t start = 0;
  while (start <= s.size()) {
    size_t end = s.find(':', start);
    if (end == std::string::npos) end = s.size();
    if (end > start) out.push_back(s.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// Search paths and writable directory for hosts that set none: BB_ASSETS
// (colon-separated folders) before the host's asset source, if any;
// BB_WRITABLE_DIR or the current directory. Without a settings store of the
// host's, the desktop settings file in the writable directory is read when
// present.
void prepareFiles() {
  eng::FileUtils& files = eng::FileUtils::instance();
  if (files.searchPaths().empty()) files.setSearchPaths(splitPaths(std::getenv("BB_ASSETS")));
  if (files.getWritablePath().empty()) {
    const char* dir = std::getenv("BB_WRITABLE_DIR");
    std::error_code ec;
    files.setWritablePath(dir && *dir ? std::string(dir) : std::filesystem::current_path(ec).string());
  }
  if (eng::Settings::instance().hasBackend()) return;
  std::string settingsFile = files.writablePathFor(eng::Settings::kDesktopFileName);
  if (!settingsFile.empty() && eng::somethingAt(settingsFile)) eng::Settings::instance().loadFile(settingsFile);
}

}  // namespace

void rendererInit(int width, int height) {
  eng::Director& director = eng::Director::instance();
  if (!app && !launching) {
    prepareFiles();
    director.setFrameSize(static_cast<float>(width), static_cast<float>(height));
    // A blank frame sets GL up (shaders; the largest picture side, which the
    // decodes below need) before the game's first frame.
    director.drawScene();
    launching = true;
    launchDeadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(waitLimitSeconds));
    Main_Screen::decodeAhead();
    return;
  }
  // The GL context was lost and re-created: shaders, textures, labels and
  // render textures are uploaded again. The new surface may have another
  // size (an activity made again after a rotation or in split screen).
  surfaceChanged(width, height);
  director.renderer().initGL();
  eng::NotificationCenter::instance().postNotification("event_come_to_foreground");
}

void surfaceChanged(int width, int height) {
  eng::Director::instance().setFrameSize(static_cast<float>(width), static_cast<float>(height));
}

bool isLaunching() { return launching; }

bool waitForLaunch() { return !launching || decodesDone(launchDeadline); }

bool waitForLaunch(const std::function<bool()>& stop) {
  constexpr auto kSlice = std::chrono::milliseconds(10);
  while (launching) {
    const Clock::time_point until = std::min(launchDeadline, Clock::now() + kSlice);
    if (decodesDone(until)) return true;
    if (stop() || until >= launchDeadline) return false;
  }
  return true;
}

bool finishLaunch() {
  if (app) return true;
  if (!launching) return false;
  const Clock::time_point now = Clock::now();
  if (!decodesDone(now)) {
    if (now < launchDeadline) return false;
    eng::logInfo("launch: %zu pictures and %zu sounds not decoded after %.1f s; they load when asked for",
                 eng::PictureLoader::instance().pendingCount(), eng::SoundLoader::instance().pendingCount(),
                 waitLimitSeconds);
  }
  launching = false;
  app = std::make_unique<AppDelegate>();
  app->applicationDidFinishLaunching();
  backKeyIsGames = true;
  // The host went to the background before the game was there to hear it.
  if (std::exchange(pausedWhileLaunching, false)) app->applicationDidEnterBackground();
  return true;
}

void setLaunchWaitLimit(double seconds) { waitLimitSeconds = seconds > 0 ? seconds : 0; }

void renderFrame() {
  eng::Director& director = eng::Director::instance();
  if (launching && (pausedWhileLaunching || !finishLaunch())) {
    if (!pausedWhileLaunching) director.drawScene();  // blank: no scene yet
    return;
  }
  if (!app || director.isEnded() || !director.isAnimating()) return;
  director.mainLoop();
  if (director.isEnded()) backKeyIsGames = false;
  // The audio engine follows game time (sounds of a given length end on time).
  eng::AudioEngine::instance().update(director.getDeltaTime());
}

void onPause() {
  // The host may lose the GL context while in the background: pictures drawn
  // only on the GPU (the paint canvas) are kept on the CPU first.
  eng::RenderTexture::keepAllPixels();
  if (app) app->applicationDidEnterBackground();
  if (launching) pausedWhileLaunching = true;
}

void onResume() {
  if (app) app->applicationWillEnterForeground();
  pausedWhileLaunching = false;
}

// Input before the application runs has nothing to land on: it would reach
// the title's first frame as if given there.
void touchesBegin(int id, float x, float y) {
  if (app) eng::Director::instance().handleTouchesBegin(id, x, y);
}

void touchesMove(const std::vector<int>& ids, const std::vector<float>& xs, const std::vector<float>& ys) {
  if (app) eng::Director::instance().handleTouchesMove(ids, xs, ys);
}

void touchesEnd(int id, float x, float y) {
  if (app) eng::Director::instance().handleTouchesEnd(id, x, y);
}

void touchesCancel(const std::vector<int>& ids, const std::vector<float>& xs, const std::vector<float>& ys) {
  if (app) eng::Director::instance().handleTouchesCancel(ids, xs, ys);
}

bool keyDown(int keyCode) {
  constexpr int kKeyBack = 4;
  if (keyCode != kKeyBack) return false;
  // While launching the back key is the host's (it leaves the blank screen).
  if (!app) return false;
  eng::Director::instance().handleKeyBack();
  return true;
}

void scaleMyView(const std::string& text) { demoClass::ScaleMyView(text); }

void saveShareCallback() { demoClass::saveShareCallback(); }

bool hasEnded() { return eng::Director::instance().isEnded(); }

bool takesBackKey() { return backKeyIsGames; }

bool isLaunched() { return app != nullptr || launching; }

void shutdown() {
  backKeyIsGames = false;
  app.reset();
  launching = pausedWhileLaunching = false;
  waitLimitSeconds = 2.0;
  setFirstScene(nullptr);
  eng::Director::instance().reset();
}

void resetForNewLaunch() {
  shutdown();
  resetGlobals();
  eng::AudioEngine::instance().reset();
  eng::Settings::instance().clear();
  eng::TextureCache::instance().removeAllTextures();
}

}  // namespace game
