// Entry points: what the host calls. The application is created by the first
// renderer initialisation; later ones only restore GL state.
#include "app/entry.h"

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/app_delegate.h"
#include "app/demo_class.h"
#include "engine/audio/audio_engine.h"
#include "engine/core/file_utils.h"
#include "engine/core/log.h"
#include "engine/core/notification_center.h"
#include "engine/core/settings.h"
#include "engine/director/director.h"
#include "engine/render/renderer.h"
#include "engine/scene/render_texture.h"

namespace game {

namespace {

std::unique_ptr<AppDelegate> app;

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
  std::error_code ec;
  if (!settingsFile.empty() && std::filesystem::exists(settingsFile, ec))
    eng::Settings::instance().loadFile(settingsFile);
}

}  // namespace

void rendererInit(int width, int height) {
  eng::Director& director = eng::Director::instance();
  if (!app) {
    prepareFiles();
    director.setFrameSize(static_cast<float>(width), static_cast<float>(height));
    app = std::make_unique<AppDelegate>();
    app->applicationDidFinishLaunching();
    return;
  }
  // The GL context was lost and re-created: shaders, textures, labels and
  // render textures are uploaded again.
  director.renderer().initGL();
  eng::NotificationCenter::instance().postNotification("event_come_to_foreground");
}

void renderFrame() {
  eng::Director& director = eng::Director::instance();
  if (!app || director.isEnded() || !director.isAnimating()) return;
  director.mainLoop();
  // The audio engine follows game time (sounds of a given length end on time).
  eng::AudioEngine::instance().update(director.getDeltaTime());
}

void onPause() {
  // The host may lose the GL context while in the background: pictures drawn
  // only on the GPU (the paint canvas) are kept on the CPU first.
  eng::RenderTexture::keepAllPixels();
  if (app) app->applicationDidEnterBackground();
}

void onResume() {
  if (app) app->applicationWillEnterForeground();
}

void touchesBegin(int id, float x, float y) { eng::Director::instance().handleTouchesBegin(id, x, y); }

void touchesMove(const std::vector<int>& ids, const std::vector<float>& xs, const std::vector<float>& ys) {
  eng::Director::instance().handleTouchesMove(ids, xs, ys);
}

void touchesEnd(int id, float x, float y) { eng::Director::instance().handleTouchesEnd(id, x, y); }

void touchesCancel(const std::vector<int>& ids, const std::vector<float>& xs, const std::vector<float>& ys) {
  eng::Director::instance().handleTouchesCancel(ids, xs, ys);
}

bool keyDown(int keyCode) {
  constexpr int kKeyBack = 4;
  if (keyCode != kKeyBack) return false;
  eng::Director::instance().handleKeyBack();
  return true;
}

void scaleMyView(const std::string& text) { demoClass::ScaleMyView(text); }

void saveShareCallback() { demoClass::saveShareCallback(); }

bool hasEnded() { return eng::Director::instance().isEnded(); }

bool isLaunched() { return app != nullptr; }

void shutdown() {
  app.reset();
  setFirstScene(nullptr);
  eng::Director::instance().reset();
}

}  // namespace game
