// Scheduler: per-frame updates and interval timers.
//
// Rules the game relies on:
// - An interval timer (interval i, repeat r, delay d) fires first when d has
//   elapsed (i when d is 0), then every i; repeat r means r + 1 firings,
//   kRepeatForever is unbounded. A one-shot timer is r = 0.
// - At most one firing per timer per frame: elapsed time accumulates and
//   restarts at 0 when the timer fires.
// - Scheduling a callback that is already scheduled on the same target
//   changes nothing (the pending one keeps its time).
// - Unscheduling something not scheduled is a no-op; callbacks may schedule
//   and unschedule (themselves included) while timers run.
// - Paused targets (nodes not on stage) keep their timers without counting.
// - A timer scheduled during a frame (from a touch, a per-frame update, a
//   timer or an action callback) starts counting with the next frame, so a
//   delay d fires on the first frame whose game time is at least the time of
//   the frame it was scheduled in plus d (0.2 s: 12 frames later at 60 Hz).
//   One scheduled between frames counts from the next frame on as well.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/node.h"

namespace eng {

class Scheduler {
 public:
  Scheduler();
  ~Scheduler();

  void scheduleSelector(SEL_SCHEDULE selector, Ref* target, float interval, unsigned repeat, float delay, bool paused);
  void unscheduleSelector(SEL_SCHEDULE selector, Ref* target);
  bool isScheduled(SEL_SCHEDULE selector, const Ref* target) const;

  // A function timer, identified by (key, target).
  void scheduleFunction(std::function<void(float)> fn, const void* target, const std::string& key, float interval,
                        unsigned repeat, float delay, bool paused);
  void unscheduleFunction(const std::string& key, const void* target);
  bool isScheduled(const std::string& key, const void* target) const;

  // Per-frame update: calls node->update(dt) every frame, before timers.
  void scheduleUpdateForTarget(Node* node, bool paused);
  void unscheduleUpdateForTarget(const Node* node);

  void unscheduleAllForTarget(const void* target);
  void unscheduleAll();
  void pauseTarget(const void* target);
  void resumeTarget(const void* target);
  bool isTargetPaused(const void* target) const;

  void setTimeScale(float s) { timeScale_ = s; }
  float getTimeScale() const { return timeScale_; }

  // Opens a frame before its input is delivered (the director calls it);
  // update opens one itself when it was not.
  void beginFrame();
  // Runs one frame: updates, then timers; closes the frame.
  void update(float dt);

  size_t timerCount() const;

 private:
  struct Timer;
  struct Update;
  std::vector<std::unique_ptr<Timer>> timers_;
  std::vector<Update> updates_;
  float timeScale_ = 1.0f;
  bool updating_ = false;
  uint64_t frame_ = 0;      // frames opened so far
  bool frameOpen_ = false;  // between beginFrame and the end of update
};

}  // namespace eng
