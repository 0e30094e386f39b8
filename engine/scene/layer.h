// Layer: a screen's base. It is an all-at-once touch handler (each callback
// gets every touch of the event) and a back-key handler. Its origin sits at
// its position and its content size is the design size.
#pragma once

#include "engine/director/touch.h"
#include "engine/scene/node.h"

namespace eng {

class Layer : public Node {
 public:
  static Layer* create();
  ~Layer() override;
  bool init() override;
  const char* typeName() const override { return "layer"; }

  // Takes effect for the next touch event.
  virtual void setTouchEnabled(bool on);
  bool isTouchEnabled() const { return touchEnabled_; }
  virtual void setKeypadEnabled(bool on);
  bool isKeypadEnabled() const { return keypadEnabled_; }

  virtual void ccTouchesBegan(const TouchSet& touches) { (void)touches; }
  virtual void ccTouchesMoved(const TouchSet& touches) { (void)touches; }
  virtual void ccTouchesEnded(const TouchSet& touches) { (void)touches; }
  virtual void ccTouchesCancelled(const TouchSet& touches) { ccTouchesEnded(touches); }
  virtual void keyBackClicked() {}

  void onEnter() override;
  void onExit() override;

 private:
  bool touchEnabled_ = false;
  bool keypadEnabled_ = false;
};

// A layer filled with one colour (used by transitions and popups).
class LayerColor : public Layer {
 public:
  static LayerColor* create(const Color4B& color);
  static LayerColor* create(const Color4B& color, float width, float height);
  bool initWithColor(const Color4B& color, float width, float height);
  void draw(Renderer& renderer, const AffineTransform& world) override;

 private:
  Color4B fill_;
};

}  // namespace eng
