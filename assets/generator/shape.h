// What a picture shape draws with, and how a file of shapes adds its own.
// The common shapes live in pictures.cpp; a screen whose pictures need
// shapes of their own keeps them in shapes/<screen>.cpp and registers each:
//
//   void shapeLift(const ShapeContext& k) { ... }
//   const ShapeRegistration kLift("lift", shapeLift);
#pragma once

#include <algorithm>
#include <string>

#include "assets/generator/canvas.h"
#include "assets/generator/manifest.h"

namespace assets {

// Colours the placeholder art shares, so the screens' pictures match.
inline const Colour kInk{0.13f, 0.13f, 0.16f, 1};
inline const Colour kWhite{1, 1, 1, 1};
inline const Colour kGlass{0.68f, 0.86f, 0.97f, 1};
inline const Colour kGrass{0.42f, 0.75f, 0.29f, 1};
inline const Colour kAsphalt{0.36f, 0.37f, 0.40f, 1};
inline constexpr float kPi = 3.14159265f;

// Label colours that read on a fill of colour `c`: {fill, outline}.
std::pair<Colour, Colour> labelColours(Colour c);

struct ShapeContext {
  Canvas& c;
  const Row& row;
  Colour colour;      // colour=
  std::string label;  // label=
  float w, h;         // the picture's size in pixels
  float border() const { return std::max(2.0f, std::min(w, h) * 0.04f); }
  // The label fitted into the box, in colours that read on `on`.
  void label_in(float x, float y, float bw, float bh, Colour on, float maxPx = 1e9f) const {
    auto [fill, outline] = labelColours(on);
    c.text(label, x, y, bw, bh, fill, outline, maxPx);
  }
};

using ShapeFn = void (*)(const ShapeContext&);

// Adds a shape by name at start-up; a name taken already is reported when
// the pack is built.
struct ShapeRegistration {
  ShapeRegistration(const char* name, ShapeFn fn);
};

}  // namespace assets
