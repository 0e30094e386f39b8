// Action base classes. An action runs on a target node through the action
// manager: startWithTarget, then step(dt) every frame until isDone, then stop.
// Interval actions advance t = elapsed / duration (clamped to 1) and call
// update(t); duration 0 finishes on its first step at t = 1. Start values are
// read in startWithTarget, so a sequence's later steps start from where the
// earlier ones left the node.
#pragma once

#include "engine/core/ref.h"
#include "engine/core/types.h"

namespace eng {

class Node;

class Action : public Ref {
 public:
  virtual Action* clone() const = 0;
  virtual bool isDone() const { return true; }
  virtual void startWithTarget(Node* target);
  // Called when the action is removed from its target (done or stopped).
  virtual void stop();
  virtual void step(float dt) { (void)dt; }
  virtual void update(float t) { (void)t; }

  Node* getTarget() const { return target_; }
  Node* getOriginalTarget() const { return originalTarget_; }
  void setTarget(Node* t) { target_ = t; }
  int getTag() const { return tag_; }
  void setTag(int t) { tag_ = t; }

 protected:
  Node* target_ = nullptr;
  Node* originalTarget_ = nullptr;
  int tag_ = -1;
};

class FiniteTimeAction : public Action {
 public:
  float getDuration() const { return duration_; }
  void setDuration(float d) { duration_ = d; }
  FiniteTimeAction* clone() const override = 0;
  // A new action doing the opposite, or null where there is none.
  virtual FiniteTimeAction* reverse() const { return nullptr; }

 protected:
  float duration_ = 0;
};

class ActionInstant : public FiniteTimeAction {
 public:
  bool isDone() const override { return done_; }
  void startWithTarget(Node* target) override {
    FiniteTimeAction::startWithTarget(target);
    done_ = false;
  }
  void step(float dt) override {
    (void)dt;
    update(1.0f);
    done_ = true;
  }

 private:
  bool done_ = false;
};

class ActionInterval : public FiniteTimeAction {
 public:
  bool initWithDuration(float d);
  bool isDone() const override { return elapsed_ >= duration_ && !firstTick_; }
  void startWithTarget(Node* target) override;
  void step(float dt) override;
  float getElapsed() const { return elapsed_; }

 protected:
  float elapsed_ = 0;
  bool firstTick_ = true;
};

}  // namespace eng
