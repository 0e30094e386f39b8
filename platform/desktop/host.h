// The desktop host: what the Java host does on Android, for a window or the
// headless runner. It prepares files, settings, audio, random seed and device
// language before launch, puts the GLES2 renderer on the current context,
// launches the game, forwards input and plays scripts.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/desktop/options.h"
#include "platform/desktop/script.h"
#include "platform/desktop/trace.h"

namespace desktop {

enum class TouchPhase { Down, Move, Up, Cancel };

class Host {
 public:
  explicit Host(const Options& options) : options_(options) {}
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Everything the host sets before the game's renderer initialisation. False
  // with a message when an option cannot be honoured.
  bool prepare(std::string& error);
  // The exit status for a failed prepare(): 2 for an option that cannot be
  // honoured, 1 when files could not be read or written (a full or
  // read-only disk, a settings file that could not be read).
  int prepareFailureStatus() const { return prepareFailureStatus_; }
  // GLES2 renderer on the current context and the game's renderer
  // initialisation with the surface size: the launch starts (the title's
  // files decode on worker threads meanwhile).
  bool launch(int width, int height, std::string& error);
  // Once the launch has its decodes (or its wait is over): the application
  // is created, the title built, and the --scene screen takes its place.
  // False while the launch still waits, or with a message.
  bool startWhenReady(std::string& error);
  // The same, waiting (blocked) for the launch first.
  bool waitAndStart(std::string& error);
  bool isStarted() const { return started_; }
  // Call after the old context was destroyed and a new one made current:
  // the game restores its GL state.
  void contextRecreated(int width, int height);
  // Deletes the renderer's GPU objects while the old context is still current.
  void contextLosing();

  // One frame of the game; a blank one until it has started.
  void frame();
  bool hasEnded() const;
  // Tears the game down and lets go of the renderer while its context is
  // still current.
  void shutdown();

  // Input. Surface pixels with the origin top-left, as a platform reports them.
  void touchPixels(TouchPhase phase, int id, float px, float py);
  // Design points with the origin bottom-left, converted to surface pixels.
  void touchDesign(TouchPhase phase, int id, float x, float y);
  void back();
  void background();
  void foreground();
  bool isInBackground() const { return background_; }
  void scaleMyView(const std::string& text);
  void saveShareCallback();

  // PNG of the running scene as drawn now.
  bool screenshot(const std::string& path, std::string& error);

  // The input delivered so far, as a runner script that replays it (--record).
  // Written whole by finishRecording, at the end of the run.
  bool finishRecording(std::string& error);

  Trace& trace() { return trace_; }
  const Options& options() const { return options_; }
  // The seed of the random numbers this run uses (--seed, or the one chosen).
  uint64_t seed() const { return seed_; }

 private:
  Options options_;
  std::string temporaryWritableDir_;
  int prepareFailureStatus_ = 2;  // made for a headless run without --writable-dir
  Trace trace_;
  bool background_ = false;
  bool started_ = false;
  // --record: the script so far and the frame of its last command.
  void record(const std::string& command);
  std::string recording_, language_;
  uint64_t seed_ = 0;
  uint64_t frames_ = 0, recordedAt_ = 0;
};

// Plays a script against a host, frame by frame. `contextLost` destroys and
// re-creates the GL context of the platform (window or headless).
class ScriptPlayer {
 public:
  enum class Status { Running, Finished, Failed };

  ScriptPlayer(Script script, Host& host, std::function<bool(std::string&)> contextLost)
      : script_(std::move(script)), host_(host), contextLost_(std::move(contextLost)) {}

  // Runs the commands that are due at host time `now` (seconds since the
  // start; it keeps running while the game is in the background). Call once
  // before each frame.
  Status advance(double now);
  const std::string& error() const { return error_; }
  // More commands after the last (the monkey's next event); a finished
  // player runs them from the next advance on.
  void append(const std::vector<Command>& commands);

 private:
  Status fail(const Command& cmd, const std::string& message);
  Script script_;
  Host& host_;
  std::function<bool(std::string&)> contextLost_;
  size_t next_ = 0;
  double resumeAt_ = 0;
  std::optional<std::pair<float, float>> pendingTapUp_;  // where the last tap lifts
  std::string error_;
};

}  // namespace desktop
