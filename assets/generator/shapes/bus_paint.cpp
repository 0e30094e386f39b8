// Shapes of the Bus Paint pictures: the garage, the side-on bus with its
// coats, windows and patterns (all drawn in one 840 x 500 frame so they lie
// exactly over each other), dust, drops, puddles, the washing tools,
// stickers and the panel icons.
#include <cmath>
#include <string>

#include "assets/generator/shape.h"

namespace assets {

namespace {

using Ctx = ShapeContext;

// Within this unnamed namespace the name hides the shared kGlass of shape.h, so panes drawn here
// take this slightly different tint.
const Colour kGlass{0.7f, 0.88f, 0.98f, 1};

// The bus frame, in the picture's pixels (y down) of an 840 x 500 picture;
// other sizes scale it.
struct BusFrame {
  float sx, sy;
  float x(float v) const { return v * sx; }
  float y(float v) const { return v * sy; }
};
// Width and height scale separately: a 420 x 250 picture gives 0.5 for both, and body edge 800
// lands at pixel 400. Layers line up only if they are made at the same size.
BusFrame frameOf(const Ctx& k) { return {k.w / 840.0f, k.h / 500.0f}; }
// Body x 40..800, y 120..400; tyre arches round (250, 408) and (640, 403).
constexpr float kBodyL = 40, kBodyR = 800, kBodyT = 120, kBodyB = 400;
constexpr float kArchR = 64;
const Pt kArches[2] = {{250, 408}, {640, 403}};

// Cuts the wheel openings back to transparent. The cut takes away whatever is already on the
// canvas there, so call it after the body or marks are painted. The bus and the pattern both use
// it, which keeps their openings in the same place.
void eraseArches(const Ctx& k, const BusFrame& f) {
  for (const Pt& a : kArches) k.c.ellipse(f.x(a.x), f.y(a.y), f.x(kArchR), f.y(kArchR), kWhite, Blend::Erase);
}

// Window panes along the side and the windscreen at the front (right).
template <class Fn>
void forEachWindow(const BusFrame& f, Fn fn) {
  // Panes start at 80, 180 ... 580 and are 80 wide, leaving gaps of 20; the last one ends at 660,
  // clear of the door at 700.
  for (int i = 0; i < 6; ++i) fn(f.x(80 + i * 100.0f), f.y(160), f.x(80), f.y(90));
  fn(f.x(700), f.y(160), f.x(80), f.y(120));  // the door's window
}

// A side-on bus body in the picture's colour, windows glazed, arches cut out.
void shapePaintBus(const Ctx& k) {
  // Painted back to front: outline, body, stripe, panes, door, lamp, then the arch cuts, with
  // rings and label last. Moving a step changes what covers what; the door, for instance, hides
  // the stripe where they cross.
  const BusFrame f = frameOf(k);
  const Colour body = k.colour, dark = k.colour.shade(-0.45f);
  k.c.roundRect(f.x(kBodyL), f.y(kBodyT), f.x(kBodyR - kBodyL), f.y(kBodyB - kBodyT), f.x(40), dark);
  // Inset by 6 on each side, which leaves the dark shape behind showing as an outline. The corner
  // radius drops by the same 6, from 40 to 34, so the rim keeps its width round the corners.
  k.c.roundRect(f.x(kBodyL + 6), f.y(kBodyT + 6), f.x(kBodyR - kBodyL - 12), f.y(kBodyB - kBodyT - 12), f.x(34), body);
  k.c.rect(f.x(kBodyL + 6), f.y(300), f.x(kBodyR - kBodyL - 12), f.y(14), dark);  // side stripe
  forEachWindow(f, [&](float x, float y, float w, float h) {
    k.c.roundRect(x, y, w, h, f.x(10), dark);
    // This inset is in plain pixels, not frame units, so the pane's frame stays 4 pixels wide at
    // any picture size.
    k.c.roundRect(x + 4, y + 4, w - 8, h - 8, f.x(8), kGlass);
  });
  k.c.rect(f.x(700), f.y(285), f.x(80), f.y(110), dark);  // door
  k.c.rect(f.x(706), f.y(291), f.x(68), f.y(100), body.shade(0.15f));
  k.c.ellipse(f.x(792), f.y(350), f.x(10), f.y(16), Colour{1, 0.95f, 0.6f, 1});  // lamp
  eraseArches(k, f);
  // The rings follow the cut so that it cannot remove any of them. A ring has one radius, taken
  // from the x scale, while the cut scales by x and y; the two match when the picture keeps the
  // 840:500 ratio.
  for (const Pt& a : kArches) k.c.ring(f.x(a.x), f.y(a.y), f.x(kArchR + 3), f.x(6), dark);
  // The box spans y 320 to 390, below the stripe that ends at 314, and stops at x 620, short of
  // the door. Coming after the arch cuts, the letters are not cut where they cross an opening.
  k.label_in(f.x(120), f.y(320), f.x(500), f.y(70), body);
}

// The window panes alone, framed in the coat's colour.
void shapeBusWindows(const Ctx& k) {
  // Takes its positions from forEachWindow, as the bus does, so these panes fall exactly on the
  // bus's own. Change the layout there and both follow.
  const BusFrame f = frameOf(k);
  const Colour frame = k.colour.shade(-0.3f);
  forEachWindow(f, [&](float x, float y, float w, float h) {
    k.c.roundRect(x, y, w, h, f.x(10), frame);
    k.c.roundRect(x + 6, y + 6, w - 12, h - 12, f.x(8), kGlass);
    k.c.line({x + w * 0.25f, y + h * 0.75f}, {x + w * 0.6f, y + h * 0.2f}, f.x(6), Colour{1, 1, 1, 0.6f});
  });
}

// --- Patterns -----------------------------------------------------------------------------

void star(Canvas& c, float cx, float cy, float R, Colour col) {
  // Outer points sit 72 degrees apart starting at -90, which is straight up because y runs down;
  // the inner points lie 36 degrees further on, at 0.42 of the radius.
  const float r = R * 0.42f;
  std::vector<Pt> outer, inner;
  for (int i = 0; i < 5; ++i) {
    const float a = -kPi / 2 + i * 2 * kPi / 5;
    outer.push_back({cx + R * std::cos(a), cy + R * std::sin(a)});
    inner.push_back({cx + r * std::cos(a + kPi / 5), cy + r * std::sin(a + kPi / 5)});
  }
  c.polygon(inner, col);
  // Each tip joins the inner points on either side of it. Adding 4 modulo 5 means "one back"
  // without a negative index: tip 0 uses inner points 4 and 0. Pentagon and tips are all convex
  // polygons.
  for (int i = 0; i < 5; ++i) c.polygon({inner[(i + 4) % 5], outer[i], inner[i]}, col);
}

// `s` is roughly half the width: the lobes reach 1.05 s to each side, the top is 0.85 s above the
// centre and the point 1.1 s below it.
void heart(Canvas& c, float cx, float cy, float s, Colour col) {
  c.ellipse(cx - s * 0.5f, cy - s * 0.3f, s * 0.55f, s * 0.55f, col);
  c.ellipse(cx + s * 0.5f, cy - s * 0.3f, s * 0.55f, s * 0.55f, col);
  c.polygon({{cx - s * 1.03f, cy - s * 0.1f}, {cx + s * 1.03f, cy - s * 0.1f}, {cx, cy + s * 1.1f}}, col);
}

// Marks of one pattern kind over the box (x, y, w, h); `s` is the mark size.
void patternMarks(Canvas& c, const std::string& kind, float x, float y, float w, float h, float s, Colour col) {
  // A dark mark gets a light edge and a light mark a dark one. Only the stars use it.
  const Colour outline = col.luma() > 0.5f ? kInk.withAlpha(0.6f) : kWhite.withAlpha(0.6f);
  // Loops test where a mark starts or is centred, so marks can run past the box edges and the
  // caller has to trim or cover them. `s` must be above zero, or the loops would never advance.
  if (kind == "stripes") {
    for (float px = x; px < x + w; px += s * 2.2f) c.rect(px, y, s * 0.9f, h, col);
  } else if (kind == "dots") {
    for (float py = y + s * 0.8f; py < y + h; py += s * 1.8f)
      for (float px = x + s * 0.8f; px < x + w; px += s * 1.8f) c.ellipse(px, py, s * 0.55f, s * 0.55f, col);
  } else if (kind == "zigzag") {
    for (float py = y + s; py < y + h; py += s * 2.2f)
      for (float px = x; px < x + w; px += s * 2) {
        c.line({px, py}, {px + s, py - s * 0.8f}, s * 0.35f, col);
        c.line({px + s, py - s * 0.8f}, {px + 2 * s, py}, s * 0.35f, col);
      }
  } else if (kind == "checks") {
    // Odd rows shift by one cell, 1.2 s, which is half the 2.4 s step, and that makes a
    // chessboard. The other kinds that count rows stagger them in a similar way.
    int row = 0;
    for (float py = y; py < y + h; py += s * 1.2f, ++row)
      for (float px = x + (row % 2) * s * 1.2f; px < x + w; px += s * 2.4f) c.rect(px, py, s * 1.2f, s * 1.2f, col);
  } else if (kind == "stars") {
    int row = 0;
    for (float py = y + s; py < y + h; py += s * 2.2f, ++row)
      for (float px = x + s + (row % 2) * s * 1.2f; px < x + w; px += s * 2.4f) {
        // The larger star goes first, so a rim of it stays visible round the coloured one.
        star(c, px, py, s * 0.95f, outline);
        star(c, px, py, s * 0.8f, col);
      }
  } else if (kind == "hearts") {
    int row = 0;
    for (float py = y + s; py < y + h; py += s * 2.4f, ++row)
      for (float px = x + s + (row % 2) * s * 1.3f; px < x + w; px += s * 2.6f) heart(c, px, py, s * 0.6f, col);
  } else if (kind == "waves") {
    for (float py = y + s; py < y + h; py += s * 2)
      for (float px = x; px < x + w; px += s * 0.25f) {
        // One wave is 4 s long, drawn as 16 short lines. `b` is the height at the next step's
        // start, so the pieces join without gaps.
        const float a = std::sin(px / s * kPi / 2) * s * 0.45f,
                    b = std::sin((px + s * 0.25f) / s * kPi / 2) * s * 0.45f;
        c.line({px, py + a}, {px + s * 0.25f, py + b}, s * 0.3f, col);
      }
  } else if (kind == "diamonds") {
    int row = 0;
    for (float py = y + s; py < y + h; py += s * 1.6f, ++row)
      for (float px = x + s + (row % 2) * s; px < x + w; px += s * 2)
        c.polygon({{px, py - s * 0.75f}, {px + s * 0.5f, py}, {px, py + s * 0.75f}, {px - s * 0.5f, py}}, col);
  } else {  // rings
    // Any kind not matched above also ends up here, so a misspelt name draws rings and gives no
    // error.
    int row = 0;
    for (float py = y + s; py < y + h; py += s * 2, ++row)
      for (float px = x + s + (row % 2) * s; px < x + w; px += s * 2) c.ring(px, py, s * 0.65f, s * 0.25f, col);
  }
}

// A pattern over the bus body (transparent around the marks, so the coat
// shows), or with swatch=1 a square sample on a grey card.
void shapePattern(const Ctx& k) {
  const std::string kind = k.row.get("kind", "dots");
  if (k.row.get("swatch") == "1") {
    // Marks over a grey card, then the frame drawn over their ends.
    const float b = k.border() * 2;
    k.c.rect(0, 0, k.w, k.h, Colour{0.47f, 0.56f, 0.61f, 1});
    patternMarks(k.c, kind, b, b, k.w - 2 * b, k.h - 2 * b, k.w * 0.14f, k.colour);
    k.c.rect(0, 0, k.w, b, kInk);
    k.c.rect(0, k.h - b, k.w, b, kInk);
    k.c.rect(0, 0, b, k.h, kInk);
    k.c.rect(k.w - b, 0, b, k.h, kInk);
    return;
  }
  const BusFrame f = frameOf(k);
  // The area is 10 units inside the body edge: x 50 to 790 and y 130 to 390 at full size.
  const float x = f.x(kBodyL + 10), y = f.y(kBodyT + 10), w = f.x(kBodyR - kBodyL - 20), h = f.y(kBodyB - kBodyT - 20);
  patternMarks(k.c, kind, x, y, w, h, f.x(36), k.colour);
  // Keep the marks on the body.
  k.c.rect(0, 0, k.w, y, kWhite, Blend::Erase);
  // Together the four strips clear everything outside that area, including marks that overran it.
  // Window panes are not cut, so marks cross them; the "buswindows" picture can cover those when
  // laid on top.
  k.c.rect(0, y + h, k.w, k.h - y - h, kWhite, Blend::Erase);
  k.c.rect(0, 0, x, k.h, kWhite, Blend::Erase);
  k.c.rect(x + w, 0, k.w - x - w, k.h, kWhite, Blend::Erase);
  eraseArches(k, f);
}

// --- Washing --------------------------------------------------------------------------------

// Blotches of dirt, dense enough to hide the bus beneath.
void shapeDust(const Ctx& k) {
  // A fixed seed gives the same blotches on every run. The arithmetic is unsigned, so its overflow
  // wraps by definition, and the result lies from 0 to 1 inclusive.
  unsigned seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<float>((seed >> 8) & 0xffff) / 65535.0f;
  };
  k.c.roundRect(k.w * 0.02f, k.h * 0.05f, k.w * 0.96f, k.h * 0.9f, k.h * 0.15f, k.colour.withAlpha(0.8f));
  for (int i = 0; i < 160; ++i) {
    // Every blotch takes five numbers from one sequence, so adding, dropping or reordering a call
    // to `next` changes all the blotches that follow. Centres stay within 6 to 94% of the width
    // and 10 to 90% of the height.
    const float cx = k.w * (0.06f + 0.88f * next()), cy = k.h * (0.1f + 0.8f * next());
    const float r = k.h * (0.04f + 0.08f * next());
    const Colour c = k.colour.shade(next() * 0.5f - 0.3f).withAlpha(0.75f + 0.25f * next());
    k.c.ellipse(cx, cy, r * 1.3f, r, c);
  }
}

void shapeDrop(const Ctx& k) {
  // The circle rests one pixel above the bottom edge: at 100 x 150, r is 46 and cy is 103, so it
  // ends at 149.
  const float cx = k.w / 2, r = k.w * 0.46f, cy = k.h - r - 1;
  // The triangle's base lies 0.35 r above the circle's centre, where the circle is about 0.937 r
  // wide on each side. At 0.93 r the corners fall just inside it, so the sides run smoothly into
  // the round part.
  k.c.polygon({{cx, 1}, {cx + r * 0.93f, cy - r * 0.35f}, {cx - r * 0.93f, cy - r * 0.35f}}, k.colour.shade(-0.3f));
  k.c.ellipse(cx, cy, r, r, k.colour.shade(-0.3f));
  k.c.polygon({{cx, 4}, {cx + r * 0.8f, cy - r * 0.3f}, {cx - r * 0.8f, cy - r * 0.3f}}, k.colour);
  k.c.ellipse(cx, cy, r - 2, r - 2, k.colour);
  k.c.ellipse(cx - r * 0.35f, cy - r * 0.2f, r * 0.2f, r * 0.3f, Colour{1, 1, 1, 0.7f});
}

// The inner ellipse is 3 pixels smaller, so the picture must be more than 6 pixels each way. Both
// are translucent, letting what lies beneath show through.
void shapePuddle(const Ctx& k) {
  k.c.ellipse(k.w / 2, k.h / 2, k.w / 2, k.h / 2, k.colour.shade(-0.3f).withAlpha(0.85f));
  k.c.ellipse(k.w / 2, k.h / 2, k.w / 2 - 3, k.h / 2 - 3, k.colour.withAlpha(0.85f));
  k.c.ellipse(k.w * 0.4f, k.h * 0.4f, k.w * 0.18f, k.h * 0.12f, Colour{1, 1, 1, 0.5f});
}

// A hand shower: handle from the bottom left, the head at the top right with
// its holes facing down.
void shapeShower(const Ctx& k) {
  const float s = std::min(k.w, k.h);
  const Colour metal = k.colour, dark = k.colour.shade(-0.5f);
  k.c.line({k.w * 0.12f, k.h * 0.9f}, {k.w * 0.62f, k.h * 0.42f}, s * 0.16f, dark);
  k.c.line({k.w * 0.12f, k.h * 0.9f}, {k.w * 0.62f, k.h * 0.42f}, s * 0.1f, metal);
  // Comes after the handle and covers its upper end, hiding the join.
  k.c.ellipse(k.w * 0.72f, k.h * 0.36f, k.w * 0.24f, k.h * 0.2f, dark);
  k.c.ellipse(k.w * 0.72f, k.h * 0.36f, k.w * 0.21f, k.h * 0.17f, metal.shade(0.3f));
  for (int i = 0; i < 7; ++i) {
    const float a = i * 2 * kPi / 7;
    k.c.ellipse(k.w * 0.72f + std::cos(a) * k.w * 0.11f, k.h * 0.36f + std::sin(a) * k.h * 0.09f, s * 0.025f,
                s * 0.025f, Colour{0.2f, 0.5f, 0.9f, 1});
  }
}

// A folded towel with two stripes.
void shapeTowel(const Ctx& k) {
  const float b = k.border();
  k.c.roundRect(0, k.h * 0.1f, k.w, k.h * 0.8f, k.h * 0.12f, k.colour.shade(-0.4f));
  k.c.roundRect(b, k.h * 0.1f + b, k.w - 2 * b, k.h * 0.8f - 2 * b, k.h * 0.1f, k.colour);
  for (float y : {0.3f, 0.62f}) k.c.rect(b, k.h * y, k.w - 2 * b, k.h * 0.08f, kWhite.withAlpha(0.85f));
}

// --- Decorating icons and stickers ---------------------------------------------------------------

// A paint pot with a rainbow of blobs on its rim.
void shapePaintPot(const Ctx& k) {
  const Colour blobs[] = {{0.9f, 0.2f, 0.2f, 1}, {1, 0.8f, 0.1f, 1}, {0.2f, 0.7f, 0.3f, 1}, {0.2f, 0.5f, 0.95f, 1}};
  k.c.roundRect(k.w * 0.15f, k.h * 0.35f, k.w * 0.7f, k.h * 0.6f, k.w * 0.1f, kInk);
  k.c.roundRect(k.w * 0.19f, k.h * 0.39f, k.w * 0.62f, k.h * 0.52f, k.w * 0.08f, k.colour);
  // Centres are 0.17 of the width apart but the blobs are 0.22 across, so each overlaps the one
  // before. Both radii use the width, which keeps them round in a picture of any shape.
  for (int i = 0; i < 4; ++i) k.c.ellipse(k.w * (0.25f + i * 0.17f), k.h * 0.3f, k.w * 0.11f, k.w * 0.11f, blobs[i]);
}

// A paint brush lying along the picture: handle on the left, ferrule, a
// loaded tip on the right.
void shapePaintTool(const Ctx& k) {
  const float h = k.h, cy = k.h / 2;
  k.c.line({h * 0.2f, cy}, {k.w * 0.56f, cy}, h * 0.26f, k.colour.shade(-0.4f));
  k.c.line({h * 0.2f, cy}, {k.w * 0.56f, cy}, h * 0.18f, k.colour);
  // Runs from 0.54 to 0.68 of the width, over the handle's end at 0.56, and the tip then starts at
  // 0.67 over it; the overlaps leave no gaps.
  k.c.roundRect(k.w * 0.54f, cy - h * 0.2f, k.w * 0.14f, h * 0.4f, h * 0.06f, Colour{0.75f, 0.75f, 0.78f, 1});
  // The paint colour is fixed; the row's colour tints only the handle.
  const Colour paint{0.9f, 0.25f, 0.45f, 1};
  k.c.polygon({{k.w * 0.67f, cy - h * 0.3f},
               {k.w * 0.9f, cy - h * 0.22f},
               {k.w - 2, cy},
               {k.w * 0.9f, cy + h * 0.22f},
               {k.w * 0.67f, cy + h * 0.3f}},
              paint);
}

// A round white sticker with a picture on it.
void shapeSticker(const Ctx& k) {
  const std::string kind = k.row.get("kind", "star");
  // Motifs are sized from `s` to stay on the white face: in a 200 x 200 picture R is 100, the face
  // 97 and s 72, so the largest star reaches 79.2.
  const float cx = k.w / 2, cy = k.h / 2, R = std::min(k.w, k.h) / 2, s = R * 0.72f;
  Canvas& c = k.c;
  c.ellipse(cx, cy, R, R, kInk.withAlpha(0.7f));
  c.ellipse(cx, cy, R - 3, R - 3, kWhite);
  const Colour col = k.colour, dark = k.colour.shade(-0.5f);
  if (kind == "star") {
    star(c, cx, cy, s * 1.1f, dark);
    star(c, cx, cy, s, col);
  } else if (kind == "heart") {
    heart(c, cx, cy - s * 0.1f, s * 0.75f, col);
  } else if (kind == "smiley") {
    c.ellipse(cx, cy, s, s, dark);
    c.ellipse(cx, cy, s - 3, s - 3, col);
    c.ellipse(cx - s * 0.35f, cy - s * 0.25f, s * 0.12f, s * 0.18f, kInk);
    c.ellipse(cx + s * 0.35f, cy - s * 0.25f, s * 0.12f, s * 0.18f, kInk);
    for (int i = 0; i < 8; ++i) {
      // Eight pieces run from 0.15 pi to 0.85 pi. With y down these angles lie below the centre,
      // so the mouth curves up as a smile.
      const float a0 = kPi * (0.15f + i * 0.0875f), a1 = a0 + kPi * 0.0875f;
      c.line({cx + std::cos(a0) * s * 0.55f, cy + std::sin(a0) * s * 0.55f},
             {cx + std::cos(a1) * s * 0.55f, cy + std::sin(a1) * s * 0.55f}, s * 0.1f, kInk);
    }
  } else if (kind == "flower") {
    for (int i = 0; i < 6; ++i) {
      const float a = i * kPi / 3;
      c.ellipse(cx + std::cos(a) * s * 0.55f, cy + std::sin(a) * s * 0.55f, s * 0.38f, s * 0.38f, col);
    }
    c.ellipse(cx, cy, s * 0.35f, s * 0.35f, Colour{1, 0.85f, 0.1f, 1});
  } else if (kind == "bolt") {
    // The second triangle is the first turned half a circle about the centre; they overlap in the
    // middle to form the zigzag.
    c.polygon({{cx + s * 0.2f, cy - s}, {cx - s * 0.55f, cy + s * 0.15f}, {cx + s * 0.05f, cy + s * 0.1f}}, col);
    c.polygon({{cx - s * 0.2f, cy + s}, {cx + s * 0.55f, cy - s * 0.15f}, {cx - s * 0.05f, cy - s * 0.1f}}, col);
  } else if (kind == "moon") {
    // A disc with a white one over its side: a crescent on the white sticker.
    c.ellipse(cx, cy, s, s, Colour{0.2f, 0.3f, 0.7f, 1});
    // The cover must match the sticker's face colour. At R = 100 it reaches about 94.7 from the
    // centre, inside the face's 97, so the dark rim stays whole.
    c.ellipse(cx + s * 0.45f, cy - s * 0.25f, s * 0.8f, s * 0.8f, kWhite);
  } else if (kind == "sun") {
    for (int i = 0; i < 12; ++i) {
      const float a = i * kPi / 6;
      c.line({cx, cy}, {cx + std::cos(a) * s, cy + std::sin(a) * s}, s * 0.12f, col);
    }
    // Drawn last to hide where the twelve rays meet.
    c.ellipse(cx, cy, s * 0.55f, s * 0.55f, col.shade(0.2f));
  } else if (kind == "ladybug") {
    c.ellipse(cx, cy - s * 0.7f, s * 0.35f, s * 0.3f, kInk);
    c.ellipse(cx, cy + s * 0.1f, s * 0.8f, s * 0.8f, col);
    c.line({cx, cy - s * 0.7f}, {cx, cy + s * 0.9f}, s * 0.08f, kInk);
    for (Pt d : {Pt{-0.4f, -0.1f}, Pt{0.4f, -0.1f}, Pt{-0.35f, 0.45f}, Pt{0.35f, 0.45f}})
      c.ellipse(cx + d.x * s, cy + d.y * s, s * 0.15f, s * 0.15f, kInk);
  } else {  // rainbow
    const Colour bands[] = {
        {0.9f, 0.2f, 0.2f, 1}, {1, 0.6f, 0.1f, 1}, {1, 0.9f, 0.1f, 1}, {0.2f, 0.7f, 0.3f, 1}, {0.2f, 0.5f, 0.95f, 1}};
    // Five bands along the upper half of a circle.
    for (int i = 0; i < 5; ++i) {
      // Radii go 1, 0.86, 0.72, 0.58 and 0.44 times s; the step equals the line width of 0.14 s,
      // so the bands touch. Change both together.
      const float r = s * (1.0f - i * 0.14f);
      for (int step = 0; step < 24; ++step) {
        const float a0 = kPi + step * kPi / 24, a1 = a0 + kPi / 24;
        c.line({cx + std::cos(a0) * r, cy + s * 0.35f + std::sin(a0) * r},
               {cx + std::cos(a1) * r, cy + s * 0.35f + std::sin(a1) * r}, s * 0.14f, bands[i]);
      }
    }
  }
}

// --- The garage -------------------------------------------------------------------------------------

// Tiled back wall with a roller door, a floor with hazard stripes.
void shapeGarage(const Ctx& k) {
  const float floorY = k.h * 0.72f;
  k.c.gradient(0, 0, k.w, floorY, k.colour.shade(0.3f), k.colour);
  for (float y = k.h * 0.06f; y < floorY; y += k.h * 0.08f) k.c.rect(0, y, k.w, 2, k.colour.shade(-0.15f));
  k.c.roundRect(k.w * 0.22f, k.h * 0.1f, k.w * 0.56f, floorY - k.h * 0.1f, 10, k.colour.shade(-0.35f));
  k.c.roundRect(k.w * 0.235f, k.h * 0.12f, k.w * 0.53f, floorY - k.h * 0.12f, 8, k.colour.shade(-0.1f));
  for (float y = k.h * 0.16f; y < floorY; y += k.h * 0.05f)
    k.c.rect(k.w * 0.235f, y, k.w * 0.53f, 3, k.colour.shade(-0.3f));
  // The floor follows the wall and door, so tile lines or slats that run past floorY are covered.
  k.c.gradient(0, floorY, k.w, k.h - floorY, Colour{0.45f, 0.47f, 0.5f, 1}, Colour{0.3f, 0.32f, 0.35f, 1});
  const Colour yellow{1, 0.8f, 0.1f, 1};
  for (float x = 0; x < k.w; x += 60) {
    // Slanted stripes, 30 pixels wide in every 60, in fixed pixels: a larger picture gets more
    // stripes, not bigger ones.
    k.c.polygon({{x, floorY}, {x + 30, floorY}, {x + 45, floorY + 18}, {x + 15, floorY + 18}}, yellow);
  }
  k.label_in(k.w * 0.02f, k.h * 0.01f, k.w * 0.3f, k.h * 0.05f, k.colour);
}

// These objects are the file's only link to the generator, as the shape functions are hidden in
// the unnamed namespace. A new shape needs a line here, below its function. If the file goes into
// a static library, the linker may drop it, because nothing refers to it by name.
const ShapeRegistration kGarage("garage", shapeGarage);
const ShapeRegistration kPaintBus("paintbus", shapePaintBus);
const ShapeRegistration kBusWindows("buswindows", shapeBusWindows);
const ShapeRegistration kPattern("pattern", shapePattern);
const ShapeRegistration kDust("dust", shapeDust);
const ShapeRegistration kDrop("drop", shapeDrop);
const ShapeRegistration kPuddle("puddle", shapePuddle);
const ShapeRegistration kShower("shower", shapeShower);
const ShapeRegistration kTowel("towel", shapeTowel);
const ShapeRegistration kPaintPot("paintpot", shapePaintPot);
const ShapeRegistration kPaintTool("painttool", shapePaintTool);
const ShapeRegistration kSticker("sticker", shapeSticker);

}  // namespace

}  // namespace assets
