// Placeholder pictures of Bus Ride: the inside of the bus, seat belts,
// tickets and the ticket machine, dishes and the thought bubbles that show
// them, the toy box and the toys.
#include <cmath>
#include <cstdlib>
#include <string>

#include "assets/generator/shape.h"

namespace assets {

namespace {

using Ctx = ShapeContext;

// Text that doesn't start with a number also gives 0, since atoi reports no error. The number
// isn't range-checked here; drawFood's default case takes whatever its numbered cases don't.
int kindOf(const Ctx& k) { return std::atoi(k.row.get("kind", "0").c_str()); }

// The bus seen from inside, looking forward: windows on both sides, the
// windscreen at the end of the gangway, two rows of seats along the sides.
void shapeBusInterior(const Ctx& k) {
  const float w = k.w, h = k.h;
  k.c.gradient(0, 0, w, h, k.colour.shade(0.3f), k.colour);
  // Ceiling with its lights.
  k.c.rect(0, 0, w, h * 0.1f, k.colour.shade(-0.25f));
  for (float x = w * 0.2f; x < w; x += w * 0.2f) k.c.ellipse(x, h * 0.06f, w * 0.04f, h * 0.015f, kWhite);
  // Side windows with a view of the sky and fields.
  for (int side = 0; side < 2; ++side)
    for (int i = 0; i < 2; ++i) {
      // Left windows start at 0.02 and 0.19 of the width, right ones at 0.65 and 0.82. Each is
      // 0.15 wide, so the left pair ends at 0.34 and leaves the middle free for the windscreen,
      // which spans 0.38 to 0.62.
      const float x = side == 0 ? w * (0.02f + i * 0.17f) : w * (0.65f + i * 0.17f);
      k.c.roundRect(x, h * 0.14f, w * 0.15f, h * 0.3f, 14, k.colour.shade(-0.35f));
      k.c.roundRect(x + 6, h * 0.14f + 6, w * 0.15f - 12, h * 0.3f - 12, 10, kGlass);
      // The field strip is painted over the glass, so it must come after it. It ends at 0.42 of
      // the height, just above the window frame's lower edge at 0.44.
      k.c.rect(x + 6, h * 0.36f, w * 0.15f - 12, h * 0.06f, Colour{0.45f, 0.75f, 0.35f, 1});
    }
  // Windscreen at the front, above the gangway.
  k.c.roundRect(w * 0.38f, h * 0.13f, w * 0.24f, h * 0.22f, 12, k.colour.shade(-0.45f));
  k.c.roundRect(w * 0.39f, h * 0.14f, w * 0.22f, h * 0.2f, 10, kGlass);
  // The road strip ends at 0.34 of the height, exactly the lower edge of the pane above (0.14 +
  // 0.2).
  k.c.rect(w * 0.39f, h * 0.29f, w * 0.22f, h * 0.05f, Colour{0.45f, 0.45f, 0.5f, 1});
  // Floor and the gangway narrowing towards the front.
  k.c.rect(0, h * 0.62f, w, h * 0.38f, Colour{0.55f, 0.45f, 0.38f, 1});
  // The gangway's far end is at 0.4 of the height, above the floor's edge at 0.62, so it also
  // covers part of the back wall. It has to be drawn after the floor, or the floor would hide its
  // lower part.
  k.c.polygon({{w * 0.42f, h * 0.4f}, {w * 0.58f, h * 0.4f}, {w * 0.7f, h}, {w * 0.3f, h}},
              Colour{0.42f, 0.33f, 0.28f, 1});
  for (float t = 0.5f; t < 1; t += 0.1f) {
    // Half the gangway's width at height t, interpolated between the polygon's far end (0.08 at t
    // = 0.4) and near end (0.2 at t = 1). At t = 0.7 it is 0.08 + 0.5 * 0.12 = 0.14, which meets
    // the polygon's edges at 0.36 and 0.64. Change the polygon's corners and these numbers
    // together.
    const float half = w * (0.08f + (t - 0.4f) / 0.6f * 0.12f);
    k.c.line({w / 2 - half, h * t}, {w / 2 + half, h * t}, 2, Colour{0.35f, 0.27f, 0.22f, 1});
  }
  // Seats: a back and a cushion behind each passenger.
  const Colour seat{0.16f, 0.4f, 0.75f, 1};
  // Seat centres as fractions of the width; each back is 0.22 wide. The outer seats run past the
  // picture's sides (-0.05 and 1.04), and neighbours overlap, so the order of the list decides
  // which one is in front.
  for (float cx : {0.06f, 0.245f, 0.76f, 0.93f}) {
    const float x = w * cx - w * 0.11f;
    k.c.roundRect(x, h * 0.42f, w * 0.22f, h * 0.46f, 24, seat.shade(-0.35f));
    k.c.roundRect(x + 6, h * 0.42f + 6, w * 0.22f - 12, h * 0.46f - 12, 20, seat);
    // The cushion sticks out 6 pixels on both sides of the back and ends at the same height, 0.88.
    k.c.roundRect(x - 6, h * 0.78f, w * 0.22f + 12, h * 0.1f, 16, seat.shade(-0.2f));
  }
  // The colour passed here repeats the ceiling's shade, because the label's box lies wholly inside
  // the ceiling band.
  k.label_in(w * 0.4f, h * 0.02f, w * 0.2f, h * 0.06f, k.colour.shade(-0.25f));
}

// A seat belt strap with its buckle at the right end.
void shapeSeatBelt(const Ctx& k) {
  const float w = k.w, h = k.h;
  k.c.roundRect(0, h * 0.2f, w, h * 0.6f, h * 0.2f, k.colour.shade(-0.4f));
  k.c.roundRect(2, h * 0.2f + 2, w - 4, h * 0.6f - 4, h * 0.2f, k.colour);
  // The last stitch starts at 0.7 of the width and ends at 0.74, short of the buckle at 0.8. If
  // rounding let one more through at 0.8, the buckle, drawn afterwards, would cover it.
  for (float x = w * 0.1f; x < w * 0.8f; x += w * 0.1f)
    k.c.line({x, h * 0.3f}, {x + w * 0.04f, h * 0.7f}, 2, k.colour.shade(-0.2f));
  const Colour metal{0.8f, 0.82f, 0.86f, 1};
  k.c.roundRect(w * 0.8f, 0, w * 0.18f, h, 6, metal.shade(-0.4f));
  k.c.roundRect(w * 0.8f + 3, 3, w * 0.18f - 6, h - 6, 4, metal);
  k.c.rect(w * 0.85f, h * 0.35f, w * 0.08f, h * 0.3f, kInk);
}

// A pointing hand, the finger pointing to the left.
void shapeHand(const Ctx& k) {
  const float w = k.w, h = k.h;
  const Colour skin = k.colour, edge = k.colour.shade(-0.45f);
  // The finger is drawn before the palm. Its fill and its edge both end at 0.62 of the width, with
  // no outline there, and the palm, which starts at 0.45, hides that open end.
  k.c.roundRect(w * 0.02f, h * 0.3f, w * 0.6f, h * 0.26f, h * 0.13f, edge);
  k.c.roundRect(w * 0.04f, h * 0.33f, w * 0.58f, h * 0.2f, h * 0.1f, skin);
  k.c.roundRect(w * 0.45f, h * 0.25f, w * 0.45f, h * 0.65f, h * 0.2f, edge);
  k.c.roundRect(w * 0.47f, h * 0.28f, w * 0.41f, h * 0.59f, h * 0.18f, skin);
  // Two short lines at 0.63 and 0.76 of the height suggest the folded fingers.
  for (int i = 1; i < 3; ++i)
    k.c.line({w * 0.5f, h * (0.5f + i * 0.13f)}, {w * 0.62f, h * (0.5f + i * 0.13f)}, 2, edge);
  // The sleeve comes last because it covers the palm's right outline, between 0.88 and 0.9 of the
  // width.
  k.c.rect(w * 0.88f, h * 0.3f, w * 0.12f, h * 0.55f, Colour{0.2f, 0.45f, 0.85f, 1});
}

// The pulsing circle that marks a drop place.
void shapeIndicationRing(const Ctx& k) {
  // Half the shorter side, so the circle stays round and inside the picture when the picture isn't
  // square.
  const float r = std::min(k.w, k.h) / 2;
  k.c.ellipse(k.w / 2, k.h / 2, r, r, k.colour.withAlpha(0.25f));
  k.c.ring(k.w / 2, k.h / 2, r * 0.88f, r * 0.16f, k.colour);
  k.c.ring(k.w / 2, k.h / 2, r * 0.5f, r * 0.08f, k.colour.withAlpha(0.8f));
}

// A bus ticket: perforated edge on the left, a bus and the word on the right.
void shapeTicket(const Ctx& k) {
  const float w = k.w, h = k.h;
  k.c.roundRect(0, 0, w, h, h * 0.12f, k.colour.shade(-0.45f));
  k.c.roundRect(3, 3, w - 6, h - 6, h * 0.1f, k.colour);
  k.c.rect(w * 0.26f, 6, 3, h - 12, k.colour.shade(-0.3f));
  // Five dots, at 0.12, 0.28, 0.44, 0.6 and 0.76 of the height; the next would be at 0.92, past
  // the limit. Their radius is a fixed 5 pixels and doesn't grow with the ticket.
  for (float y = h * 0.12f; y < h * 0.9f; y += h * 0.16f) k.c.ellipse(w * 0.14f, y, 5, 5, k.colour.shade(-0.3f));
  k.c.roundRect(w * 0.34f, h * 0.18f, w * 0.22f, h * 0.32f, 6, Colour{1, 0.78f, 0.1f, 1});
  // The wheels sit just below the bus body's lower edge at 0.5 of the height and are drawn after
  // it, so they overlap it.
  k.c.ellipse(w * 0.39f, h * 0.52f, 6, 6, kInk);
  k.c.ellipse(w * 0.51f, h * 0.52f, 6, 6, kInk);
  k.label_in(w * 0.3f, h * 0.58f, w * 0.66f, h * 0.34f, k.colour);
}

// The ticket machine's body: a box with a paper slot on top.
void shapeMachine(const Ctx& k) {
  const float w = k.w, h = k.h;
  k.c.roundRect(0, h * 0.1f, w, h * 0.9f, w * 0.08f, k.colour.shade(-0.45f));
  k.c.roundRect(5, h * 0.1f + 5, w - 10, h * 0.9f - 10, w * 0.07f, k.colour);
  // The paper outlet reaches down to 0.16 of the height while the body starts at 0.1, so drawing
  // it after the body makes it look fixed on top.
  k.c.roundRect(w * 0.2f, 0, w * 0.6f, h * 0.16f, 8, k.colour.shade(-0.3f));
  k.c.rect(w * 0.25f, h * 0.05f, w * 0.5f, h * 0.05f, kInk);
  k.c.roundRect(w * 0.1f, h * 0.22f, w * 0.8f, h * 0.14f, 6, Colour{0.2f, 0.3f, 0.25f, 1});
  // The label gets the same dark colour as the display panel under it; change both together.
  k.label_in(w * 0.12f, h * 0.23f, w * 0.76f, h * 0.12f, Colour{0.2f, 0.3f, 0.25f, 1});
}

// A gift box with a ribbon cross and a bow (closed box and its front).
void shapeGiftBox(const Ctx& k) {
  const float w = k.w, h = k.h;
  const Colour ribbon{0.98f, 0.85f, 0.2f, 1};
  // The box starts at 0.18 of the height to leave room above for the bow.
  k.c.roundRect(0, h * 0.18f, w, h * 0.82f, w * 0.04f, k.colour.shade(-0.45f));
  k.c.roundRect(5, h * 0.18f + 5, w - 10, h * 0.82f - 10, w * 0.035f, k.colour);
  k.c.roundRect(0, h * 0.18f, w, h * 0.16f, w * 0.03f, k.colour.shade(-0.2f));
  // Both ribbons are drawn after the lid strip, otherwise the lid would cut the upright one off
  // between 0.18 and 0.34 of the height.
  k.c.rect(w * 0.45f, h * 0.18f, w * 0.1f, h * 0.82f, ribbon);
  k.c.rect(0, h * 0.5f, w, h * 0.08f, ribbon);
  // The two loops meet at the middle of the width, and the knot drawn after them covers the place
  // where they touch.
  k.c.ellipse(w * 0.38f, h * 0.12f, w * 0.12f, h * 0.09f, ribbon.shade(-0.2f));
  k.c.ellipse(w * 0.62f, h * 0.12f, w * 0.12f, h * 0.09f, ribbon.shade(-0.2f));
  k.c.ellipse(w * 0.5f, h * 0.17f, w * 0.05f, h * 0.05f, ribbon);
  k.label_in(w * 0.08f, h * 0.62f, w * 0.84f, h * 0.3f, k.colour);
}

// The open box's side walls and low front wall, drawn over the toys: open
// in the middle, so that the toys show above the front wall.
void shapeBoxFrame(const Ctx& k) {
  const float w = k.w, h = k.h, wall = w * 0.1f;
  const Colour edge = k.colour.shade(-0.45f);
  // Nothing is painted between the walls above 0.68 of the height; that gap is what lets the toys
  // be seen. The front wall comes after the side walls and covers their lower parts.
  k.c.rect(0, h * 0.2f, wall, h * 0.8f, edge);
  k.c.rect(3, h * 0.2f + 3, wall - 6, h * 0.8f - 6, k.colour.shade(-0.15f));
  k.c.rect(w - wall, h * 0.2f, wall, h * 0.8f, edge);
  k.c.rect(w - wall + 3, h * 0.2f + 3, wall - 6, h * 0.8f - 6, k.colour.shade(-0.15f));
  k.c.rect(0, h * 0.68f, w, h * 0.32f, edge);
  k.c.rect(4, h * 0.68f + 4, w - 8, h * 0.32f - 8, k.colour);
  // Same place, width and colour as the upright ribbon in shapeGiftBox, so that the open and
  // closed box match.
  k.c.rect(w * 0.45f, h * 0.68f, w * 0.1f, h * 0.32f, Colour{0.98f, 0.85f, 0.2f, 1});
  // This label ends at 0.42 of the width, left of the ribbon at 0.45.
  k.label_in(w * 0.12f, h * 0.72f, w * 0.3f, h * 0.24f, k.colour);
}

// The four toys.
void shapeToy(const Ctx& k) {
  const float w = k.w, h = k.h;
  // Text other than teddy, giraffe or camera, the empty string included, ends in the last branch
  // and draws the radio.
  const std::string kind = k.row.get("toy");
  const Colour c = k.colour, edge = k.colour.shade(-0.45f);
  if (kind == "teddy") {
    // The ears go first and the head after the body, so the head hides the ears' inner parts and
    // its outline runs unbroken across the body's top.
    for (float x : {0.25f, 0.75f}) k.c.ellipse(w * x, h * 0.16f, w * 0.13f, h * 0.11f, edge);
    k.c.ellipse(w * 0.5f, h * 0.72f, w * 0.36f, h * 0.27f, edge);
    k.c.ellipse(w * 0.5f, h * 0.72f, w * 0.33f, h * 0.24f, c);
    k.c.ellipse(w * 0.5f, h * 0.34f, w * 0.32f, h * 0.25f, edge);
    k.c.ellipse(w * 0.5f, h * 0.34f, w * 0.29f, h * 0.22f, c);
    k.c.ellipse(w * 0.5f, h * 0.42f, w * 0.12f, h * 0.08f, c.shade(0.4f));
    for (float x : {0.38f, 0.62f}) k.c.ellipse(w * x, h * 0.3f, w * 0.04f, h * 0.04f, kInk);
    k.c.ellipse(w * 0.5f, h * 0.4f, w * 0.04f, h * 0.03f, kInk);
  } else if (kind == "giraffe") {
    k.c.polygon({{w * 0.45f, h * 0.2f}, {w * 0.62f, h * 0.2f}, {w * 0.58f, h * 0.7f}, {w * 0.4f, h * 0.7f}}, c);
    k.c.ellipse(w * 0.6f, h * 0.16f, w * 0.17f, h * 0.1f, c);
    k.c.ellipse(w * 0.42f, h * 0.75f, w * 0.3f, h * 0.13f, c);
    for (float x : {0.2f, 0.34f, 0.52f, 0.64f}) k.c.rect(w * x, h * 0.8f, w * 0.07f, h * 0.2f, c.shade(-0.2f));
    // Only the first entry names std::pair; the element type is deduced from it and the plain
    // braces that follow are converted to it.
    for (auto [x, y] : {std::pair{0.5f, 0.35f}, {0.52f, 0.55f}, {0.3f, 0.74f}, {0.55f, 0.76f}})
      k.c.ellipse(w * x, h * y, w * 0.05f, h * 0.03f, Colour{0.6f, 0.35f, 0.1f, 1});
    k.c.ellipse(w * 0.66f, h * 0.14f, w * 0.03f, h * 0.025f, kInk);
    k.c.line({w * 0.55f, h * 0.07f}, {w * 0.52f, 0}, 4, c.shade(-0.3f));
  } else if (kind == "camera") {
    k.c.roundRect(w * 0.05f, h * 0.3f, w * 0.9f, h * 0.6f, w * 0.08f, edge);
    k.c.roundRect(w * 0.08f, h * 0.33f, w * 0.84f, h * 0.54f, w * 0.06f, c);
    k.c.roundRect(w * 0.3f, h * 0.18f, w * 0.3f, h * 0.16f, 6, edge);
    // Both radii are taken from the width to keep the lens round. It reaches 0.24 w from its
    // centre at 0.6 h, so it stays within the case (0.3 h to 0.9 h) as long as w is at most 1.25
    // h.
    k.c.ellipse(w * 0.5f, h * 0.6f, w * 0.24f, w * 0.24f, kInk);
    k.c.ellipse(w * 0.5f, h * 0.6f, w * 0.16f, w * 0.16f, Colour{0.3f, 0.5f, 0.8f, 1});
    k.c.ellipse(w * 0.45f, h * 0.55f, w * 0.05f, w * 0.05f, kWhite);
    k.c.ellipse(w * 0.8f, h * 0.4f, w * 0.05f, w * 0.05f, Colour{1, 0.9f, 0.3f, 1});
  } else {  // radio
    k.c.line({w * 0.7f, h * 0.3f}, {w * 0.88f, 0.02f * h}, 4, kInk);
    k.c.roundRect(w * 0.05f, h * 0.3f, w * 0.9f, h * 0.62f, w * 0.08f, edge);
    k.c.roundRect(w * 0.08f, h * 0.33f, w * 0.84f, h * 0.56f, w * 0.06f, c);
    k.c.ellipse(w * 0.32f, h * 0.62f, w * 0.18f, w * 0.18f, kInk);
    k.c.ellipse(w * 0.32f, h * 0.62f, w * 0.1f, w * 0.1f, c.shade(-0.2f));
    k.c.rect(w * 0.58f, h * 0.42f, w * 0.28f, h * 0.14f, Colour{0.9f, 0.95f, 0.7f, 1});
    for (float x : {0.62f, 0.78f}) k.c.ellipse(w * x, h * 0.72f, w * 0.05f, w * 0.05f, kWhite);
  }
}

// The eight dishes, each a plate with a different food that reads at a glance.
void drawFood(Canvas& c, int kind, float cx, float cy, float s) {
  const Colour plate{0.97f, 0.97f, 0.98f, 1};
  // The point (cx, cy) is the middle of the food, not of the plate, which lies lower. The plate's
  // rim is exactly s wide, and the food's measures are fractions of s too, so a dish scales as a
  // whole.
  c.ellipse(cx, cy + s * 0.18f, s * 0.5f, s * 0.24f, Colour{0.6f, 0.62f, 0.68f, 1});
  c.ellipse(cx, cy + s * 0.16f, s * 0.47f, s * 0.21f, plate);
  switch (kind) {
    case 0: {  // red apple
      c.ellipse(cx, cy, s * 0.3f, s * 0.28f, Colour{0.85f, 0.1f, 0.12f, 1});
      c.ellipse(cx - s * 0.1f, cy - s * 0.08f, s * 0.06f, s * 0.05f, Colour{1, 0.6f, 0.6f, 1});
      c.line({cx, cy - s * 0.26f}, {cx + s * 0.04f, cy - s * 0.4f}, s * 0.05f, Colour{0.4f, 0.25f, 0.1f, 1});
      c.ellipse(cx + s * 0.13f, cy - s * 0.34f, s * 0.1f, s * 0.05f, Colour{0.2f, 0.65f, 0.2f, 1});
      break;
    }
    case 1: {  // pizza slice
      c.polygon({{cx - s * 0.36f, cy - s * 0.2f}, {cx + s * 0.36f, cy - s * 0.2f}, {cx, cy + s * 0.3f}},
                Colour{1, 0.8f, 0.25f, 1});
      // The crust is drawn over the slice's upper edge and hides it.
      c.rect(cx - s * 0.38f, cy - s * 0.28f, s * 0.76f, s * 0.1f, Colour{0.75f, 0.45f, 0.15f, 1});
      for (auto [dx, dy] : {std::pair{-0.14f, -0.08f}, {0.12f, -0.06f}, {0.0f, 0.1f}})
        c.ellipse(cx + s * dx, cy + s * dy, s * 0.06f, s * 0.06f, Colour{0.85f, 0.15f, 0.1f, 1});
      break;
    }
    case 2: {  // ice cream cone
      // Built from the bottom up: each scoop, then the cherry, overlaps the piece below it, so
      // this order leaves no gaps.
      c.polygon({{cx - s * 0.17f, cy - s * 0.05f}, {cx + s * 0.17f, cy - s * 0.05f}, {cx, cy + s * 0.36f}},
                Colour{0.85f, 0.6f, 0.3f, 1});
      c.ellipse(cx, cy - s * 0.12f, s * 0.2f, s * 0.14f, Colour{1, 0.6f, 0.75f, 1});
      c.ellipse(cx, cy - s * 0.3f, s * 0.15f, s * 0.12f, Colour{0.55f, 0.3f, 0.15f, 1});
      c.ellipse(cx, cy - s * 0.44f, s * 0.05f, s * 0.05f, Colour{0.85f, 0.1f, 0.15f, 1});
      break;
    }
    case 3: {  // burger
      const Colour bun{0.9f, 0.62f, 0.25f, 1};
      // The ellipse reaches down to 0.08 s below the centre. The rectangle squares off its lower
      // half, and the lettuce and patty drawn next cover what hangs below.
      c.ellipse(cx, cy - s * 0.1f, s * 0.34f, s * 0.18f, bun);
      c.rect(cx - s * 0.34f, cy - s * 0.06f, s * 0.68f, s * 0.08f, bun);
      c.rect(cx - s * 0.36f, cy + s * 0.02f, s * 0.72f, s * 0.05f, Colour{0.3f, 0.75f, 0.2f, 1});
      c.roundRect(cx - s * 0.34f, cy + s * 0.07f, s * 0.68f, s * 0.09f, s * 0.04f, Colour{0.45f, 0.25f, 0.12f, 1});
      c.roundRect(cx - s * 0.33f, cy + s * 0.16f, s * 0.66f, s * 0.1f, s * 0.05f, bun);
      break;
    }
    case 4: {  // slice of cake with a cherry
      c.rect(cx - s * 0.28f, cy - s * 0.15f, s * 0.56f, s * 0.38f, Colour{0.95f, 0.88f, 0.7f, 1});
      c.rect(cx - s * 0.28f, cy - s * 0.02f, s * 0.56f, s * 0.06f, Colour{0.55f, 0.3f, 0.6f, 1});
      c.rect(cx - s * 0.28f, cy + s * 0.12f, s * 0.56f, s * 0.06f, Colour{0.55f, 0.3f, 0.6f, 1});
      c.rect(cx - s * 0.3f, cy - s * 0.22f, s * 0.6f, s * 0.08f, kWhite);
      c.ellipse(cx, cy - s * 0.3f, s * 0.08f, s * 0.08f, Colour{0.85f, 0.05f, 0.15f, 1});
      break;
    }
    case 5: {  // pink donut
      c.ellipse(cx, cy, s * 0.32f, s * 0.24f, Colour{0.8f, 0.55f, 0.3f, 1});
      c.ellipse(cx, cy - s * 0.02f, s * 0.29f, s * 0.2f, Colour{1, 0.45f, 0.7f, 1});
      // The hole is painted in the plate's colour, not erased, which would cut through the plate
      // as well. It must follow any change to the plate colour above.
      c.ellipse(cx, cy - s * 0.02f, s * 0.1f, s * 0.07f, Colour{0.97f, 0.97f, 0.98f, 1});
      for (auto [dx, dy] : {std::pair{-0.18f, -0.08f}, {0.16f, -0.1f}, {0.2f, 0.06f}, {-0.15f, 0.08f}})
        c.rect(cx + s * dx, cy + s * dy, s * 0.06f, s * 0.025f, kWhite);
      break;
    }
    case 6: {  // bunch of bananas: three thick arcs
      for (int i = 0; i < 3; ++i) {
        const float dy = (i - 1) * s * 0.1f;
        const Colour yellow = Colour{1, 0.86f, 0.1f, 1}.shade(-0.08f * i);
        Pt last{cx - s * 0.34f, cy - s * 0.16f + dy};
        for (int k = 1; k <= 8; ++k) {
          const float t = k / 8.0f, x = cx - s * 0.34f + t * s * 0.68f;
          // Half a sine wave in eight straight pieces: no sag at either end and 0.18 s at the
          // middle (t = 0.5). Pixel y grows downwards, so the added sine bends the banana down.
          const Pt next{x, cy - s * 0.16f + dy + std::sin(t * 3.14159265f) * s * 0.18f};
          c.line(last, next, s * 0.11f, yellow);
          last = next;
        }
      }
      c.ellipse(cx - s * 0.36f, cy - s * 0.16f, s * 0.05f, s * 0.05f, Colour{0.4f, 0.3f, 0.1f, 1});
      break;
    }
    default: {  // glass of orange juice with a straw
      // The straw comes before the glass, whose opaque shape then hides the straw's lower end,
      // leaving only the part above the rim.
      c.line({cx + s * 0.05f, cy - s * 0.2f}, {cx + s * 0.2f, cy - s * 0.46f}, s * 0.04f, Colour{0.2f, 0.6f, 0.9f, 1});
      c.polygon({{cx - s * 0.2f, cy - s * 0.28f},
                 {cx + s * 0.2f, cy - s * 0.28f},
                 {cx + s * 0.15f, cy + s * 0.22f},
                 {cx - s * 0.15f, cy + s * 0.22f}},
                Colour{0.85f, 0.92f, 0.98f, 1});
      c.polygon({{cx - s * 0.18f, cy - s * 0.14f},
                 {cx + s * 0.18f, cy - s * 0.14f},
                 {cx + s * 0.14f, cy + s * 0.19f},
                 {cx - s * 0.14f, cy + s * 0.19f}},
                Colour{1, 0.6f, 0.05f, 1});
      break;
    }
  }
}

// The shorter side sets the size, so the dish keeps its proportions in a picture of another shape.
void shapeDish(const Ctx& k) { drawFood(k.c, kindOf(k), k.w / 2, k.h * 0.48f, std::min(k.w, k.h)); }

// A thought bubble with the wanted dish inside; its little circles trail to
// the lower left (tail=right: to the lower right).
void shapeBubble(const Ctx& k) {
  const float w = k.w, h = k.h;
  // Any value other than right, or none, gives the tail to the left.
  const bool right = k.row.get("tail") == "right";
  const Colour edge = k.colour.shade(-0.35f);
  const float cx = w / 2, cy = h * 0.46f;
  // All outlines are drawn first and all fills after them. Drawing each puff whole would leave its
  // outline running across its neighbours; this way the fills cover the inner parts and one outer
  // contour remains. Both lists must hold the same numbers.
  for (auto [dx, dy, r] : {std::tuple{-0.3f, -0.1f, 0.2f},
                           {0.3f, -0.1f, 0.2f},
                           {0.0f, -0.16f, 0.22f},
                           {-0.2f, 0.12f, 0.2f},
                           {0.2f, 0.12f, 0.2f},
                           {0.0f, 0.05f, 0.3f}})
    k.c.ellipse(cx + w * dx, cy + h * dy, w * r + 3, h * r * 1.1f + 3, edge);
  // In a 200 x 200 picture the first puff has its centre at (100 - 60, 92 - 20) = (40, 72) and
  // radii of 40 and 44; its outline is 3 pixels larger.
  for (auto [dx, dy, r] : {std::tuple{-0.3f, -0.1f, 0.2f},
                           {0.3f, -0.1f, 0.2f},
                           {0.0f, -0.16f, 0.22f},
                           {-0.2f, 0.12f, 0.2f},
                           {0.2f, 0.12f, 0.2f},
                           {0.0f, 0.05f, 0.3f}})
    k.c.ellipse(cx + w * dx, cy + h * dy, w * r, h * r * 1.1f, k.colour);
  const float sign = right ? 1 : -1;
  // Here d sets both the sideways distance and the height, so the circles move outwards and down
  // together. For a left tail, 0.36 gives x = 0.14 w and y = 0.852 h, and 0.45 gives 0.05 w and
  // 0.915 h.
  for (auto [d, r] : {std::pair{0.36f, 0.06f}, {0.45f, 0.035f}}) {
    k.c.ellipse(cx + sign * w * d, h * (0.6f + d * 0.7f), w * r + 2, w * r + 2, edge);
    k.c.ellipse(cx + sign * w * d, h * (0.6f + d * 0.7f), w * r, w * r, k.colour);
  }
  drawFood(k.c, kindOf(k), cx, cy, std::min(w, h) * 0.6f);
}

// The conductor's bag: a satchel with a flap and a strap.
void shapeSatchel(const Ctx& k) {
  const float w = k.w, h = k.h;
  // The strap's ends reach 0.3 of the height, below the bag's top at 0.25, and the body drawn next
  // covers them.
  k.c.line({w * 0.2f, h * 0.3f}, {w * 0.5f, 0}, 5, k.colour.shade(-0.4f));
  k.c.line({w * 0.8f, h * 0.3f}, {w * 0.5f, 0}, 5, k.colour.shade(-0.4f));
  k.c.roundRect(0, h * 0.25f, w, h * 0.75f, w * 0.12f, k.colour.shade(-0.45f));
  k.c.roundRect(3, h * 0.25f + 3, w - 6, h * 0.75f - 6, w * 0.1f, k.colour);
  k.c.roundRect(0, h * 0.25f, w, h * 0.3f, w * 0.1f, k.colour.shade(-0.2f));
  // The clasp spans 0.45 to 0.59 of the height, across the flap's lower edge at 0.55, so it seems
  // to hold the flap shut.
  k.c.rect(w * 0.44f, h * 0.45f, w * 0.12f, h * 0.14f, Colour{0.95f, 0.8f, 0.2f, 1});
}

// These constants are built during static initialisation, and being in an unnamed namespace they
// can't be referred to from other sources. If this code is put in a static library, the linker may
// leave the whole object out, and the shapes with it, unless something forces it in.
const ShapeRegistration kBusInterior("bus_interior", shapeBusInterior);
const ShapeRegistration kSeatBelt("seat_belt", shapeSeatBelt);
const ShapeRegistration kHand("ride_hand", shapeHand);
const ShapeRegistration kRing("indication_ring", shapeIndicationRing);
const ShapeRegistration kTicket("ticket", shapeTicket);
const ShapeRegistration kMachine("ticket_machine", shapeMachine);
const ShapeRegistration kGiftBox("gift_box", shapeGiftBox);
const ShapeRegistration kBoxFrame("box_frame", shapeBoxFrame);
const ShapeRegistration kToy("toy", shapeToy);
const ShapeRegistration kDish("dish", shapeDish);
const ShapeRegistration kBubble("thought_bubble", shapeBubble);
const ShapeRegistration kSatchel("satchel", shapeSatchel);

}  // namespace

}  // namespace assets
