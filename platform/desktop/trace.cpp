#include "platform/desktop/trace.h"

#include <cerrno>
#include <cmath>
#include <cstring>

#include "engine/audio/audio_engine.h"
#include "engine/core/file_utils.h"
#include "engine/core/log.h"
#include "engine/director/director.h"
#include "platform/desktop/stop_signals.h"

namespace desktop {

// 0.1f widened to double is about 0.10000000149; scaled, rounded to 1000 and divided, it becomes
// 0.1. A value such as -0.00003 rounds to negative zero, which compares equal to 0 and is
// replaced.
double tidy(double v) {
  double r = std::round(v * 10000.0) / 10000.0;
  return r == 0 ? 0.0 : r;  // no "-0.0"
}

// Detaches first so that no engine callback reaches a half-destroyed object. A failed commit has
// no caller to tell here, so it goes to the log.
Trace::~Trace() {
  detach();
  std::string error;
  if (file_.isOpen() && !close(error)) eng::logWarn("trace: %s", error.c_str());
}

bool Trace::open(const std::string& path, std::string& error) {
  if (path == "-") {
    out_ = stdout;
    return true;
  }
  if (!file_.open(path, error)) {
    error = "cannot write the trace file '" + path + "': " + error;
    return false;
  }
  tidyTraceOnSecondSignal(file_.tempPath(), file_.targetPath());
  return true;
}

bool Trace::close(std::string& error) {
  out_ = nullptr;
  if (!file_.isOpen()) return true;
  tidyTraceOnSecondSignal("", "");
  return file_.commit(error);
}

void Trace::emit(const std::string& name, const Json& fields) {
  if (!isOpen()) return;
  Json line;
  line["t"] = tidy(clock_ ? clock_() : 0.0);
  line["event"] = name;
  for (const auto& [key, value] : fields.items()) line[key] = value;
  std::string text = line.dump(-1, ' ', false, Json::error_handler_t::replace);
  text += '\n';
  if (out_) {
    // A reader that went (a pipe closed) reads no more: the run ends on its SIGPIPE.
    if (std::fwrite(text.data(), 1, text.size(), out_) != text.size() || std::fflush(out_) != 0) out_ = nullptr;
  } else {
    file_.write(text);
  }
}

namespace {

void emitAudio(Trace& trace, const eng::AudioEvent& e) {
  using K = eng::AudioEvent::Kind;
  switch (e.kind) {
    case K::MusicPlay:
      trace.emit("music", {{"action", "play"}, {"file", e.file}, {"loop", e.loop}});
      break;
    case K::MusicStop:
      trace.emit("music", {{"action", "stop"}});
      break;
    case K::MusicVolume:
      trace.emit("music-volume", {{"value", tidy(e.value)}});
      break;
    case K::EffectPlay:
      trace.emit("effect", {{"action", "play"}, {"file", e.file}, {"loop", e.loop}, {"id", e.id}});
      break;
    case K::EffectStop:
      trace.emit("effect", {{"action", "stop"}, {"id", e.id}});
      break;
    case K::EffectStopAll:
      trace.emit("effect", {{"action", "stop-all"}});
      break;
    case K::EffectsVolume:
      trace.emit("effects-volume", {{"value", tidy(e.value)}});
      break;
    case K::PauseAll:
      trace.emit("audio", {{"action", "pause-all"}});
      break;
    case K::ResumeAll:
      trace.emit("audio", {{"action", "resume-all"}});
      break;
  }
}

}  // namespace

void Trace::attach() {
  if (!isOpen()) return;
  eng::SceneObserver scenes;
  scenes.onTransition = [this](const std::string& kind, float duration, const std::string& to) {
    emit("transition", {{"kind", kind}, {"duration", tidy(duration)}, {"to", to}});
  };
  scenes.onSceneRunning = [this](const std::string& name) { emit("scene", {{"name", name}}); };
  scenes.onEnd = [this] { emit("end"); };
  eng::Director::instance().setSceneObserver(std::move(scenes));
  eng::AudioEngine::instance().setObserver([this](const eng::AudioEvent& e) { emitAudio(*this, e); });
  eng::FileUtils::instance().setFileWrittenObserver([this](const std::string& path) {
    emit("file", {{"path", path}});
  });
  logSink_ = eng::addLogSink([this](eng::LogLevel level, std::string_view message) {
    if (level >= eng::LogLevel::Warn)
      emit("log", {{"level", eng::logLevelName(level)}, {"message", std::string(message)}});
  });
}

void Trace::detach() {
  // The sink id doubles as the attached flag, so a trace that was never attached leaves other
  // observers alone.
  if (logSink_ < 0) return;
  eng::removeLogSink(logSink_);
  logSink_ = -1;
  eng::Director::instance().setSceneObserver({});
  eng::AudioEngine::instance().setObserver({});
  eng::FileUtils::instance().setFileWrittenObserver({});
}

}  // namespace desktop
