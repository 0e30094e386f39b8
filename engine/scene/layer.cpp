/*
 * Keeps a layer's touch and back-key registration with the Director in step with whether the layer
 * is running, and draws a one-colour rectangle for the coloured variant. The two enable flags hold
 * the wish; registration follows on entering, on leaving, or at once when a flag changes on a
 * running layer.
 */
#include "engine/scene/layer.h"

#include "engine/director/director.h"
#include "engine/render/renderer.h"

namespace eng {

Layer* Layer::create() { return createAutoreleased<Layer>(); }

Layer::~Layer() {
  Director& d = Director::instance();
  d.removeStandardTouchHandler(this);
  d.removeKeypadHandler(this);
}

bool Layer::init() {
  ignoreAnchorPointForPosition(true);
  setContentSize(Director::instance().getWinSize());
  return true;
}

void Layer::setTouchEnabled(bool on) {
  if (touchEnabled_ == on) return;
  touchEnabled_ = on;
  // Off stage just the flag changes; onEnter reads it later and registers then.
  if (!running_) return;
  if (on)
    Director::instance().addStandardTouchHandler(this);
  else
    Director::instance().removeStandardTouchHandler(this);
}

void Layer::setKeypadEnabled(bool on) {
  if (keypadEnabled_ == on) return;
  keypadEnabled_ = on;
  if (!running_) return;
  if (on)
    Director::instance().addKeypadHandler(this);
  else
    Director::instance().removeKeypadHandler(this);
}

void Layer::onEnter() {
  Node::onEnter();
  if (touchEnabled_) Director::instance().addStandardTouchHandler(this);
  if (keypadEnabled_) Director::instance().addKeypadHandler(this);
}

void Layer::onExit() {
  // Unregisters whatever the flags say and leaves them as they are, so an enabled layer registers
  // again on its next onEnter.
  Director::instance().removeStandardTouchHandler(this);
  Director::instance().removeKeypadHandler(this);
  Node::onExit();
}

LayerColor* LayerColor::create(const Color4B& color) {
  Size win = Director::instance().getWinSize();
  return create(color, win.width, win.height);
}

LayerColor* LayerColor::create(const Color4B& color, float width, float height) {
  return createAutoreleasedBy<LayerColor>(&LayerColor::initWithColor, color, width, height);
}

bool LayerColor::initWithColor(const Color4B& color, float width, float height) {
  if (!Layer::init()) return false;
  fill_ = color;
  color_ = {color.r, color.g, color.b};
  opacity_ = color.a;
  // Replaces the window size that Layer::init has just set, so it has to come after that call.
  setContentSize(Size(width, height));
  return true;
}

void LayerColor::draw(Renderer& renderer, const AffineTransform& world) {
  const float w = contentSize_.width, h = contentSize_.height;
  const Vec2 corners[4] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
  Vertex v[4];
  for (int i = 0; i < 4; ++i) {
    Vec2 p = world.apply(corners[i]);
    v[i].x = p.x;
    v[i].y = p.y;
    v[i].r = color_.r;
    v[i].g = color_.g;
    v[i].b = color_.b;
    v[i].a = opacity_;
  }
  // The colour channels are not multiplied by the alpha, which this blend mode expects:
  // half-transparent white goes in as 255, 255, 255, 128.
  renderer.drawQuads(nullptr, v, 1, BlendFunc::alphaNonPremultiplied());
}

}  // namespace eng
