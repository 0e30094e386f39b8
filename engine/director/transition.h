// Transition scenes: they hold the outgoing and the incoming scene. The base
// shows the outgoing scene, then hides it and shows the incoming one, then
// finishes. While a transition runs, touches are dropped.
#pragma once

#include "engine/core/types.h"
#include "engine/scene/scene.h"

namespace eng {

class TransitionScene : public Scene {
 public:
  static TransitionScene* create(float duration, Scene* incoming);
  ~TransitionScene() override;
  virtual bool initWithDuration(float duration, Scene* incoming);

  // Called by a subclass's actions: replace the outgoing scene with the
  // incoming one as the running scene.
  void finish();
  // Outgoing hidden, incoming shown.
  void hideOutShowIn();

  void onEnter() override;
  void onExit() override;
  void cleanup() override;
  void visit(Renderer& renderer, const AffineTransform& parentWorld) override;

  Scene* getInScene() const { return inScene_; }
  Scene* getOutScene() const { return outScene_; }
  float getDuration() const { return duration_; }
  // "fade", "round-fade", "none"… for traces.
  virtual const char* transitionKind() const { return "transition"; }

 protected:
  // Draw order: the incoming scene on top.
  bool isInSceneOnTop_ = true;
  Scene* inScene_ = nullptr;
  Scene* outScene_ = nullptr;
  float duration_ = 0;
  bool finished_ = false;
  void finishCallback();  // ends the transition (called from a scheduled step)
  void sceneOrder();
};

// The plain fade: to the colour in half the time, back in the other half.
class TransitionFade : public TransitionScene {
 public:
  static TransitionFade* create(float duration, Scene* incoming, const Color3B& color = colors::black);
  void onEnter() override;
  void onExit() override;
  const char* transitionKind() const override { return "fade"; }

 private:
  Color3B color_;
};

}  // namespace eng
