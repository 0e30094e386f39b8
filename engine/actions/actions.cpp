#include "engine/actions/actions.h"

#include <algorithm>
#include <cmath>

#include "engine/director/director.h"
#include "engine/render/texture.h"
#include "engine/scene/sprite.h"

namespace eng {
namespace {

// Create and clone functions return through here, so the caller gets a pointer it does not own and
// must retain it to keep it, as the composites do with setRetained.
template <class T>
T* autoreleased(T* obj) {
  obj->autorelease();
  return obj;
}

// Retains the new value before releasing the old one, so assigning an object to the slot that
// already holds it cannot destroy it midway. The slot must be null or own a reference; passing
// null as the value just gives up that reference.
template <class T>
void setRetained(T*& slot, T* value) {
  if (value) value->retain();
  if (slot) slot->release();
  slot = value;
}

// Puts `target` at start + offset, after shifting the start by whatever moved
// it since `previous` (the node's position this move last set).
void moveAdding(Node* target, Vec2& start, Vec2& previous, const Vec2& offset) {
  // Example on one axis: start is 0, this move last set 10, and another move has since pushed the
  // node to 15. Start becomes 5, so an offset of 20 now gives 25 and the other move's 5 is kept.
  start += target->getPosition() - previous;
  Vec2 p = start + offset;
  target->setPosition(p);
  previous = p;
}

// Sequence and Spawn from a list: null entries skipped, the rest nested in
// pairs from the left; null if no action is left.
template <class T>
T* nestInPairs(const std::vector<FiniteTimeAction*>& actions) {
  std::vector<FiniteTimeAction*> list;
  for (auto* a : actions)
    if (a) list.push_back(a);
  if (list.empty()) return nullptr;
  // One action: pair it with an empty delay so the result is still a T.
  if (list.size() == 1) return T::createWithTwoActions(list[0], DelayTime::create(0));
  FiniteTimeAction* prev = list[0];
  // Stops one short of the end, because the last entry is paired by the return below. For a, b, c
  // the loop builds (a, b) and the return gives ((a, b), c); for two entries it does not run at
  // all.
  for (size_t i = 1; i + 1 < list.size(); ++i) prev = T::createWithTwoActions(prev, list[i]);
  return T::createWithTwoActions(prev, list.back());
}

}  // namespace

// --- Instant ----------------------------------------------------------------

Show* Show::create() { return autoreleased(new Show()); }
void Show::update(float) {
  if (target_) target_->setVisible(true);
}
Show* Show::clone() const { return create(); }
FiniteTimeAction* Show::reverse() const { return Hide::create(); }

Hide* Hide::create() { return autoreleased(new Hide()); }
void Hide::update(float) {
  if (target_) target_->setVisible(false);
}
Hide* Hide::clone() const { return create(); }
FiniteTimeAction* Hide::reverse() const { return Show::create(); }

FlipX* FlipX::create(bool flip) {
  auto* a = new FlipX();
  a->flip_ = flip;
  return autoreleased(a);
}
// The cast yields null for a missing target as well as for a node that is not a sprite, so in both
// cases the action has no effect.
void FlipX::update(float) {
  if (auto* s = dynamic_cast<Sprite*>(target_)) s->setFlipX(flip_);
}
FlipX* FlipX::clone() const { return create(flip_); }

FlipY* FlipY::create(bool flip) {
  auto* a = new FlipY();
  a->flip_ = flip;
  return autoreleased(a);
}
void FlipY::update(float) {
  if (auto* s = dynamic_cast<Sprite*>(target_)) s->setFlipY(flip_);
}
FlipY* FlipY::clone() const { return create(flip_); }

Place* Place::create(const Vec2& p) {
  auto* a = new Place();
  a->pos_ = p;
  return autoreleased(a);
}
void Place::update(float) {
  if (target_) target_->setPosition(pos_);
}
Place* Place::clone() const { return create(pos_); }

RemoveSelf* RemoveSelf::create() { return autoreleased(new RemoveSelf()); }
void RemoveSelf::update(float) {
  if (target_) target_->removeFromParentAndCleanup(true);
}
RemoveSelf* RemoveSelf::clone() const { return create(); }

CallFunc* CallFunc::create(Ref* target, SEL_CallFunc selector) {
  auto* a = new CallFunc();
  a->selTarget_ = target;
  a->selector_ = selector;
  return autoreleased(a);
}
CallFunc* CallFunc::create(std::function<void()> fn) {
  auto* a = new CallFunc();
  a->fn_ = std::move(fn);
  return autoreleased(a);
}
// The function object wins if it is set; the selector form is tried only when there is none, and
// needs both a target and a selector.
void CallFunc::update(float) {
  if (fn_)
    fn_();
  else if (selTarget_ && selector_)
    (selTarget_->*selector_)();
}
// Copies the fields directly because either create overload fills only its own form, and a clone
// has to work for both.
CallFunc* CallFunc::clone() const {
  auto* a = new CallFunc();
  a->selTarget_ = selTarget_;
  a->selector_ = selector_;
  a->fn_ = fn_;
  return autoreleased(a);
}

CallFuncN* CallFuncN::create(Ref* target, SEL_CallFuncN selector) {
  auto* a = new CallFuncN();
  a->selTarget_ = target;
  a->selector_ = selector;
  return autoreleased(a);
}
void CallFuncN::update(float) {
  if (selTarget_ && selector_) (selTarget_->*selector_)(target_);
}
CallFuncN* CallFuncN::clone() const { return create(selTarget_, selector_); }

// --- Interval ---------------------------------------------------------------

DelayTime* DelayTime::create(float d) {
  auto* a = new DelayTime();
  a->initWithDuration(d);
  return autoreleased(a);
}
DelayTime* DelayTime::clone() const { return create(duration_); }
// A wait is its own opposite. Returning a real action matters, because Sequence::reverse gives
// null as soon as one of its steps has no reverse.
FiniteTimeAction* DelayTime::reverse() const { return create(duration_); }

// Moves keep track of where they last put the node: anything else that moved
// it in between (another move) shifts the start, so concurrent moves add up.
MoveBy* MoveBy::create(float d, const Vec2& delta) {
  auto* a = new MoveBy();
  a->initWithDuration(d, delta);
  return autoreleased(a);
}
bool MoveBy::initWithDuration(float d, const Vec2& delta) {
  ActionInterval::initWithDuration(d);
  delta_ = delta;
  return true;
}
void MoveBy::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  // Both begin at the current position, so the first moveAdding call sees no outside movement and
  // leaves the start as it is.
  start_ = previous_ = target->getPosition();
}
void MoveBy::update(float t) {
  if (target_) moveAdding(target_, start_, previous_, delta_ * t);
}
MoveBy* MoveBy::clone() const { return create(duration_, delta_); }
FiniteTimeAction* MoveBy::reverse() const { return create(duration_, -delta_); }

MoveTo* MoveTo::create(float d, const Vec2& to) {
  auto* a = new MoveTo();
  a->initWithDuration(d, Vec2());
  a->end_ = to;
  return autoreleased(a);
}
void MoveTo::startWithTarget(Node* target) {
  MoveBy::startWithTarget(target);
  // The distance is known only now, since it depends on where the node stands. It must be worked
  // out on every start, because a repeated or cloned move may begin somewhere else.
  delta_ = end_ - target->getPosition();
}
MoveTo* MoveTo::clone() const { return create(duration_, end_); }

JumpBy* JumpBy::create(float d, const Vec2& delta, float height, int jumps) {
  auto* a = new JumpBy();
  a->initWithDuration(d, delta, height, jumps);
  return autoreleased(a);
}
bool JumpBy::initWithDuration(float d, const Vec2& delta, float height, int jumps) {
  ActionInterval::initWithDuration(d);
  delta_ = delta;
  height_ = height;
  jumps_ = jumps;
  return true;
}
void JumpBy::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  start_ = previous_ = target->getPosition();
}
void JumpBy::update(float t) {
  if (!target_) return;
  // Progress within the current jump, from 0 up to 1. With 2 jumps, t = 0.25 gives 0.5, the top of
  // the first jump, and t = 0.5 gives 0, the landing between the two.
  float frac = std::fmod(t * static_cast<float>(jumps_), 1.0f);
  if (t >= 1.0f) frac = 0;  // land exactly
  // The parabola 4 * frac * (1 - frac) is 0 at both ends of a jump and 1 in the middle, so the
  // peak is exactly height_. The straight vertical travel is added on top.
  float y = height_ * 4 * frac * (1 - frac) + delta_.y * t;
  moveAdding(target_, start_, previous_, Vec2(delta_.x * t, y));
}
JumpBy* JumpBy::clone() const { return create(duration_, delta_, height_, jumps_); }

JumpTo* JumpTo::create(float d, const Vec2& to, float height, int jumps) {
  auto* a = new JumpTo();
  a->initWithDuration(d, Vec2(), height, jumps);
  a->end_ = to;
  return autoreleased(a);
}
void JumpTo::startWithTarget(Node* target) {
  JumpBy::startWithTarget(target);
  // Same idea as in MoveTo: the base start sets the tracking fields, then the fixed end point is
  // turned into a distance from the current position.
  delta_ = end_ - target->getPosition();
}
JumpTo* JumpTo::clone() const { return create(duration_, end_, height_, jumps_); }

ScaleTo* ScaleTo::create(float d, float s) { return create(d, s, s); }
ScaleTo* ScaleTo::create(float d, float sx, float sy) {
  auto* a = new ScaleTo();
  a->initWithDuration(d);
  a->endX_ = sx;
  a->endY_ = sy;
  return autoreleased(a);
}
void ScaleTo::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  startX_ = target->getScaleX();
  startY_ = target->getScaleY();
  deltaX_ = endX_ - startX_;
  deltaY_ = endY_ - startY_;
}
void ScaleTo::update(float t) {
  if (!target_) return;
  // The end is the end scale itself, not start + delta, which loses it when
  // the start is far larger.
  target_->setScaleX(t >= 1 ? endX_ : startX_ + deltaX_ * t);
  target_->setScaleY(t >= 1 ? endY_ : startY_ + deltaY_ * t);
}
ScaleTo* ScaleTo::clone() const { return create(duration_, endX_, endY_); }

ScaleBy* ScaleBy::create(float d, float s) { return create(d, s, s); }
ScaleBy* ScaleBy::create(float d, float sx, float sy) {
  auto* a = new ScaleBy();
  a->initWithDuration(d);
  a->endX_ = sx;
  a->endY_ = sy;
  return autoreleased(a);
}
// Here the end values are factors, so the deltas from the base class are replaced. A start scale
// of 2 with factor 3 gives a delta of 4 and ends at 6. The base call must come first, since it
// reads startX_ and startY_.
void ScaleBy::startWithTarget(Node* target) {
  ScaleTo::startWithTarget(target);
  deltaX_ = startX_ * endX_ - startX_;
  deltaY_ = startY_ * endY_ - startY_;
}
ScaleBy* ScaleBy::clone() const { return create(duration_, endX_, endY_); }
// Uses the inverse factors, so a scale by 4 is undone by 0.25. A factor of 0 has no inverse; the
// reverse then also uses 0, which avoids the division.
FiniteTimeAction* ScaleBy::reverse() const {
  return create(duration_, endX_ != 0 ? 1 / endX_ : 0, endY_ != 0 ? 1 / endY_ : 0);
}

RotateTo* RotateTo::create(float d, float degrees) {
  auto* a = new RotateTo();
  a->initWithDuration(d);
  a->dst_ = degrees;
  return autoreleased(a);
}
// Chooses the shorter way round. From 10 to 350 degrees the difference is 340, which becomes -20,
// so the node turns back through 0 and ends at -10, the same heading as 350. A difference of
// exactly 180 or -180 is left as it is.
void RotateTo::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  start_ = std::fmod(target->getRotation(), 360.0f);
  diff_ = std::fmod(dst_ - start_, 360.0f);
  if (diff_ > 180) diff_ -= 360;
  if (diff_ < -180) diff_ += 360;
}
void RotateTo::update(float t) {
  if (target_) target_->setRotation(start_ + diff_ * t);
}
RotateTo* RotateTo::clone() const { return create(duration_, dst_); }

RotateBy* RotateBy::create(float d, float degrees) {
  auto* a = new RotateBy();
  a->initWithDuration(d);
  a->angle_ = degrees;
  return autoreleased(a);
}
// Unlike RotateTo, neither the start nor the angle is reduced to one turn, so 720 degrees really
// makes two full turns.
void RotateBy::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  start_ = target->getRotation();
}
void RotateBy::update(float t) {
  if (target_) target_->setRotation(start_ + angle_ * t);
}
RotateBy* RotateBy::clone() const { return create(duration_, angle_); }
FiniteTimeAction* RotateBy::reverse() const { return create(duration_, -angle_); }

FadeTo* FadeTo::create(float d, uint8_t opacity) {
  auto* a = new FadeTo();
  a->initWithDuration(d);
  a->to_ = opacity;
  return autoreleased(a);
}
void FadeTo::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  from_ = target->getOpacity();
}
void FadeTo::update(float t) {
  if (!target_) return;
  float v = float(from_) + (float(to_) - float(from_)) * t;
  // An easing can push t outside 0 to 1, and an out-of-range value would wrap in 8 bits: 260 would
  // come out as 4. Clamping first holds it at 255, and rounding avoids always cutting down.
  target_->setOpacity(static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 255.0f))));
}
FadeTo* FadeTo::clone() const { return create(duration_, to_); }

FadeIn* FadeIn::create(float d) {
  auto* a = new FadeIn();
  a->initWithDuration(d);
  // The end value is fixed by the class, which is why clone and reverse need only the duration.
  a->to_ = 255;
  return autoreleased(a);
}
FadeIn* FadeIn::clone() const { return create(duration_); }
FiniteTimeAction* FadeIn::reverse() const { return FadeOut::create(duration_); }

FadeOut* FadeOut::create(float d) {
  auto* a = new FadeOut();
  a->initWithDuration(d);
  a->to_ = 0;
  return autoreleased(a);
}
FadeOut* FadeOut::clone() const { return create(duration_); }
FiniteTimeAction* FadeOut::reverse() const { return FadeIn::create(duration_); }

TintTo* TintTo::create(float d, uint8_t r, uint8_t g, uint8_t b) {
  auto* a = new TintTo();
  a->initWithDuration(d);
  a->to_ = {r, g, b};
  return autoreleased(a);
}
void TintTo::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  from_ = target->getColor();
}
void TintTo::update(float t) {
  if (!target_) return;
  auto mix = [t](uint8_t a, uint8_t b) {
    return static_cast<uint8_t>(std::lround(float(a) + (float(b) - float(a)) * t));
  };
  target_->setColor({mix(from_.r, to_.r), mix(from_.g, to_.g), mix(from_.b, to_.b)});
}
TintTo* TintTo::clone() const { return create(duration_, to_.r, to_.g, to_.b); }

Blink* Blink::create(float d, unsigned times) {
  auto* a = new Blink();
  a->initWithDuration(d);
  // At least one blink, since update divides by this count.
  a->times_ = times > 0 ? times : 1;
  return autoreleased(a);
}
void Blink::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  originalVisible_ = target->isVisible();
}
// Each blink takes an equal slice of t: hidden in the first half, visible in the second. With 2
// blinks a slice is 0.5, so t = 0.1 hides the node and t = 0.3 shows it. Nothing is set at t = 1,
// as stop restores the visibility found at the start.
void Blink::update(float t) {
  if (!target_ || t >= 1.0f) return;
  float slice = 1.0f / float(times_);
  float m = std::fmod(t, slice);
  target_->setVisible(m > slice / 2);
}
void Blink::stop() {
  // Has to run before the base stop, which clears target_. It also covers a blink that is stopped
  // halfway, which could otherwise leave the node hidden.
  if (target_) target_->setVisible(originalVisible_);
  ActionInterval::stop();
}
Blink* Blink::clone() const { return create(duration_, times_); }

// --- Composites -------------------------------------------------------------

Sequence* Sequence::create(std::initializer_list<FiniteTimeAction*> actions) {
  return createWithVector(std::vector<FiniteTimeAction*>(actions));
}

Sequence* Sequence::createWithVector(const std::vector<FiniteTimeAction*>& actions) {
  return nestInPairs<Sequence>(actions);
}

Sequence* Sequence::createWithTwoActions(FiniteTimeAction* a, FiniteTimeAction* b) {
  if (!a || !b) return nullptr;
  auto* s = new Sequence();
  s->initWithTwoActions(a, b);
  return autoreleased(s);
}

Sequence::~Sequence() {
  for (auto*& a : actions_) setRetained(a, static_cast<FiniteTimeAction*>(nullptr));
}

bool Sequence::initWithTwoActions(FiniteTimeAction* a, FiniteTimeAction* b) {
  // The total is fixed here from both durations; startWithTarget later derives the split point
  // from it.
  ActionInterval::initWithDuration(a->getDuration() + b->getDuration());
  setRetained(actions_[0], a);
  setRetained(actions_[1], b);
  return true;
}

void Sequence::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  // The share of t that belongs to the first step. Durations 1 and 3 give 0.25. It is 0 when the
  // first step takes no time or the whole sequence does, and 1 when only the second takes none.
  split_ = duration_ > 0 ? actions_[0]->getDuration() / duration_ : 0;
  // -1 means that neither step has begun. The steps are not started here; update starts each when
  // its turn comes.
  last_ = -1;
}

void Sequence::stop() {
  // Only the step in progress needs stopping: update has already stopped the one it left, and a
  // step that never began has nothing to undo.
  if (last_ != -1) actions_[last_]->stop();
  last_ = -1;
  ActionInterval::stop();
}

// Finds the step that t falls in, closes the other one if needed, then starts and updates the
// found one with its own local t. With a split of 0.25, t = 0.5 falls in the second step at (0.5 -
// 0.25) / 0.75, about 0.33. The two special cases for localT keep a step of zero length from
// causing a division by zero.
void Sequence::update(float t) {
  Node* target = target_;
  if (!target) return;
  int found;
  float localT;
  if (t < split_) {
    found = 0;
    localT = split_ != 0 ? t / split_ : 1;
  } else {
    found = 1;
    localT = split_ == 1 ? 1 : (t - split_) / (1 - split_);
  }
  if (found == 1) {
    if (last_ == -1) {
      // The first step was skipped over in one frame: run it to its end.
      actions_[0]->startWithTarget(target);
      actions_[0]->update(1.0f);
      actions_[0]->stop();
    } else if (last_ == 0) {
      // Frames rarely hit the split exactly, so the first step is brought to its end before the
      // second starts and reads its starting values from the node.
      actions_[0]->update(1.0f);
      actions_[0]->stop();
    }
  } else if (last_ == 1) {
    // Going back (an easing that overshoots): the second step returns to its start.
    if (!dynamic_cast<ActionInstant*>(actions_[1])) actions_[1]->update(0.0f);
    // The first step is started again further down, because found then differs from last_.
    actions_[1]->stop();
  }
  if (target_ != target) return;  // a step stopped this sequence
  if (found == last_ && actions_[found]->isDone()) return;
  if (found != last_) actions_[found]->startWithTarget(target);
  last_ = found;
  actions_[found]->update(std::min(localT, 1.0f));
}

Sequence* Sequence::clone() const { return createWithTwoActions(actions_[0]->clone(), actions_[1]->clone()); }

// Reverses both steps and swaps their order. If either has no reverse the result is null, because
// half a reversed sequence would not lead back to the start.
FiniteTimeAction* Sequence::reverse() const {
  FiniteTimeAction* b = actions_[1]->reverse();
  FiniteTimeAction* a = actions_[0]->reverse();
  if (!a || !b) return nullptr;
  return createWithTwoActions(b, a);
}

Spawn* Spawn::create(std::initializer_list<FiniteTimeAction*> actions) {
  return createWithVector(std::vector<FiniteTimeAction*>(actions));
}

Spawn* Spawn::createWithVector(const std::vector<FiniteTimeAction*>& actions) { return nestInPairs<Spawn>(actions); }

Spawn* Spawn::createWithTwoActions(FiniteTimeAction* a, FiniteTimeAction* b) {
  if (!a || !b) return nullptr;
  auto* s = new Spawn();
  s->initWithTwoActions(a, b);
  return autoreleased(s);
}

Spawn::~Spawn() {
  setRetained(one_, static_cast<FiniteTimeAction*>(nullptr));
  setRetained(two_, static_cast<FiniteTimeAction*>(nullptr));
}

// Pads the shorter action so that both last equally long and can share one t. With durations 1 and
// 3 the first becomes a sequence of itself and a delay of 2. Both arguments must be non-null,
// which createWithTwoActions checks.
bool Spawn::initWithTwoActions(FiniteTimeAction* a, FiniteTimeAction* b) {
  float d1 = a->getDuration(), d2 = b->getDuration();
  ActionInterval::initWithDuration(std::max(d1, d2));
  // The shorter one waits out the rest of the spawn after it ends.
  if (d1 > d2)
    b = Sequence::createWithTwoActions(b, DelayTime::create(d1 - d2));
  else if (d2 > d1)
    a = Sequence::createWithTwoActions(a, DelayTime::create(d2 - d1));
  setRetained(one_, a);
  setRetained(two_, b);
  return true;
}

void Spawn::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  one_->startWithTarget(target);
  two_->startWithTarget(target);
}

// Both are stopped even if one has already run its course, since the padding hides from the spawn
// which of them that is.
void Spawn::stop() {
  one_->stop();
  two_->stop();
  ActionInterval::stop();
}

void Spawn::update(float t) {
  Node* target = target_;
  if (!target) return;
  one_->update(t);
  // The first action may have stopped this spawn, which also stopped the second one; updating it
  // after that would touch an action that has ended.
  if (target_ == target) two_->update(t);
}

Spawn* Spawn::clone() const { return createWithTwoActions(one_->clone(), two_->clone()); }

Repeat* Repeat::create(FiniteTimeAction* inner, unsigned times) {
  if (!inner) return nullptr;
  auto* r = new Repeat();
  r->initWithDuration(inner->getDuration() * static_cast<float>(times));
  setRetained(r->inner_, inner);
  r->times_ = times;
  // Remembered for update, which must run an instant action only once per loop, when that loop
  // completes.
  r->actionInstant_ = dynamic_cast<ActionInstant*>(inner) != nullptr;
  return autoreleased(r);
}

Repeat::~Repeat() { setRetained(inner_, static_cast<FiniteTimeAction*>(nullptr)); }

void Repeat::startWithTarget(Node* target) {
  // Completed loops are counted from zero again, so the same repeat can be started more than once,
  // for example inside another repeat.
  total_ = 0;
  ActionInterval::startWithTarget(target);
  if (times_ > 0) inner_->startWithTarget(target);
}

void Repeat::stop() {
  // After the last loop update has already stopped the inner action and not restarted it, so it is
  // not stopped a second time. With a count of 0 it was never started.
  if (total_ < times_) inner_->stop();
  ActionInterval::stop();
}

void Repeat::update(float t) {
  Node* target = target_;
  if (!target) return;
  // Position in loops; each completed loop ends at 1 and restarts the inner action.
  float pos = t >= 1.0f ? float(times_) : t * float(times_);
  // A long frame can finish several loops at once, and each gets its full end, stop and restart.
  // With 3 loops, t = 0.5 gives a position of 1.5: one loop is completed here and the next is left
  // at 0.5. An instant inner action has zero total duration, so the first step arrives with t = 1
  // and all loops run in this one call.
  while (total_ < times_ && pos >= float(total_ + 1)) {
    inner_->update(1.0f);
    inner_->stop();
    // Checked before the count goes up and before the restart, so a repeat that was stopped from
    // inside does not start its inner action again.
    if (target_ != target) return;
    ++total_;
    if (total_ < times_) inner_->startWithTarget(target);
  }
  if (total_ < times_ && !actionInstant_) inner_->update(pos - float(total_));
}

// Counts completed loops instead of comparing times, so the action cannot end before the last loop
// has run. The first-tick test makes a repeat of 0 loops wait for one step like other intervals.
bool Repeat::isDone() const { return total_ >= times_ && !firstTick_; }

Repeat* Repeat::clone() const { return create(inner_->clone(), times_); }

RepeatForever* RepeatForever::create(ActionInterval* inner) {
  if (!inner) return nullptr;
  auto* r = new RepeatForever();
  setRetained(r->inner_, inner);
  return autoreleased(r);
}

RepeatForever::~RepeatForever() { setRetained(inner_, static_cast<ActionInterval*>(nullptr)); }

void RepeatForever::startWithTarget(Node* target) {
  Action::startWithTarget(target);
  inner_->startWithTarget(target);
}

void RepeatForever::stop() {
  inner_->stop();
  Action::stop();
}

// Drives the inner action by time and restarts it when it is done. If a round of 1 s has reached
// 1.2 s, the remaining 0.2 s is stepped into the next round.
void RepeatForever::step(float dt) {
  Node* target = target_;
  if (!target) return;
  inner_->step(dt);
  if (target_ != target || !inner_->isDone()) return;
  // Carry the time past the end into the next round, so loops do not drift.
  float over = std::max(0.0f, inner_->getElapsed() - inner_->getDuration());
  inner_->startWithTarget(target);
  // Puts the node at the start of the new round before the leftover time is applied.
  inner_->step(0.0f);
  if (over > 0) inner_->step(over);
}

RepeatForever* RepeatForever::clone() const { return create(static_cast<ActionInterval*>(inner_->clone())); }

// --- Follow -------------------------------------------------------------------

Follow* Follow::create(Node* followed) { return create(followed, Rect()); }

Follow* Follow::create(Node* followed, const Rect& worldBoundary) {
  if (!followed) return nullptr;
  auto* f = new Follow();
  setRetained(f->followed_, followed);
  // A rectangle equal to the default one means no limits, which is how the shorter create asks for
  // an unbounded follow.
  f->bounded_ = !(worldBoundary == Rect());
  f->boundary_ = worldBoundary;
  return autoreleased(f);
}

Follow::~Follow() { setRetained(followed_, static_cast<Node*>(nullptr)); }

// Recomputes the position from scratch each frame and ignores the frame time, so the target sticks
// to the followed node without lag.
void Follow::step(float) {
  if (!target_ || !followed_) return;
  Size win = Director::instance().getWinSize();
  Vec2 half(win.width / 2, win.height / 2);
  // Where the followed node sits in the space of the node that moves.
  Vec2 local = followed_->getPosition();
  if (followed_->getParent() != target_ && followed_->getParent())
    local = target_->convertToNodeSpace(followed_->getParent()->convertToWorldSpace(followed_->getPosition()));
  // Moves the target the opposite way, so that the followed node lands in the middle of the
  // window. With a window 480 wide and the node at x = 500, the target goes to -260.
  Vec2 p = half - local;
  if (bounded_) {
    // The limits keep the window inside the boundary. With a boundary from 0 to 1000 and a window
    // 480 wide, x may run from -520 to 0.
    float left = -(boundary_.maxX() - win.width), right = -boundary_.minX();
    float bottom = -(boundary_.maxY() - win.height), top = -boundary_.minY();
    // A boundary narrower than the window gives crossed limits, which std::clamp does not allow.
    // Both become their midpoint, which centres the boundary: 0 to 300 in a window of 480 gives
    // limits 180 and 0, so x stays at 90.
    if (right < left) left = right = (left + right) / 2;
    if (top < bottom) bottom = top = (bottom + top) / 2;
    p.x = std::clamp(p.x, left, right);
    p.y = std::clamp(p.y, bottom, top);
  }
  // Comes after the clamping so that the target keeps its present y whatever the vertical limits
  // are.
  if (horizontalOnly_) p.y = target_->getPositionY();
  target_->setPosition(p);
}

// Ends the follow once the followed node has left the running scene. The node itself stays valid
// until then and after, because it is retained.
bool Follow::isDone() const { return !followed_ || !followed_->isRunning(); }

void Follow::stop() { Action::stop(); }

// create works out bounded_ from the rectangle alone and knows nothing of horizontalOnly_, so both
// flags are copied afterwards.
Follow* Follow::clone() const {
  Follow* f = create(followed_, boundary_);
  if (f) {
    f->bounded_ = bounded_;
    f->horizontalOnly_ = horizontalOnly_;
  }
  return f;
}

// --- Progress -----------------------------------------------------------------

ProgressFromTo* ProgressFromTo::create(float d, float fromPercent, float toPercent) {
  auto* a = new ProgressFromTo();
  a->initWithDuration(d);
  a->from_ = fromPercent;
  a->to_ = toPercent;
  return autoreleased(a);
}
void ProgressFromTo::startWithTarget(Node* target) { ActionInterval::startWithTarget(target); }
void ProgressFromTo::update(float t) {
  if (target_) target_->setProgressPercentage(from_ + (to_ - from_) * t);
}
ProgressFromTo* ProgressFromTo::clone() const { return create(duration_, from_, to_); }
FiniteTimeAction* ProgressFromTo::reverse() const { return create(duration_, to_, from_); }

ProgressTo* ProgressTo::create(float d, float toPercent) {
  auto* a = new ProgressTo();
  a->initWithDuration(d);
  a->to_ = toPercent;
  return autoreleased(a);
}
void ProgressTo::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  from_ = target->getProgressPercentage();
  if (from_ >= 100) from_ = 0;  // a full bar starts over
}
void ProgressTo::update(float t) {
  if (target_) target_->setProgressPercentage(from_ + (to_ - from_) * t);
}
ProgressTo* ProgressTo::clone() const { return create(duration_, to_); }

// --- Easings ----------------------------------------------------------------

ActionEase::~ActionEase() { setRetained(inner_, static_cast<ActionInterval*>(nullptr)); }

// Takes over the inner duration, so easing changes the pace within the action but not its length.
// On null nothing is set and false is returned.
bool ActionEase::initWithAction(ActionInterval* inner) {
  if (!inner) return false;
  ActionInterval::initWithDuration(inner->getDuration());
  setRetained(inner_, inner);
  return true;
}

void ActionEase::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  inner_->startWithTarget(target);
}

// The inner action is stopped first, while this one still has its target, so that inner stops with
// an effect, such as the one in Blink, are carried out.
void ActionEase::stop() {
  inner_->stop();
  ActionInterval::stop();
}

namespace {

constexpr float kTwoPi = 2 * kPi;

// Four parabolas with the same steepness, each touching 1 where it meets the next. As 7.5625 is
// 2.75 squared, the first reaches 1 at t = 1 / 2.75; the later ones dip to 0.75, 0.9375 and
// 0.984375, so every bounce is smaller than the last.
float bounceOut(float t) {
  if (t < 1 / 2.75f) return 7.5625f * t * t;
  if (t < 2 / 2.75f) {
    t -= 1.5f / 2.75f;
    return 7.5625f * t * t + 0.75f;
  }
  if (t < 2.5f / 2.75f) {
    t -= 2.25f / 2.75f;
    return 7.5625f * t * t + 0.9375f;
  }
  t -= 2.625f / 2.75f;
  return 7.5625f * t * t + 0.984375f;
}

// A sine wave whose size grows towards the end. The shift by a quarter period makes the formula
// reach 1 at t = 1, and the early return gives the exact end values and keeps the tiny remainder
// near 0 from showing at the start.
float elasticIn(float t, float period) {
  if (t <= 0 || t >= 1) return t;
  float s = period / 4;
  t -= 1;
  return -std::pow(2.0f, 10 * t) * std::sin((t - s) * kTwoPi / period);
}

// The mirror case: the wave starts large and dies out around 1. At t = 0 the shifted sine is -1,
// so the curve starts at 0.
float elasticOut(float t, float period) {
  if (t <= 0 || t >= 1) return t;
  float s = period / 4;
  return std::pow(2.0f, -10 * t) * std::sin((t - s) * kTwoPi / period) + 1;
}

// Joins the two curves at half size. Both halves give 0.5 at t = 0.5, so there is no jump in the
// middle.
float elasticInOut(float t, float period) {
  if (t <= 0 || t >= 1) return t;
  t *= 2;
  float s = period / 4;
  t -= 1;
  if (t < 0) return -0.5f * std::pow(2.0f, 10 * t) * std::sin((t - s) * kTwoPi / period);
  return std::pow(2.0f, -10 * t) * std::sin((t - s) * kTwoPi / period) * 0.5f + 1;
}

// With this value EaseBackIn dips below 0 at first, to about -0.088 at t = 0.5, before it rises to
// 1.
constexpr float kBackOvershoot = 1.70158f;

}  // namespace

// Each easing: default parameter, then the curve.
#define ENG_DEFINE_EASE(Name, defaultParam, curve)                                                    \
  Name* Name::create(ActionInterval* inner) { return create(inner, defaultParam); }                   \
  Name* Name::create(ActionInterval* inner, float param) {                                            \
    if (!inner) return nullptr;                                                                       \
    auto* e = new Name();                                                                             \
    e->initWithAction(inner);                                                                         \
    e->param_ = param;                                                                                \
    return autoreleased(e);                                                                           \
  }                                                                                                   \
  Name* Name::clone() const { return create(static_cast<ActionInterval*>(inner_->clone()), param_); } \
  float Name::ease(float t) const {                                                                   \
    const float p = param_;                                                                           \
    (void)p;                                                                                          \
    curve                                                                                             \
  }

// Only the power, elastic and back curves read the parameter; for the others the default of 0 has
// no effect. With the default of 2, EaseIn gives 0.25 at t = 0.5, and EaseOut gives 0.5 at t =
// 0.25. The in-out forms scale t to 0..2 and join two halves at 0.5.
ENG_DEFINE_EASE(EaseIn, 2.0f, { return std::pow(t, p); })
ENG_DEFINE_EASE(EaseOut, 2.0f, { return std::pow(t, 1 / p); })
ENG_DEFINE_EASE(EaseInOut, 2.0f, {
  t *= 2;
  if (t < 1) return 0.5f * std::pow(t, p);
  return 1.0f - 0.5f * std::pow(2 - t, p);
})
ENG_DEFINE_EASE(EaseElasticIn, 0.3f, { return elasticIn(t, p); })
ENG_DEFINE_EASE(EaseElasticOut, 0.3f, { return elasticOut(t, p); })
ENG_DEFINE_EASE(EaseElasticInOut, 0.3f, { return elasticInOut(t, p); })
ENG_DEFINE_EASE(EaseBounceIn, 0.0f, { return 1 - bounceOut(1 - t); })
ENG_DEFINE_EASE(EaseBounceOut, 0.0f, { return bounceOut(t); })
ENG_DEFINE_EASE(EaseBounceInOut, 0.0f, {
  if (t < 0.5f) return (1 - bounceOut(1 - t * 2)) * 0.5f;
  return bounceOut(t * 2 - 1) * 0.5f + 0.5f;
})
ENG_DEFINE_EASE(EaseBackIn, kBackOvershoot, { return t * t * ((p + 1) * t - p); })
ENG_DEFINE_EASE(EaseBackOut, kBackOvershoot, {
  t -= 1;
  return t * t * ((p + 1) * t + p) + 1;
})
ENG_DEFINE_EASE(EaseBackInOut, kBackOvershoot, {
  const float s = p * 1.525f;
  t *= 2;
  if (t < 1) return (t * t * ((s + 1) * t - s)) / 2;
  t -= 2;
  return (t * t * ((s + 1) * t + s)) / 2 + 1;
})
ENG_DEFINE_EASE(EaseSineIn, 0.0f, { return 1 - std::cos(t * kPi / 2); })
ENG_DEFINE_EASE(EaseSineOut, 0.0f, { return std::sin(t * kPi / 2); })
ENG_DEFINE_EASE(EaseSineInOut, 0.0f, { return -0.5f * (std::cos(kPi * t) - 1); })
#undef ENG_DEFINE_EASE

// --- Frame animation ----------------------------------------------------------

Animation* Animation::create() { return autoreleased(new Animation()); }

Animation* Animation::create(const std::vector<std::string>& files, float delayPerFrame) {
  Animation* a = create();
  a->delay_ = delayPerFrame;
  for (const auto& f : files) a->addSpriteFrameWithFileName(f);
  return a;
}

// Gives back the reference that each frame took when it was added. A texture used by several
// frames was retained once for each, so the counts match.
Animation::~Animation() {
  for (auto& f : frames_)
    if (f.texture) f.texture->release();
}

void Animation::addSpriteFrameWithFileName(const std::string& file) {
  // A missing picture keeps its place in the timing and shows nothing.
  Texture2D* t = TextureCache::instance().addImage(file);
  if (t) t->retain();
  Rect r = t ? Rect(0, 0, float(t->width()), float(t->height())) : Rect();
  frames_.push_back({t, r, file});
}

// Lets several frames share one texture with different rectangles. A null texture is allowed and
// gets an empty name.
void Animation::addFrame(Texture2D* texture, const Rect& rectInPixels) {
  if (texture) texture->retain();
  frames_.push_back({texture, rectInPixels, texture ? texture->name() : std::string()});
}

Animate* Animate::create(Animation* animation) {
  if (!animation) return nullptr;
  auto* a = new Animate();
  // The duration is taken once, here, so frames added to the animation later share the same time
  // instead of making this action longer.
  a->initWithDuration(animation->getDuration());
  setRetained(a->animation_, animation);
  return autoreleased(a);
}

Animate::~Animate() {
  setRetained(originalTexture_, static_cast<Texture2D*>(nullptr));
  setRetained(animation_, static_cast<Animation*>(nullptr));
}

void Animate::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  shown_ = -1;
  auto* sprite = dynamic_cast<Sprite*>(target);
  // Retained because the sprite is about to be given other textures, and the first one must still
  // exist if stop has to put it back.
  setRetained(originalTexture_, sprite ? sprite->getTexture() : nullptr);
  if (sprite) originalRect_ = sprite->getTextureRect();
}

// Splits t evenly over all frames of all loops. With 4 frames and 2 loops there are 8 slots: t =
// 0.6 falls in slot 4, which is frame 0 of the second loop. At t = 1 the index would be 8, so it
// is limited to 7, the last frame.
void Animate::update(float t) {
  auto* sprite = dynamic_cast<Sprite*>(target_);
  const auto& frames = animation_->frames();
  if (!sprite || frames.empty()) return;
  size_t total = frames.size() * std::max(1u, animation_->getLoops());
  size_t index = std::min(total - 1, static_cast<size_t>(t * float(total)));
  // Most ticks fall in the slot already shown, and the sprite is then left untouched. The -1 set
  // at the start makes sure that the first frame is applied.
  if (int(index) == shown_) return;
  shown_ = int(index);
  const auto& f = frames[index % frames.size()];
  sprite->setTexture(f.texture);
  if (f.texture) sprite->setTextureRect(f.rect);
}

// The restore needs both target_ and the saved texture, so it comes before the release and the
// base stop. A second call finds no target and changes nothing on the sprite.
void Animate::stop() {
  if (animation_->getRestoreOriginalFrame())
    if (auto* sprite = dynamic_cast<Sprite*>(target_)) {
      sprite->setTexture(originalTexture_);
      if (originalTexture_) sprite->setTextureRect(originalRect_);
    }
  setRetained(originalTexture_, static_cast<Texture2D*>(nullptr));
  ActionInterval::stop();
}

// The clone shares the animation and adds a reference to it; the frames are not copied.
Animate* Animate::clone() const { return create(animation_); }

}  // namespace eng
