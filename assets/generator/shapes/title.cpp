// Pictures of the title screen's own: the lower body of the school bus that
// drives in, drawn over the children's legs and under its turning tyres.
#include <algorithm>
#include <cstdlib>

#include "assets/generator/shape.h"

namespace assets {

namespace {

// The bus's lower body: panel, trim line, bumper, a headlight at the front
// (right) and a tail light at the back. The label goes between the wheels:
// text=X0,X1 gives the free columns, so that the tyres on top leave it whole.
void shapeBusSkirt(const ShapeContext& k) {
  Canvas& c = k.c;
  const float w = k.w, h = k.h, b = k.border();
  c.roundRect(0, 0, w, h, h * 0.2f, k.colour.shade(-0.4f));
  c.roundRect(b, b, w - 2 * b, h - 2 * b, h * 0.2f - b, k.colour);
  c.rect(b, h * 0.18f, w - 2 * b, h * 0.06f, k.colour.shade(-0.25f));
  c.roundRect(b, h * 0.8f, w - 2 * b, h * 0.14f, h * 0.05f, Colour{0.2f, 0.2f, 0.22f, 1});
  c.roundRect(w - b - w * 0.05f, h * 0.34f, w * 0.04f, h * 0.22f, h * 0.05f, Colour{1, 0.95f, 0.6f, 1});
  c.roundRect(b + w * 0.01f, h * 0.34f, w * 0.025f, h * 0.2f, h * 0.04f, Colour{0.9f, 0.2f, 0.15f, 1});
  auto cols = k.row.list("text");
  const float x0 = cols.size() == 2 ? std::strtof(cols[0].c_str(), nullptr) : w * 0.1f;
  const float x1 = cols.size() == 2 ? std::strtof(cols[1].c_str(), nullptr) : w * 0.9f;
  k.label_in(x0, h * 0.26f, x1 - x0, h * 0.52f, k.colour);
}

const ShapeRegistration kBusSkirt("title_bus_skirt", shapeBusSkirt);

}  // namespace

}  // namespace assets
