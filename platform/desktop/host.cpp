#include "platform/desktop/host.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "app/entry.h"
#include "engine/audio/audio_engine.h"
#include "engine/audio/desktop_backend.h"
#include "engine/core/file_utils.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/safe_file.h"
#include "engine/core/settings.h"
#include "engine/director/director.h"
#include "engine/host/host_bridge.h"
#include "engine/render/gl/gles2_renderer.h"
#include "engine/render/image.h"
#include "frame/screen_registry.h"
#include "platform/desktop/dump.h"
#include "platform/desktop/stop_signals.h"

namespace fs = std::filesystem;

namespace desktop {

namespace {

constexpr int kBackKey = 4;  // Android's key code

// The generated asset pack: next to the executable when installed there,
// else where the build put it.
std::string assetPackDir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    fs::path besideExe = exe.parent_path() / "assets_pack";
    if (fs::is_directory(besideExe, ec)) return besideExe.string();
  }
#ifdef BB_ASSET_PACK_DIR
  return BB_ASSET_PACK_DIR;
#else
  return {};
#endif
}

std::string defaultWritableDir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return (fs::path(xdg) / "busbuddies").string();
  if (const char* home = std::getenv("HOME"); home && *home)
    return (fs::path(home) / ".local" / "share" / "busbuddies").string();
  return "busbuddies-data";
}

std::string joinNames(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

}  // namespace

Host::~Host() {
  if (temporaryWritableDir_.empty()) return;
  std::error_code ec;
  fs::remove_all(temporaryWritableDir_, ec);
  tidyFolderOnSecondSignal("");
}

bool Host::prepare(std::string& error) {
  auto ioFailure = [this] {
    prepareFailureStatus_ = 1;
    return false;
  };
  if (!options_.scene.empty()) {
    std::vector<std::string> known = game::registeredScreens();
    std::sort(known.begin(), known.end());
    if (std::find(known.begin(), known.end(), options_.scene) == known.end()) {
      error = "unknown scene '" + options_.scene + "' (known: " + joinNames(known) + ")";
      return false;
    }
  }

  // The trace first, so it also sees warnings about the files below.
  if (!options_.traceFile.empty()) {
    if (!trace_.open(options_.traceFile, error)) return ioFailure();
    trace_.setClock([] { return eng::Director::instance().getTotalTime(); });
    trace_.attach();
  }

  // Asset lookup: the user's folder first, so real files replace placeholders.
  eng::FileUtils& files = eng::FileUtils::instance();
  std::vector<std::string> paths;
  if (!options_.assetsDir.empty()) {
    std::error_code ec;
    if (!fs::is_directory(options_.assetsDir, ec)) {
      error = "--assets: '" + options_.assetsDir + "' is not a directory";
      return false;
    }
    paths.push_back(options_.assetsDir);
  }
  if (std::string pack = assetPackDir(); !pack.empty()) paths.push_back(pack);
  files.setSearchPaths(paths);

  // A headless run given no folder must not touch the player's own settings:
  // it writes into a fresh temporary folder, removed when the host goes.
  std::string writable = options_.writableDir;
  if (writable.empty() && options_.headless) {
    std::string pattern = (fs::temp_directory_path() / "busbuddies-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      error = "cannot create a temporary writable directory in " + fs::temp_directory_path().string();
      return ioFailure();
    }
    writable = temporaryWritableDir_ = pattern;
    tidyFolderOnSecondSignal(temporaryWritableDir_);
  }
  if (writable.empty()) writable = defaultWritableDir();
  std::error_code ec;
  fs::create_directories(writable, ec);
  if (!fs::is_directory(writable, ec)) {
    error = "cannot create the writable directory '" + writable + "'";
    return ioFailure();
  }
  files.setWritablePath(writable);

  // The settings store belongs to the host: load it, apply --setting, save it back.
  eng::Settings& settings = eng::Settings::instance();
  std::string settingsFile = files.writablePathFor(eng::Settings::kDesktopFileName);
  // A file that is there but could not be read (too large, a FIFO, a device,
  // no permission, a loop of symlinks) is never replaced: its other keys
  // would be lost. A symlink to nothing yet is no file: writing creates it.
  const bool unreadable = eng::somethingAt(settingsFile) && !settings.loadFile(settingsFile);
  if (unreadable && !options_.settings.empty()) {
    error = "the settings file '" + settingsFile +
            "' could not be read (see the warning above), so --setting leaves it as it is; "
            "mend or remove it, or use another --writable-dir";
    return ioFailure();
  }
  for (const auto& [key, value] : options_.settings) settings.setString(key, value);
  if (!options_.settings.empty() && !settings.saveFile(settingsFile)) {
    error = "cannot write the settings file '" + settingsFile + "'";
    return ioFailure();
  }

  // What the game asks of the Android host is logged and traced here.
  eng::HostBridge::instance().setObserver([this](const eng::HostCall& call) {
    eng::logInfo("host: %s(%s)", call.method.c_str(), joinNames(call.args).c_str());
    trace_.emit("host", {{"method", call.method}, {"args", call.args}});
  });

  if (options_.headless) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // SDL would take SIGINT and SIGTERM for a quit event no headless run
    // reads; the runner handles them itself.
    setenv("SDL_NO_SIGNAL_HANDLERS", "1", 1);
  }
  eng::AudioEngine::instance().setBackend(std::make_unique<eng::DesktopAudioBackend>());

  // Headless runs replay exactly; a window gets a fresh game each time.
  seed_ = options_.seed ? *options_.seed
                        : (options_.headless ? eng::Random::kDefaultSeed : uint64_t(std::random_device{}()));
  eng::random().seed(seed_);

  std::string language = options_.language;
  if (language.empty()) {
    const char* lang = std::getenv("LANG");
    language = languageFromLocale(lang ? lang : "");
  }
  eng::HostBridge::instance().setRecordedAnswer("getCurrentLanguage", language);
  language_ = language;

  // A recording window steps 1/60 s a frame as the headless runner does, so
  // the recording replays frame for frame.
  const bool fixedStep = options_.headless || !options_.recordFile.empty();
  eng::Director::instance().setFixedTimeStep(fixedStep ? 1.0f / 60.0f : 0.0f);
  return true;
}

bool Host::launch(int width, int height, std::string& error) {
  auto renderer = std::make_unique<eng::GLES2Renderer>();
  if (!renderer->initGL()) {
    error = "the GLES2 renderer could not start on this GL context";
    return false;
  }
  // A frame that would draw the picture already shown is not drawn: the
  // headless framebuffer keeps it, and the window presents nothing new then.
  renderer->setSkipsUnchangedFrames(true);
  eng::Director::instance().setRenderer(std::move(renderer));
  game::rendererInit(width, height);
  return true;
}

bool Host::waitAndStart(std::string& error) {
  game::waitForLaunch();
  if (startWhenReady(error)) return true;
  if (error.empty()) error = "the game did not launch";
  return false;
}

bool Host::startWhenReady(std::string& error) {
  if (started_) return true;
  if (!game::finishLaunch()) return false;
  started_ = true;
  if (!options_.scene.empty()) {
    // The title's sounds would outlive it (its own timers stop them): they
    // stop before the chosen screen is built, so its opening sounds play as
    // they do in real play.
    eng::AudioEngine::instance().stopAllEffects();
    eng::Scene* scene = game::createScreenScene(options_.scene);
    if (!scene) {
      error = "the scene '" + options_.scene + "' could not be created";
      return false;
    }
    eng::Director::instance().replaceScene(scene);
  }
  return true;
}

void Host::contextLosing() {
  if (auto* gl = dynamic_cast<eng::GLES2Renderer*>(&eng::Director::instance().renderer())) gl->dropGPUObjects();
}

void Host::contextRecreated(int width, int height) {
  record("context-lost");
  game::rendererInit(width, height);
}

void Host::saveShareCallback() {
  record("host saveShareCallback");
  game::saveShareCallback();
}

void Host::frame() {
  if (!started_) {
    // Blank until the game has started: the window keeps presenting frames.
    eng::Director::instance().drawScene();
    return;
  }
  game::renderFrame();
  ++frames_;
}

// --- Recording ------------------------------------------------------------------
// Each command goes after a wait for the frames since the one before, so the
// headless runner, stepping 1/60 s a frame as the recording window did,
// delivers it on the same frame.

void Host::record(const std::string& command) {
  if (options_.recordFile.empty()) return;
  if (frames_ > recordedAt_) {
    char wait[48];
    std::snprintf(wait, sizeof wait, "wait %.6f\n", double(frames_ - recordedAt_) / 60.0);
    recording_ += wait;
    recordedAt_ = frames_;
  }
  recording_ += command + "\n";
}

bool Host::finishRecording(std::string& error) {
  if (options_.recordFile.empty()) return true;
  record("quit");
  std::string header = "# Recorded by busbuddies. Replay with:\n#   busbuddies --headless --seed " +
                       std::to_string(seed_) + " --size " + std::to_string(options_.width) + "x" +
                       std::to_string(options_.height) + " --language " + language_;
  if (!options_.scene.empty()) header += " --scene " + options_.scene;
  for (const auto& [key, value] : options_.settings) header += " --setting " + key + "=" + value;
  header += " --script " + options_.recordFile + "\n";
  if (!eng::writeFileAtomically(options_.recordFile, header + recording_, error)) {
    error = "--record: " + error;
    return false;
  }
  return true;
}

bool Host::hasEnded() const { return game::hasEnded(); }

void Host::shutdown() {
  // With a folder of real assets, one line says how much of the game still
  // came from the placeholder pack, and what (the first few names).
  if (!options_.assetsDir.empty()) {
    size_t fromFolder = 0;
    std::vector<std::string> fromPack;
    for (const auto& [name, index] : eng::FileUtils::instance().foundFiles())
      index == 0 ? void(++fromFolder) : fromPack.push_back(name);
    std::string names;
    for (size_t i = 0; i < fromPack.size() && i < 5; ++i) names += (i ? ", \"" : " (\"") + fromPack[i] + "\"";
    if (!fromPack.empty()) names += fromPack.size() > 5 ? ", ...)" : ")";
    eng::logInfo("assets: %zu files from %s, %zu from the placeholder pack%s", fromFolder, options_.assetsDir.c_str(),
                 fromPack.size(), names.c_str());
  }
  game::shutdown();
  eng::Director::instance().setRenderer(std::make_unique<eng::NullRenderer>());
  eng::HostBridge::instance().setObserver({});
  trace_.detach();
}

void Host::touchPixels(TouchPhase phase, int id, float px, float py) {
  static constexpr const char* kPhaseNames[] = {"down", "move", "up", "cancel"};
  if (!started_) return;  // nothing on the screen to touch yet
  if (trace_.isOpen() || !options_.recordFile.empty()) {
    // Where the engine puts this touch in design points.
    eng::Vec2 gl = eng::Director::instance().convertToGL({px, py});
    trace_.emit("touch",
                {{"phase", kPhaseNames[static_cast<int>(phase)]}, {"id", id}, {"x", tidy(gl.x)}, {"y", tidy(gl.y)}});
    // A script has no cancel; a lift at the same point is the nearest.
    char line[96];
    std::snprintf(line, sizeof line, "%s %d %.9g %.9g", phase == TouchPhase::Cancel ? "up" : kPhaseNames[int(phase)],
                  id, double(gl.x), double(gl.y));
    record(line);
  }
  switch (phase) {
    case TouchPhase::Down:
      game::touchesBegin(id, px, py);
      break;
    case TouchPhase::Move:
      game::touchesMove({id}, {px}, {py});
      break;
    case TouchPhase::Up:
      game::touchesEnd(id, px, py);
      break;
    case TouchPhase::Cancel:
      game::touchesCancel({id}, {px}, {py});
      break;
  }
}

void Host::touchDesign(TouchPhase phase, int id, float x, float y) {
  eng::Vec2 view = eng::Director::instance().convertToUI({x, y});
  touchPixels(phase, id, view.x, view.y);
}

void Host::back() {
  if (!started_) return;  // nothing to go back from yet
  record("back");
  game::keyDown(kBackKey);
}

void Host::background() {
  record("background");
  background_ = true;
  game::onPause();
}

void Host::foreground() {
  record("foreground");
  background_ = false;
  game::onResume();
}

void Host::scaleMyView(const std::string& text) {
  // A script line holds the text trimmed, up to a " #" comment.
  if (!text.empty() && text.find_first_of(" \t\r\n#") == std::string::npos)
    record("host ScaleMyView " + text);
  else
    record("# host ScaleMyView with a text a script line cannot hold");
  game::scaleMyView(text);
}

bool Host::screenshot(const std::string& path, std::string& error) {
  eng::Director& director = eng::Director::instance();
  director.drawScene();
  eng::Image image;
  if (!director.renderer().readFramebuffer(image) || image.empty()) {
    error = "screenshot: the frame could not be read";
    return false;
  }
  if (!image.savePNG(path)) {
    error = "screenshot: cannot write '" + path + "'";
    return false;
  }
  return true;
}

// --- Scripts ------------------------------------------------------------------

void ScriptPlayer::append(const std::vector<Command>& commands) {
  script_.commands.insert(script_.commands.end(), commands.begin(), commands.end());
}

ScriptPlayer::Status ScriptPlayer::fail(const Command& cmd, const std::string& message) {
  error_ = where(script_, cmd) + message;
  return Status::Failed;
}

ScriptPlayer::Status ScriptPlayer::advance(double now) {
  if (pendingTapUp_) {
    host_.touchDesign(TouchPhase::Up, 0, pendingTapUp_->first, pendingTapUp_->second);
    pendingTapUp_.reset();
  }
  // Half a frame of slack: waits end on the frame nearest to their time.
  constexpr double kSlack = 0.5 / 60.0;
  if (now + kSlack < resumeAt_) return Status::Running;
  while (next_ < script_.commands.size()) {
    if (host_.hasEnded()) return Status::Finished;
    const Command& cmd = script_.commands[next_++];
    std::string error;
    using K = Command::Kind;
    switch (cmd.kind) {
      case K::Wait:
        resumeAt_ = now + cmd.seconds;
        if (now + kSlack < resumeAt_) return Status::Running;
        break;
      case K::Down:
        host_.touchDesign(TouchPhase::Down, cmd.id, cmd.x, cmd.y);
        break;
      case K::Move:
        host_.touchDesign(TouchPhase::Move, cmd.id, cmd.x, cmd.y);
        break;
      case K::Up:
        host_.touchDesign(TouchPhase::Up, cmd.id, cmd.x, cmd.y);
        break;
      case K::Tap:
        host_.touchDesign(TouchPhase::Down, 0, cmd.x, cmd.y);
        pendingTapUp_ = std::make_pair(cmd.x, cmd.y);
        return Status::Running;
      case K::Back:
        host_.back();
        break;
      case K::Background:
        host_.background();
        break;
      case K::Foreground:
        host_.foreground();
        break;
      case K::ContextLost:
        if (!contextLost_(error)) return fail(cmd, "context-lost: " + error);
        break;
      case K::ScaleMyView:
        host_.scaleMyView(cmd.text);
        break;
      case K::SaveShareCallback:
        host_.saveShareCallback();
        break;
      case K::Screenshot:
        if (!host_.screenshot(cmd.text, error)) return fail(cmd, error);
        break;
      case K::Dump:
        if (!writeSceneDump(cmd.text, error)) return fail(cmd, error);
        break;
      case K::Quit:
        next_ = script_.commands.size();
        return Status::Finished;
    }
  }
  return Status::Finished;
}

}  // namespace desktop
