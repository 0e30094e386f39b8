// Shapes of the Drop Passengers pictures: the road tile, cars, the sky's
// sun, planes and parachutes, the tower and big wheel, and the numbered stop
// signs, destination pictures and thought bubbles a child matches up.
#include <cmath>
#include <string>

#include "assets/generator/shape.h"

namespace assets {

namespace {

using Ctx = ShapeContext;

const Colour kPavement{0.82f, 0.8f, 0.74f, 1};

// The road tile, seamless left to right. In GL points (y up): asphalt from
// road=Y0 to Y1, a pavement up to walk=Y, grass and hills up to horizon=Y,
// sky above.
void shapeRoadTile(const Ctx& k) {
  auto gl = [&k](const char* key, float def) { return k.h - static_cast<float>(k.row.number(key, def)); };
  auto ys = k.row.list("road");
  const float roadLow = ys.size() == 2 ? std::strtof(ys[0].c_str(), nullptr) : 100;
  const float roadHigh = ys.size() == 2 ? std::strtof(ys[1].c_str(), nullptr) : 270;
  const float bottom = k.h - roadLow, top = k.h - roadHigh;
  const float walk = gl("walk", 310), horizon = gl("horizon", 420);
  k.c.gradient(0, 0, k.w, horizon, k.colour.shade(0.5f), k.colour);
  for (float x = 0; x < k.w; x += 256) k.c.ellipse(x + 128, horizon, 170, 60, kGrass.shade(0.2f));
  k.c.gradient(0, horizon, k.w, walk - horizon, kGrass.shade(0.05f), kGrass.shade(-0.1f));
  k.c.rect(0, walk, k.w, top - walk, kPavement);
  for (float x = 0; x < k.w; x += 64) k.c.rect(x, walk, 2, top - walk, kPavement.shade(-0.2f));
  k.c.rect(0, top - 6, k.w, 6, kPavement.shade(-0.35f));
  k.c.rect(0, top, k.w, bottom - top, kAsphalt);
  const float mid = (top + bottom) / 2;
  for (float x = 0; x < k.w; x += 128) k.c.rect(x + 24, mid - 5, 80, 10, kWhite);
  k.c.rect(0, bottom, k.w, k.h - bottom, kGrass.shade(-0.2f));
}

// A car seen from the side, front on the left; wheel arches at wheels=X,X
// (pixels from the left), the tyres are pictures of their own.
void shapeCar(const Ctx& k) {
  const float b = k.border(), floor = k.h * 0.72f;
  const Colour dark = k.colour.shade(-0.45f);
  k.c.roundRect(0, k.h * 0.38f, k.w, floor - k.h * 0.38f, k.h * 0.12f, dark);
  k.c.roundRect(b, k.h * 0.38f + b, k.w - 2 * b, floor - k.h * 0.38f - 2 * b, k.h * 0.1f, k.colour);
  // Cabin with two windows.
  const float cabinL = k.w * 0.22f, cabinR = k.w * 0.8f;
  k.c.roundRect(cabinL, k.h * 0.04f, cabinR - cabinL, k.h * 0.4f, k.h * 0.12f, dark);
  k.c.roundRect(cabinL + b, k.h * 0.04f + b, cabinR - cabinL - 2 * b, k.h * 0.4f, k.h * 0.1f, k.colour);
  const float mid = (cabinL + cabinR) / 2;
  k.c.roundRect(cabinL + 3 * b, k.h * 0.1f, mid - cabinL - 4 * b, k.h * 0.26f, k.h * 0.05f, kGlass);
  k.c.roundRect(mid + b, k.h * 0.1f, cabinR - mid - 4 * b, k.h * 0.26f, k.h * 0.05f, kGlass);
  k.c.ellipse(b * 2.5f, k.h * 0.5f, k.h * 0.05f, k.h * 0.05f, Colour{1, 0.95f, 0.6f, 1});
  for (const std::string& x : k.row.list("wheels"))
    k.c.ellipse(std::strtof(x.c_str(), nullptr), k.h * 0.72f, k.h * 0.27f, k.h * 0.2f, dark);
  k.label_in(k.w * 0.3f, k.h * 0.42f, k.w * 0.4f, k.h * 0.2f, k.colour);
}

void shapeSun(const Ctx& k) {
  const float cx = k.w / 2, cy = k.h / 2, r = std::min(k.w, k.h) * 0.3f;
  for (int i = 0; i < 12; ++i) {
    const float a = i * kPi / 6;
    k.c.line({cx + std::cos(a) * r * 1.15f, cy + std::sin(a) * r * 1.15f},
             {cx + std::cos(a) * r * 1.6f, cy + std::sin(a) * r * 1.6f}, r * 0.16f, k.colour.shade(-0.1f));
  }
  k.c.ellipse(cx, cy, r + 3, r + 3, k.colour.shade(-0.3f));
  k.c.ellipse(cx, cy, r, r, k.colour);
  k.c.ellipse(cx - r * 0.35f, cy - r * 0.15f, r * 0.1f, r * 0.12f, kInk);
  k.c.ellipse(cx + r * 0.35f, cy - r * 0.15f, r * 0.1f, r * 0.12f, kInk);
  k.c.line({cx - r * 0.35f, cy + r * 0.35f}, {cx, cy + r * 0.5f}, r * 0.08f, kInk);
  k.c.line({cx, cy + r * 0.5f}, {cx + r * 0.35f, cy + r * 0.35f}, r * 0.08f, kInk);
}

// A clock tower: shaft, clock face, pointed roof.
void shapeTower(const Ctx& k) {
  const float b = k.border(), l = k.w * 0.18f, r = k.w * 0.82f, roof = k.h * 0.22f;
  k.c.rect(l, roof, r - l, k.h - roof, k.colour.shade(-0.4f));
  k.c.rect(l + b, roof, r - l - 2 * b, k.h - roof - b, k.colour);
  for (float y = roof + k.h * 0.3f; y < k.h - k.h * 0.1f; y += k.h * 0.14f)
    k.c.roundRect(k.w * 0.4f, y, k.w * 0.2f, k.h * 0.08f, 3, kGlass);
  k.c.polygon({{l - b, roof + 1}, {k.w / 2, 0}, {r + b, roof + 1}}, Colour{0.75f, 0.2f, 0.15f, 1});
  const float cy = roof + k.h * 0.12f, cr = (r - l) * 0.36f;
  k.c.ellipse(k.w / 2, cy, cr + 2, cr + 2, kInk);
  k.c.ellipse(k.w / 2, cy, cr, cr, kWhite);
  k.c.line({k.w / 2, cy}, {k.w / 2, cy - cr * 0.75f}, 3, kInk);
  k.c.line({k.w / 2, cy}, {k.w / 2 + cr * 0.55f, cy}, 3, kInk);
}

// An aeroplane, nose on the right.
void shapePlane(const Ctx& k) {
  const Colour dark = k.colour.shade(-0.4f);
  k.c.polygon(
      {{k.w * 0.02f, k.h * 0.05f}, {k.w * 0.14f, k.h * 0.05f}, {k.w * 0.26f, k.h * 0.5f}, {k.w * 0.08f, k.h * 0.5f}},
      dark);
  k.c.roundRect(k.w * 0.04f, k.h * 0.4f, k.w * 0.94f, k.h * 0.3f, k.h * 0.15f, dark);
  k.c.roundRect(k.w * 0.05f, k.h * 0.42f, k.w * 0.92f, k.h * 0.26f, k.h * 0.13f, k.colour);
  k.c.polygon(
      {{k.w * 0.4f, k.h * 0.55f}, {k.w * 0.62f, k.h * 0.55f}, {k.w * 0.46f, k.h * 0.98f}, {k.w * 0.34f, k.h * 0.98f}},
      dark);
  for (float x = 0.3f; x < 0.85f; x += 0.1f) k.c.ellipse(k.w * x, k.h * 0.5f, k.h * 0.05f, k.h * 0.05f, kGlass);
}

// A striped canopy with a small passenger hanging below.
void shapeParachute(const Ctx& k) {
  const float cx = k.w / 2, canopyH = k.h * 0.45f;
  k.c.ellipse(cx, canopyH, k.w * 0.48f, canopyH * 0.95f, k.colour.shade(-0.4f));
  k.c.ellipse(cx, canopyH, k.w * 0.46f, canopyH * 0.9f, k.colour);
  for (float x = -0.3f; x <= 0.31f; x += 0.3f)
    k.c.ellipse(cx + k.w * x, canopyH * 0.55f, k.w * 0.06f, canopyH * 0.45f, kWhite);
  k.c.rect(0, canopyH, k.w, canopyH, kWhite, Blend::Erase);
  const Pt body{cx, k.h * 0.82f};
  for (float x : {0.06f, 0.5f, 0.94f}) k.c.line({k.w * x, canopyH}, body, 2, kInk);
  k.c.ellipse(cx, k.h * 0.78f, k.w * 0.08f, k.w * 0.08f, Colour{0.98f, 0.8f, 0.65f, 1});
  k.c.roundRect(cx - k.w * 0.08f, k.h * 0.83f, k.w * 0.16f, k.h * 0.15f, 4, Colour{0.2f, 0.4f, 0.8f, 1});
}

// A destination: a building with its number in large type and its name.
// place= names it.
void shapeDestination(const Ctx& k) {
  const float b = k.border(), wallTop = k.h * 0.3f;
  k.c.polygon({{0, wallTop + 2}, {k.w / 2, 0}, {k.w, wallTop + 2}}, k.colour.shade(-0.45f));
  k.c.polygon({{b * 2, wallTop}, {k.w / 2, b * 1.5f}, {k.w - b * 2, wallTop}}, k.colour.shade(-0.2f));
  k.c.rect(k.w * 0.04f, wallTop, k.w * 0.92f, k.h - wallTop, k.colour.shade(-0.45f));
  k.c.rect(k.w * 0.04f + b, wallTop, k.w * 0.92f - 2 * b, k.h - wallTop - b, k.colour);
  // The number on a white board: what the child matches with the bubble.
  const float boardW = k.w * 0.52f, boardH = k.h * 0.48f, boardX = (k.w - boardW) / 2, boardY = wallTop + k.h * 0.04f;
  k.c.roundRect(boardX - 3, boardY - 3, boardW + 6, boardH + 6, 12, kInk);
  k.c.roundRect(boardX, boardY, boardW, boardH, 10, kWhite);
  k.c.text(k.label, boardX + 4, boardY + 2, boardW - 8, boardH - 4, kInk, kWhite);
  const std::string place = k.row.get("place");
  auto [fill, outline] = labelColours(k.colour);
  k.c.text(place, k.w * 0.1f, boardY + boardH + 6, k.w * 0.8f, k.h - boardY - boardH - 6 - b * 2, fill, outline);
}

// The big wheel's hub: rim, spokes and axle; the cabins hang on the rim.
void shapeWheel(const Ctx& k) {
  const float cx = k.w / 2, cy = k.h / 2, r = std::min(k.w, k.h) * 0.46f;
  for (int i = 0; i < 8; ++i) {
    const float a = i * kPi / 4;
    k.c.line({cx, cy}, {cx + std::cos(a) * r, cy + std::sin(a) * r}, 3, k.colour.shade(-0.3f));
  }
  k.c.ring(cx, cy, r, 6, k.colour);
  k.c.ring(cx, cy, r * 0.55f, 3, k.colour.shade(0.2f));
  k.c.ellipse(cx, cy, r * 0.12f, r * 0.12f, kInk);
}

void shapeCabin(const Ctx& k) {
  const float b = k.border();
  k.c.rect(k.w / 2 - 1.5f, 0, 3, k.h * 0.25f, kInk);
  k.c.roundRect(0, k.h * 0.2f, k.w, k.h * 0.8f, k.h * 0.2f, k.colour.shade(-0.4f));
  k.c.roundRect(b, k.h * 0.2f + b, k.w - 2 * b, k.h * 0.8f - 2 * b, k.h * 0.18f, k.colour);
  k.c.roundRect(k.w * 0.2f, k.h * 0.35f, k.w * 0.6f, k.h * 0.3f, 3, kGlass);
}

// A bus-stop sign: a pole with a round plate holding the stop's number.
void shapeStopSign(const Ctx& k) {
  const float cx = k.w / 2, r = k.w * 0.46f, cy = r + 2;
  k.c.rect(cx - k.w * 0.05f, cy, k.w * 0.1f, k.h - cy, Colour{0.45f, 0.47f, 0.5f, 1});
  k.c.roundRect(cx - k.w * 0.25f, k.h - 10, k.w * 0.5f, 10, 4, kInk);
  k.c.ellipse(cx, cy, r, r, kInk);
  k.c.ellipse(cx, cy, r - 5, r - 5, k.colour);
  k.c.ellipse(cx, cy, r - 14, r - 14, kWhite);
  k.c.text(k.label, cx - r * 0.62f, cy - r * 0.55f, r * 1.24f, r * 1.1f, kInk, kWhite);
  // A small bus under the plate says what the sign is for.
  k.c.roundRect(cx - k.w * 0.3f, cy + r + 6, k.w * 0.6f, k.w * 0.26f, 6, kInk);
  k.c.roundRect(cx - k.w * 0.27f, cy + r + 9, k.w * 0.54f, k.w * 0.2f, 5, Colour{1, 0.78f, 0.1f, 1});
  k.c.text("BUS", cx - k.w * 0.25f, cy + r + 10, k.w * 0.5f, k.w * 0.18f, kInk, Colour{1, 1, 1, 0.8f});
}

// A thought bubble: a cloud of puffs with two small puffs trailing down to
// the left, the number large in the middle.
void shapeBubble(const Ctx& k) {
  struct Puff {
    float x, y, r;
  };
  const Puff puffs[] = {
      {0.3f, 0.38f, 0.24f}, {0.55f, 0.3f, 0.27f}, {0.74f, 0.44f, 0.22f}, {0.5f, 0.55f, 0.26f}, {0.28f, 0.58f, 0.2f}};
  const float s = std::min(k.w, k.h * 1.1f);
  for (const Puff& p : puffs) k.c.ellipse(k.w * p.x, k.h * p.y, s * p.r + 2, s * p.r * 0.9f + 2, kInk);
  for (const Puff& p : puffs) k.c.ellipse(k.w * p.x, k.h * p.y, s * p.r, s * p.r * 0.9f, k.colour);
  k.c.ellipse(k.w * 0.2f, k.h * 0.86f, s * 0.07f + 1.5f, s * 0.07f + 1.5f, kInk);
  k.c.ellipse(k.w * 0.2f, k.h * 0.86f, s * 0.07f, s * 0.07f, k.colour);
  k.c.ellipse(k.w * 0.1f, k.h * 0.96f, s * 0.04f + 1.5f, s * 0.04f + 1.5f, kInk);
  k.c.ellipse(k.w * 0.1f, k.h * 0.96f, s * 0.04f, s * 0.04f, k.colour);
  k.c.text(k.label, k.w * 0.22f, k.h * 0.14f, k.w * 0.6f, k.h * 0.62f, kInk, kWhite);
}

const ShapeRegistration kRoadTile("dp_road", shapeRoadTile);
const ShapeRegistration kCar("dp_car", shapeCar);
const ShapeRegistration kSun("dp_sun", shapeSun);
const ShapeRegistration kTower("dp_tower", shapeTower);
const ShapeRegistration kPlane("dp_plane", shapePlane);
const ShapeRegistration kParachute("dp_parachute", shapeParachute);
const ShapeRegistration kDestination("dp_destination", shapeDestination);
const ShapeRegistration kWheel("dp_wheel", shapeWheel);
const ShapeRegistration kCabin("dp_cabin", shapeCabin);
const ShapeRegistration kStopSign("dp_stop_sign", shapeStopSign);
const ShapeRegistration kBubble("dp_bubble", shapeBubble);

}  // namespace

}  // namespace assets
