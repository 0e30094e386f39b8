// Concrete actions: movement, scale, rotation, visibility, timing, callbacks,
// composites, easings, follow, progress and frame animation. Every create()
// returns an autoreleased action (null for invalid arguments such as a null
// inner action).
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/actions/action.h"
#include "engine/core/ref.h"
#include "engine/scene/node.h"

namespace eng {

// Plain declarations are enough here because the header uses textures through pointers alone; code
// that looks inside one has to include the full class.
class Sprite;
class Texture2D;

// --- Instant ----------------------------------------------------------------

class Show : public ActionInstant {
 public:
  static Show* create();
  void update(float t) override;
  // The return type is the concrete class, so a caller that holds a Show gets a Show back without
  // a cast. The other clone() overrides below follow the same pattern.
  Show* clone() const override;
  // Typed as the common base because the opposite of an action may be of a different class.
  FiniteTimeAction* reverse() const override;
};

class Hide : public ActionInstant {
 public:
  static Hide* create();
  void update(float t) override;
  Hide* clone() const override;
  FiniteTimeAction* reverse() const override;
};

// Has no reverse() of its own, so a reversed flip is whatever ActionInstant provides. The same
// holds for FlipY, Place, RemoveSelf and the two callback actions.
class FlipX : public ActionInstant {
 public:
  static FlipX* create(bool flip);
  void update(float t) override;
  FlipX* clone() const override;

 private:
  bool flip_ = false;
};

class FlipY : public ActionInstant {
 public:
  static FlipY* create(bool flip);
  void update(float t) override;
  FlipY* clone() const override;

 private:
  bool flip_ = false;
};

// Instant placement at a point.
class Place : public ActionInstant {
 public:
  static Place* create(const Vec2& p);
  void update(float t) override;
  Place* clone() const override;

 private:
  Vec2 pos_;
};

class RemoveSelf : public ActionInstant {
 public:
  static RemoveSelf* create();
  void update(float t) override;
  RemoveSelf* clone() const override;
};

// Calls a member operation of a target (the screen), or a function.
class CallFunc : public ActionInstant {
 public:
  static CallFunc* create(Ref* target, SEL_CallFunc selector);
  // A std::function owns copies of what the lambda captures, but a captured raw pointer does not
  // keep its object alive. Whatever it points to must last until the action is gone.
  static CallFunc* create(std::function<void()> fn);
  void update(float t) override;
  CallFunc* clone() const override;

 protected:
  Ref* selTarget_ = nullptr;  // not retained (the screen outlives its actions)
  // Used together with selTarget_; an action built from a function leaves this pair null and fills
  // fn_ instead.
  SEL_CallFunc selector_ = nullptr;
  std::function<void()> fn_;
};

// Calls a member operation with the node the action runs on.
class CallFuncN : public ActionInstant {
 public:
  static CallFuncN* create(Ref* target, SEL_CallFuncN selector);
  void update(float t) override;
  CallFuncN* clone() const override;

 private:
  // Borrowed: the class declares no destructor that would give the pointer back, so the target has
  // to stay alive for as long as the action can still run.
  Ref* selTarget_ = nullptr;
  SEL_CallFuncN selector_ = nullptr;
};

// --- Interval ---------------------------------------------------------------

class DelayTime : public ActionInterval {
 public:
  // Adds no update of its own; its effect is the time it takes up, for example between two steps
  // of a Sequence.
  static DelayTime* create(float d);
  DelayTime* clone() const override;
  FiniteTimeAction* reverse() const override;
};

// Moves by a delta; applied as increments, so concurrent moves add up.
class MoveBy : public ActionInterval {
 public:
  static MoveBy* create(float d, const Vec2& delta);
  // Separate from create() so that a derived class can set up the inherited part on an object it
  // has already made.
  bool initWithDuration(float d, const Vec2& delta);
  void startWithTarget(Node* target) override;
  void update(float t) override;
  MoveBy* clone() const override;
  FiniteTimeAction* reverse() const override;

 protected:
  // Protected because MoveTo fills in delta_ and then relies on the inherited update.
  Vec2 delta_, start_, previous_;
};

// Moves to a point; the delta is taken when the action starts.
class MoveTo : public MoveBy {
 public:
  static MoveTo* create(float d, const Vec2& to);
  // The one step that differs from MoveBy at run time: the distance depends on where the node
  // stands now. A node at (30, 0) sent to (100, 0) gets a delta of (70, 0), and MoveBy's update
  // does the rest.
  void startWithTarget(Node* target) override;
  MoveTo* clone() const override;
  // A move to a fixed point has no opposite that is known in advance, so callers must expect null.
  // Put into a Sequence list, that null is skipped and the way back is silently missing.
  FiniteTimeAction* reverse() const override { return nullptr; }

 private:
  // Kept apart from delta_, which is worked out anew at each start, so one action can be run again
  // from another position.
  Vec2 end_;
};

class JumpBy : public ActionInterval {
 public:
  static JumpBy* create(float d, const Vec2& delta, float height, int jumps);
  bool initWithDuration(float d, const Vec2& delta, float height, int jumps);
  void startWithTarget(Node* target) override;
  void update(float t) override;
  JumpBy* clone() const override;

 protected:
  Vec2 delta_, start_, previous_;
  float height_ = 0;
  // One jump unless create() is told otherwise.
  int jumps_ = 1;
};

// Relates to JumpBy as MoveTo does to MoveBy: it overrides the start, where the target point
// becomes a distance, and inherits the update that draws the arc.
class JumpTo : public JumpBy {
 public:
  static JumpTo* create(float d, const Vec2& to, float height, int jumps);
  void startWithTarget(Node* target) override;
  JumpTo* clone() const override;

 private:
  Vec2 end_;
};

class ScaleTo : public ActionInterval {
 public:
  static ScaleTo* create(float d, float s);
  static ScaleTo* create(float d, float sx, float sy);
  void startWithTarget(Node* target) override;
  void update(float t) override;
  ScaleTo* clone() const override;

 protected:
  // The initial values describe no change at all: from 1 to 1 with a delta of 0. They are
  // protected because ScaleBy shares them.
  float startX_ = 1, startY_ = 1, endX_ = 1, endY_ = 1, deltaX_ = 0, deltaY_ = 0;
};

class ScaleBy : public ScaleTo {
 public:
  static ScaleBy* create(float d, float s);
  static ScaleBy* create(float d, float sx, float sy);
  // A factor means nothing until the node's current scale is known, so it is resolved here.
  // ScaleTo's update is inherited and has to find the start, end and delta fields filled in.
  void startWithTarget(Node* target) override;
  ScaleBy* clone() const override;
  FiniteTimeAction* reverse() const override;
};

// Turns to an angle the shorter way (difference normalised into -180..180).
class RotateTo : public ActionInterval {
 public:
  // Example: from 350 to 10 degrees the plain difference is -340, which normalises to +20, so the
  // node turns 20 degrees forward instead of almost a full circle back.
  static RotateTo* create(float d, float degrees);
  void startWithTarget(Node* target) override;
  void update(float t) override;
  RotateTo* clone() const override;

 private:
  float dst_ = 0, start_ = 0, diff_ = 0;
};

class RotateBy : public ActionInterval {
 public:
  static RotateBy* create(float d, float degrees);
  void startWithTarget(Node* target) override;
  void update(float t) override;
  RotateBy* clone() const override;
  // Possible because the angle is relative; RotateTo, which takes an absolute angle, declares no
  // reverse().
  FiniteTimeAction* reverse() const override;

 private:
  float angle_ = 0, start_ = 0;
};

class FadeTo : public ActionInterval {
 public:
  // The opacity is a byte from 0 to 255. A larger integer wraps when it is converted, so 256
  // arrives as 0 and not as full opacity.
  static FadeTo* create(float d, uint8_t opacity);
  void startWithTarget(Node* target) override;
  void update(float t) override;
  FadeTo* clone() const override;

 protected:
  uint8_t to_ = 255, from_ = 255;
};

class FadeIn : public FadeTo {
 public:
  static FadeIn* create(float d);
  // Needed although the fading itself is inherited: without it, a copy would be made by FadeTo's
  // clone() and lose the class whose reverse() applies.
  FadeIn* clone() const override;
  FiniteTimeAction* reverse() const override;
};

class FadeOut : public FadeTo {
 public:
  static FadeOut* create(float d);
  FadeOut* clone() const override;
  FiniteTimeAction* reverse() const override;
};

class TintTo : public ActionInterval {
 public:
  static TintTo* create(float d, uint8_t r, uint8_t g, uint8_t b);
  void startWithTarget(Node* target) override;
  void update(float t) override;
  TintTo* clone() const override;

 private:
  // The starting colour is not a parameter of create(), so it has to be read from the node when
  // the action starts.
  Color3B to_, from_;
};

// Toggles visibility `times` times over d; restores the starting visibility
// when stopped.
class Blink : public ActionInterval {
 public:
  static Blink* create(float d, unsigned times);
  void startWithTarget(Node* target) override;
  void update(float t) override;
  // An action can be stopped while the node happens to be hidden; restoring the visibility here
  // keeps it from staying that way.
  void stop() override;
  Blink* clone() const override;

 private:
  // Unsigned, so a negative count passed by mistake becomes a huge one.
  unsigned times_ = 1;
  bool originalVisible_ = true;
};

// --- Composites -------------------------------------------------------------

class Sequence : public ActionInterval {
 public:
  // Null entries are skipped; null if no action is left.
  static Sequence* create(std::initializer_list<FiniteTimeAction*> actions);
  static Sequence* createWithVector(const std::vector<FiniteTimeAction*>& actions);
  // Takes the actions as plain arguments with no terminator. A literal nullptr at the end does not
  // compile, as no A* can be deduced from it; a typed pointer that is null is accepted and
  // skipped.
  template <class... A>
  static Sequence* create(FiniteTimeAction* first, A*... rest) {
    // The casts give the braced list one element type. Pointers to classes unrelated to
    // FiniteTimeAction are refused at compile time.
    return createWithVector({first, static_cast<FiniteTimeAction*>(rest)...});
  }
  static Sequence* createWithTwoActions(FiniteTimeAction* a, FiniteTimeAction* b);
  ~Sequence() override;
  bool initWithTwoActions(FiniteTimeAction* a, FiniteTimeAction* b);
  void startWithTarget(Node* target) override;
  void stop() override;
  void update(float t) override;
  Sequence* clone() const override;
  FiniteTimeAction* reverse() const override;

 private:
  // There are just two slots, so a longer list has to be nested: three actions become one Sequence
  // inside another.
  FiniteTimeAction* actions_[2] = {nullptr, nullptr};
  float split_ = 0;
  // -1 is no index into actions_, so a new Sequence starts with neither half marked.
  int last_ = -1;
};

class Spawn : public ActionInterval {
 public:
  static Spawn* create(std::initializer_list<FiniteTimeAction*> actions);
  static Spawn* createWithVector(const std::vector<FiniteTimeAction*>& actions);
  template <class... A>
  static Spawn* create(FiniteTimeAction* first, A*... rest) {
    // Same argument rules as Sequence::create.
    return createWithVector({first, static_cast<FiniteTimeAction*>(rest)...});
  }
  static Spawn* createWithTwoActions(FiniteTimeAction* a, FiniteTimeAction* b);
  ~Spawn() override;
  bool initWithTwoActions(FiniteTimeAction* a, FiniteTimeAction* b);
  void startWithTarget(Node* target) override;
  void stop() override;
  void update(float t) override;
  Spawn* clone() const override;

 private:
  // Unlike Sequence, no split point or current index is kept, since neither child has to wait for
  // the other.
  FiniteTimeAction* one_ = nullptr;
  FiniteTimeAction* two_ = nullptr;
};

class Repeat : public ActionInterval {
 public:
  // Accepts any finite action, including instant ones, which RepeatForever does not.
  static Repeat* create(FiniteTimeAction* inner, unsigned times);
  ~Repeat() override;
  void startWithTarget(Node* target) override;
  void stop() override;
  void update(float t) override;
  // Overridden because the end depends on the number of rounds as well as on elapsed time.
  bool isDone() const override;
  Repeat* clone() const override;
  FiniteTimeAction* getInnerAction() const { return inner_; }

 private:
  FiniteTimeAction* inner_ = nullptr;
  unsigned times_ = 1, total_ = 0;
  float nextDt_ = 0;
  bool actionInstant_ = false;
};

// Derives straight from Action because it has no duration. It therefore cannot be an entry of a
// Sequence or Spawn, whose entries must be finite.
class RepeatForever : public Action {
 public:
  // Requires an ActionInterval, so a bare Show or CallFunc does not compile here. Wrap it in a
  // Sequence with a DelayTime to repeat it.
  static RepeatForever* create(ActionInterval* inner);
  ~RepeatForever() override;
  void startWithTarget(Node* target) override;
  void stop() override;
  // Works on raw frame time: without a total duration there is no 0..1 fraction that an update
  // could be given.
  void step(float dt) override;
  // The action does not end by itself; it runs until something outside stops it.
  bool isDone() const override { return false; }
  RepeatForever* clone() const override;
  ActionInterval* getInnerAction() const { return inner_; }

 private:
  ActionInterval* inner_ = nullptr;
};

// Keeps the followed node at the centre of the screen by moving the node the
// action runs on (a scrolling layer). An optional world boundary clamps it.
class Follow : public Action {
 public:
  static Follow* create(Node* followed);
  static Follow* create(Node* followed, const Rect& worldBoundary);
  ~Follow() override;
  void step(float dt) override;
  bool isDone() const override;
  void stop() override;
  Follow* clone() const override;
  // When set, only the x position follows; y stays as it is.
  void setHorizontalOnly(bool on) { horizontalOnly_ = on; }

 private:
  // Holding a reference keeps the node's memory valid, even if the node leaves the scene while the
  // action still runs.
  Node* followed_ = nullptr;  // retained
  bool bounded_ = false;
  bool horizontalOnly_ = false;
  // Has meaning only while bounded_ is true.
  Rect boundary_;
};

// Animates a ProgressTimer's percentage.
class ProgressFromTo : public ActionInterval {
 public:
  static ProgressFromTo* create(float d, float fromPercent, float toPercent);
  void startWithTarget(Node* target) override;
  void update(float t) override;
  ProgressFromTo* clone() const override;
  // Both ends are given up front, so they can be swapped. ProgressTo learns its start from the
  // target and declares no reverse().
  FiniteTimeAction* reverse() const override;

 private:
  float from_ = 0, to_ = 100;
};

class ProgressTo : public ActionInterval {
 public:
  static ProgressTo* create(float d, float toPercent);
  void startWithTarget(Node* target) override;
  void update(float t) override;
  ProgressTo* clone() const override;

 private:
  float from_ = 0, to_ = 100;
};

// --- Easings ----------------------------------------------------------------

class ActionEase : public ActionInterval {
 public:
  ~ActionEase() override;
  bool initWithAction(ActionInterval* inner);
  void startWithTarget(Node* target) override;
  void stop() override;
  // Bends time and nothing else: with a squared curve, t = 0.5 reaches the inner action as 0.25.
  // The result is not clamped, so curves that overshoot, such as elastic and back, can pass values
  // outside 0..1. inner_ is used unchecked and must be set before the first update.
  void update(float t) override { inner_->update(ease(t)); }
  // Const, so a curve depends on t and its parameter, not on earlier calls.
  virtual float ease(float t) const = 0;
  ActionInterval* getInnerAction() const { return inner_; }

 protected:
  ActionInterval* inner_ = nullptr;
};

// Declares an easing class with a rate or period parameter.
#define ENG_DECLARE_EASE(Name)                               \
  class Name : public ActionEase {                           \
   public:                                                   \
    static Name* create(ActionInterval* inner);              \
    static Name* create(ActionInterval* inner, float param); \
    float ease(float t) const override;                      \
    Name* clone() const override;                            \
    float param_ = 0;                                        \
  };

// With rate 2, EaseIn maps 0.5 to 0.25 and EaseOut maps 0.25 to 0.5. param_ starts at 0, which is
// no usable rate (t^0 is 1 throughout and 1/0 is undefined), so both create() forms have to set
// it.
ENG_DECLARE_EASE(EaseIn)   // t^rate (rate default 2)
ENG_DECLARE_EASE(EaseOut)  // t^(1/rate)
ENG_DECLARE_EASE(EaseInOut)
ENG_DECLARE_EASE(EaseElasticIn)  // period default 0.3
ENG_DECLARE_EASE(EaseElasticOut)
ENG_DECLARE_EASE(EaseElasticInOut)
ENG_DECLARE_EASE(EaseBounceIn)
ENG_DECLARE_EASE(EaseBounceOut)
ENG_DECLARE_EASE(EaseBounceInOut)
ENG_DECLARE_EASE(EaseBackIn)
ENG_DECLARE_EASE(EaseBackOut)
ENG_DECLARE_EASE(EaseBackInOut)
ENG_DECLARE_EASE(EaseSineIn)
ENG_DECLARE_EASE(EaseSineOut)
ENG_DECLARE_EASE(EaseSineInOut)
#undef ENG_DECLARE_EASE

// --- Frame animation ----------------------------------------------------------

// Pictures shown one after another with a fixed delay per frame.
class Animation : public Ref {
 public:
  static Animation* create();
  static Animation* create(const std::vector<std::string>& files, float delayPerFrame);
  ~Animation() override;
  void addSpriteFrameWithFileName(const std::string& file);
  void addFrame(Texture2D* texture, const Rect& rectInPixels);
  void setDelayPerUnit(float d) { delay_ = d; }
  float getDelayPerUnit() const { return delay_; }
  // A count of 0 makes getDuration() 0; it does not mean endless. For that, wrap the Animate in a
  // RepeatForever.
  void setLoops(unsigned n) { loops_ = n; }
  unsigned getLoops() const { return loops_; }
  void setRestoreOriginalFrame(bool r) { restore_ = r; }
  bool getRestoreOriginalFrame() const { return restore_; }
  // Computed on every call, so later changes to frames, delay or loops show up. 8 frames at 0.1 s
  // with 2 loops give 1.6 s; with no frames the result is 0.
  float getDuration() const { return delay_ * static_cast<float>(frames_.size()) * static_cast<float>(loops_); }

  // A plain struct: copying a Frame copies the texture pointer without taking another reference.
  struct Frame {
    Texture2D* texture = nullptr;  // retained
    Rect rect;
    std::string file;
  };
  // The reference follows the live list; adding a frame may reallocate it and invalidate iterators
  // and pointers to elements.
  const std::vector<Frame>& frames() const { return frames_; }

 private:
  std::vector<Frame> frames_;
  float delay_ = 0.1f;
  unsigned loops_ = 1;
  bool restore_ = false;
};

// Runs an Animation on a sprite; the last frame stays unless the animation
// restores the original frame.
class Animate : public ActionInterval {
 public:
  // The Animation describes the pictures, while progress and the saved original live in the
  // Animate, so several sprites can share one Animation.
  static Animate* create(Animation* animation);
  ~Animate() override;
  void startWithTarget(Node* target) override;
  void update(float t) override;
  void stop() override;
  Animate* clone() const override;
  Animation* getAnimation() const { return animation_; }

 private:
  Animation* animation_ = nullptr;
  // -1 matches no frame index, so no frame counts as shown before the first update.
  int shown_ = -1;
  // Together with originalRect_, what is needed to put the sprite's earlier picture back.
  Texture2D* originalTexture_ = nullptr;
  Rect originalRect_;
};

}  // namespace eng
