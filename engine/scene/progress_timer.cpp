/*
 * Draws the part of a sprite's picture that a percentage uncovers. The sprite is retained as the
 * source of texture, texture rectangle, colour, opacity and blend function, which draw reads
 * afresh each time, while the size is copied once in initWithSprite. For a bar, visibleRect works
 * out a span per axis and draw turns it into one quad. For a radial timer, draw builds a triangle
 * fan in normalised picture coordinates, and both kinds go through the same vertex helper.
 */
#include "engine/scene/progress_timer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "engine/scene/sprite.h"

namespace eng {

namespace {

// The visible interval of one axis: its length grows with the percentage
// along the change rate, it is centred on the midpoint and kept inside 0..1.
void barSpan(float midpoint, float rate, float alpha, float& lo, float& hi) {
  // A rate of 0 gives the full length at any percentage, a rate of 1 gives alpha itself, and rate
  // 0.5 at alpha 0.5 gives 0.75.
  float length = (1.0f - rate) + alpha * rate;
  lo = midpoint - length * 0.5f;
  hi = midpoint + length * 0.5f;
  // A span sticking out is shifted back, not cut, so its length holds: midpoint 0 with length 0.4
  // gives -0.2..0.2, then 0..0.4.
  if (lo < 0) {
    hi -= lo;
    lo = 0;
  }
  if (hi > 1) {
    lo -= hi - 1;
    hi = 1;
  }
  // With length at most 1, just rounding in the shift above can leave lo under 0.
  lo = std::max(lo, 0.0f);
}

// Point where a ray from c (inside the unit square) leaves it.
Vec2 exitPoint(Vec2 c, Vec2 d) {
  // Each axis gives the distance to the side the ray heads for, and the nearest side wins.
  // Components close to 0 are skipped, so nothing is divided by them.
  float t = 1e9f;
  if (d.x > 1e-6f) t = std::min(t, (1 - c.x) / d.x);
  if (d.x < -1e-6f) t = std::min(t, -c.x / d.x);
  if (d.y > 1e-6f) t = std::min(t, (1 - c.y) / d.y);
  if (d.y < -1e-6f) t = std::min(t, -c.y / d.y);
  return c + d * t;
}

}  // namespace

ProgressTimer* ProgressTimer::create(Sprite* sprite) {
  return createAutoreleasedBy<ProgressTimer>(&ProgressTimer::initWithSprite, sprite);
}

ProgressTimer::~ProgressTimer() {
  if (sprite_) sprite_->release();
}

bool ProgressTimer::initWithSprite(Sprite* sprite) {
  if (!sprite) return false;
  // Retained before the old one is released, so passing the sprite already held cannot free it.
  sprite->retain();
  if (sprite_) sprite_->release();
  sprite_ = sprite;
  setContentSize(sprite->getContentSize());
  return true;
}

void ProgressTimer::setPercentage(float p) { percentage_ = std::clamp(p, 0.0f, 100.0f); }

std::string ProgressTimer::pictureName() const { return sprite_ ? sprite_->pictureName() : std::string(); }

Rect ProgressTimer::visibleRect() const {
  const Size& s = contentSize_;
  // A sector has no tight rectangle here, so any percentage above 0 reports the whole picture.
  if (type_ == Type::Radial) return percentage_ > 0 ? Rect(0, 0, s.width, s.height) : Rect();
  float x0, x1, y0, y1;
  float alpha = percentage_ / 100.0f;
  barSpan(midpoint_.x, std::clamp(barChangeRate_.x, 0.0f, 1.0f), alpha, x0, x1);
  barSpan(midpoint_.y, std::clamp(barChangeRate_.y, 0.0f, 1.0f), alpha, y0, y1);
  return Rect(x0 * s.width, y0 * s.height, (x1 - x0) * s.width, (y1 - y0) * s.height);
}

void ProgressTimer::draw(Renderer& renderer, const AffineTransform& world) {
  Texture2D* texture = sprite_ ? sprite_->getTexture() : nullptr;
  const Size& s = contentSize_;
  // The size checks also protect the divisions by the content size and the texture size below.
  if (!texture || percentage_ <= 0 || s.width <= 0 || s.height <= 0 || texture->width() <= 0 || texture->height() <= 0)
    return;

  // A point in the normalised picture (y up) to a vertex: texture rectangle in
  // pixels with its origin at the top-left of the picture.
  const Rect& tr = sprite_->getTextureRect();
  const float tw = static_cast<float>(texture->width()), th = static_cast<float>(texture->height());
  const Color3B& c = sprite_->getColor();
  const auto alpha = static_cast<uint8_t>(sprite_->getOpacity() * opacity_ / 255);
  auto vertex = [&](Vec2 n) {
    Vertex v;
    Vec2 p = world.apply(Vec2(n.x * s.width, n.y * s.height));
    v.x = p.x;
    v.y = p.y;
    v.u = (tr.origin.x + n.x * tr.size.width) / tw;
    v.v = (tr.origin.y + (1 - n.y) * tr.size.height) / th;
    v.r = c.r;
    v.g = c.g;
    v.b = c.b;
    v.a = alpha;
    return v;
  };

  if (type_ == Type::Bar) {
    Rect r = visibleRect();
    float x0 = r.minX() / s.width, x1 = r.maxX() / s.width, y0 = r.minY() / s.height, y1 = r.maxY() / s.height;
    Vertex quad[4] = {vertex({x0, y0}), vertex({x1, y0}), vertex({x0, y1}), vertex({x1, y1})};
    renderer.drawQuads(texture, quad, 1, sprite_->getBlendFunc());
    return;
  }

  // Radial: a fan around the midpoint, sweeping clockwise from twelve o'clock
  // (anticlockwise when reversed) through the picture's corners it passes.
  const float sweep = percentage_ / 100.0f * 2 * kPi;
  // Mirroring x lets the same clockwise angles serve both directions.
  const float sign = reverse_ ? -1.0f : 1.0f;
  const Vec2 centre(std::clamp(midpoint_.x, 0.0f, 1.0f), std::clamp(midpoint_.y, 0.0f, 1.0f));
  auto angleOf = [&](Vec2 p) {
    // With x passed first, the angle is 0 at twelve o'clock and grows clockwise; negative results
    // move up into 0..2 pi. From the centre, corner (0, 1) gives -pi/4, so 7/4 pi.
    float a = std::atan2(sign * (p.x - centre.x), p.y - centre.y);
    return a < 0 ? a + 2 * kPi : a;
  };
  std::vector<Vec2> rim{exitPoint(centre, {0, 1})};
  std::vector<std::pair<float, Vec2>> corners;
  for (Vec2 k : {Vec2(1, 1), Vec2(1, 0), Vec2(0, 0), Vec2(0, 1)}) {
    float a = angleOf(k);
    // At 25% from the centre the sweep is pi/2 and just corner (1, 1), at pi/4, lies inside: the
    // rim is (0.5, 1), (1, 1), (1, 0.5), two triangles.
    if (a > 0 && a < sweep) corners.emplace_back(a, k);
  }
  // The list above is in clockwise order from the top right, which a reversed sweep or an
  // off-centre midpoint need not follow.
  std::sort(corners.begin(), corners.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& k : corners) rim.push_back(k.second);
  rim.push_back(exitPoint(centre, {sign * std::sin(sweep), std::cos(sweep)}));

  std::vector<Vertex> verts{vertex(centre)};
  for (Vec2 p : rim) verts.push_back(vertex(p));
  std::vector<uint16_t> indices;
  // Vertex 0 is the centre, and each triangle joins it to two neighbouring rim points.
  for (size_t i = 1; i + 1 < verts.size(); ++i) {
    indices.push_back(0);
    indices.push_back(static_cast<uint16_t>(i));
    indices.push_back(static_cast<uint16_t>(i + 1));
  }
  renderer.drawTriangles(texture, verts.data(), static_cast<int>(verts.size()), indices.data(),
                         static_cast<int>(indices.size()), sprite_->getBlendFunc());
}

}  // namespace eng
