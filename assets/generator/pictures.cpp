/*
 * Draws the picture of a manifest row. drawPicture looks up shape= in a table and calls the
 * function found there with a ShapeContext holding the canvas, the row, its colour, label and
 * size. Each shape paints from back to front, so the order of its calls decides what stays
 * visible. Drawing coordinates start at the top left with y down, while positions in GL space are
 * flipped against the height first. The table is built once, on first use, so shapes from
 * elsewhere must have registered before then.
 */
#include "assets/generator/pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>
#include <sstream>

namespace assets {

namespace {

using Ctx = ShapeContext;

// Points "x,y x,y ..." given in GL space (y up) of a picture of height h.
std::vector<Pt> glPoints(const std::string& text, float h) {
  std::vector<Pt> pts;
  std::istringstream in(text);
  std::string pair;
  while (in >> pair) {
    size_t comma = pair.find(',');
    // A word without a comma is skipped, and the points on either side of it become neighbours.
    if (comma == std::string::npos) continue;
    // strtof stops at the comma by itself, so the x part needs no cutting. With h = 160, "100,40"
    // becomes the point (100, 120).
    pts.push_back({std::strtof(pair.c_str(), nullptr), h - std::strtof(pair.c_str() + comma + 1, nullptr)});
  }
  return pts;
}

// The rim is a full-size darker shape with the body laid over it, inset by b on each side.
void boxed(const Ctx& k, float radius) {
  float b = k.border();
  k.c.roundRect(0, 0, k.w, k.h, radius, k.colour.shade(-0.4f));
  // The inner radius shrinks by b to keep the rim evenly wide at the corners; max() stops it going
  // negative for shapeRect, which passes 0.
  k.c.roundRect(b, b, k.w - 2 * b, k.h - 2 * b, std::max(0.0f, radius - b), k.colour);
  k.label_in(2 * b, 2 * b, k.w - 4 * b, k.h - 4 * b, k.colour);
}

void shapeRect(const Ctx& k) { boxed(k, 0); }
// The radius follows the shorter side: a 100x50 picture gets corners of 10.
void shapeRound(const Ctx& k) { boxed(k, std::min(k.w, k.h) * 0.2f); }

void shapeCircle(const Ctx& k) {
  float b = k.border();
  k.c.ellipse(k.w / 2, k.h / 2, k.w / 2, k.h / 2, k.colour.shade(-0.4f));
  k.c.ellipse(k.w / 2, k.h / 2, k.w / 2 - b, k.h / 2 - b, k.colour);
  // The label box reaches 0.35 of the size from the centre each way. Its corners lie at about
  // 0.495 of the size, just inside the outer ellipse's 0.5.
  k.label_in(k.w * 0.15f, k.h * 0.15f, k.w * 0.7f, k.h * 0.7f, k.colour);
}

// A pressable button: drop shadow, dark rim, body and a gloss on its top half.
void shapeButton(const Ctx& k) {
  // The body takes the top 93% and the shadow is the same shape pushed to the bottom. At a height
  // of 100 the shadow spans rows 7 to 100 and shows below row 93.
  float bodyH = k.h * 0.93f, b = k.border();
  float r = std::min(k.w, bodyH) * 0.45f;
  k.c.roundRect(0, k.h - bodyH, k.w, bodyH, r, Colour{0, 0, 0, 0.35f});
  k.c.roundRect(0, 0, k.w, bodyH, r, k.colour.shade(-0.45f));
  k.c.roundRect(b, b, k.w - 2 * b, bodyH - 2 * b, r - b, k.colour);
  k.c.ellipse(k.w / 2, bodyH * 0.3f, k.w * 0.38f, bodyH * 0.2f, Colour{1, 1, 1, 0.3f});
  k.label_in(k.w * 0.12f, bodyH * 0.14f, k.w * 0.76f, bodyH * 0.72f, k.colour);
}

// flip=1 gives a bus facing left; its label still reads left to right.
// inset=N leaves the picture's N leftmost columns clear (what stands beside
// the bus's back end shows).
void shapeBus(const Ctx& k) {
  const bool wheels = k.row.get("wheels", "1") != "0", flip = k.row.get("flip") == "1";
  const float inset = static_cast<float>(k.row.number("inset", 0));
  // A flipped bus is drawn facing right without its label, then the whole canvas is mirrored, and
  // only then is the label written, or its letters would be mirrored too. The columns left clear
  // by inset move to the right along with the back end.
  drawBus(k.c, inset, 0, k.w - inset, k.h, k.colour, k.row.get("windows") == "open", wheels, flip ? "" : k.label);
  if (!flip) return;
  k.c.flipHorizontally();
  // Repeats the body height drawBus computes (0.864 of the height with wheels), so the two must
  // change together. The label box, 0.35 to 0.95 of the width, mirrors drawBus's 0.05 to 0.65.
  const float bodyH = wheels ? k.h * (1 - 0.17f * 0.8f) : k.h;
  k.label_in(k.w * 0.35f, bodyH * 0.6f, k.w * 0.6f, bodyH * 0.27f, k.colour);
}

void shapeTree(const Ctx& k) {
  const Colour trunk{0.55f, 0.35f, 0.17f, 1};
  // The trunk goes first, so that the crown covers its upper end.
  k.c.roundRect(k.w * 0.42f, k.h * 0.55f, k.w * 0.16f, k.h * 0.45f, k.w * 0.03f, trunk);
  struct Blob {
    float x, y, r;
  };
  const Blob blobs[] = {{0.5f, 0.3f, 0.3f}, {0.3f, 0.48f, 0.24f}, {0.7f, 0.48f, 0.24f}, {0.5f, 0.55f, 0.22f}};
  float s = std::min(k.w, k.h * 0.75f);
  // All the rims are drawn before any fill. The fills then hide the rims inside the crown, and
  // only the outer outline is left.
  for (const Blob& b : blobs) k.c.ellipse(k.w * b.x, k.h * b.y, s * b.r + 2, s * b.r + 2, k.colour.shade(-0.45f));
  for (const Blob& b : blobs) k.c.ellipse(k.w * b.x, k.h * b.y, s * b.r, s * b.r, k.colour);
  k.c.ellipse(k.w * 0.42f, k.h * 0.22f, s * 0.1f, s * 0.07f, Colour{1, 1, 1, 0.25f});
  k.label_in(k.w * 0.15f, k.h * 0.25f, k.w * 0.7f, k.h * 0.3f, k.colour);
}

void shapeCloud(const Ctx& k) {
  struct Blob {
    float x, y, rx, ry;
  };
  const Blob blobs[] = {{0.25f, 0.62f, 0.2f, 0.3f},
                        {0.45f, 0.42f, 0.24f, 0.38f},
                        {0.68f, 0.5f, 0.22f, 0.34f},
                        {0.5f, 0.68f, 0.4f, 0.26f},
                        {0.8f, 0.66f, 0.17f, 0.24f}};
  // Rims first and fills second, as in shapeTree. The radii scale with width and height
  // separately, so a wide picture gives a stretched cloud.
  for (const Blob& b : blobs) k.c.ellipse(k.w * b.x, k.h * b.y, k.w * b.rx + 2, k.h * b.ry + 2, k.colour.shade(-0.25f));
  for (const Blob& b : blobs) k.c.ellipse(k.w * b.x, k.h * b.y, k.w * b.rx, k.h * b.ry, k.colour);
  k.label_in(k.w * 0.2f, k.h * 0.35f, k.w * 0.6f, k.h * 0.4f, k.colour);
}

// A landscape: sky, sun, hills, grass; optionally a straight road band and a
// winding road through points (both in GL space).
void shapeBackground(const Ctx& k) {
  // The horizon is a fraction measured from the top: 0.45 of a height of 1000 leaves 450 rows of
  // sky.
  float horizon = k.h * static_cast<float>(k.row.number("horizon", 0.45));
  k.c.gradient(0, 0, k.w, horizon, k.colour.shade(0.45f), k.colour);
  k.c.ellipse(k.w * 0.88f, k.h * 0.12f, k.h * 0.07f, k.h * 0.07f, Colour{1, 0.88f, 0.3f, 1});
  k.c.ellipse(k.w * 0.2f, horizon + k.h * 0.05f, k.w * 0.35f, k.h * 0.14f, kGrass.shade(0.15f));
  k.c.ellipse(k.w * 0.75f, horizon + k.h * 0.06f, k.w * 0.4f, k.h * 0.12f, kGrass.shade(0.1f));
  // Painted after the hills to cover their lower parts. The first hill, for example, is left
  // standing 0.09 of the height above the horizon.
  k.c.gradient(0, horizon, k.w, k.h - horizon, kGrass, kGrass.shade(-0.25f));
  if (k.row.has("road")) {
    auto ys = k.row.list("road");
    if (ys.size() == 2) {
      // Flipping y swaps the ends: road=100,200 in a picture 600 high gives y0 = 400 and y1 = 500.
      // Without exactly two entries no band is drawn.
      float y0 = k.h - std::strtof(ys[1].c_str(), nullptr), y1 = k.h - std::strtof(ys[0].c_str(), nullptr);
      k.c.rect(0, y0, k.w, y1 - y0, kAsphalt);
      for (float x = 20; x < k.w; x += 120) k.c.rect(x, (y0 + y1) / 2 - 4, 60, 8, kWhite);
    }
  }
  std::vector<Pt> path = glPoints(k.row.get("path"), k.h);
  // Edge, asphalt and centre line each run over the whole path before the next layer starts. Done
  // segment by segment, the dark edge of one piece would cut across the asphalt of the one before.
  // The widths 40 and 32 leave an edge of 4 on each side.
  for (size_t i = 0; i + 1 < path.size(); ++i) k.c.line(path[i], path[i + 1], 40, kAsphalt.shade(-0.3f));
  for (size_t i = 0; i + 1 < path.size(); ++i) k.c.line(path[i], path[i + 1], 32, kAsphalt);
  for (size_t i = 0; i + 1 < path.size(); ++i) k.c.line(path[i], path[i + 1], 3, Colour{1, 1, 1, 0.7f});
  k.label_in(k.w * 0.02f, k.h * 0.01f, k.w * 0.4f, k.h * 0.06f, k.colour);
}

// A race-road tile, seamless left to right: sky, grass verges, two lanes. The
// road band is given in GL space (lanes=y0,y1); line=start|finish at at=x adds
// a chequered line and a banner.
void shapeRoad(const Ctx& k) {
  auto lanes = k.row.list("lanes");
  // lanes= counts only with exactly two entries; otherwise the road lies between 25% and 60% of
  // the height, measured from the bottom.
  float roadLow = lanes.size() == 2 ? std::strtof(lanes[0].c_str(), nullptr) : k.h * 0.25f;
  float roadHigh = lanes.size() == 2 ? std::strtof(lanes[1].c_str(), nullptr) : k.h * 0.6f;
  float top = k.h - roadHigh, bottom = k.h - roadLow;  // picture rows
  // With the default lanes and a height of 800, top is 320, bottom is 600 and the horizon lies at
  // 224.
  float horizon = top - k.h * 0.12f;
  k.c.gradient(0, 0, k.w, horizon, k.colour.shade(0.45f), k.colour);
  // The hills repeat every 256 columns and the lane dashes every 128, so tiles join without a
  // break when the width is a multiple of 256.
  for (float x = 0; x < k.w; x += 256) k.c.ellipse(x + 128, horizon, 150, 50, kGrass.shade(0.2f));
  k.c.rect(0, horizon, k.w, k.h - horizon, kGrass);
  k.c.rect(0, top - 10, k.w, bottom - top + 20, Colour{0.85f, 0.85f, 0.8f, 1});
  k.c.rect(0, top, k.w, bottom - top, kAsphalt);
  float mid = (top + bottom) / 2;
  for (float x = 0; x < k.w; x += 128) k.c.rect(x + 24, mid - 5, 80, 10, kWhite);
  std::string line = k.row.get("line");
  // A value other than "finish" is drawn as a start line.
  if (!line.empty()) {
    float at = static_cast<float>(k.row.number("at", k.w / 2));
    const float cell = 20;
    // Two columns of squares, one on each side of at. The last row is cut to what remains, so a
    // band 50 high gets rows of 20, 20 and 10.
    for (int col = 0; col < 2; ++col)
      for (int r = 0; top + r * cell < bottom; ++r)
        k.c.rect(at - cell + col * cell, top + r * cell, cell, std::min(cell, bottom - top - r * cell),
                 (r + col) % 2 ? kInk : kWhite);
    float bannerY = horizon - k.h * 0.2f;
    // The two poles stand between at - 130 and at + 130 and end at the road's upper edge, which
    // keeps the lanes clear.
    k.c.rect(at - 130, bannerY, 8, top - bannerY, kInk);
    k.c.rect(at + 122, bannerY, 8, top - bannerY, kInk);
    k.c.roundRect(at - 140, bannerY, 280, 70, 12,
                  line == "finish" ? Colour{0.85f, 0.15f, 0.15f, 1} : Colour{0.15f, 0.55f, 0.2f, 1});
    k.c.text(line == "finish" ? "FINISH" : "START", at - 130, bannerY + 6, 260, 58, kWhite, kInk);
  }
  k.label_in(k.w * 0.35f, k.h * 0.935f, k.w * 0.3f, k.h * 0.05f, kGrass);
}

// Opaque cover with a round opening of hole= pixels in the middle.
void shapeCover(const Ctx& k) {
  // Alpha is forced to 1, so a translucent colour= still covers fully.
  k.c.rect(0, 0, k.w, k.h, k.colour.withAlpha(1));
  // hole= is a diameter: the default of 300 gives a radius of 150.
  float r = static_cast<float>(k.row.number("hole", 300)) / 2;
  k.c.ellipse(k.w / 2, k.h / 2, r, r, kWhite, Blend::Erase);
}

void shapeShadow(const Ctx& k) { k.c.ellipse(k.w / 2, k.h / 2, k.w / 2, k.h / 2, k.colour); }

// A tyre with spokes and a red mark, so that turning shows.
void shapeTyre(const Ctx& k) {
  float cx = k.w / 2, cy = k.h / 2, r = std::min(k.w, k.h) / 2;
  k.c.ellipse(cx, cy, r, r, k.colour);
  k.c.ellipse(cx, cy, r * 0.6f, r * 0.6f, Colour{0.7f, 0.7f, 0.72f, 1});
  for (int i = 0; i < 4; ++i) {
    // Quarter turns, which give four spokes at right angles.
    float a = i * 3.14159265f / 2;
    k.c.line({cx, cy}, {cx + std::cos(a) * r * 0.55f, cy + std::sin(a) * r * 0.55f}, r * 0.12f, kInk);
  }
  k.c.ellipse(cx, cy, r * 0.18f, r * 0.18f, kInk);
  // The mark covers 0.7 to 0.9 of the radius, on the rubber between the 0.6 disc and the edge.
  k.c.ellipse(cx, cy - r * 0.8f, r * 0.1f, r * 0.1f, Colour{0.9f, 0.2f, 0.2f, 1});
}

void shapeBar(const Ctx& k) {
  // At least 2 pixels, so a thin bar keeps a visible rim: a height of 10 would give only 1.2.
  float b = std::max(2.0f, k.h * 0.12f);
  k.c.roundRect(0, 0, k.w, k.h, k.h / 2, k.colour.shade(-0.45f));
  k.c.roundRect(b, b, k.w - 2 * b, k.h - 2 * b, k.h / 2 - b, k.colour);
  k.c.roundRect(b * 2, b * 1.5f, k.w - 4 * b, (k.h - 2 * b) * 0.3f, k.h / 4, Colour{1, 1, 1, 0.3f});
  // The label starts half a height in from each end and so stays clear of the round caps.
  k.label_in(k.h / 2, b, k.w - k.h, k.h - 2 * b, k.colour);
}

// Accelerator pedal: a rubber plate with ridges.
void shapePedal(const Ctx& k) {
  float b = k.border();
  k.c.roundRect(0, 0, k.w, k.h, k.w * 0.18f, k.colour.shade(-0.5f));
  k.c.roundRect(b, b, k.w - 2 * b, k.h - 2 * b, k.w * 0.18f - b, k.colour);
  // The ridges run from 34% to 87% of the height, below the label, which ends at 30%.
  for (int i = 0; i < 5; ++i)
    k.c.roundRect(k.w * 0.18f, k.h * (0.34f + i * 0.12f), k.w * 0.64f, k.h * 0.05f, k.h * 0.025f, k.colour.shade(0.3f));
  k.label_in(k.w * 0.1f, k.h * 0.06f, k.w * 0.8f, k.h * 0.24f, k.colour);
}

// Gear knob on a short lever: the pivot is the middle of the right edge and
// the knob sits right beside it (its centre a knob's radius and a little from
// the edge), so that turning the lever keeps the knob where the pivot is
// placed. The lever stub points away to the left, under what covers it.
void shapeStick(const Ctx& k) {
  // In a 200x100 picture the knob has radius 45 and its centre at x = 150, so its right side ends
  // 5 short of the edge.
  const float knobR = k.h * 0.45f, cx = k.w - knobR - k.h * 0.05f, cy = k.h / 2;
  // A wide dark line under a narrower light one gives the lever its rim. Both are drawn before the
  // knob, which hides their right end.
  k.c.line({k.h * 0.1f, cy}, {cx, cy}, k.h * 0.26f, Colour{0.25f, 0.25f, 0.28f, 1});
  k.c.line({k.h * 0.1f, cy}, {cx, cy}, k.h * 0.14f, Colour{0.6f, 0.6f, 0.65f, 1});
  k.c.ellipse(cx, cy, knobR, knobR, k.colour.shade(-0.45f));
  k.c.ellipse(cx, cy, knobR * 0.88f, knobR * 0.88f, k.colour);
  k.c.ellipse(cx - knobR * 0.2f, k.h * 0.35f, knobR * 0.35f, knobR * 0.2f, Colour{1, 1, 1, 0.35f});
  k.label_in(cx - knobR * 0.65f, k.h * 0.3f, knobR * 1.3f, k.h * 0.4f, k.colour);
  // arrows=1: an up and a down arrow on the knob, the cue that it is dragged.
  if (k.row.get("arrows") == "1") {
    // At a height of 100 the arrow tips reach about 22 from the centre, well inside the knob's
    // inner disc of nearly 40.
    const float a = knobR * 0.34f, gap = knobR * 0.12f;
    k.c.polygon({{cx - a, cy - gap}, {cx, cy - gap - a * 1.1f}, {cx + a, cy - gap}}, kWhite);
    k.c.polygon({{cx - a, cy + gap}, {cx + a, cy + gap}, {cx, cy + gap + a * 1.1f}}, kWhite);
  }
}

// The inside of a bus seen through its windows: a row of seat backs.
void shapeSeats(const Ctx& k) {
  k.c.roundRect(0, 0, k.w, k.h, k.h * 0.1f, k.colour);
  // The number of seats follows the proportions: 400x100 gives 400 / 90, cut to 4 seats of 100
  // each. At least one is kept, because step divides by it.
  const int seats = std::max(1, static_cast<int>(k.w / (k.h * 0.9f)));
  const float step = k.w / seats;
  for (int i = 0; i < seats; ++i) {
    // 12% of each step stays free on both sides of a seat 76% wide.
    float x = i * step + step * 0.12f;
    k.c.roundRect(x, k.h * 0.35f, step * 0.76f, k.h * 0.6f, step * 0.15f, k.colour.shade(0.35f).shade(-0.1f));
    k.c.roundRect(x + 4, k.h * 0.35f + 4, step * 0.76f - 8, k.h * 0.18f, step * 0.1f, k.colour.shade(0.5f));
  }
  k.label_in(k.w * 0.3f, k.h * 0.04f, k.w * 0.4f, k.h * 0.26f, k.colour);
}

// Popup panel: border, body and a lighter inner field; the label near the top.
void shapePanel(const Ctx& k) {
  float b = k.border() * 1.5f, r = std::min(k.w, k.h) * 0.1f;
  k.c.roundRect(0, 0, k.w, k.h, r, k.colour.shade(-0.45f));
  k.c.roundRect(b, b, k.w - 2 * b, k.h - 2 * b, r - b, k.colour);
  // The inner field starts at 22% of the height, just below the label box, which ends at 20%.
  k.c.roundRect(b * 3, k.h * 0.22f, k.w - 6 * b, k.h * 0.7f, r * 0.7f, k.colour.shade(0.35f));
  k.label_in(b * 2, b, k.w - 4 * b, k.h * 0.2f - b, k.colour);
}

void shapeOverlay(const Ctx& k) {
  k.c.rect(0, 0, k.w, k.h, k.colour);
  k.label_in(k.w * 0.02f, k.h * 0.01f, k.w * 0.3f, k.h * 0.05f, k.colour);
}

void shapeHouse(const Ctx& k) {
  float wallTop = k.h * 0.42f, b = k.border();
  k.c.rect(k.w * 0.1f, wallTop, k.w * 0.8f, k.h - wallTop, k.colour.shade(-0.4f));
  k.c.rect(k.w * 0.1f + b, wallTop, k.w * 0.8f - 2 * b, k.h - wallTop - b, k.colour);
  // The roof is drawn after the walls and reaches 2 rows below their top, which leaves no gap at
  // the joint.
  k.c.polygon({{0, wallTop + 2}, {k.w / 2, 0}, {k.w, wallTop + 2}}, Colour{0.75f, 0.2f, 0.15f, 1});
  k.c.rect(k.w * 0.62f, k.h * 0.62f, k.w * 0.16f, k.h * 0.38f - b, Colour{0.5f, 0.3f, 0.15f, 1});
  k.c.rect(k.w * 0.2f, k.h * 0.55f, k.w * 0.2f, k.h * 0.18f, kGlass);
  k.label_in(k.w * 0.2f, k.h * 0.76f, k.w * 0.4f, k.h * 0.2f, k.colour);
}

// A road with a zebra crossing and a traffic light, which stands at light=
// (a fraction of the width) beside the crossing.
void shapeCrossing(const Ctx& k) {
  float top = k.h * 0.35f;
  k.c.rect(0, top, k.w, k.h - top, kAsphalt);
  // Stripes half a step wide start at 30%, 36% and so on up to 60% of the width, six in all.
  for (float x = k.w * 0.3f; x < k.w * 0.65f; x += k.w * 0.06f)
    k.c.rect(x, top + 4, k.w * 0.03f, k.h - top - 8, kWhite);
  // The pole's place as a fraction of the width: 0.88 of 500 puts it at 440.
  float px = k.w * static_cast<float>(k.row.number("light", 0.88));
  k.c.rect(px - 3, k.h * 0.05f, 6, k.h * 0.6f, kInk);
  k.c.roundRect(px - k.h * 0.09f, 0, k.h * 0.18f, k.h * 0.42f, 4, kInk);
  const Colour lights[] = {{0.95f, 0.2f, 0.2f, 1}, {1, 0.8f, 0.1f, 1}, {0.2f, 0.85f, 0.3f, 1}};
  // The lamp centres lie at 7%, 20% and 33% of the height; the lowest ends at 38.5%, inside the
  // housing's 42%.
  for (int i = 0; i < 3; ++i) k.c.ellipse(px, k.h * (0.07f + i * 0.13f), k.h * 0.055f, k.h * 0.055f, lights[i]);
  k.label_in(k.w * 0.02f, top + 4, k.w * 0.26f, k.h - top - 8, kAsphalt);
}

void shapeFlag(const Ctx& k) {
  k.c.rect(k.w * 0.12f, 0, k.w * 0.08f, k.h, kInk);
  k.c.polygon({{k.w * 0.2f, 0}, {k.w, k.h * 0.22f}, {k.w * 0.2f, k.h * 0.45f}}, k.colour);
}

// Particle textures.
void shapeSpark(const Ctx& k) { k.c.glow(k.w / 2, k.h / 2, std::min(k.w, k.h) / 2, k.colour); }

void shapeStar(const Ctx& k) {
  float cx = k.w / 2, cy = k.h / 2, R = std::min(k.w, k.h) / 2, r = R * 0.42f;
  std::vector<Pt> outer, inner;
  for (int i = 0; i < 5; ++i) {
    // Starts at minus 90 degrees, which points up because y grows downwards. The tips follow every
    // 72 degrees, with the inner corners 36 degrees after each.
    float a = -3.14159265f / 2 + i * 2 * 3.14159265f / 5;
    outer.push_back({cx + R * std::cos(a), cy + R * std::sin(a)});
    inner.push_back({cx + r * std::cos(a + 3.14159265f / 5), cy + r * std::sin(a + 3.14159265f / 5)});
  }
  k.c.polygon(inner, k.colour);
  // The star is put together from a pentagon and five triangles, each piece convex. Tip i sits
  // between inner corners i - 1 and i; (i + 4) % 5 is i - 1 with wrap-around, so tip 0 uses
  // corners 4 and 0.
  for (int i = 0; i < 5; ++i) k.c.polygon({inner[(i + 4) % 5], outer[i], inner[i]}, k.colour);
}

// The camera target: never shown, a crosshair so it is recognisable if it is.
void shapeHidden(const Ctx& k) {
  k.c.rect(0, 0, k.w, k.h, k.colour);
  k.c.line({0, 0}, {k.w, k.h}, 2, kInk);
  k.c.line({k.w, 0}, {0, k.h}, 2, kInk);
}

// Shapes registered by the files under shapes/.
std::vector<std::pair<std::string, ShapeFn>>& registeredShapes() {
  // A static inside the function exists from the first call on, so a ShapeRegistration made during
  // static initialisation can add to it, whatever order the files are initialised in.
  static std::vector<std::pair<std::string, ShapeFn>> shapes;
  return shapes;
}

const std::vector<std::pair<std::string, ShapeFn>>& shapeTable() {
  // The registered shapes are copied on the first call, and one registered after that is not seen.
  static const std::vector<std::pair<std::string, ShapeFn>> table = [] {
    std::vector<std::pair<std::string, ShapeFn>> all = {
        {"rect", shapeRect},       {"round", shapeRound}, {"circle", shapeCircle},     {"button", shapeButton},
        {"bus", shapeBus},         {"tree", shapeTree},   {"cloud", shapeCloud},       {"background", shapeBackground},
        {"road", shapeRoad},       {"cover", shapeCover}, {"shadow", shapeShadow},     {"tyre", shapeTyre},
        {"bar", shapeBar},         {"pedal", shapePedal}, {"stick", shapeStick},       {"panel", shapePanel},
        {"overlay", shapeOverlay}, {"house", shapeHouse}, {"crossing", shapeCrossing}, {"flag", shapeFlag},
        {"seats", shapeSeats},     {"spark", shapeSpark}, {"star", shapeStar},         {"hidden", shapeHidden},
    };
    // Added behind the built-in shapes. drawPicture takes the first match, so a registered shape
    // can't replace a built-in one of the same name.
    all.insert(all.end(), registeredShapes().begin(), registeredShapes().end());
    return all;
  }();
  return table;
}

}  // namespace

ShapeRegistration::ShapeRegistration(const char* name, ShapeFn fn) { registeredShapes().emplace_back(name, fn); }

// Returns the fill and then the outline. Light backgrounds, above 0.72 luma, get dark letters with
// a pale outline; the others get white letters with a dark shade of the background around them.
std::pair<Colour, Colour> labelColours(Colour c) {
  if (c.luma() > 0.72f) return {kInk, Colour{1, 1, 1, 0.9f}};
  return {kWhite, c.shade(-0.7f).withAlpha(1)};
}

// Draws the bus facing right inside the box x, y, w, h. Positions are fractions of that box, so
// that shapeBus can shift and narrow it with inset.
void drawBus(Canvas& c, float x, float y, float w, float h, Colour body, bool openWindows, bool wheels,
             const std::string& label) {
  const float wheelR = h * 0.17f;
  // The wheels hang out below the body. At h = 100 the wheel radius is 17 and the body ends at
  // 86.4, while the wheels are centred at 83 and touch the bottom at 100. Without wheels the body
  // fills the full height.
  const float bodyH = wheels ? h - wheelR * 0.8f : h;
  const float b = std::max(2.0f, h * 0.025f);
  c.roundRect(x, y, w, bodyH, h * 0.1f, body.shade(-0.45f));
  c.roundRect(x + b, y + b, w - 2 * b, bodyH - 2 * b, h * 0.1f - b, body);
  c.rect(x + b, y + bodyH * 0.58f, w - 2 * b, bodyH * 0.05f, body.shade(-0.3f));
  c.rect(x + b, y + bodyH * 0.88f, w - 2 * b, bodyH * 0.1f, Colour{0.2f, 0.2f, 0.22f, 1});

  // Windows: four side windows, the door and the windscreen at the front (right).
  struct Win {
    float x0, x1, y0, y1;
  };
  std::vector<Win> windows;
  // Each side window is 0.125 of the width with a gap of 0.02; the fourth ends at 0.61, short of
  // the door at 0.66.
  for (int i = 0; i < 4; ++i) windows.push_back({0.05f + i * 0.145f, 0.175f + i * 0.145f, 0.12f, 0.5f});
  windows.push_back({0.66f, 0.77f, 0.12f, 0.84f});  // door
  windows.push_back({0.81f, 0.965f, 0.12f, 0.5f});  // windscreen
  for (const Win& wn : windows) {
    float wx = x + w * wn.x0, wy = y + bodyH * wn.y0, ww = w * (wn.x1 - wn.x0), wh = bodyH * (wn.y1 - wn.y0);
    c.roundRect(wx - b, wy - b, ww + 2 * b, wh + 2 * b, h * 0.03f, body.shade(-0.5f));
    if (openWindows) {
      // Erasing cuts through the body and the frame painted before it, so whatever lies behind the
      // picture shows. The thin glass tint has to come afterwards, or it would be erased as well.
      c.roundRect(wx, wy, ww, wh, h * 0.02f, kWhite, Blend::Erase);
      c.roundRect(wx, wy, ww, wh, h * 0.02f, kGlass.withAlpha(0.25f));
    } else {
      c.roundRect(wx, wy, ww, wh, h * 0.02f, kGlass);
      c.polygon({{wx + ww * 0.15f, wy + wh}, {wx + ww * 0.45f, wy}, {wx + ww * 0.6f, wy}, {wx + ww * 0.3f, wy + wh}},
                Colour{1, 1, 1, 0.35f});
    }
  }
  c.ellipse(x + w - b * 2.5f, y + bodyH * 0.72f, h * 0.045f, h * 0.045f, Colour{1, 0.95f, 0.6f, 1});
  c.ellipse(x + b * 2.5f, y + bodyH * 0.72f, h * 0.035f, h * 0.035f, Colour{0.9f, 0.2f, 0.15f, 1});

  if (wheels) {
    for (float fx : {0.232f, 0.741f}) {
      float cx = x + w * fx, cy = y + h - wheelR;
      c.ellipse(cx, cy, wheelR * 1.15f, wheelR * 1.15f, body.shade(-0.5f));
      c.ellipse(cx, cy, wheelR, wheelR, Colour{0.12f, 0.12f, 0.13f, 1});
      c.ellipse(cx, cy, wheelR * 0.5f, wheelR * 0.5f, Colour{0.7f, 0.7f, 0.72f, 1});
    }
  }
  auto [fill, outline] = labelColours(body);
  // The text lies under the side windows and ends at 0.65 of the width, just before the door.
  c.text(label, x + w * 0.05f, y + bodyH * 0.6f, w * 0.6f, bodyH * 0.27f, fill, outline);
}

const std::vector<std::string>& pictureShapes() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const auto& [name, fn] : shapeTable()) out.push_back(name);
    return out;
  }();
  return names;
}

// The row's width and height must be set beforehand. On an unknown shape the canvas comes back
// undrawn and error is set; otherwise error isn't touched.
Canvas drawPicture(const Row& row, std::string& error) {
  Canvas canvas(row.width, row.height);
  const std::string shape = row.get("shape", "rect");
  for (const auto& [name, fn] : shapeTable()) {
    if (name != shape) continue;
    // Scenery is art, not a sign: whatever a row says, it carries no caption.
    static const std::set<std::string> scenery = {"background", "road", "tree", "cloud", "house", "crossing"};
    // The context refers to the canvas declared above, so what fn paints is what gets returned.
    // Scenery shapes receive an empty label and can keep their label calls.
    ShapeContext k{canvas,
                   row,
                   Colour::parse(row.get("colour"), Colour{0.8f, 0.8f, 0.8f, 1}),
                   scenery.count(shape) ? std::string() : row.get("label"),
                   static_cast<float>(row.width),
                   static_cast<float>(row.height)};
    fn(k);
    return canvas;
  }
  error = "unknown shape \"" + shape + "\"";
  return canvas;
}

}  // namespace assets
