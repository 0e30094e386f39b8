// Pictures of the activity map's spots: each shows what its activity is
// about (the workshop with its lift, a road with a bus stop, a bus's seats,
// the race track, the painter's brush and tin, the driver and his cap).
// They stand next to the signs that name the activities, and several are
// drawn over a sign's edge: where a picture borders on a sign's text its
// drawn part stays clear of it and the rest of the picture is transparent.
#include <algorithm>
#include <cmath>

#include "assets/generator/shape.h"

namespace assets {

namespace {

const Colour kSteel{0.72f, 0.74f, 0.78f, 1};
const Colour kYellow{1.0f, 0.79f, 0.16f, 1};
const Colour kSkin{1.0f, 0.8f, 0.66f, 1};
const Colour kRed{0.86f, 0.2f, 0.17f, 1};

// A filled shape with a dark rim `o` pixels wide around it.
void framedRect(Canvas& c, float x, float y, float w, float h, float r, Colour fill, float o) {
  c.roundRect(x - o, y - o, w + 2 * o, h + 2 * o, r + o, fill.shade(-0.45f));
  c.roundRect(x, y, w, h, r, fill);
}

// The Puzzle workshop: a brick-red hall under a pitched roof, its wide door
// open on the lift's two yellow posts and the bus parts on the wall.
void shapeWorkshop(const ShapeContext& k) {
  Canvas& c = k.c;
  const float w = k.w, h = k.h, o = std::max(1.5f, w * 0.02f);
  const float eaves = h * 0.34f;
  c.polygon({{0, eaves + o}, {w * 0.5f, 0}, {w, eaves + o}}, k.colour.shade(-0.5f));
  c.polygon({{w * 0.05f, eaves}, {w * 0.5f, o * 2}, {w * 0.95f, eaves}}, Colour{0.75f, 0.22f, 0.16f, 1});
  framedRect(c, w * 0.06f, eaves, w * 0.88f, h - eaves - o, 0, k.colour, o);
  // The open door and the hall behind it.
  const float dx = w * 0.2f, dy = eaves + h * 0.12f, dw = w * 0.6f, dh = h - dy - o;
  c.rect(dx - o, dy - o, dw + 2 * o, dh + o, k.colour.shade(-0.55f));
  c.rect(dx, dy, dw, dh, Colour{0.22f, 0.22f, 0.26f, 1});
  for (float t = dy + dh * 0.1f; t < dy + dh * 0.4f; t += dh * 0.14f)
    c.rect(dx, t, dw, 2, Colour{0.3f, 0.3f, 0.34f, 1});
  // The lift's posts and arms.
  for (float px : {dx + dw * 0.12f, dx + dw * 0.8f}) c.rect(px, dy + dh * 0.15f, dw * 0.08f, dh * 0.85f, kYellow);
  c.rect(dx + dw * 0.12f, dy + dh * 0.55f, dw * 0.76f, dh * 0.07f, kYellow.shade(-0.2f));
  // A wheel and a spanner hanging on the wall beside the door.
  c.ellipse(w * 0.13f, eaves + h * 0.2f, w * 0.045f, w * 0.045f, kInk);
  c.ellipse(w * 0.13f, eaves + h * 0.2f, w * 0.02f, w * 0.02f, kSteel);
  c.line({w * 0.87f, eaves + h * 0.1f}, {w * 0.87f, eaves + h * 0.32f}, w * 0.025f, kSteel.shade(-0.2f));
  c.ellipse(w * 0.87f, eaves + h * 0.1f, w * 0.03f, w * 0.03f, kSteel.shade(-0.2f));
}

// A scissor lift: a yellow platform on crossed arms over its base.
void shapeScissorLift(const ShapeContext& k) {
  Canvas& c = k.c;
  const float w = k.w, h = k.h, o = std::max(1.5f, h * 0.04f);
  const Colour dark = k.colour.shade(-0.45f);
  const float top = h * 0.12f, base = h * 0.8f;
  for (int i = 0; i < 2; ++i) {
    const float y0 = top + h * 0.14f + i * (base - top - h * 0.14f) / 2, y1 = y0 + (base - top - h * 0.14f) / 2;
    c.line({w * 0.18f, y0}, {w * 0.82f, y1}, h * 0.1f, dark);
    c.line({w * 0.82f, y0}, {w * 0.18f, y1}, h * 0.1f, dark);
    c.line({w * 0.18f, y0}, {w * 0.82f, y1}, h * 0.05f, k.colour.shade(-0.15f));
    c.line({w * 0.82f, y0}, {w * 0.18f, y1}, h * 0.05f, k.colour.shade(-0.15f));
  }
  framedRect(c, o, top, w - 2 * o, h * 0.14f, h * 0.04f, k.colour, o);
  framedRect(c, w * 0.08f, base, w * 0.84f, h - base - o, h * 0.04f, kSteel.shade(-0.3f), o);
  for (float x = w * 0.1f; x < w * 0.9f; x += w * 0.16f)
    c.polygon({{x, top}, {x + w * 0.06f, top}, {x + w * 0.1f, top + h * 0.14f}, {x + w * 0.04f, top + h * 0.14f}},
              kInk.withAlpha(0.8f));
}

// Drive Bus: a road running away into the distance, a bus shelter with its
// bench at the roadside and the round bus stop sign on its pole. The tyres
// the game lays at the near end of the road are the hurdles.
void shapeBusStop(const ShapeContext& k) {
  Canvas& c = k.c;
  const float w = k.w, h = k.h, o = std::max(1.5f, h * 0.03f);
  const float far = h * 0.3f;
  c.polygon({{w * 0.38f - o, far - o}, {w * 0.62f + o, far - o}, {w, h}, {0, h}}, kAsphalt.shade(-0.35f));
  c.polygon({{w * 0.38f, far}, {w * 0.62f, far}, {w - o, h}, {o, h}}, kAsphalt);
  for (float t = 0.08f; t < 0.95f; t += 0.24f) {
    const float y0 = far + (h - far) * t, y1 = far + (h - far) * (t + 0.12f);
    const float h0 = 1 + t * 2, h1 = 1 + (t + 0.12f) * 2;
    c.polygon({{w / 2 - h0, y0}, {w / 2 + h0, y0}, {w / 2 + h1, y1}, {w / 2 - h1, y1}}, kWhite);
  }
  // The shelter: roof, glass back and a bench.
  const float sx = w * 0.02f, sw = w * 0.36f, roof = h * 0.1f, ground = h * 0.62f;
  c.rect(sx + sw * 0.08f, roof, sw * 0.08f, ground - roof, kInk);
  c.rect(sx + sw * 0.84f, roof, sw * 0.08f, ground - roof, kInk);
  c.rect(sx + sw * 0.16f, roof + h * 0.06f, sw * 0.68f, h * 0.3f, kGlass.withAlpha(0.9f));
  framedRect(c, sx, roof - h * 0.04f, sw, h * 0.08f, h * 0.03f, k.colour, o);
  c.rect(sx + sw * 0.16f, ground - h * 0.16f, sw * 0.68f, h * 0.05f, Colour{0.55f, 0.35f, 0.17f, 1});
  // The stop sign: a pole and a round plate with a little bus on it.
  const float px = w * 0.84f, plateY = h * 0.16f, r = h * 0.13f;
  c.rect(px - 1.5f, plateY, 3, ground - plateY, kInk);
  c.ellipse(px, plateY, r + o, r + o, kInk);
  c.ellipse(px, plateY, r, r, k.colour);
  c.roundRect(px - r * 0.6f, plateY - r * 0.42f, r * 1.2f, r * 0.6f, r * 0.12f, kWhite);
  c.ellipse(px - r * 0.32f, plateY + r * 0.22f, r * 0.15f, r * 0.15f, kWhite);
  c.ellipse(px + r * 0.32f, plateY + r * 0.22f, r * 0.15f, r * 0.15f, kWhite);
}

// Bus Ride: inside the bus, two windows on the sky over a row of seats, each
// with its buckled belt, and a ticket.
void shapeBusSeats(const ShapeContext& k) {
  Canvas& c = k.c;
  const float w = k.w, h = k.h, o = std::max(2.0f, h * 0.03f);
  framedRect(c, o, o, w - 2 * o, h - 2 * o, h * 0.12f, k.colour, o);
  for (int i = 0; i < 2; ++i) {
    const float x = w * (0.08f + i * 0.46f), ww = w * 0.38f, y = h * 0.1f, wh = h * 0.3f;
    c.roundRect(x - o, y - o, ww + 2 * o, wh + 2 * o, h * 0.06f, k.colour.shade(-0.45f));
    c.roundRect(x, y, ww, wh, h * 0.05f, kGlass);
    c.ellipse(x + ww * 0.3f, y + wh * 0.55f, ww * 0.22f, wh * 0.22f, kWhite);
    c.ellipse(x + ww * 0.45f, y + wh * 0.45f, ww * 0.2f, wh * 0.26f, kWhite);
  }
  const Colour seat{0.9f, 0.3f, 0.25f, 1};
  for (int i = 0; i < 3; ++i) {
    const float x = w * (0.07f + i * 0.3f), sw = w * 0.26f;
    framedRect(c, x, h * 0.48f, sw, h * 0.42f, sw * 0.2f, seat, o * 0.7f);
    c.roundRect(x + sw * 0.12f, h * 0.52f, sw * 0.76f, h * 0.1f, sw * 0.08f, seat.shade(0.3f));
    // The belt across the seat, and its buckle.
    c.line({x + sw * 0.1f, h * 0.62f}, {x + sw * 0.9f, h * 0.84f}, h * 0.06f, kInk);
    c.roundRect(x + sw * 0.42f, h * 0.68f, sw * 0.18f, h * 0.1f, 2, kSteel);
  }
  // A ticket tucked into the corner.
  framedRect(c, w * 0.78f, h * 0.04f, w * 0.18f, h * 0.2f, 2, Colour{1, 0.93f, 0.55f, 1}, 1.5f);
  for (int i = 0; i < 3; ++i) c.rect(w * 0.81f, h * (0.08f + i * 0.05f), w * 0.12f, 1.5f, kInk.withAlpha(0.7f));
}

// Bus Race: a grandstand with its crowd over the race road, whose finish
// line is on the right.
void shapeRaceTrack(const ShapeContext& k) {
  Canvas& c = k.c;
  const float w = k.w, h = k.h, o = std::max(1.5f, h * 0.03f);
  framedRect(c, o, o, w - 2 * o, h - 2 * o, h * 0.18f, k.colour, o);
  // Grandstand: steps with a crowd of heads and a roof.
  const float gx = w * 0.1f, gw = w * 0.8f;
  c.rect(gx, h * 0.08f, gw, h * 0.07f, kRed);
  for (int i = 0; i < 3; ++i) c.rect(gx, h * (0.17f + i * 0.08f), gw, h * 0.07f, kSteel.shade(-0.1f * i));
  const Colour heads[] = {{0.95f, 0.6f, 0.2f, 1}, {0.3f, 0.55f, 0.9f, 1}, {0.9f, 0.35f, 0.6f, 1}, kSkin};
  int n = 0;
  for (int i = 0; i < 3; ++i)
    for (float x = gx + w * 0.04f + i * w * 0.02f; x < gx + gw - w * 0.02f; x += w * 0.07f)
      c.ellipse(x, h * (0.18f + i * 0.08f), h * 0.03f, h * 0.03f, heads[n++ % 4]);
  // The road with its kerbs, dashes and the chequered finish.
  const float top = h * 0.44f, bottom = h * 0.92f;
  c.rect(o, top - h * 0.04f, w - 2 * o, h * 0.04f, kWhite);
  c.rect(o, top, w - 2 * o, bottom - top, kAsphalt);
  for (float x = w * 0.04f; x < w * 0.6f; x += w * 0.14f) c.rect(x, (top + bottom) / 2 - 1, w * 0.07f, 2, kWhite);
  const float cell = (bottom - top) / 4;
  for (int col = 0; col < 2; ++col)
    for (int r = 0; r < 4; ++r)
      c.rect(w * 0.7f + col * cell, top + r * cell, cell, cell, (r + col) % 2 ? kInk : kWhite);
}

// Bus Paint's brush, leaning with its bristles down to the left of the
// picture's right edge: the handle keeps to the upper left, so that the sign
// beside it stays clear; the tip carries fresh paint.
void shapeBrush(const ShapeContext& k) {
  Canvas& c = k.c;
  const float w = k.w, h = k.h;
  const Pt end{w * 0.18f, h * 0.06f}, neck{w * 0.52f, h * 0.56f};
  const Colour wood = k.colour;
  c.line(end, neck, w * 0.24f, wood.shade(-0.45f));
  c.line(end, neck, w * 0.17f, wood);
  c.line({end.x + w * 0.02f, end.y + h * 0.04f}, {neck.x - w * 0.06f, neck.y - h * 0.1f}, w * 0.03f,
         Colour{1, 1, 1, 0.35f});
  // Ferrule and bristles.
  c.line({w * 0.47f, h * 0.5f}, {w * 0.6f, h * 0.68f}, w * 0.32f, kSteel.shade(-0.4f));
  c.line({w * 0.47f, h * 0.5f}, {w * 0.6f, h * 0.68f}, w * 0.26f, kSteel);
  const Colour bristle{0.98f, 0.85f, 0.55f, 1};
  c.polygon({{w * 0.42f, h * 0.68f}, {w * 0.74f, h * 0.63f}, {w * 0.86f, h * 0.9f}, {w * 0.62f, h * 0.99f}},
            bristle.shade(-0.35f));
  c.polygon({{w * 0.46f, h * 0.69f}, {w * 0.72f, h * 0.65f}, {w * 0.82f, h * 0.88f}, {w * 0.63f, h * 0.95f}}, bristle);
  const Colour paint = Colour::parse(k.row.get("paint"), Colour{0.93f, 0.25f, 0.48f, 1});
  c.polygon({{w * 0.56f, h * 0.83f}, {w * 0.79f, h * 0.79f}, {w * 0.84f, h * 0.9f}, {w * 0.63f, h * 0.97f}}, paint);
}

// A paint tin, its lid off and paint running over the rim.
void shapePaintTin(const ShapeContext& k) {
  Canvas& c = k.c;
  const float w = k.w, h = k.h, o = std::max(1.5f, h * 0.05f);
  const float x0 = w * 0.18f, x1 = w * 0.82f, top = h * 0.25f, bottom = h * 0.94f;
  c.roundRect(x0 - o, top, x1 - x0 + 2 * o, bottom - top + o * 0.5f, h * 0.1f, kSteel.shade(-0.5f));
  c.roundRect(x0, top, x1 - x0, bottom - top - o * 0.5f, h * 0.08f, kSteel);
  c.rect(x0, top + (bottom - top) * 0.35f, x1 - x0, (bottom - top) * 0.35f, kWhite.withAlpha(0.85f));
  c.ellipse((x0 + x1) / 2, top, (x1 - x0) / 2 + o, h * 0.13f + o, kSteel.shade(-0.5f));
  c.ellipse((x0 + x1) / 2, top, (x1 - x0) / 2, h * 0.13f, k.colour);
  c.roundRect(x0 + w * 0.06f, top, w * 0.1f, h * 0.36f, w * 0.05f, k.colour);
  c.ellipse(x0 + w * 0.11f, top + h * 0.36f, w * 0.06f, w * 0.06f, k.colour);
  c.ellipse((x0 + x1) / 2 + w * 0.08f, top + (bottom - top) * 0.52f, w * 0.1f, h * 0.1f, k.colour);
}

// The driver in uniform, standing: the drawn figure keeps to the lower right
// of the picture. The picture's centre is placed at the back of the bus and
// the sign's text reaches down beside its top left corner.
void shapeDriver(const ShapeContext& k) {
  Canvas& c = k.c;
  const float w = k.w, h = k.h, o = std::max(1.0f, w * 0.035f);
  const Colour suit = k.colour, dark = suit.shade(-0.5f);
  const float cx = w * 0.62f, headR = w * 0.19f, headY = h * 0.3f;
  // Legs and shoes.
  for (float lx : {cx - w * 0.11f, cx + w * 0.11f}) {
    c.roundRect(lx - w * 0.08f - o, h * 0.66f, w * 0.16f + 2 * o, h * 0.28f, w * 0.05f, dark);
    c.roundRect(lx - w * 0.08f, h * 0.66f, w * 0.16f, h * 0.27f, w * 0.04f, suit.shade(-0.25f));
    c.roundRect(lx - w * 0.1f, h * 0.92f, w * 0.22f, h * 0.07f, h * 0.03f, kInk);
  }
  // Arms, body, tie.
  for (float ax : {cx - w * 0.3f, cx + w * 0.22f}) {
    c.roundRect(ax - o, h * 0.46f - o, w * 0.12f + 2 * o, h * 0.26f + 2 * o, w * 0.06f + o, dark);
    c.roundRect(ax, h * 0.46f, w * 0.12f, h * 0.26f, w * 0.06f, suit);
    c.ellipse(ax + w * 0.06f, h * 0.74f, w * 0.06f, w * 0.06f, kSkin);
  }
  c.roundRect(cx - w * 0.22f - o, h * 0.45f - o, w * 0.44f + 2 * o, h * 0.26f + 2 * o, w * 0.1f, dark);
  c.roundRect(cx - w * 0.22f, h * 0.45f, w * 0.44f, h * 0.26f, w * 0.1f, suit);
  c.polygon({{cx - w * 0.08f, h * 0.45f}, {cx + w * 0.08f, h * 0.45f}, {cx, h * 0.55f}}, kWhite);
  c.polygon({{cx - w * 0.03f, h * 0.47f}, {cx + w * 0.03f, h * 0.47f}, {cx, h * 0.6f}}, kRed);
  // Head with a face, and the peaked cap.
  c.ellipse(cx, headY, headR + o, headR + o, kSkin.shade(-0.45f));
  c.ellipse(cx, headY, headR, headR, kSkin);
  c.ellipse(cx - headR * 0.4f, headY + headR * 0.05f, headR * 0.13f, headR * 0.13f, kInk);
  c.ellipse(cx + headR * 0.4f, headY + headR * 0.05f, headR * 0.13f, headR * 0.13f, kInk);
  c.line({cx - headR * 0.35f, headY + headR * 0.5f}, {cx + headR * 0.35f, headY + headR * 0.5f}, headR * 0.12f,
         kRed.shade(-0.2f));
  const Colour cap = Colour::parse(k.row.get("cap"), suit.shade(-0.3f));
  c.roundRect(cx - headR * 1.05f, headY - headR * 1.15f, headR * 2.1f, headR * 0.75f, headR * 0.3f, cap);
  c.roundRect(cx - headR * 1.1f, headY - headR * 0.5f, headR * 2.2f, headR * 0.25f, headR * 0.1f, kInk);
  c.ellipse(cx, headY - headR * 0.8f, headR * 0.16f, headR * 0.16f, kYellow);
}

// A driver's peaked cap: crown, band with a badge and the visor.
void shapeCap(const ShapeContext& k) {
  Canvas& c = k.c;
  const float w = k.w, h = k.h, o = std::max(1.0f, h * 0.06f);
  const Colour dark = k.colour.shade(-0.5f);
  c.ellipse(w * 0.5f, h * 0.4f, w * 0.46f, h * 0.36f, dark);
  c.ellipse(w * 0.5f, h * 0.4f, w * 0.46f - o, h * 0.36f - o, k.colour);
  c.roundRect(w * 0.14f, h * 0.5f, w * 0.72f, h * 0.24f, h * 0.06f, dark);
  c.ellipse(w * 0.5f, h * 0.6f, h * 0.1f, h * 0.1f, kYellow);
  c.polygon({{w * 0.2f, h * 0.74f}, {w * 0.98f, h * 0.74f}, {w * 0.86f, h * 0.96f}, {w * 0.34f, h * 0.96f}}, kInk);
}

const ShapeRegistration kWorkshop("map_workshop", shapeWorkshop);
const ShapeRegistration kScissorLift("map_scissor_lift", shapeScissorLift);
const ShapeRegistration kBusStop("map_bus_stop", shapeBusStop);
const ShapeRegistration kBusSeats("map_bus_seats", shapeBusSeats);
const ShapeRegistration kRaceTrack("map_race_track", shapeRaceTrack);
const ShapeRegistration kBrush("map_brush", shapeBrush);
const ShapeRegistration kPaintTin("map_paint_tin", shapePaintTin);
const ShapeRegistration kDriver("map_driver", shapeDriver);
const ShapeRegistration kCap("map_cap", shapeCap);

}  // namespace

}  // namespace assets
