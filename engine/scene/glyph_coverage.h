// A glyph's coverage drawn from the outline FreeType loads, the same on every
// processor. FreeType's own anti-aliasing rasteriser divides by multiplying
// with reciprocals as precise as a C `long`, so its coverage differs here and
// there between 32- and 64-bit builds. This one works in double arithmetic,
// which rounds the same everywhere: exact along each row, a few samples down
// each pixel. The labels and the asset generator both draw text with it.
// Needs nothing but FreeType.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <vector>

namespace eng {

struct GlyphCoverage {
  // The box FreeType's renderer would give the glyph's bitmap: left, and top
  // as rows above the baseline.
  int left = 0, top = 0, width = 0, rows = 0;
  std::vector<float> cover;  // rows x width, 0..1, top row first
  float at(int x, int y) const {
    return cover[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
};

// False when FreeType cannot walk the outline.
bool rasteriseOutline(FT_Outline& outline, GlyphCoverage& g);

}  // namespace eng
