// Pictures of the Bus Race controls: the gear gate drawn over the stick, with
// the slot its knob runs in.
#include <cstdlib>
#include <string>

#include "assets/generator/shape.h"

namespace assets {
namespace {

using Ctx = ShapeContext;

// A face plate with an open slot (what lies under it shows through):
// slot="x,top,bottom,width" in picture pixels; marks="text:row,..." number the
// gears beside the slot, each with a notch pointing at its knob position.
void shapeGearGate(const Ctx& k) {
  Canvas& c = k.c;
  const std::vector<std::string> slot = k.row.list("slot");
  auto at = [&slot](size_t i, float def) { return i < slot.size() ? std::strtof(slot[i].c_str(), nullptr) : def; };
  const float sx = at(0, k.w / 2), top = at(1, k.h * 0.1f), bottom = at(2, k.h * 0.9f), sw = at(3, k.w * 0.3f);
  const float r = std::min(k.w, k.h) * 0.08f;
  c.roundRect(0, 0, k.w, k.h, r, k.colour.shade(-0.45f));
  c.roundRect(4, 4, k.w - 8, k.h - 8, r - 4, k.colour);
  c.roundRect(10, 10, k.w - 20, k.h * 0.06f, r * 0.5f, Colour{1, 1, 1, 0.25f});
  // The slot's rim, then the slot itself.
  c.roundRect(sx - sw / 2 - 5, top - 5, sw + 10, bottom - top + 10, sw / 2 + 5, k.colour.shade(-0.55f));
  c.roundRect(sx - sw / 2, top, sw, bottom - top, sw / 2, kWhite, Blend::Erase);
  const float numbers = (sx + sw / 2 + k.w) / 2 + 6;
  for (const std::string& mark : k.row.list("marks")) {
    const size_t colon = mark.find(':');
    if (colon == std::string::npos) continue;
    const float y = std::strtof(mark.c_str() + colon + 1, nullptr);
    c.line({sx + sw / 2 + 8, y}, {numbers - 20, y}, 5, k.colour.shade(-0.55f));
    c.ellipse(numbers, y, 19, 19, k.colour.shade(-0.55f));
    c.ellipse(numbers, y, 16, 16, kWhite);
    c.text(mark.substr(0, colon), numbers - 14, y - 14, 28, 28, kInk, kWhite);
  }
}

}  // namespace

const ShapeRegistration kGearGate("gear_gate", shapeGearGate);

}  // namespace assets
