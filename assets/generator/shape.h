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
