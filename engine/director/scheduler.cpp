#include "engine/director/scheduler.h"

#include <algorithm>

#include "engine/director/callback_owner.h"

namespace eng {

// A timer is identified by its target plus either a member selector or a key.
struct Scheduler::Timer {
  const void* target = nullptr;
  Ref* ref = nullptr;  // the target as a Ref when it has a selector (kept alive while firing)
  SEL_SCHEDULE selector = nullptr;
  std::string key;
  std::function<void(float)> fn;
  float interval = 0;
  unsigned repeat = 0;
  float delay = 0;
  double elapsed = 0;
  unsigned fired = 0;
  bool delayDone = false;
  bool paused = false;
  bool dead = false;
  // Set in this frame of the scheduler: it does not count this frame's time.
  bool bornInFrame = false;
  uint64_t bornFrame = 0;

  // Both kinds count a negative interval or delay as none.
  void setTiming(float every, unsigned times, float wait, bool startPaused) {
    interval = std::max(0.0f, every);
    repeat = times;
    delay = std::max(0.0f, wait);
    delayDone = delay <= 0;
    paused = startPaused;
  }
  // Not unscheduled, and `owner`'s timer by this selector (or this key).
  bool matches(const void* owner, SEL_SCHEDULE sel) const {
    return !dead && target == owner && selector == sel && key.empty();
  }
  bool matches(const void* owner, const std::string& k) const { return !dead && target == owner && key == k; }
};

struct Scheduler::Update {
  Node* node = nullptr;
  bool paused = false;
  bool dead = false;
};

namespace {
// Elapsed time adds up float frame steps: allow for their rounding.
constexpr double kTimeSlack = 1e-6;
}  // namespace

Scheduler::Scheduler() = default;
Scheduler::~Scheduler() = default;

void Scheduler::scheduleSelector(SEL_SCHEDULE selector, Ref* target, float interval, unsigned repeat, float delay,
                                 bool paused) {
  if (!selector || !target || isScheduled(selector, target)) return;
  auto t = std::make_unique<Timer>();
  t->target = target;
  t->ref = target;
  t->selector = selector;
  t->setTiming(interval, repeat, delay, paused);
  t->bornInFrame = frameOpen_;
  t->bornFrame = frame_;
  timers_.push_back(std::move(t));
}

void Scheduler::unscheduleSelector(SEL_SCHEDULE selector, Ref* target) {
  for (auto& t : timers_)
    if (t->matches(target, selector)) t->dead = true;
  if (!updating_) std::erase_if(timers_, [](const auto& t) { return t->dead; });
}

bool Scheduler::isScheduled(SEL_SCHEDULE selector, const Ref* target) const {
  for (const auto& t : timers_)
    if (t->matches(target, selector)) return true;
  return false;
}

void Scheduler::scheduleFunction(std::function<void(float)> fn, const void* target, const std::string& key,
                                 float interval, unsigned repeat, float delay, bool paused) {
  if (!fn || key.empty() || isScheduled(key, target)) return;
  auto t = std::make_unique<Timer>();
  t->target = target;
  t->key = key;
  t->fn = std::move(fn);
  t->setTiming(interval, repeat, delay, paused);
  t->bornInFrame = frameOpen_;
  t->bornFrame = frame_;
  timers_.push_back(std::move(t));
}

void Scheduler::unscheduleFunction(const std::string& key, const void* target) {
  for (auto& t : timers_)
    if (t->matches(target, key)) t->dead = true;
  if (!updating_) std::erase_if(timers_, [](const auto& t) { return t->dead; });
}

bool Scheduler::isScheduled(const std::string& key, const void* target) const {
  for (const auto& t : timers_)
    if (t->matches(target, key)) return true;
  return false;
}

void Scheduler::scheduleUpdateForTarget(Node* node, bool paused) {
  if (!node) return;
  for (const auto& u : updates_)
    if (!u.dead && u.node == node) return;
  updates_.push_back({node, paused, false});
}

void Scheduler::unscheduleUpdateForTarget(const Node* node) {
  for (auto& u : updates_)
    if (u.node == node) u.dead = true;
  if (!updating_) std::erase_if(updates_, [](const Update& u) { return u.dead; });
}

void Scheduler::unscheduleAllForTarget(const void* target) {
  for (auto& t : timers_)
    if (t->target == target) t->dead = true;
  for (auto& u : updates_)
    if (u.node == target) u.dead = true;
  if (!updating_) {
    std::erase_if(timers_, [](const auto& t) { return t->dead; });
    std::erase_if(updates_, [](const Update& u) { return u.dead; });
  }
}

void Scheduler::unscheduleAll() {
  for (auto& t : timers_) t->dead = true;
  for (auto& u : updates_) u.dead = true;
  if (!updating_) {
    timers_.clear();
    updates_.clear();
  }
}

void Scheduler::pauseTarget(const void* target) {
  for (auto& t : timers_)
    if (t->target == target) t->paused = true;
  for (auto& u : updates_)
    if (u.node == target) u.paused = true;
}

void Scheduler::resumeTarget(const void* target) {
  for (auto& t : timers_)
    if (t->target == target) t->paused = false;
  for (auto& u : updates_)
    if (u.node == target) u.paused = false;
}

bool Scheduler::isTargetPaused(const void* target) const {
  for (const auto& t : timers_)
    if (!t->dead && t->target == target) return t->paused;
  for (const auto& u : updates_)
    if (!u.dead && u.node == target) return u.paused;
  return false;
}

void Scheduler::beginFrame() {
  ++frame_;
  frameOpen_ = true;
}

void Scheduler::update(float dt) {
  dt *= timeScale_;
  const bool nested = updating_;
  if (!nested && !frameOpen_) beginFrame();
  updating_ = true;

  // Per-frame updates. Entries added during the loop wait for the next frame.
  for (size_t i = 0, n = updates_.size(); i < n; ++i) {
    if (updates_[i].dead || updates_[i].paused) continue;
    Node* node = updates_[i].node;
    RefPtr<Node> keep(node);
    CallbackOwnerScope owner(node);
    node->update(dt);
  }

  // Timers: at most one firing each per frame; elapsed time restarts at 0.
  for (size_t i = 0, n = timers_.size(); i < n; ++i) {
    Timer* t = timers_[i].get();
    if (t->dead || t->paused) continue;
    // The frame it was scheduled in is its start, not a frame of its delay.
    if (!t->bornInFrame || t->bornFrame != frame_) t->elapsed += dt;
    double due = t->delayDone ? t->interval : t->delay;
    if (t->elapsed + kTimeSlack < due) continue;
    // Callbacks get the time since the timer last fired (or was scheduled).
    const float sinceLast = static_cast<float>(t->elapsed);
    t->elapsed = 0;
    t->delayDone = true;
    ++t->fired;
    bool last = t->repeat != kRepeatForever && t->fired > t->repeat;
    if (last) t->dead = true;  // gone before the call, so the callback may schedule it anew
    if (t->selector) {
      RefPtr<Ref> keep(t->ref);
      CallbackOwnerScope owner(dynamic_cast<const Node*>(t->ref));
      (t->ref->*(t->selector))(sinceLast);
    } else {
      auto fn = t->fn;                    // the callback may unschedule itself
      CallbackOwnerScope owner(nullptr);  // its target is not known to be a node
      fn(sinceLast);
    }
  }

  updating_ = nested;
  if (!updating_) {
    frameOpen_ = false;
    std::erase_if(timers_, [](const auto& t) { return t->dead; });
    std::erase_if(updates_, [](const Update& u) { return u.dead; });
  }
}

size_t Scheduler::timerCount() const {
  size_t n = 0;
  for (const auto& t : timers_)
    if (!t->dead) ++n;
  return n;
}

}  // namespace eng
