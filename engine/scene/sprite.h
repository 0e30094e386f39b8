// Sprite: a picture by file name through the texture cache. Its content size
// is the picture's size in pixels (1 pixel = 1 point). A missing or broken
// picture gives a sprite of size zero (logged once by the texture cache).
#pragma once

#include <string>

#include "engine/core/ref.h"
#include "engine/scene/node.h"

namespace eng {

class Texture2D;

class Sprite : public Node {
 public:
  static Sprite* create();  // empty sprite, size zero
  static Sprite* create(const std::string& fileName);
  static Sprite* createWithTexture(Texture2D* texture);
  // Part of a texture, in texture pixels (origin top-left of the picture).
  static Sprite* createWithTexture(Texture2D* texture, const Rect& rectInPixels);
  ~Sprite() override;

  bool initWithFile(const std::string& fileName);
  bool initWithTexture(Texture2D* texture);
  bool initWithTexture(Texture2D* texture, const Rect& rect);

  // Change of picture: takes the new picture's size.
  void setTexture(Texture2D* texture);
  void setTexture(const std::string& fileName);
  void setTextureRect(const Rect& rectInPixels);
  Texture2D* getTexture() const { return texture_; }
  const Rect& getTextureRect() const { return rect_; }

  void setFlipX(bool f) { flipX_ = f; }
  void setFlipY(bool f) { flipY_ = f; }
  bool isFlipX() const { return flipX_; }
  bool isFlipY() const { return flipY_; }

  void setBlendFunc(const BlendFunc& b) { blend_ = b; }
  const BlendFunc& getBlendFunc() const { return blend_; }

  void draw(Renderer& renderer, const AffineTransform& world) override;
  const char* typeName() const override { return "sprite"; }
  std::string pictureName() const override;

  // Opacity given by a parent that passes its opacity on (menus): multiplied
  // with the sprite's own when drawing.
  void setInheritedOpacity(uint8_t o) { inheritedOpacity_ = o; }

 protected:
  Texture2D* texture_ = nullptr;  // retained
  // Its picture was refused for the budget: it takes the picture's size once loaded.
  bool sizeFromLoad_ = false;
  std::string file_;              // picture asked for, kept even when missing
  Rect rect_;
  bool flipX_ = false, flipY_ = false;
  BlendFunc blend_;
  uint8_t inheritedOpacity_ = 255;
};

}  // namespace eng
