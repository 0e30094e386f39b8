// Headless runner: an EGL context without a window, fixed 1/60 s frames as
// fast as they can be computed.
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#include "app/entry.h"
#include "engine/director/director.h"
#include "engine/render/gl/egl_context.h"
#include "engine/scene/scene.h"
#include "platform/desktop/frame_stats.h"
#include "platform/desktop/monkey.h"
#include "platform/desktop/platform.h"
#include "platform/desktop/stop_signals.h"

namespace desktop {

int runHeadless(Host& host, const Script* script) {
  // A signal while the host prepared: nothing is started.
  if (stopSignal() != 0) {
    host.shutdown();
    return 128 + stopSignal();
  }
  const int width = host.options().width, height = host.options().height;
  eng::EglHeadlessContext gl;
  if (!gl.create(width, height)) {
    std::fprintf(stderr, "busbuddies: no headless GL context (EGL) could be created\n");
    return 1;
  }
  std::string error;
  FrameStats stats;
  if (!host.options().statsFile.empty() && !stats.open(host.options().statsFile, error)) {
    std::fprintf(stderr, "busbuddies: %s\n", error.c_str());
    return 2;
  }
  // The launch's preparation and its wait for the title's decodes come
  // before frame 0; building the title is frame 0's work, as the game's
  // first frame. Frame numbers and script times start there.
  stats.beginStep();
  const bool launched = host.launch(width, height, error);
  stats.endStep("GL, files and the title's decodes queued");
  stats.beginWait();
  // A signal ends the wait too.
  stats.endWait(launched && game::waitForLaunch([] { return stopSignal() != 0; }));
  if (launched && stopSignal() != 0) {
    host.shutdown();
    if (!host.finishRecording(error)) std::fprintf(stderr, "busbuddies: %s\n", error.c_str());
    return 128 + stopSignal();
  }
  stats.beginFrame();
  if (!launched || !host.waitAndStart(error)) {
    std::fprintf(stderr, "busbuddies: %s\n", error.c_str());
    host.shutdown();
    return 1;
  }

  auto contextLost = [&](std::string& message) {
    host.contextLosing();
    gl.destroy();
    if (!gl.create(width, height)) {
      message = "no new EGL context";
      return false;
    }
    host.contextRecreated(width, height);
    return true;
  };
  std::optional<ScriptPlayer> player;
  if (script) player.emplace(*script, host, contextLost);
  // The monkey takes over after the script (or at once without one).
  std::optional<Monkey> monkey;
  if (host.options().monkeyEvents > 0) {
    monkey.emplace(host.seed(), host.options().monkeyEvents);
    if (!player) player.emplace(Script{"monkey", {}}, host, contextLost);
  }

  int exitCode = 0;
  constexpr double kStep = 1.0 / 60.0;
  // --paced: like a swap waiting for the display's next refresh, a frame
  // that ends early waits for the next tick and a late one for the tick
  // after it (the time is the main thread's to give to the workers).
  using Clock = std::chrono::steady_clock;
  const Clock::time_point paceStart = Clock::now();
  const auto tick = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kStep));
  for (uint64_t frame = 0; !host.hasEnded(); ++frame) {
    if (stopSignal() != 0) break;
    // A frame's figures include what the script does in it (a context loss
    // re-creates the textures here).
    if (frame > 0) stats.beginFrame();
    if (player) {
      const double now = static_cast<double>(frame) * kStep;
      ScriptPlayer::Status status = player->advance(now);
      while (status == ScriptPlayer::Status::Finished && monkey && !monkey->done()) {
        const eng::Scene* scene = eng::Director::instance().getRunningScene();
        player->append(monkey->next(scene, scene ? scene->screenName() : std::string()));
        status = player->advance(now);
      }
      if (status == ScriptPlayer::Status::Failed) {
        std::fprintf(stderr, "%s\n", player->error().c_str());
        exitCode = 1;
      }
      if (status != ScriptPlayer::Status::Running) break;
    }
    host.frame();
    stats.endFrame(frame);
    gl.endFrame();
    if (host.options().paced) {
      const auto ticks = (Clock::now() - paceStart) / tick + 1;
      std::this_thread::sleep_until(paceStart + ticks * tick);
    }
  }
  host.shutdown();
  if (stopSignal() != 0) exitCode = 128 + stopSignal();
  std::string error2;
  if (!host.finishRecording(error2)) {
    std::fprintf(stderr, "busbuddies: %s\n", error2.c_str());
    return 1;
  }
  return exitCode;
}

}  // namespace desktop
