// Director: runs the scenes and the frame loop.
//
// One frame (mainLoop): queued input is dispatched (menus first, then the
// screens' all-at-once handlers; the back key to keypad-enabled layers); the
// scheduler ticks (updates, timers, then actions); the running scene is drawn
// through the renderer; the autorelease pool is drained; tasks handed over
// from other threads run.
//
// The clock is injectable: real time (a window) or a fixed step (tests and the
// headless runner). Game code never reads the wall clock.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/types.h"
#include "engine/director/touch.h"

namespace eng {

class Scene;
class Layer;
class Menu;
class Renderer;
class Scheduler;
class ActionManager;
class TransitionScene;

// Observer of scene changes (traces): kind is "none" for a replacement at
// once, duration in seconds, `to` the incoming scene's screen name.
struct SceneObserver {
  std::function<void(const std::string& kind, float duration, const std::string& to)> onTransition;
  std::function<void(const std::string& name)> onSceneRunning;
  std::function<void()> onEnd;
};

class Director {
 public:
  static Director& instance();
  static Director* getInstance() { return &instance(); }

  // --- Set-up by the host -------------------------------------------------
  void setRenderer(std::unique_ptr<Renderer> r);
  Renderer& renderer();
  bool hasGLView() const { return hasView_; }
  // Surface size in pixels.
  void setFrameSize(float w, float h);
  Size getFrameSize() const { return frameSize_; }
  // Exact fit: the design area stretched over the whole surface, each axis on its own.
  void setDesignResolutionSize(float w, float h);
  Size getWinSize() const { return designSize_; }
  Size getVisibleSize() const { return designSize_; }
  Vec2 getVisibleOrigin() const { return {0, 0}; }
  // View (surface pixels, origin top-left) to GL (design points, origin bottom-left), and back.
  Vec2 convertToGL(const Vec2& view) const;
  Vec2 convertToUI(const Vec2& gl) const;

  // Fixed step in seconds (> 0), or 0 for the real clock.
  void setFixedTimeStep(float dt) { fixedStep_ = dt; }
  float getFixedTimeStep() const { return fixedStep_; }
  void setAnimationInterval(double seconds) { animationInterval_ = seconds; }
  double getAnimationInterval() const { return animationInterval_; }
  void setDisplayStats(bool on) { displayStats_ = on; }
  bool isDisplayStats() const { return displayStats_; }

  // --- Scenes -------------------------------------------------------------
  void runWithScene(Scene* scene);
  // A TransitionScene runs its own change; any other scene replaces at once.
  void replaceScene(Scene* scene);
  Scene* getRunningScene() const { return runningScene_; }
  // The transition running now, or null.
  TransitionScene* getRunningTransition() const;
  // Ends the director: the running scene leaves, the host quits.
  void end();
  bool isEnded() const { return ended_; }
  void pause();  // no frames (paused animation): time does not pass
  void resume();
  void stopAnimation() { animating_ = false; }
  void startAnimation() { animating_ = true; }
  bool isAnimating() const { return animating_; }
  void setSceneObserver(SceneObserver o) { observer_ = std::move(o); }

  // --- Frame --------------------------------------------------------------
  // Runs one frame with the fixed step, or with `dt` when given (>= 0).
  void mainLoop(float dt = -1.0f);
  // Draws the running scene (also used for screenshots).
  void drawScene();
  double getTotalTime() const { return totalTime_; }
  // Counts the scene changes whose leftovers were released (caches compare it).
  uint64_t sceneGeneration() const { return sceneGeneration_; }
  uint64_t getTotalFrames() const { return frames_; }
  float getDeltaTime() const { return lastDt_; }

  Scheduler& getScheduler();
  ActionManager& getActionManager();

  // --- Input (host side; queued and dispatched at the start of a frame) ---
  void handleTouchesBegin(int id, float viewX, float viewY);
  void handleTouchesMove(const std::vector<int>& ids, const std::vector<float>& xs, const std::vector<float>& ys);
  void handleTouchesEnd(int id, float viewX, float viewY);
  void handleTouchesCancel(const std::vector<int>& ids, const std::vector<float>& xs, const std::vector<float>& ys);
  void handleKeyBack();
  // With multi-touch off only the first finger down is delivered until it lifts.
  void setMultipleTouchEnabled(bool on) { multiTouch_ = on; }
  bool isMultipleTouchEnabled() const { return multiTouch_; }

  // Registration of handlers (layers and menus do it on enter/exit).
  void addStandardTouchHandler(Layer* layer);
  void removeStandardTouchHandler(Layer* layer);
  void addTargetedTouchHandler(Menu* menu);
  void removeTargetedTouchHandler(Menu* menu);
  void addKeypadHandler(Layer* layer);
  void removeKeypadHandler(Layer* layer);

  // Runs fn on the main thread at the end of the next frame (thread-safe).
  void runOnMainThread(std::function<void()> fn);

  // Drops every scene, timer, action and handler (between tests and at exit).
  void reset();

  // Called by TransitionScene::finish.
  void setNextSceneFromTransition(Scene* scene);

 private:
  Director();
  ~Director();
  void dispatchInput();
  void releaseUnusedResources();
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::unique_ptr<Renderer> renderer_;
  Scene* runningScene_ = nullptr;  // retained
  Scene* nextScene_ = nullptr;     // retained
  bool hasView_ = false;
  Size frameSize_{1024, 768};
  Size designSize_{1024, 768};
  float fixedStep_ = 1.0f / 60.0f;
  double animationInterval_ = 1.0 / 60.0;
  bool displayStats_ = false;
  bool ended_ = false;
  bool paused_ = false;
  bool animating_ = true;
  bool multiTouch_ = false;
  double totalTime_ = 0;
  uint64_t frames_ = 0;
  uint64_t sceneGeneration_ = 0;
  float lastDt_ = 0;
  SceneObserver observer_;
};

}  // namespace eng
