#include "engine/scene/sprite.h"

#include "engine/render/renderer.h"
#include "engine/render/texture.h"

namespace eng {

Sprite* Sprite::create() {
  auto* s = new Sprite();
  s->init();
  s->autorelease();
  return s;
}

Sprite* Sprite::create(const std::string& fileName) {
  auto* s = new Sprite();
  s->initWithFile(fileName);  // a missing picture still gives an (empty) sprite
  s->autorelease();
  return s;
}

Sprite* Sprite::createWithTexture(Texture2D* texture) {
  auto* s = new Sprite();
  s->initWithTexture(texture);
  s->autorelease();
  return s;
}

Sprite* Sprite::createWithTexture(Texture2D* texture, const Rect& rectInPixels) {
  auto* s = new Sprite();
  s->initWithTexture(texture, rectInPixels);
  s->autorelease();
  return s;
}

Sprite::~Sprite() {
  if (texture_) texture_->release();
}

bool Sprite::initWithFile(const std::string& fileName) {
  init();
  setTexture(fileName);
  return texture_ != nullptr;
}

bool Sprite::initWithTexture(Texture2D* texture) {
  init();
  setTexture(texture);
  return texture_ != nullptr;
}

bool Sprite::initWithTexture(Texture2D* texture, const Rect& rect) {
  init();
  setTexture(texture);
  // Must follow setTexture, which resets the rectangle to the whole texture.
  if (texture) setTextureRect(rect);
  return texture_ != nullptr;
}

void Sprite::setTexture(Texture2D* texture) {
  if (texture) texture->retain();
  if (texture_) texture_->release();
  texture_ = texture;
  file_ = texture ? texture->name() : std::string();
  sizeFromLoad_ = texture && texture->awaitsBudget();
  if (texture)
    rect_ = Rect(0, 0, float(texture->width()), float(texture->height()));
  else
    rect_ = Rect();
  setContentSize(rect_.size);
}

void Sprite::setTexture(const std::string& fileName) {
  setTexture(TextureCache::instance().addImage(fileName));
  // Set last, because the call above overwrites file_ with the texture's name, or with nothing
  // when there is no texture.
  file_ = fileName;
}

void Sprite::setTextureRect(const Rect& rectInPixels) {
  rect_ = rectInPixels;
  setContentSize(rect_.size);
}

std::string Sprite::pictureName() const { return file_; }

void Sprite::draw(Renderer& renderer, const AffineTransform& world) {
  if (sizeFromLoad_ && texture_) {
    if (texture_->awaitsBudget()) return;  // loaded at a scene change or when asked for again
    sizeFromLoad_ = false;
    if (rect_.size == Size()) setTextureRect(Rect(0, 0, float(texture_->width()), float(texture_->height())));
  }
  if (!texture_ || texture_->width() <= 0 || texture_->height() <= 0) return;
  const float w = contentSize_.width, h = contentSize_.height;
  const float tw = float(texture_->width()), th = float(texture_->height());
  float u0 = rect_.minX() / tw, u1 = rect_.maxX() / tw;
  float vTop = rect_.minY() / th, vBottom = rect_.maxY() / th;
  if (flipX_) std::swap(u0, u1);
  if (flipY_) std::swap(vTop, vBottom);
  const uint8_t alpha = static_cast<uint8_t>((unsigned(opacity_) * inheritedOpacity_ + 127) / 255);
  struct Corner {
    float x = 0, y = 0, u = 0, v = 0;
  };
  const Corner corners[4] = {{0, 0, u0, vBottom}, {w, 0, u1, vBottom}, {0, h, u0, vTop}, {w, h, u1, vTop}};
  Vertex v[4];
  for (int i = 0; i < 4; ++i) {
    Vec2 p = world.apply({corners[i].x, corners[i].y});
    v[i] = {p.x, p.y, corners[i].u, corners[i].v, color_.r, color_.g, color_.b, alpha};
  }
  renderer.drawQuads(texture_, v, 1, blend_);
}

}  // namespace eng
