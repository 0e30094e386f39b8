// Pictures of the Puzzle workshop: the fourteen bus parts (full size at their
// place, small on the tray), the empty bus outline they are put on, and the
// lifting machine with its controls.
//
// The parts are drawn once, in the machine layer's design points (y up), and
// mapped into each picture. The places below are the game's places of the
// parts; a place picture is centred on its place, so that the parts put in
// assemble into one bus over the outline.
#include <algorithm>
#include <cmath>
#include <string>

#include "assets/generator/shape.h"

namespace assets {

namespace {

struct Box {
  float x0, y0, x1, y1;  // design points, y up
  float w() const { return x1 - x0; }
  float h() const { return y1 - y0; }
};

struct PartGeometry {
  float x, y;   // the place: the picture's centre
  float w, h;   // the place picture's size
  Box content;  // what is drawn, for the tray piece
};

// clang-format off
const PartGeometry kParts[14] = {
    {734, 313, 130, 130, {672, 251, 796, 375}},  // 1 back-right wheel
    {304, 328, 130, 130, {242, 266, 366, 390}},  // 2 wheel
    {531, 501, 720, 330, {171, 336, 891, 666}},  // 3 body
    {571, 493, 560, 300, {291, 343, 851, 643}},  // 4 door and stripe
    {889, 358, 100,  70, {839, 323, 939, 393}},  // 5 headlight and bumper
    {874, 615,  60, 130, {844, 550, 904, 680}},  // 6 windscreen
    {216, 678,  60,  50, {186, 653, 246, 703}},  // 7 back light
    {711, 689, 260,  56, {581, 661, 841, 717}},  // 8 roof sign
    {735, 295,  80, 110, {702, 281, 766, 345}},  // 9 wheel cap (on wheel 1)
    {307, 292,  80, 150, {272, 296, 336, 360}},  // 10 wheel cap (on wheel 2)
    {404, 563, 140,  90, {334, 518, 474, 608}},  // 11 window
    {229, 564,  90,  90, {184, 519, 274, 609}},  // 12 back window
    {572, 563, 140,  90, {502, 518, 642, 608}},  // 13 window
    {776, 574, 110, 100, {721, 524, 831, 624}},  // 14 driver's window
};
// clang-format on
// Wheel centres: the wheel caps are drawn on the wheels whichever place they take.
const Pt kWheelCentres[2] = {{734, 313}, {304, 328}};

const Colour kYellow{1.0f, 0.78f, 0.1f, 1};
const Colour kGlass{0.62f, 0.84f, 0.97f, 1};
const Colour kRed{0.86f, 0.2f, 0.17f, 1};
const Colour kTyre{0.12f, 0.12f, 0.13f, 1};
const Colour kSteel{0.72f, 0.74f, 0.78f, 1};

// Design points to picture pixels: a box of the design onto a box of the picture.
struct Map {
  Canvas& c;
  float x0, y1;  // design point at the picture's top-left
  float k;       // pixels per point
  float ox, oy;  // pixel offset
  float px(float x) const { return ox + (x - x0) * k; }
  float py(float y) const { return oy + (y1 - y) * k; }
  float len(float d) const { return d * k; }
  void rect(float ax, float ay, float bx, float by, Colour col, float radius = 0, Blend mode = Blend::Over) const {
    c.roundRect(px(ax), py(by), len(bx - ax), len(by - ay), len(radius), col, mode);
  }
  void disc(float x, float y, float r, Colour col, Blend mode = Blend::Over) const {
    c.ellipse(px(x), py(y), len(r), len(r), col, mode);
  }
  void poly(std::initializer_list<Pt> pts, Colour col) const {
    std::vector<Pt> out;
    for (Pt p : pts) out.push_back({px(p.x), py(p.y)});
    c.polygon(out, col);
  }
  // A shape drawn twice: a dark rim `rim` points wide, then its fill.
  void framed(float ax, float ay, float bx, float by, Colour col, float radius, float rim) const {
    rect(ax - rim, ay - rim, bx + rim, by + rim, col.shade(-0.5f), radius + rim);
    rect(ax, ay, bx, by, col, radius);
  }
};

// Colours for the real parts, or a pale ghost of them for the outline.
struct Look {
  bool ghost = false;
  Colour of(Colour real) const {
    if (!ghost) return real;
    const float g = 0.78f + 0.12f * real.luma();
    return Colour{g, g, g + 0.02f, 0.85f};
  }
};

void window(const Map& m, const Look& l, const Box& b) {
  m.framed(b.x0 + 4, b.y0 + 4, b.x1 - 4, b.y1 - 4, l.of(kGlass), 8, 4);
  if (!l.ghost)
    m.poly({{b.x0 + 14, b.y0 + 8}, {b.x0 + 34, b.y0 + 8}, {b.x0 + 54, b.y1 - 8}, {b.x0 + 34, b.y1 - 8}},
           Colour{1, 1, 1, 0.4f});
}

void wheel(const Map& m, const Look& l, Pt c) {
  m.disc(c.x, c.y, 62, l.of(kTyre).shade(l.ghost ? -0.3f : 0.25f));
  m.disc(c.x, c.y, 58, l.of(kTyre));
  m.disc(c.x, c.y, 34, l.of(Colour{0.45f, 0.46f, 0.5f, 1}));
  for (int i = 0; i < 5; ++i) {
    const float a = static_cast<float>(i) * 6.2831853f / 5;
    m.disc(c.x + std::cos(a) * 22, c.y + std::sin(a) * 22, 4, l.of(kInk));
  }
}

void wheelCap(const Map& m, const Look& l, Pt c) {
  m.disc(c.x, c.y, 30, l.of(kSteel).shade(-0.4f));
  m.disc(c.x, c.y, 27, l.of(kSteel));
  m.disc(c.x - 8, c.y + 8, 9, l.ghost ? l.of(kWhite) : Colour{1, 1, 1, 0.7f});
  m.disc(c.x, c.y, 6, l.of(kInk));
}

// Part n (1..14) in design points.
void drawPart(const Map& m, const Look& l, int n) {
  const Box& b = kParts[n - 1].content;
  switch (n) {
    case 1:
    case 2:
      wheel(m, l, kWheelCentres[n - 1]);
      break;
    case 3: {
      m.framed(b.x0 + 6, b.y0 + 6, b.x1 - 6, b.y1 - 6, l.of(kYellow), 30, 6);
      m.rect(b.x0 + 6, b.y0 + 6, b.x1 - 6, b.y0 + 30, l.of(kInk), 8);  // skirt
      for (Pt c : kWheelCentres) {                                     // wheel arches, rimmed inside the body only
        m.disc(c.x, c.y, 74, l.of(kYellow).shade(-0.5f));
        m.disc(c.x, c.y, 68, kWhite, Blend::Erase);
      }
      m.rect(b.x0 - 10, b.y0 - 120, b.x1 + 10, b.y0 + 6, kWhite, 0, Blend::Erase);
      break;
    }
    case 4: {
      m.rect(b.x0, 440, 642, 462, l.of(kRed), 6);  // stripe, behind and in front of the door
      m.rect(712, 440, b.x1, 462, l.of(kRed), 6);
      m.framed(652, b.y0 + 6, 706, b.y1 - 8, l.of(kYellow).shade(-0.15f), 6, 4);  // door
      m.rect(658, 480, 700, b.y1 - 16, l.of(kGlass), 4);
      m.rect(658, b.y0 + 14, 700, 470, l.of(kGlass), 4);
      m.rect(677, b.y0 + 10, 681, b.y1 - 12, l.of(kInk));
      break;
    }
    case 5: {
      m.framed(b.x0 + 8, b.y0 + 6, b.x1 - 6, b.y0 + 30, l.of(kSteel), 8, 3);  // bumper
      m.disc(b.x0 + 34, b.y0 + 50, 17, l.of(kInk));
      m.disc(b.x0 + 34, b.y0 + 50, 14, l.of(Colour{1, 0.95f, 0.55f, 1}));
      break;
    }
    case 6: {
      // Inside the body's front edge and below its roof line.
      m.poly({{b.x0 + 2, b.y0 + 4}, {b.x1 - 16, b.y0 + 4}, {b.x1 - 12, b.y1 - 26}, {b.x0 + 2, b.y1 - 26}},
             l.of(kGlass).shade(-0.5f));
      m.poly({{b.x0 + 7, b.y0 + 9}, {b.x1 - 21, b.y0 + 9}, {b.x1 - 17, b.y1 - 31}, {b.x0 + 7, b.y1 - 31}},
             l.of(kGlass));
      break;
    }
    case 7: {
      m.framed(b.x0 + 10, b.y0 + 6, b.x1 - 10, b.y0 + 18, l.of(kInk), 3, 0);
      m.disc((b.x0 + b.x1) / 2, b.y0 + 28, 18, l.of(kRed).shade(-0.4f));
      m.disc((b.x0 + b.x1) / 2, b.y0 + 28, 15, l.of(kRed));
      break;
    }
    case 8: {
      m.framed(b.x0 + 6, b.y0 + 6, b.x1 - 6, b.y1 - 6, l.of(kYellow), 10, 5);
      if (!l.ghost)
        m.c.text("SCHOOL", m.px(b.x0 + 30), m.py(b.y1 - 10), m.len(b.w() - 60), m.len(b.h() - 20), kInk, kYellow);
      break;
    }
    case 9:
    case 10:
      break;  // drawn by the caller on the wheel it belongs to
    default:
      window(m, l, b);
  }
}

// A number in a small round badge, centred at (x, y) pixels.
void badge(Canvas& c, int n, float x, float y, float r) {
  c.ellipse(x, y, r + 2, r + 2, kInk);
  c.ellipse(x, y, r, r, kWhite);
  c.text(std::to_string(n), x - r * 0.8f, y - r * 0.75f, r * 1.6f, r * 1.5f, kInk, kWhite);
}

int partOf(const ShapeContext& k) {
  const int n = static_cast<int>(k.row.number("part", k.row.member));
  return std::clamp(n, 1, 14);
}

// The wheel cap's wheel for a cap drawn at place n: its own wheel.
Pt capCentre(int n) { return kWheelCentres[n - 9]; }

// Where part n shows its number, in design points: on the part, clear of its
// details.
Pt markOf(int n) {
  if (n <= 2) return {kWheelCentres[n - 1].x, kWheelCentres[n - 1].y - 44};
  if (n >= 9 && n <= 10) return capCentre(n);
  if (n == 8) return {kParts[7].content.x0 + 26, kParts[7].y};
  if (n == 6) return {kParts[5].x - 6, kParts[5].y - 10};
  return {kParts[n - 1].x, kParts[n - 1].y};
}

// The order the outline draws the parts' ghosts in: the body cuts its arches
// first.
const int kOutlineOrder[] = {3, 1, 2, 4, 5, 6, 7, 8, 11, 12, 13, 14, 9, 10};

// The ghosts and numbers of the parts after `after` (0: all), as the outline
// shows them.
void drawGhosts(const Map& m, int after) {
  const Look ghost{true};
  for (int n : kOutlineOrder) {
    if (n <= after) continue;
    if (n >= 9 && n <= 10)
      wheelCap(m, ghost, kWheelCentres[n - 9]);
    else
      drawPart(m, ghost, n);
  }
  for (int n = after + 1; n <= 14; ++n) {
    const Pt p = markOf(n);
    badge(m.c, n, m.px(p.x), m.py(p.y), m.len(13));
  }
}

// main_part_%d: the part at full size, centred on its place, with its number;
// where it covers the places of the parts that come after it, their ghosts
// and numbers are drawn on it, so the child still sees where they go.
void shapePuzzlePlace(const ShapeContext& k) {
  const int n = partOf(k);
  const PartGeometry& g = kParts[n - 1];
  const float kx = k.w / g.w;
  const Map m{k.c, g.x - g.w / 2, g.y + g.h / 2, kx, 0, 0};
  const Look real;
  drawPart(m, real, n);
  if (n >= 9 && n <= 10) wheelCap(m, real, capCentre(n));
  Canvas later(k.c.width(), k.c.height());
  drawGhosts(Map{later, m.x0, m.y1, kx, 0, 0}, n);
  k.c.overWithin(later);
  const Pt mark = markOf(n);
  badge(k.c, n, m.px(mark.x), m.py(mark.y), std::clamp(m.len(13), 8.0f, 16.0f));  // over its outline's number
}

// panel_part_%d: the part fitted on a small card of the tray, its number in
// the top-left corner.
void shapePuzzleTray(const ShapeContext& k) {
  const int n = partOf(k);
  const PartGeometry& g = kParts[n - 1];
  Box b = g.content;
  if (n >= 9 && n <= 10) {
    const Pt c = capCentre(n);
    b = {c.x - 30, c.y - 30, c.x + 30, c.y + 30};
  }
  const float border = 4, margin = 10;
  k.c.roundRect(0, 0, k.w, k.h, 14, k.colour.shade(-0.45f));
  k.c.roundRect(border, border, k.w - 2 * border, k.h - 2 * border, 12, k.colour);
  const float scale = std::min((k.w - 2 * margin) / b.w(), (k.h - 2 * margin) / b.h());
  const float ox = (k.w - b.w() * scale) / 2, oy = (k.h - b.h() * scale) / 2;
  const Map m{k.c, b.x0, b.y1, scale, ox, oy};
  const Look real;
  drawPart(m, real, n);
  if (n >= 9 && n <= 10) wheelCap(m, real, capCentre(n));
  badge(k.c, n, 17, 17, 13);
}

// main_Bus_Undone: a pale bus with every place numbered, so that the child
// sees where each part goes. at=X,Y is where the outline stands in the
// machine layer.
void shapePuzzleOutline(const ShapeContext& k) {
  auto at = k.row.list("at");
  const float cx = at.size() == 2 ? std::stof(at[0]) : 532, cy = at.size() == 2 ? std::stof(at[1]) : 470;
  drawGhosts(Map{k.c, cx - k.w / 2, cy + k.h / 2, 1, 0, 0}, 0);
}

// --- The lifting machine and its controls ----------------------------------------

// The workshop wall and floor, with the tray strip at the bottom centre
// (tray=X: its centre in pixels).
void shapeWorkshop(const ShapeContext& k) {
  const float floorTop = k.h * 0.74f;
  k.c.gradient(0, 0, k.w, floorTop, k.colour.shade(0.35f), k.colour);
  for (float y = 40; y < floorTop - 20; y += 90) k.c.rect(0, y, k.w, 3, k.colour.shade(-0.12f));
  k.c.gradient(0, floorTop, k.w, k.h - floorTop, Colour{0.55f, 0.56f, 0.6f, 1}, Colour{0.38f, 0.39f, 0.43f, 1});
  k.c.rect(0, floorTop, k.w, 6, Colour{0.3f, 0.3f, 0.34f, 1});
  for (float x = 40; x < k.w; x += 160) {  // yellow-black safety marks at the floor's edge
    k.c.polygon({{x, floorTop + 6}, {x + 30, floorTop + 6}, {x + 10, floorTop + 26}, {x - 20, floorTop + 26}}, kYellow);
  }
  const float tray = static_cast<float>(k.row.number("tray", k.w / 2));
  const float tw = 420, th = 132, ty = k.h - th - 10;
  k.c.roundRect(tray - tw / 2 - 6, ty - 6, tw + 12, th + 12, 20, Colour{0.4f, 0.25f, 0.12f, 1});
  k.c.roundRect(tray - tw / 2, ty, tw, th, 16, Colour{0.76f, 0.55f, 0.32f, 1});
  k.c.roundRect(tray - tw / 2 + 10, ty + 10, tw - 20, th - 20, 12, Colour{0.82f, 0.63f, 0.4f, 1});
  k.label_in(12, 8, k.w * 0.3f, 36, k.colour);
}

// The lift's platform: a steel beam with rivets and warning stripes at its ends.
void shapeLiftPlatform(const ShapeContext& k) {
  k.c.roundRect(0, 0, k.w, k.h, 8, k.colour.shade(-0.45f));
  k.c.roundRect(3, 3, k.w - 6, k.h - 6, 6, k.colour);
  k.c.rect(3, 3, k.w - 6, k.h * 0.25f, k.colour.shade(0.3f));
  for (float x = 20; x < k.w - 10; x += 40) k.c.ellipse(x, k.h * 0.62f, 3, 3, k.colour.shade(-0.5f));
  for (float x : {6.0f, k.w - 66}) {
    for (float s = 0; s < 60; s += 20)
      k.c.polygon({{x + s, 3}, {x + s + 10, 3}, {x + s + 10, k.h - 3}, {x + s, k.h - 3}}, kYellow);
  }
}

// A lift pole: a chrome piston in a dark sleeve; it grows from its foot.
void shapeLiftPole(const ShapeContext& k) {
  k.c.roundRect(k.w * 0.2f, 0, k.w * 0.6f, k.h, k.w * 0.2f, kSteel.shade(-0.4f));
  k.c.roundRect(k.w * 0.26f, 0, k.w * 0.48f, k.h, k.w * 0.18f, kSteel);
  k.c.rect(k.w * 0.34f, 0, k.w * 0.1f, k.h, Colour{1, 1, 1, 0.6f});
  k.c.roundRect(0, k.h * 0.55f, k.w, k.h * 0.45f, 6, k.colour.shade(-0.4f));
  k.c.roundRect(3, k.h * 0.55f + 3, k.w - 6, k.h * 0.45f - 6, 4, k.colour);
}

// A round button with an arrow (dir=up|down).
void shapeLiftButton(const ShapeContext& k) {
  const float cx = k.w / 2, cy = k.h / 2, r = std::min(k.w, k.h) / 2;
  k.c.ellipse(cx, cy, r, r, k.colour.shade(-0.45f));
  k.c.ellipse(cx, cy, r * 0.88f, r * 0.88f, k.colour);
  k.c.ellipse(cx, cy - r * 0.35f, r * 0.55f, r * 0.3f, Colour{1, 1, 1, 0.3f});
  const float s = k.row.get("dir") == "down" ? -1.0f : 1.0f;
  k.c.polygon({{cx, cy - s * r * 0.55f}, {cx + r * 0.5f, cy + s * r * 0.05f}, {cx - r * 0.5f, cy + s * r * 0.05f}},
              kWhite);
  k.c.rect(cx - r * 0.18f, s > 0 ? cy : cy - r * 0.5f, r * 0.36f, r * 0.5f, kWhite);
}

const ShapeRegistration kPlace("puzzle_place", shapePuzzlePlace);
const ShapeRegistration kTray("puzzle_tray", shapePuzzleTray);
const ShapeRegistration kOutline("puzzle_outline", shapePuzzleOutline);
const ShapeRegistration kWorkshop("workshop", shapeWorkshop);
const ShapeRegistration kPlatform("lift_platform", shapeLiftPlatform);
const ShapeRegistration kPole("lift_pole", shapeLiftPole);
const ShapeRegistration kButton("lift_button", shapeLiftButton);

}  // namespace

}  // namespace assets
