// Pictures of the Drive Bus activity: the road seen through the windscreen
// (three frames of one perspective), the cabin around it, the steering wheel,
// the gear gate, hurdles, the bus stop and the four children.
//
// The road's geometry follows the scene: its vanishing point is where
// hurdles and stops start (the picture's middle column, row 340), hurdles run
// down the right-hand lane towards the bus, and the stop comes down along the
// right kerb. Rows below 468 lie behind the dashboard.
#include <cmath>
#include <cstdlib>

#include "assets/generator/shape.h"

namespace assets {
namespace {

using Ctx = ShapeContext;

const Colour kKerb{0.8f, 0.8f, 0.76f, 1};
const Colour kSkin{0.98f, 0.8f, 0.65f, 1};

// --- The road -------------------------------------------------------------------------

constexpr float kVanishRow = 340;
// Horizontal spread of each line per row below the vanishing point.
constexpr float kLeftEdge = -2.0f, kLaneLine = 0.5f, kRightEdge = 3.0f, kKerbOuter = 3.6f;
// Depth of a ground point: rows below the vanishing point = kDepth / distance.
constexpr float kDepth = 420;

// The picture is wider than the screen so that the road, shifted sideways by
// the steering wheel, still fills every window; its vanishing point stays in
// the middle column.
struct Ground {
  float vanishX;
  Pt onLine(float spread, float dy) const { return {vanishX + spread * dy, kVanishRow + dy}; }
  // A strip of ground between two spreads, from distance z0 to z1 (z0 < z1).
  void quad(Canvas& c, float spreadA, float spreadB, float z0, float z1, Colour colour) const {
    const float near = kDepth / z0, far = kDepth / z1;
    c.polygon({onLine(spreadA, near), onLine(spreadB, near), onLine(spreadB, far), onLine(spreadA, far)}, colour);
  }
};

// phase=0|1|2: the frame of the road animation; markings and posts move a
// third of their spacing towards the bus from one frame to the next.
void shapeDriveRoad(const Ctx& k) {
  Canvas& c = k.c;
  const Ground g{k.w / 2};
  c.gradient(0, 0, k.w, kVanishRow, k.colour.shade(0.5f), k.colour);
  c.ellipse(g.vanishX + 300, kVanishRow * 0.35f, 40, 40, Colour{1, 0.88f, 0.3f, 1});
  for (float x = -100; x < k.w + 200; x += 260) c.ellipse(x, kVanishRow + 8, 170, 45, kGrass.shade(0.2f));
  c.gradient(0, kVanishRow, k.w, k.h - kVanishRow, kGrass, kGrass.shade(-0.3f));

  const float bottom = k.h - kVanishRow + 4;
  c.polygon(
      {g.onLine(kLeftEdge, 0), g.onLine(kKerbOuter, 0), g.onLine(kKerbOuter, bottom), g.onLine(kLeftEdge, bottom)},
      kKerb);
  c.polygon({g.onLine(kLeftEdge * 0.97f, 0), g.onLine(kRightEdge, 0), g.onLine(kRightEdge, bottom),
             g.onLine(kLeftEdge * 0.97f, bottom)},
            kAsphalt);

  const float phase = static_cast<float>(k.row.number("phase", 0));
  const float spacing = 1.0f;
  for (int i = 0; i < 60; ++i) {
    const float z = 0.6f + (static_cast<float>(i) + 1 - phase / 3) * spacing;
    // Dashes of the lane line.
    const float halfWidth = 0.012f;
    g.quad(c, kLaneLine - halfWidth, kLaneLine + halfWidth, z, z + 0.45f * spacing, kWhite);
    // Red and white kerb stones on the right.
    g.quad(c, kRightEdge, kKerbOuter, z, z + 0.5f * spacing, Colour{0.85f, 0.2f, 0.2f, 1});
    // Posts beside the road: taller the nearer they are.
    const float dy = kDepth / z;
    if (dy < 4) continue;
    for (float spread : {kLeftEdge - 0.5f, kKerbOuter + 0.8f}) {
      const Pt foot = g.onLine(spread, dy);
      const float h = dy * 0.45f, w = std::max(1.5f, dy * 0.05f);
      c.rect(foot.x - w / 2, foot.y - h, w, h, kWhite);
      c.rect(foot.x - w / 2, foot.y - h, w, h * 0.25f, kInk);
    }
  }
  k.label_in(20, 10, 200, 30, k.colour);
}

// --- The cabin ---------------------------------------------------------------------------

// The inside of the bus around the windscreen, with its gear box; the
// windscreen and the door glass are cut out. Rectangles in scene points, GL (y up).
void shapeDriveCabin(const Ctx& k) {
  Canvas& c = k.c;
  const Colour body = k.colour;
  c.rect(0, 0, k.w, k.h, body);
  c.gradient(0, k.h - 300, k.w, 300, body.shade(0.15f), body.shade(-0.35f));  // the dashboard top
  // Windscreen x 150..770, y 300..720, and the door glass on the right,
  // x 780..1012, y 300..430, where the bus stops come to stand.
  c.roundRect(150, k.h - 720, 620, 420, 30, kWhite, Blend::Erase);
  c.roundRect(780, k.h - 430, 232, 130, 20, kWhite, Blend::Erase);
  // The gear box, x 785..985, y 440..700, is part of the cabin: what comes
  // down the road (the stops as they leave) passes behind it, never over it.
  c.roundRect(785, k.h - 700, 200, 260, 24, kInk);
  c.roundRect(791, k.h - 694, 188, 248, 19, Colour{0.15f, 0.2f, 0.22f, 1});
  // Seat column panel on the left, a vent and dials on the dashboard.
  c.roundRect(8, k.h - 735, 118, 330, 14, body.shade(-0.3f));
  for (float x : {300.0f, 744.0f}) {
    c.ellipse(x, k.h - 180, 46, 46, kInk);
    c.ellipse(x, k.h - 180, 38, 38, Colour{0.95f, 0.95f, 0.9f, 1});
    c.line({x, k.h - 180}, {x + 26, k.h - 196}, 5, Colour{0.85f, 0.2f, 0.2f, 1});
  }
  c.roundRect(840, k.h - 260, 150, 40, 10, body.shade(-0.4f));
  k.label_in(840, k.h - 258, 150, 36, body.shade(-0.4f));
}

// Steering wheel: rim, three spokes and the horn in the hub. A red mark on top
// shows how far it is turned.
void shapeDriveWheel(const Ctx& k) {
  Canvas& c = k.c;
  const float cx = k.w / 2, cy = k.h / 2, r = std::min(k.w, k.h) / 2 - 4;
  const Colour rim = k.colour, dark = k.colour.shade(-0.5f);
  c.ring(cx, cy, r - 14, 30, dark);
  c.ring(cx, cy, r - 14, 22, rim);
  for (float a : {0.0f, kPi, kPi / 2}) {
    const Pt end{cx + std::cos(a) * (r - 20), cy + std::sin(a) * (r - 20)};
    c.line({cx, cy}, end, 28, dark);
    c.line({cx, cy}, end, 20, rim.shade(0.15f));
  }
  c.ellipse(cx, cy, 52, 52, dark);
  c.ellipse(cx, cy, 45, 45, Colour{0.9f, 0.75f, 0.2f, 1});
  c.text("HORN", cx - 38, cy - 16, 76, 32, kInk, Colour{1, 1, 1, 0.9f});
  c.roundRect(cx - 10, cy - r - 2, 20, 34, 8, Colour{0.9f, 0.15f, 0.15f, 1});
}

// Indicator arrow: dir=left|right.
void shapeDriveArrow(const Ctx& k) {
  Canvas& c = k.c;
  const float m = 4;
  std::vector<Pt> head = {{m, k.h / 2}, {k.w * 0.5f, m}, {k.w * 0.5f, k.h - m}};
  c.polygon(head, k.colour.shade(-0.5f));
  c.rect(k.w * 0.45f, k.h * 0.3f, k.w * 0.55f - m, k.h * 0.4f, k.colour.shade(-0.5f));
  std::vector<Pt> inner = {{m + 6, k.h / 2}, {k.w * 0.5f - 3, m + 6}, {k.w * 0.5f - 3, k.h - m - 6}};
  c.polygon(inner, k.colour);
  c.rect(k.w * 0.45f, k.h * 0.3f + 4, k.w * 0.55f - m - 4, k.h * 0.4f - 8, k.colour);
  if (k.row.get("dir") == "right") c.flipHorizontally();
}

// The gear gate: a slot with the numbers 1..4 beside it at rows marks="1:191,...".
void shapeDriveGate(const Ctx& k) {
  Canvas& c = k.c;
  c.roundRect(0, 0, k.w, k.h, k.w * 0.3f, k.colour.shade(-0.4f));
  c.roundRect(3, 3, k.w - 6, k.h - 6, k.w * 0.3f - 3, k.colour);
  auto [fill, outline] = labelColours(k.colour);
  for (const std::string& mark : k.row.list("marks")) {
    const size_t colon = mark.find(':');
    if (colon == std::string::npos) continue;
    const float y = std::strtof(mark.c_str() + colon + 1, nullptr);
    c.line({2, y}, {k.w * 0.3f, y}, 4, kInk);
    c.text(mark.substr(0, colon), k.w * 0.3f, y - 16, k.w * 0.66f, 32, fill, outline);
  }
}

// --- Hurdles and the stop --------------------------------------------------------------------

// A striped road barrier on two legs.
void shapeDriveBarrier(const Ctx& k) {
  Canvas& c = k.c;
  const float legW = k.w * 0.08f;
  for (float x : {k.w * 0.15f, k.w * 0.85f - legW}) c.rect(x, k.h * 0.3f, legW, k.h * 0.7f, kInk);
  const float top = k.h * 0.12f, bh = k.h * 0.4f;
  c.roundRect(0, top, k.w, bh, 8, kInk);
  c.roundRect(4, top + 4, k.w - 8, bh - 8, 6, kWhite);
  for (float x = -bh; x < k.w; x += bh * 1.2f)
    c.polygon({{x, top + bh - 4}, {x + bh * 0.6f, top + 4}, {x + bh * 1.2f, top + 4}, {x + bh * 0.6f, top + bh - 4}},
              k.colour);
  c.ellipse(k.w * 0.2f, top * 0.6f, top * 0.6f, top * 0.6f, Colour{1, 0.75f, 0.1f, 1});
  c.ellipse(k.w * 0.8f, top * 0.6f, top * 0.6f, top * 0.6f, Colour{1, 0.75f, 0.1f, 1});
  k.label_in(k.w * 0.15f, top + bh + 4, k.w * 0.7f, k.h * 0.2f, kAsphalt);
}

// Traffic cones in a row.
void shapeDriveCones(const Ctx& k) {
  Canvas& c = k.c;
  const int cones = 3;
  const float cw = k.w / cones;
  for (int i = 0; i < cones; ++i) {
    const float x0 = i * cw, mid = x0 + cw / 2;
    c.rect(x0 + 2, k.h * 0.88f, cw - 4, k.h * 0.12f, kInk);
    c.polygon({{mid, 2}, {x0 + cw * 0.88f, k.h * 0.9f}, {x0 + cw * 0.12f, k.h * 0.9f}}, k.colour.shade(-0.35f));
    c.polygon({{mid, 8}, {x0 + cw * 0.82f, k.h * 0.88f}, {x0 + cw * 0.18f, k.h * 0.88f}}, k.colour);
    for (float f : {0.4f, 0.65f}) {
      const float half = cw * 0.34f * f + 3;
      c.rect(mid - half, k.h * f, half * 2, k.h * 0.08f, kWhite);
    }
  }
  k.label_in(k.w * 0.1f, k.h * 0.7f, k.w * 0.8f, k.h * 0.14f, k.colour);
}

// A bus stop: a pole at the right edge with a round sign, a bench at its foot.
void shapeDriveStop(const Ctx& k) {
  Canvas& c = k.c;
  const float poleX = k.w - 12;
  c.rect(poleX - 5, k.h * 0.18f, 10, k.h * 0.82f, Colour{0.45f, 0.45f, 0.5f, 1});
  const float r = k.w * 0.42f;
  c.ellipse(k.w - r - 2, r + 2, r, r, kWhite);
  c.ellipse(k.w - r - 2, r + 2, r - 6, r - 6, k.colour);
  c.text("BUS\nSTOP", k.w - 2 * r + 8, 14, 2 * r - 20, 2 * r - 24, kWhite, k.colour.shade(-0.6f));
  c.rect(4, k.h * 0.82f, k.w - 20, 10, Colour{0.55f, 0.35f, 0.17f, 1});
  c.rect(10, k.h * 0.86f, 6, k.h * 0.14f, kInk);
  c.rect(k.w - 34, k.h * 0.86f, 6, k.h * 0.14f, kInk);
}

// --- The children --------------------------------------------------------------------------------

// A child to tap (body=full, arms up) or its seat picture (body=bust): shirt
// colour=, hair=, girl=1 for long hair, label under it.
void shapeDriveChild(const Ctx& k) {
  Canvas& c = k.c;
  const bool bust = k.row.get("body") == "bust";
  const bool girl = k.row.get("girl") == "1";
  const Colour hair = Colour::parse(k.row.get("hair"), kInk);
  const Colour shirt = k.colour;
  const float cx = k.w / 2;
  const float headR = bust ? k.w * 0.26f : k.w * 0.2f;
  const float headY = bust ? k.h * 0.38f : k.h * 0.24f;
  if (bust) {
    c.roundRect(k.w * 0.04f, k.h * 0.06f, k.w * 0.92f, k.h * 0.9f, k.w * 0.16f, shirt.shade(0.6f));
    c.ellipse(cx, k.h * 0.98f, k.w * 0.42f, k.h * 0.3f, shirt.shade(-0.4f));
    c.ellipse(cx, k.h * 0.98f, k.w * 0.38f, k.h * 0.27f, shirt);
  } else {
    const float bodyTop = headY + headR * 0.9f, bodyH = k.h * 0.36f;
    for (float side : {-1.0f, 1.0f}) {
      c.line({cx + side * k.w * 0.18f, bodyTop + 16}, {cx + side * k.w * 0.42f, bodyTop - k.h * 0.12f}, 22, shirt);
      c.ellipse(cx + side * k.w * 0.42f, bodyTop - k.h * 0.13f, 16, 16, kSkin);
    }
    c.roundRect(cx - k.w * 0.22f, bodyTop, k.w * 0.44f, bodyH, 24, shirt.shade(-0.4f));
    c.roundRect(cx - k.w * 0.2f, bodyTop + 3, k.w * 0.4f, bodyH - 6, 22, shirt);
    const Colour legs = Colour::parse(k.row.get("trousers"), Colour{0.23f, 0.36f, 0.65f, 1});
    for (float side : {-1.0f, 1.0f})
      c.roundRect(cx + side * k.w * 0.1f - k.w * 0.07f, bodyTop + bodyH - 10, k.w * 0.14f, k.h * 0.2f, 10, legs);
    k.label_in(k.w * 0.05f, k.h * 0.9f, k.w * 0.9f, k.h * 0.1f, shirt);
  }
  if (girl) c.roundRect(cx - headR * 1.15f, headY - headR * 0.2f, headR * 2.3f, headR * 1.5f, headR * 0.6f, hair);
  c.ellipse(cx, headY, headR, headR, kSkin);
  c.ellipse(cx, headY - headR * 0.55f, headR * 1.02f, headR * 0.55f, hair);
  for (float side : {-1.0f, 1.0f})
    c.ellipse(cx + side * headR * 0.38f, headY + headR * 0.05f, headR * 0.11f, headR * 0.14f, kInk);
  c.line({cx - headR * 0.35f, headY + headR * 0.45f}, {cx + headR * 0.35f, headY + headR * 0.45f}, headR * 0.1f,
         Colour{0.75f, 0.25f, 0.3f, 1});
}

// Seat backs in a column, one per passenger, at rows seats="41,110,...".
void shapeDriveSeats(const Ctx& k) {
  Canvas& c = k.c;
  c.roundRect(0, 0, k.w, k.h, 12, k.colour.shade(-0.35f));
  for (const std::string& row : k.row.list("seats")) {
    const float y = std::strtof(row.c_str(), nullptr);
    c.roundRect(6, y - 30, k.w - 12, 60, 14, k.colour);
    c.roundRect(12, y - 26, k.w - 24, 16, 8, k.colour.shade(0.35f));
  }
}

}  // namespace

const ShapeRegistration kDriveRoad("drive_road", shapeDriveRoad);
const ShapeRegistration kDriveCabin("drive_cabin", shapeDriveCabin);
const ShapeRegistration kDriveWheel("drive_wheel", shapeDriveWheel);
const ShapeRegistration kDriveArrow("drive_arrow", shapeDriveArrow);
const ShapeRegistration kDriveGate("drive_gate", shapeDriveGate);
const ShapeRegistration kDriveBarrier("drive_barrier", shapeDriveBarrier);
const ShapeRegistration kDriveCones("drive_cones", shapeDriveCones);
const ShapeRegistration kDriveStop("drive_stop", shapeDriveStop);
const ShapeRegistration kDriveChild("drive_child", shapeDriveChild);
const ShapeRegistration kDriveSeats("drive_seats", shapeDriveSeats);

}  // namespace assets
