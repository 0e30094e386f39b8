// Progress timer, bar type: shows the part of a sprite's picture given by the
// percentage, growing from the midpoint along the bar change rate.
#pragma once

#include "engine/scene/node.h"

namespace eng {

class Sprite;

class ProgressTimer : public Node {
 public:
  enum class Type { Radial, Bar };
  static ProgressTimer* create(Sprite* sprite);
  ~ProgressTimer() override;
  bool initWithSprite(Sprite* sprite);

  void setType(Type t) { type_ = t; }
  Type getType() const { return type_; }
  void setPercentage(float p);  // clamped to 0..100
  float getPercentage() const { return percentage_; }
  void setProgressPercentage(float p) override { setPercentage(p); }
  float getProgressPercentage() const override { return percentage_; }
  // Where the bar starts, normalised (0, 0.5) = left middle.
  void setMidpoint(const Vec2& m) { midpoint_ = m; }
  const Vec2& getMidpoint() const { return midpoint_; }
  // (1, 0): grows horizontally only.
  void setBarChangeRate(const Vec2& r) { barChangeRate_ = r; }
  const Vec2& getBarChangeRate() const { return barChangeRate_; }
  void setReverseDirection(bool r) { reverse_ = r; }
  Sprite* getSprite() const { return sprite_; }

  // The visible part of the picture, in the timer's own space.
  Rect visibleRect() const;

  void draw(Renderer& renderer, const AffineTransform& world) override;
  const char* typeName() const override { return "progress"; }
  std::string pictureName() const override;

 private:
  Sprite* sprite_ = nullptr;
  Type type_ = Type::Radial;
  float percentage_ = 0;
  Vec2 midpoint_{0.5f, 0.5f};
  Vec2 barChangeRate_{1, 1};
  bool reverse_ = false;
};

}  // namespace eng
