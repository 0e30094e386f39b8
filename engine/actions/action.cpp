/*
 * Stores the target on start and clears it on stop, and turns the frame time summed by interval
 * actions into the t passed to update.
 */
#include "engine/actions/action.h"

#include <algorithm>

namespace eng {

void Action::startWithTarget(Node* target) {
  originalTarget_ = target;
  target_ = target;
}

void Action::stop() { target_ = nullptr; }

bool ActionInterval::initWithDuration(float d) {
  duration_ = d > 0 ? d : 0;
  elapsed_ = 0;
  firstTick_ = true;
  return true;
}

void ActionInterval::startWithTarget(Node* target) {
  FiniteTimeAction::startWithTarget(target);
  elapsed_ = 0;
  // Without this flag a zero-duration action would count as done before its first step.
  firstTick_ = true;
}

void ActionInterval::step(float dt) {
  firstTick_ = false;
  elapsed_ += dt;
  // Frame steps are floats: 60 steps of 1/60 s must end a 1 s action.
  if (duration_ - elapsed_ < 1e-5f * std::max(1.0f, duration_)) elapsed_ = std::max(elapsed_, duration_);
  float t = duration_ > 0 ? std::clamp(elapsed_ / duration_, 0.0f, 1.0f) : 1.0f;
  update(t);
}

}  // namespace eng
