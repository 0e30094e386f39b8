// Pictures of the Traffic Rules street: the street itself with its zebra
// crossing, the traffic light's pole and lamps, stones and the pointing hand.
#include <cmath>
#include <cstdlib>

#include "assets/generator/shape.h"

namespace assets {

namespace {

const Colour kPavement{0.78f, 0.76f, 0.72f, 1};

// Design heights (y up) of the street's bands: the far pavement where the
// children wait, the road the bus drives along, the near pavement they walk to.
constexpr float kHorizonY = 560, kFarKerbY = 430, kNearKerbY = 205, kGrassY = 110, kLaneY = 300;
// The crossing follows the children's way over the road: down and to the left.
constexpr float kCrossX = 670, kCrossY = 470, kCrossSlope = 1.4f, kCrossWidth = 230;

void house(Canvas& c, float x, float ground, float w, float h, Colour wall, Colour roof) {
  c.rect(x, ground - h, w, h, wall.shade(-0.35f));
  c.rect(x + 3, ground - h + 3, w - 6, h - 3, wall);
  c.polygon({{x - 8, ground - h + 2}, {x + w / 2, ground - h - w * 0.45f}, {x + w + 8, ground - h + 2}}, roof);
  const Colour glass{0.68f, 0.86f, 0.97f, 1};
  c.rect(x + w * 0.15f, ground - h * 0.75f, w * 0.25f, h * 0.3f, glass);
  c.rect(x + w * 0.6f, ground - h * 0.75f, w * 0.25f, h * 0.3f, glass);
  c.rect(x + w * 0.4f, ground - h * 0.4f, w * 0.2f, h * 0.4f, Colour{0.5f, 0.3f, 0.15f, 1});
}

// The street, 1024 x 768: sky and houses, far pavement, road with a centre
// line and a slanted zebra crossing, near pavement and grass.
void shapeStreet(const ShapeContext& k) {
  Canvas& c = k.c;
  const float sy = k.h / 768, sx = k.w / 1024;
  auto row = [&](float designY) { return k.h - designY * sy; };
  const float horizon = row(kHorizonY), farKerb = row(kFarKerbY), nearKerb = row(kNearKerbY), grass = row(kGrassY);

  c.gradient(0, 0, k.w, horizon, k.colour.shade(0.45f), k.colour);
  c.ellipse(k.w * 0.1f, k.h * 0.09f, k.h * 0.06f, k.h * 0.06f, Colour{1, 0.88f, 0.3f, 1});
  c.ellipse(k.w * 0.25f, horizon, k.w * 0.3f, k.h * 0.08f, kGrass.shade(0.15f));
  c.ellipse(k.w * 0.8f, horizon, k.w * 0.35f, k.h * 0.07f, kGrass.shade(0.1f));
  const Colour walls[] = {{0.99f, 0.8f, 0.5f, 1}, {0.6f, 0.8f, 0.95f, 1}, {0.95f, 0.65f, 0.65f, 1}};
  const float houses[] = {40, 200, 700, 860};
  for (int i = 0; i < 4; ++i)
    house(c, houses[i] * sx, horizon + 2, 110 * sx, 80 * sy, walls[i % 3], Colour{0.75f, 0.2f, 0.15f, 1});

  // Far pavement with paving joints and its kerb.
  c.rect(0, horizon, k.w, farKerb - horizon, kPavement);
  for (float x = 0; x < k.w; x += 64 * sx) c.rect(x, horizon, 2, farKerb - horizon, kPavement.shade(-0.15f));
  c.rect(0, farKerb - 10 * sy, k.w, 10 * sy, kPavement.shade(-0.3f));

  // Road, centre line, crossing.
  c.rect(0, farKerb, k.w, nearKerb - farKerb, kAsphalt);
  const float lane = row(kLaneY);
  auto left = [](float designY) { return kCrossX + (designY - kCrossY) * kCrossSlope - kCrossWidth / 2; };
  // The centre line stops at the crossing.
  for (float x = 10; x < 1024; x += 120)
    if (x + 60 < left(kLaneY) - 10 || x > left(kLaneY) + kCrossWidth + 10)
      c.rect(x * sx, lane - 4 * sy, 60 * sx, 8 * sy, kWhite);
  const float stripe = 16, gap = 14;
  for (float y = kFarKerbY - 8; y - stripe > kNearKerbY + 4; y -= stripe + gap) {
    const float top = y, bottom = y - stripe;
    c.polygon({{left(top) * sx, row(top)},
               {(left(top) + kCrossWidth) * sx, row(top)},
               {(left(bottom) + kCrossWidth) * sx, row(bottom)},
               {left(bottom) * sx, row(bottom)}},
              Colour{0.96f, 0.96f, 0.93f, 1});
  }

  // Near pavement and grass.
  c.rect(0, nearKerb, k.w, 10 * sy, kPavement.shade(-0.3f));
  c.rect(0, nearKerb + 10 * sy, k.w, grass - nearKerb - 10 * sy, kPavement);
  for (float x = 32 * sx; x < k.w; x += 64 * sx)
    c.rect(x, nearKerb + 10 * sy, 2, grass - nearKerb, kPavement.shade(-0.15f));
  c.gradient(0, grass, k.w, k.h - grass, kGrass, kGrass.shade(-0.25f));
  k.label_in(k.w * 0.35f, k.h * 0.93f, k.w * 0.3f, k.h * 0.05f, kGrass);
}

// A grey stone lying on the grass.
void shapeStone(const ShapeContext& k) {
  const Colour rim = k.colour.shade(-0.45f);
  k.c.ellipse(k.w * 0.5f, k.h * 0.62f, k.w * 0.48f, k.h * 0.36f, rim);
  k.c.ellipse(k.w * 0.35f, k.h * 0.45f, k.w * 0.3f, k.h * 0.4f, rim);
  k.c.ellipse(k.w * 0.5f, k.h * 0.62f, k.w * 0.46f, k.h * 0.33f, k.colour);
  k.c.ellipse(k.w * 0.35f, k.h * 0.45f, k.w * 0.28f, k.h * 0.37f, k.colour);
  k.c.ellipse(k.w * 0.3f, k.h * 0.3f, k.w * 0.12f, k.h * 0.08f, Colour{1, 1, 1, 0.3f});
}

// The traffic light's pole with a foot; top= is the fraction of the height
// (from the bottom) that is drawn, the rest stays clear under the housing.
void shapePole(const ShapeContext& k) {
  const float top = k.h * (1 - static_cast<float>(k.row.number("top", 1)));
  const float foot = k.h * 0.08f;
  k.c.rect(k.w * 0.2f, top, k.w * 0.6f, k.h - top - foot, k.colour.shade(-0.4f));
  k.c.rect(k.w * 0.27f, top, k.w * 0.46f, k.h - top - foot, k.colour);
  k.c.rect(k.w * 0.33f, top, k.w * 0.1f, k.h - top - foot, Colour{1, 1, 1, 0.35f});
  k.c.roundRect(0, k.h - foot, k.w, foot, foot * 0.4f, k.colour.shade(-0.4f));
}

// A lamp of the traffic light: lit=1 shines with a halo, otherwise it is a
// dark, dull glass of the same colour.
void shapeLamp(const ShapeContext& k) {
  const float cx = k.w / 2, cy = k.h / 2, r = std::min(k.w, k.h) / 2;
  const bool lit = k.row.get("lit") == "1";
  if (lit) {
    k.c.glow(cx, cy, r, k.colour.withAlpha(0.9f));
    k.c.ellipse(cx, cy, r * 0.74f, r * 0.74f, kInk);
    k.c.ellipse(cx, cy, r * 0.68f, r * 0.68f, k.colour.shade(0.1f));
    k.c.ellipse(cx, cy, r * 0.4f, r * 0.4f, k.colour.shade(0.55f));
    k.c.ellipse(cx - r * 0.22f, cy - r * 0.25f, r * 0.18f, r * 0.12f, Colour{1, 1, 1, 0.8f});
  } else {
    k.c.ellipse(cx, cy, r * 0.74f, r * 0.74f, kInk);
    k.c.ellipse(cx, cy, r * 0.68f, r * 0.68f, k.colour.shade(-0.65f));
    k.c.ellipse(cx - r * 0.22f, cy - r * 0.25f, r * 0.16f, r * 0.1f, Colour{1, 1, 1, 0.15f});
  }
}

// A hand pointing up with its index finger (the screen turns it as needed).
void shapeHand(const ShapeContext& k) {
  const float w = k.w, h = k.h, o = std::max(2.0f, w * 0.05f);
  const Colour skin = k.colour, line = k.colour.shade(-0.5f), cuff{0.2f, 0.45f, 0.85f, 1};
  struct Part {
    float x, y, pw, ph, radius;
  };
  const Part parts[] = {
      {0.36f, 0.02f, 0.24f, 0.6f, 0.12f},   // index finger
      {0.18f, 0.42f, 0.7f, 0.42f, 0.16f},   // palm
      {0.56f, 0.4f, 0.2f, 0.2f, 0.1f},      // middle finger, folded
      {0.66f, 0.48f, 0.2f, 0.18f, 0.09f},   // ring finger, folded
      {0.04f, 0.46f, 0.26f, 0.16f, 0.08f},  // thumb
  };
  for (const Part& p : parts)
    k.c.roundRect(w * p.x - o, h * p.y - o, w * p.pw + 2 * o, h * p.ph + 2 * o, w * p.radius + o, line);
  for (const Part& p : parts) k.c.roundRect(w * p.x, h * p.y, w * p.pw, h * p.ph, w * p.radius, skin);
  k.c.ellipse(w * 0.48f, h * 0.08f, w * 0.07f, h * 0.035f, Colour{1, 1, 1, 0.6f});  // nail
  k.c.roundRect(w * 0.16f, h * 0.82f, w * 0.74f, h * 0.17f, w * 0.05f, cuff.shade(-0.4f));
  k.c.roundRect(w * 0.16f + o, h * 0.82f + o, w * 0.74f - 2 * o, h * 0.17f - 2 * o, w * 0.04f, cuff);
}

const ShapeRegistration kStreet("street", shapeStreet);
const ShapeRegistration kStone("stone", shapeStone);
const ShapeRegistration kPole("pole", shapePole);
const ShapeRegistration kLamp("lamp", shapeLamp);
const ShapeRegistration kHand("hand", shapeHand);

}  // namespace

}  // namespace assets
