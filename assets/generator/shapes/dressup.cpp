// Pictures of Driver Dressup: the dressing room, the picker panel, the
// driver's body and face parts, and the clothes. Every garment is drawn by
// one function, worn on the driver (a picture sized to its place) or on a
// panel tile (tile=1: the same garment fitted into a tile), so that choice n
// on the panel looks like garment n on the driver.
//
// Garments are drawn in design points around the picture's centre (x right,
// y up); a picture shown at scale s converts with pixels = points / s
// (place=, 1 by default: the head parts are shown at 0.7).
//
//   picture "x.png" shape=garment item=cap|glasses|pants|shirt|shoes style=A colour=#.. trim=#.. [tile=1] [none=1]
//   picture "x.png" shape=face_part part=face|ear|hair|brow|white|pupil|lid_open|lid_shut|mouth place=0.7
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "assets/generator/shape.h"

namespace assets {

namespace {

using Ctx = ShapeContext;

const Colour kSkin{0.98f, 0.80f, 0.64f, 1};
const Colour kSkinShade{0.90f, 0.66f, 0.50f, 1};

// Maps design points around a centre (y up) to picture pixels (y down).
struct Frame {
  float cx, cy;  // picture pixels of the centre
  float k;       // pixels per design point
  Pt at(float x, float y) const { return {cx + x * k, cy - y * k}; }
  float len(float d) const { return d * k; }
};

void ellipse(Canvas& c, const Frame& f, float x, float y, float rx, float ry, Colour col, Blend mode = Blend::Over) {
  const Pt p = f.at(x, y);
  c.ellipse(p.x, p.y, f.len(rx), f.len(ry), col, mode);
}
// A box given by its left, top, right and bottom edges in design points.
void box(Canvas& c, const Frame& f, float l, float t, float r, float b, float radius, Colour col) {
  const Pt a = f.at(l, t);
  c.roundRect(a.x, a.y, f.len(r - l), f.len(t - b), f.len(radius), col);
}
void poly(Canvas& c, const Frame& f, std::initializer_list<Pt> pts, Colour col) {
  std::vector<Pt> out;
  for (const Pt& p : pts) out.push_back(f.at(p.x, p.y));
  c.polygon(out, col);
}
void line(Canvas& c, const Frame& f, Pt a, Pt b, float thick, Colour col) {
  c.line(f.at(a.x, a.y), f.at(b.x, b.y), f.len(thick), col);
}
// The upper half of an ellipse standing on (x, y).
void dome(Canvas& c, const Frame& f, float x, float y, float rx, float ry, Colour col) {
  std::vector<Pt> pts;
  for (int i = 0; i <= 24; ++i) {
    const float a = 3.14159265f * static_cast<float>(i) / 24;
    pts.push_back(f.at(x + rx * std::cos(a), y + ry * std::sin(a)));
  }
  c.polygon(pts, col);
}

// --- Garments (design points around the worn picture's centre) ----------------------

// Each garment's worn picture size in design points, for fitting it into a tile.
struct GarmentBox {
  const char* item;
  float w, h;
};
constexpr GarmentBox kGarmentBoxes[] = {
    {"cap", 200, 116}, {"glasses", 150, 50}, {"pants", 180, 210}, {"shirt", 290, 230}, {"shoes", 200, 70}};

void drawCap(Canvas& c, const Frame& f, const std::string& style, Colour col, Colour trim) {
  const Colour rim = col.shade(-0.45f);
  if (style == "driver") {
    // The bus driver's peaked cap: flat top, band, badge and a black peak.
    poly(c, f, {{-72, -10}, {-90, 28}, {90, 28}, {72, -10}}, rim);
    poly(c, f, {{-68, -8}, {-84, 24}, {84, 24}, {68, -8}}, col);
    box(c, f, -70, -6, 70, -34, 6, trim);
    ellipse(c, f, 0, 8, 13, 13, Colour{1, 0.85f, 0.2f, 1});
    ellipse(c, f, 0, -36, 74, 9, kInk);  // the peak, above the eyebrows
  } else if (style == "beanie") {
    // A woolly hat with ribs and a pompom.
    ellipse(c, f, 0, -10, 74, 56, rim);
    ellipse(c, f, 0, -10, 70, 52, col);
    box(c, f, -76, -16, 76, -46, 12, trim);
    for (float x = -60; x <= 60; x += 20) line(c, f, {x, -20}, {x, -42}, 4, trim.shade(-0.3f));
    ellipse(c, f, 0, 42, 14, 14, trim);
  } else {
    // A baseball cap: dome, button and a visor to the right.
    dome(c, f, 0, -42, 68, 62, rim);
    dome(c, f, 0, -39, 64, 58, col);
    poly(c, f, {{20, -34}, {96, -40}, {96, -50}, {20, -50}}, trim);
    line(c, f, {0, 16}, {0, -38}, 3, col.shade(-0.3f));
    ellipse(c, f, 0, 19, 7, 5, trim);
    box(c, f, -68, -36, 24, -50, 4, trim);
  }
}

void drawGlasses(Canvas& c, const Frame& f, const std::string& style, Colour col, Colour trim) {
  const float lx = -28, rx = 25;  // the driver's eyes
  // Tinted lenses the eyes show through; sunglasses darker.
  const Colour lens = style == "sun" ? trim.withAlpha(0.6f) : Colour{0.7f, 0.9f, 1, 0.3f};
  line(c, f, {lx + 18, 4}, {rx - 18, 4}, 4, col);
  line(c, f, {lx - 20, 6}, {-74, 10}, 4, col);
  line(c, f, {rx + 20, 6}, {74, 10}, 4, col);
  for (float x : {lx, rx}) {
    if (style == "square") {
      box(c, f, x - 20, 17, x + 20, -17, 3, lens);
      const Pt corners[] = {{x - 20, 17}, {x + 20, 17}, {x + 20, -17}, {x - 20, -17}};
      for (int i = 0; i < 4; ++i) line(c, f, corners[i], corners[(i + 1) % 4], 5, col);
    } else {
      ellipse(c, f, x, 0, 19, 19, lens);
      const Pt p = f.at(x, 0);
      c.ring(p.x, p.y, f.len(19), f.len(5), col);
    }
    ellipse(c, f, x - 8, 7, 5, 3, Colour{1, 1, 1, 0.6f});
  }
}

void drawPants(Canvas& c, const Frame& f, const std::string& style, Colour col, Colour trim) {
  const Colour rim = col.shade(-0.45f);
  const float bottom = style == "shorts" ? -10 : -100;
  for (float side : {-1.0f, 1.0f}) {
    const float in = 3 * side, out = 48 * side;
    poly(c, f, {{in, 60}, {out, 100}, {out, bottom}, {in, bottom}}, rim);
    poly(c, f, {{in + side * 3, 56}, {out - side * 3, 96}, {out - side * 3, bottom + 3}, {in + side * 3, bottom + 3}},
         col);
    if (style == "stripe") {
      const float a = out - side * 16, b = out - side * 7;
      box(c, f, std::min(a, b), 94, std::max(a, b), bottom + 3, 0, trim);
    }
    if (style == "shorts") box(c, f, std::min(in, out) + 3, bottom + 14, std::max(in, out) - 3, bottom + 3, 0, trim);
  }
  box(c, f, -50, 104, 50, 80, 6, rim);
  box(c, f, -47, 101, 47, 83, 4, trim);
  ellipse(c, f, 0, 92, 7, 6, Colour{0.85f, 0.75f, 0.3f, 1});
}

void drawShirt(Canvas& c, const Frame& f, const std::string& style, Colour col, Colour trim) {
  const Colour rim = col.shade(-0.45f);
  for (float s : {-1.0f, 1.0f}) {
    // Sleeves reach down to the hands at (+-128, -88).
    poly(c, f, {{s * 60, 98}, {s * 140, -68}, {s * 108, -84}, {s * 56, 30}}, rim);
    poly(c, f, {{s * 60, 92}, {s * 134, -66}, {s * 110, -78}, {s * 58, 24}}, col);
    poly(c, f, {{s * 134, -66}, {s * 140, -72}, {s * 112, -86}, {s * 108, -80}}, trim);
  }
  box(c, f, -72, 104, 72, -112, 14, rim);
  box(c, f, -68, 100, 68, -108, 12, col);
  if (style == "stripes") {
    for (float y = 78; y > -100; y -= 36) box(c, f, -68, y, 68, y - 14, 0, trim);
  }
  // Neck opening.
  poly(c, f, {{-26, 104}, {26, 104}, {0, 66}}, kSkin);
  if (style == "buttons") {
    poly(c, f, {{-30, 106}, {-4, 100}, {-14, 74}}, kWhite);
    poly(c, f, {{30, 106}, {4, 100}, {14, 74}}, kWhite);
    poly(c, f, {{-8, 70}, {8, 70}, {12, 0}, {0, -16}, {-12, 0}}, trim);
    for (float y = -30; y > -100; y -= 24) ellipse(c, f, 0, y, 5, 5, kWhite);
  } else {
    line(c, f, {-26, 104}, {0, 66}, 5, trim);
    line(c, f, {26, 104}, {0, 66}, 5, trim);
  }
  box(c, f, -68, -96, 68, -108, 6, rim);
}

void drawShoes(Canvas& c, const Frame& f, const std::string& style, Colour col, Colour trim) {
  for (float s : {-1.0f, 1.0f}) {
    const float x = s * 38, toe = s * 30;  // toes point outwards
    if (style == "boot") {
      box(c, f, x - 18, 32, x + 18, -6, 6, col.shade(-0.45f));
      box(c, f, x - 15, 30, x + 15, -6, 5, col);
      box(c, f, x - 16, 30, x + 16, 22, 3, trim);
    }
    ellipse(c, f, x + toe * 0.4f, -12, 36, 17, col.shade(-0.45f));
    ellipse(c, f, x + toe * 0.4f, -12, 33, 14, col);
    if (style == "sandal") {
      for (float dx : {-14.0f, 4.0f, 20.0f}) line(c, f, {x + toe * 0.4f + dx, -2}, {x + toe * 0.4f + dx, -22}, 5, trim);
    } else {
      for (float dx : {-8.0f, 2.0f}) line(c, f, {x + dx - 6, -2}, {x + dx + 6, -4}, 3, trim);
    }
    box(c, f, x + toe * 0.4f - 36, -20, x + toe * 0.4f + 36, -30, 5, style == "boot" ? kInk : kWhite);
  }
}

void shapeGarment(const Ctx& k) {
  const std::string item = k.row.get("item");
  if (k.row.get("none") == "1") return;  // the default outfit: nothing on
  const Colour trim = Colour::parse(k.row.get("trim"), k.colour.shade(0.5f));
  const std::string style = k.row.get("style");
  float gw = k.w, gh = k.h;
  for (const GarmentBox& g : kGarmentBoxes)
    if (item == g.item) gw = g.w, gh = g.h;

  Frame f{k.w / 2, k.h / 2, 1};
  if (k.row.get("tile") == "1") {
    // A panel tile: a light card with the garment fitted into it.
    const float b = k.border();
    k.c.roundRect(0, 0, k.w, k.h, k.h * 0.2f, Colour{0.25f, 0.3f, 0.45f, 1});
    k.c.roundRect(b, b, k.w - 2 * b, k.h - 2 * b, k.h * 0.2f - b, Colour{0.97f, 0.96f, 0.9f, 1});
    if (item == "shoes") gw = 175;  // the pair reaches to +-86 points: fill the tile's width
    f.k = std::min((k.w - 4 * b) / gw, (k.h - 4 * b) / gh);
  } else {
    f.k = std::min(k.w / gw, k.h / gh);
  }
  if (item == "cap") drawCap(k.c, f, style, k.colour, trim);
  if (item == "glasses") drawGlasses(k.c, f, style, k.colour, trim);
  if (item == "pants") drawPants(k.c, f, style, k.colour, trim);
  if (item == "shirt") drawShirt(k.c, f, style, k.colour, trim);
  if (item == "shoes") drawShoes(k.c, f, style, k.colour, trim);
}
const ShapeRegistration kGarment("garment", shapeGarment);

// --- The driver's body: neck, hands and legs under the clothes ------------------------

// Body picture centre is (711, 365); the clothes stand around (764, 88..663).
void shapeDriverBody(const Ctx& k) {
  const Frame f{k.w / 2, k.h / 2, 1};
  const float dx = 764 - 711;
  ellipse(k.c, f, dx - 4, 60 - 365, 120, 14, Colour{0, 0, 0, 0.25f});  // shadow at the feet
  box(k.c, f, dx - 20, 500 - 365, dx + 20, 440 - 365, 8, kSkinShade);  // neck
  for (float s : {-1.0f, 1.0f}) {
    ellipse(k.c, f, dx + s * 127, 285 - 365, 19, 21, kSkinShade);  // hands below the sleeves
    ellipse(k.c, f, dx + s * 127, 285 - 365, 16, 18, kSkin);
    box(k.c, f, 760 - 711 + s * 30 - 15, 300 - 365, 760 - 711 + s * 30 + 15, 90 - 365, 8, kSkin);  // legs
  }
}
const ShapeRegistration kDriverBody("driver_body", shapeDriverBody);

// --- Face parts (shown at scale 0.7, so place=0.7) --------------------------------------

void shapeFacePart(const Ctx& k) {
  const float place = static_cast<float>(k.row.number("place", 1));
  const Frame f{k.w / 2, k.h / 2, 1 / place};
  const std::string part = k.row.get("part");
  Canvas& c = k.c;
  if (part == "face") {
    // 140 x 168 points around (766, 567).
    ellipse(c, f, 0, 0, 70, 84, kSkinShade);
    ellipse(c, f, 0, 0, 67, 81, kSkin);
    ellipse(c, f, -42, -34, 13, 8, Colour{0.98f, 0.55f, 0.55f, 0.5f});
    ellipse(c, f, 42, -34, 13, 8, Colour{0.98f, 0.55f, 0.55f, 0.5f});
    ellipse(c, f, 0, -16, 9, 11, kSkinShade);
  } else if (part == "ear") {
    ellipse(c, f, 0, 0, 16, 25, kSkinShade);
    ellipse(c, f, 0, 0, 13, 22, kSkin);
    ellipse(c, f, 0, 0, 6, 12, kSkinShade);
  } else if (part == "hair") {
    // Around (765, 612): a crown above the eyebrows (605) and locks at the temples.
    const Colour hair = k.colour;
    ellipse(c, f, 0, 30, 80, 26, hair);
    ellipse(c, f, -66, 6, 13, 28, hair);
    ellipse(c, f, 66, 6, 13, 28, hair);
    ellipse(c, f, -30, 40, 30, 10, hair.shade(0.25f));
  } else if (part == "brow") {
    // Around (768, 605): brows over the eyes at 740 and 793.
    line(c, f, {-40, -1}, {-16, 3}, 6, k.colour);
    line(c, f, {14, 3}, {38, -1}, 6, k.colour);
  } else if (part == "white") {
    ellipse(c, f, 0, 0, 16, 18, kInk);
    ellipse(c, f, 0, 0, 14.5f, 16.5f, kWhite);
  } else if (part == "pupil") {
    ellipse(c, f, 0, 0, 7, 7, k.colour);
    ellipse(c, f, -2, 2.5f, 2.2f, 2.2f, kWhite);
  } else if (part == "lid_open") {
    // The upper lid's lash line; the eye shows through.
    ellipse(c, f, 0, 0, 17.5f, 19.5f, kInk);
    ellipse(c, f, 0, -2.5f, 16, 18, kWhite, Blend::Erase);
  } else if (part == "lid_shut") {
    ellipse(c, f, 0, 0, 17.5f, 19.5f, kSkinShade);
    ellipse(c, f, 0, 0.5f, 16.5f, 18.5f, kSkin);
    line(c, f, {-15, 0}, {-5, -4}, 2.5f, kInk);
    line(c, f, {-5, -4}, {5, -4}, 2.5f, kInk);
    line(c, f, {5, -4}, {15, 0}, 2.5f, kInk);
  } else if (part == "mouth") {
    // A wide smile: the lower half of an ellipse, with a tongue.
    ellipse(c, f, 0, 6, 24, 16, Colour{0.6f, 0.1f, 0.15f, 1});
    ellipse(c, f, 0, -4, 10, 5, Colour{0.95f, 0.45f, 0.5f, 1});
    const Pt top = f.at(0, 6);
    c.rect(0, 0, static_cast<float>(c.width()), top.y, kWhite, Blend::Erase);
  }
}
const ShapeRegistration kFacePart("face_part", shapeFacePart);

// --- Panel, page buttons and the room --------------------------------------------------

// The category button: a round badge showing its garment.
void shapeCategoryButton(const Ctx& k) {
  k.c.ellipse(k.w / 2, k.h / 2, k.w / 2, k.h / 2, k.colour.shade(-0.45f));
  k.c.ellipse(k.w / 2, k.h / 2, k.w / 2 - k.border(), k.h / 2 - k.border(), k.colour);
  const std::string item = k.row.get("item");
  float gw = 100, gh = 100;
  for (const GarmentBox& g : kGarmentBoxes)
    if (item == g.item) gw = g.w, gh = g.h;
  if (item == "shoes") gw = 175;  // the pair fills the badge's width
  const Frame f{k.w / 2, k.h / 2, std::min(k.w * 0.72f / gw, k.h * 0.72f / gh)};
  const Colour garment = Colour::parse(k.row.get("garment"), kWhite);
  const Colour trim = garment.shade(-0.3f);
  const std::string style = k.row.get("style");
  if (item == "cap") drawCap(k.c, f, style, garment, trim);
  if (item == "glasses") drawGlasses(k.c, f, style, garment, trim);
  if (item == "pants") drawPants(k.c, f, style, garment, trim);
  if (item == "shirt") drawShirt(k.c, f, style, garment, trim);
  if (item == "shoes") drawShoes(k.c, f, style, garment, trim);
}
const ShapeRegistration kCategoryButton("category_button", shapeCategoryButton);

// A page button: rounded bar with a triangle pointing up or down (dir=).
void shapePageButton(const Ctx& k) {
  const float b = k.border(), r = k.h * 0.45f;
  k.c.roundRect(0, 0, k.w, k.h, r, k.colour.shade(-0.45f));
  k.c.roundRect(b, b, k.w - 2 * b, k.h - 2 * b, r - b, k.colour);
  const bool up = k.row.get("dir") == "up";
  const float cx = k.w / 2, half = k.h * 0.55f, top = k.h * 0.2f, bottom = k.h * 0.8f;
  if (up)
    k.c.polygon({{cx - half, bottom}, {cx + half, bottom}, {cx, top}}, kWhite);
  else
    k.c.polygon({{cx - half, top}, {cx + half, top}, {cx, bottom}}, kWhite);
}
const ShapeRegistration kPageButton("page_button", shapePageButton);

// The dressing room: striped wall, skirting, wooden floor, a rug under the
// driver (at x 760) and a mirror frame on the wall behind.
void shapeDressingRoom(const Ctx& k) {
  const float floorY = k.h * 0.8f;
  k.c.gradient(0, 0, k.w, floorY, k.colour.shade(0.35f), k.colour);
  for (float x = 0; x < k.w; x += 64) k.c.rect(x, 0, 26, floorY, k.colour.shade(0.5f).withAlpha(0.35f));
  k.c.gradient(0, floorY, k.w, k.h - floorY, Colour{0.72f, 0.52f, 0.33f, 1}, Colour{0.55f, 0.38f, 0.22f, 1});
  for (float y = floorY + 24; y < k.h; y += 28) k.c.rect(0, y, k.w, 3, Colour{0.45f, 0.3f, 0.17f, 0.6f});
  k.c.rect(0, floorY - 10, k.w, 14, Colour{0.95f, 0.95f, 0.92f, 1});
  k.c.ellipse(760, k.h - 62, 190, 34, Colour{0.85f, 0.25f, 0.3f, 1});
  k.c.ellipse(760, k.h - 62, 160, 24, Colour{0.95f, 0.75f, 0.3f, 1});
  k.label_in(k.w * 0.3f, k.h * 0.02f, k.w * 0.3f, k.h * 0.06f, k.colour);
}
const ShapeRegistration kDressingRoom("dressing_room", shapeDressingRoom);

}  // namespace

}  // namespace assets
