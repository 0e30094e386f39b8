#include "assets/generator/canvas.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "engine/scene/glyph_coverage.h"

namespace assets {

// --- Colours --------------------------------------------------------------------

Colour Colour::parse(const std::string& text, Colour def) {
  // Lengths 7 and 9 are the '#' plus six or eight digits. The test of *end below turns down text
  // whose number stops early, such as "#12g456".
  if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return def;
  char* end = nullptr;
  unsigned long v = std::strtoul(text.c_str() + 1, &end, 16);
  if (*end != '\0') return def;
  // Six digits get an opaque alpha byte so that both forms unpack alike: "#ff8000" becomes
  // 0xff8000ff, which is red 1, green 128/255, blue 0 and alpha 1.
  if (text.size() == 7) v = (v << 8) | 0xff;
  return {((v >> 24) & 0xff) / 255.0f, ((v >> 16) & 0xff) / 255.0f, ((v >> 8) & 0xff) / 255.0f, (v & 0xff) / 255.0f};
}

Colour Colour::shade(float k) const {
  // Moves a channel by the fraction |k| of its way to 1 or to 0: 0.4 becomes 0.7 at k = 0.5 and
  // 0.2 at k = -0.5. With k outside -1..1 the result can leave the range 0..1.
  auto mix = [k](float c) { return k >= 0 ? c + (1 - c) * k : c * (1 + k); };
  return {mix(r), mix(g), mix(b), a};
}

// --- Shapes ----------------------------------------------------------------------
// Each shape is a coverage function over its bounding box; coverage comes from a
// signed distance (negative inside), which gives a one-pixel antialiased edge.

namespace {

// The edge ramp is one pixel wide: distance -0.5 or less is full coverage, 0 is half, 0.5 or more
// is none. Distances must therefore be in pixels.
float coverageOf(float d) { return std::clamp(0.5f - d, 0.0f, 1.0f); }

// Measures from an inner rectangle that is smaller by r on each side, then takes r off, which
// rounds the corners. The min term gives the negative distance inside: with hw 10, hh 5 and r 2
// the centre has qx -8 and qy -3, so the result is -3 - 2 = -5, the distance to the nearer edge.
float roundRectDistance(float px, float py, float cx, float cy, float hw, float hh, float r) {
  float qx = std::fabs(px - cx) - (hw - r), qy = std::fabs(py - cy) - (hh - r);
  float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
}

float segmentDistance(float px, float py, Pt a, Pt b) {
  float dx = b.x - a.x, dy = b.y - a.y;
  float len2 = dx * dx + dy * dy;
  // t is the nearest point's place along the segment, held to 0..1 so that points beyond an end
  // measure to that end. A segment of zero length uses t = 0, which avoids a division by zero and
  // makes the line a dot.
  float t = len2 > 0 ? std::clamp(((px - a.x) * dx + (py - a.y) * dy) / len2, 0.0f, 1.0f) : 0.0f;
  float ex = px - (a.x + t * dx), ey = py - (a.y + t * dy);
  return std::sqrt(ex * ex + ey * ey);
}

}  // namespace

// Sizes below 1 become 1, so the buffer is never empty. px_ is sized from w_ and h_, which works
// because they are declared before it.
Canvas::Canvas(int w, int h) : w_(std::max(1, w)), h_(std::max(1, h)), px_(static_cast<size_t>(w_) * h_ * 4, 0.0f) {}

// Asks `coverage` for a value in 0..1 at each pixel centre and blends the colour in that strength.
// Being private and a template, it is instantiated only from this file.
template <class Coverage>
void Canvas::paint(float x0, float y0, float x1, float y1, Coverage coverage, Colour c, Blend mode) {
  // The box is widened by a pixel because the soft edge reaches half a pixel outside the shape,
  // then clipped to the canvas. A shape wholly outside gives an empty range and draws nothing.
  int ix0 = std::max(0, static_cast<int>(std::floor(x0)) - 1), iy0 = std::max(0, static_cast<int>(std::floor(y0)) - 1);
  int ix1 = std::min(w_, static_cast<int>(std::ceil(x1)) + 1), iy1 = std::min(h_, static_cast<int>(std::ceil(y1)) + 1);
  for (int y = iy0; y < iy1; ++y) {
    float* row = &px_[(static_cast<size_t>(y) * w_) * 4];
    for (int x = ix0; x < ix1; ++x) {
      float k = coverage(x + 0.5f, y + 0.5f);
      if (k <= 0) continue;
      float* p = row + x * 4;
      if (mode == Blend::Erase) {
        // Erasing scales colour and alpha together, which keeps the pixel premultiplied. Only the
        // alpha of `c` counts here; its red, green and blue are ignored.
        float keep = 1 - k * c.a;
        for (int i = 0; i < 4; ++i) p[i] *= keep;
        continue;
      }
      // Premultiplied "over": the colour is weighted by its alpha on the way in. Opaque white at
      // coverage 0.5 on an empty pixel stores 0.5 in all four channels, which rgba() later divides
      // back to white at half alpha.
      float a = c.a * k;
      p[0] = c.r * a + p[0] * (1 - a);
      p[1] = c.g * a + p[1] * (1 - a);
      p[2] = c.b * a + p[2] * (1 - a);
      p[3] = a + p[3] * (1 - a);
    }
  }
}

void Canvas::rect(float x, float y, float w, float h, Colour c, Blend mode) { roundRect(x, y, w, h, 0, c, mode); }

void Canvas::roundRect(float x, float y, float w, float h, float radius, Colour c, Blend mode) {
  float hw = w / 2, hh = h / 2, cx = x + hw, cy = y + hh;
  // A radius beyond half the shorter side is cut to that half, giving a capsule or a circle. With
  // radius 0 and edges on whole pixels the nearest centres lie 0.5 inside, so the sides come out
  // sharp.
  float r = std::clamp(radius, 0.0f, std::min(hw, hh));
  paint(
      x, y, x + w, y + h, [=](float px, float py) { return coverageOf(roundRectDistance(px, py, cx, cy, hw, hh, r)); },
      c, mode);
}

void Canvas::gradient(float x, float y, float w, float h, Colour top, Colour bottom) {
  if (h <= 0) return;
  // Row by row with the row's colour: strips drawn as shapes would leave seams.
  const float y1 = y + h;
  for (int row = std::max(0, static_cast<int>(std::floor(y))); row < std::min(h_, static_cast<int>(std::ceil(y1)));
       ++row) {
    // The colour is taken at the row's centre. For y = 2.25 and h = 10, row 2 gives t = (2.5 -
    // 2.25) / 10 = 0.025.
    float t = std::clamp((row + 0.5f - y) / h, 0.0f, 1.0f);
    // The part of the row that the rectangle covers, which softens the top and bottom edges
    // through the alpha: a rectangle starting at 2.25 covers 0.75 of row 2.
    float cover = std::min(y1, row + 1.0f) - std::max(y, static_cast<float>(row));
    Colour c{top.r + (bottom.r - top.r) * t, top.g + (bottom.g - top.g) * t, top.b + (bottom.b - top.b) * t,
             (top.a + (bottom.a - top.a) * t) * std::clamp(cover, 0.0f, 1.0f)};
    // paint widens its box by a pixel, so the function must itself turn down neighbouring rows;
    // without that test each row would be blended over the ones beside it. The left and right
    // edges are hard, as they depend only on whether the pixel centre is inside.
    paint(
        x, row, x + w, row + 1,
        [=](float px, float py) { return px >= x && px < x + w && py >= row && py < row + 1 ? 1.0f : 0.0f; }, c,
        Blend::Over);
  }
}

void Canvas::ellipse(float cx, float cy, float rx, float ry, Colour c, Blend mode) {
  if (rx <= 0 || ry <= 0) return;
  float m = std::min(rx, ry);
  paint(
      cx - rx, cy - ry, cx + rx, cy + ry,
      [=](float px, float py) {
        // Distance is measured in units of the radii and scaled by the shorter one, which is exact
        // for a circle and an estimate otherwise. With rx 10 and ry 5, a point 9 along x gives
        // (0.9 - 1) * 5 = -0.5 where the true distance is -1.
        float nx = (px - cx) / rx, ny = (py - cy) / ry;
        return coverageOf((std::sqrt(nx * nx + ny * ny) - 1) * m);
      },
      c, mode);
}

// `radius` runs to the middle of the band, so radius 10 with thickness 4 covers 8 to 12 from the
// centre.
void Canvas::ring(float cx, float cy, float radius, float thickness, Colour c) {
  float o = radius + thickness / 2;
  paint(
      cx - o, cy - o, cx + o, cy + o,
      [=](float px, float py) {
        float d = std::hypot(px - cx, py - cy);
        return coverageOf(std::fabs(d - radius) - thickness / 2);
      },
      c, Blend::Over);
}

void Canvas::line(Pt a, Pt b, float thickness, Colour c) {
  float r = thickness / 2;
  paint(
      std::min(a.x, b.x) - r, std::min(a.y, b.y) - r, std::max(a.x, b.x) + r, std::max(a.y, b.y) + r,
      [=](float px, float py) { return coverageOf(segmentDistance(px, py, a, b) - r); }, c, Blend::Over);
}

void Canvas::polygon(const std::vector<Pt>& pts, Colour c) {
  if (pts.size() < 3) return;
  float x0 = pts[0].x, x1 = x0, y0 = pts[0].y, y1 = y0;
  float area = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    const Pt &p = pts[i], &q = pts[(i + 1) % pts.size()];
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    // Sums twice the signed area. Only its sign is used, to tell the winding, so that the inside
    // test below works for points given in either order.
    area += p.x * q.y - q.x * p.y;
  }
  const float sign = area > 0 ? 1.0f : -1.0f;
  paint(
      x0, y0, x1, y1,
      [&](float px, float py) {
        float d = -1e9f;  // the largest signed distance to an edge line: convex inside test
        for (size_t i = 0; i < pts.size(); ++i) {
          const Pt &p = pts[i], &q = pts[(i + 1) % pts.size()];
          float ex = q.x - p.x, ey = q.y - p.y, len = std::hypot(ex, ey);
          // A repeated point makes an edge without length, which has no direction and would divide
          // by zero.
          if (len == 0) continue;
          float cross = ex * (py - p.y) - ey * (px - p.x);  // > 0 inside for a positive area
          d = std::max(d, -sign * cross / len);
        }
        return coverageOf(d);
      },
      c, Blend::Over);
}

void Canvas::glow(float cx, float cy, float radius, Colour c) {
  paint(
      cx - radius, cy - radius, cx + radius, cy + radius,
      [=](float px, float py) {
        float t = 1 - std::hypot(px - cx, py - cy) / radius;
        // Squaring makes the light fall off quickly from the centre: halfway out the coverage is
        // 0.25, not 0.5.
        return t <= 0 ? 0.0f : t * t;
      },
      c, Blend::Over);
}

// --- Text ------------------------------------------------------------------------
// One FreeType face per thread: pictures are drawn on several threads at once.

namespace {

std::string g_fontDir = "/usr/share/fonts/truetype/dejavu";

// Owns a FreeType library and a face opened in it. The folder is read when a thread first draws
// text, so a later setFontDir does not reach that thread. When the font cannot be opened `face`
// stays null and text() draws nothing.
struct Face {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  Face() {
    if (FT_Init_FreeType(&lib) != 0) return;
    std::string path = g_fontDir + "/DejaVuSans-Bold.ttf";
    if (FT_New_Face(lib, path.c_str(), 0, &face) != 0) {
      std::fprintf(stderr, "assets: cannot open label font %s\n", path.c_str());
      face = nullptr;
    }
  }
  ~Face() {
    // The face belongs to the library, so it has to be released first.
    if (face) FT_Done_Face(face);
    if (lib) FT_Done_FreeType(lib);
  }
};

FT_Face threadFace() {
  thread_local Face f;
  return f.face;
}

std::vector<uint32_t> decodeUtf8(const std::string& s) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    // The lead byte's top bits tell how many bytes follow: 0xC3 has none of the high bits of a
    // longer form, so it takes one. -1 marks a byte that cannot start a character.
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    // A bad lead byte or a character cut off by the end of the text becomes one '?' and a step of
    // one byte, so decoding goes on and never reads past the end.
    if (extra < 0 || i + extra >= s.size()) {
      out.push_back('?');
      ++i;
      continue;
    }
    // The shifted mask keeps the lead byte's payload: 0x1f, 0x0f or 0x07 for one, two or three
    // following bytes. "é" is C3 A9, so 3 shifted left by 6 plus 0x29 gives 0xE9.
    uint32_t cp = extra == 0 ? c : c & (0x3f >> extra);
    for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3f);
    out.push_back(cp);
    i += extra + 1;
  }
  return out;
}

// Splits at real line feeds and also at a backslash followed by the letter n. There is always at
// least one row, and a trailing break adds an empty one that still takes up height.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out(1);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      out.emplace_back();
      ++i;
    } else if (text[i] == '\n') {
      out.emplace_back();
    } else {
      out.back() += text[i];
    }
  }
  return out;
}

// Adds up advances in 1/64 pixel at the face's current size, so the size must be set before the
// call.
float lineWidth(FT_Face face, const std::vector<uint32_t>& cps) {
  long w = 0;
  for (uint32_t cp : cps)
    if (FT_Load_Char(face, cp, FT_LOAD_DEFAULT) == 0) w += face->glyph->advance.x;
  return w / 64.0f;
}

}  // namespace

void Canvas::setFontDir(const std::string& dir) { g_fontDir = dir; }

void Canvas::text(const std::string& text, float x, float y, float w, float h, Colour fill, Colour outline,
                  float maxPx) {
  FT_Face face = threadFace();
  if (!face || text.empty() || w < 2 || h < 2) return;
  std::vector<std::vector<uint32_t>> rows;
  for (const std::string& l : lines(text)) rows.push_back(decodeUtf8(l));

  // Size: as tall as the box allows, then narrowed until the widest line fits.
  float px = std::min(maxPx, h / (rows.size() * 1.18f));
  for (int pass = 0; pass < 3 && px >= 6; ++pass) {
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(px));
    float widest = 0;
    for (const auto& r : rows) widest = std::max(widest, lineWidth(face, r));
    if (widest <= w * 0.92f) break;
    px = std::floor(px * w * 0.92f / widest);
  }
  px = std::max(px, 6.0f);
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(px));
  const float asc = face->size->metrics.ascender / 64.0f, desc = -face->size->metrics.descender / 64.0f;
  const float lineH = asc + desc;
  const float pad = std::max(1.0f, std::round(px / 14));

  // Glyph coverage into a mask over the box (plus the outline's room).
  const int mx0 = std::max(0, static_cast<int>(x - pad - 2)), my0 = std::max(0, static_cast<int>(y - pad - 2));
  const int mx1 = std::min(w_, static_cast<int>(x + w + pad + 2)),
            my1 = std::min(h_, static_cast<int>(y + h + pad + 2));
  const int mw = mx1 - mx0, mh = my1 - my0;
  if (mw <= 0 || mh <= 0) return;
  std::vector<float> mask(static_cast<size_t>(mw) * mh, 0.0f);
  float baseline = y + (h - lineH * rows.size()) / 2 + asc;
  for (const auto& r : rows) {
    float pen = x + (w - lineWidth(face, r)) / 2;
    for (uint32_t cp : r) {
      if (FT_Load_Char(face, cp, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) continue;
      eng::GlyphCoverage g;
      if (face->glyph->format == FT_GLYPH_FORMAT_OUTLINE && eng::rasteriseOutline(face->glyph->outline, g)) {
        int gx = static_cast<int>(std::lround(pen)) + g.left - mx0;
        int gy = static_cast<int>(std::lround(baseline)) - g.top - my0;
        for (int by = 0; by < g.rows; ++by)
          for (int bx = 0; bx < g.width; ++bx) {
            int mxp = gx + bx, myp = gy + by;
            if (mxp < 0 || myp < 0 || mxp >= mw || myp >= mh) continue;
            float v = g.at(bx, by);
            float& m = mask[static_cast<size_t>(myp) * mw + mxp];
            m = std::max(m, v);
          }
      }
      pen += face->glyph->advance.x / 64.0f;
    }
    baseline += lineH;
  }

  // Outline: the mask grown by `pad` pixels, drawn first in the outline colour.
  const int r = static_cast<int>(pad);
  std::vector<float> grown(mask.size(), 0.0f);
  for (int yy = 0; yy < mh; ++yy)
    for (int xx = 0; xx < mw; ++xx) {
      float m = 0;
      for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
          if (dx * dx + dy * dy > r * r + r) continue;
          int sx = xx + dx, sy = yy + dy;
          if (sx >= 0 && sy >= 0 && sx < mw && sy < mh) m = std::max(m, mask[static_cast<size_t>(sy) * mw + sx]);
        }
      grown[static_cast<size_t>(yy) * mw + xx] = m;
    }
  auto fromMask = [&](const std::vector<float>& m) {
    return [&m, mx0, my0, mw, mh](float px, float py) {
      int ix = static_cast<int>(px) - mx0, iy = static_cast<int>(py) - my0;
      return ix >= 0 && iy >= 0 && ix < mw && iy < mh ? m[static_cast<size_t>(iy) * mw + ix] : 0.0f;
    };
  };
  if (outline.a > 0) paint(mx0, my0, mx1, my1, fromMask(grown), outline, Blend::Over);
  paint(mx0, my0, mx1, my1, fromMask(mask), fill, Blend::Over);
}

// --- Output ----------------------------------------------------------------------

void Canvas::flipHorizontally() {
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_ / 2; ++x)
      for (int i = 0; i < 4; ++i)
        std::swap(px_[(static_cast<size_t>(y) * w_ + x) * 4 + i],
                  px_[(static_cast<size_t>(y) * w_ + (w_ - 1 - x)) * 4 + i]);
}

// Replaces pixels, alpha included, rather than blending them, so empty parts of `src` clear what
// was there. Parts beyond the edges are dropped.
void Canvas::blit(const Canvas& src, int x, int y) {
  for (int sy = 0; sy < src.h_; ++sy)
    for (int sx = 0; sx < src.w_; ++sx) {
      int dx = x + sx, dy = y + sy;
      if (dx < 0 || dy < 0 || dx >= w_ || dy >= h_) continue;
      for (int i = 0; i < 4; ++i)
        px_[(static_cast<size_t>(dy) * w_ + dx) * 4 + i] = src.px_[(static_cast<size_t>(sy) * src.w_ + sx) * 4 + i];
    }
}

void Canvas::overWithin(const Canvas& src) {
  if (src.w_ != w_ || src.h_ != h_) return;
  for (size_t i = 0; i < px_.size(); i += 4) {
    // Both factors are worked out before the loop because its last step overwrites the alpha they
    // depend on. Where this canvas is empty m is 0 and nothing is added; where it is opaque this
    // is a plain "over".
    const float m = px_[i + 3], k = 1 - src.px_[i + 3] * m;
    for (int c = 0; c < 4; ++c) px_[i + c] = src.px_[i + c] * m + px_[i + c] * k;
  }
}

std::vector<uint8_t> Canvas::rgba() const {
  std::vector<uint8_t> out(px_.size());
  for (size_t i = 0; i < px_.size(); i += 4) {
    float a = px_[i + 3];
    for (int k = 0; k < 3; ++k) {
      // Undoes the premultiplication: 0.25 stored with alpha 0.5 is 0.5, written as 128. Empty
      // pixels become zero instead of dividing by zero.
      float v = a > 0 ? px_[i + k] / a : 0;
      out[i + k] = static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
    }
    out[i + 3] = static_cast<uint8_t>(std::lround(std::clamp(a, 0.0f, 1.0f) * 255));
  }
  return out;
}

namespace {
void appendBytes(png_structp png, png_bytep data, png_size_t len) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + len);
}
void noFlush(png_structp) {}

// Writes an RGBA picture of w x h whose rows `rowAt(y)` gives, in order.
// Stretched pictures repeat rows, so each is filtered against the one above
// and packed as runs, which is fast and small; other pictures take the
// default filters at level 6.
template <class RowAt>
std::vector<uint8_t> writePNG(int w, int h, bool repeatedRows, RowAt rowAt) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return {};
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return {};
  }
  png_set_write_fn(png, &out, appendBytes, noFlush);
  if (repeatedRows) {
    png_set_compression_level(png, 1);
    png_set_filter(png, 0, PNG_FILTER_UP);
    png_set_compression_strategy(png, Z_RLE);
  } else {
    png_set_compression_level(png, 6);
  }
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < h; ++y) png_write_row(png, rowAt(y));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}
}  // namespace

std::vector<uint8_t> Canvas::encodePNG() const {
  std::vector<uint8_t> pixels = rgba();
  return writePNG(w_, h_, false, [&](int y) { return &pixels[static_cast<size_t>(y) * w_ * 4]; });
}

namespace {

// A seeded hash of a lattice point: -512..511.
int32_t latticeNoise(uint32_t seed, int32_t x, int32_t y) {
  uint32_t h = seed ^ (static_cast<uint32_t>(x) * 0x27d4eb2du) ^ (static_cast<uint32_t>(y) * 0x165667b1u);
  h ^= h >> 15;
  h *= 0x85ebca6bu;
  h ^= h >> 13;
  h *= 0xc2b2ae35u;
  h ^= h >> 16;
  return static_cast<int32_t>(h & 1023u) - 512;
}

// Lattice noise of `cell`-pixel cells, bilinear between the points, in
// whole numbers: the same on every host.
int32_t smoothNoise(uint32_t seed, int x, int y, int cell) {
  const int cx = x / cell, cy = y / cell, fx = x % cell, fy = y % cell;
  const int64_t top = int64_t(latticeNoise(seed, cx, cy)) * (cell - fx) + int64_t(latticeNoise(seed, cx + 1, cy)) * fx;
  const int64_t bottom =
      int64_t(latticeNoise(seed, cx, cy + 1)) * (cell - fx) + int64_t(latticeNoise(seed, cx + 1, cy + 1)) * fx;
  return static_cast<int32_t>((top * (cell - fy) + bottom * fy) / (int64_t(cell) * cell));
}

}  // namespace

void Canvas::grain(uint32_t seed, int strength) {
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x) {
      float* p = &px_[(static_cast<size_t>(y) * w_ + x) * 4];
      const float a = p[3];
      if (a <= 0) continue;
      // Broad patches, finer strokes and a grain of single pixels: -512..511.
      const int32_t n =
          (smoothNoise(seed, x, y, 48) * 4 + smoothNoise(seed + 1, x, y, 12) * 2 + latticeNoise(seed + 2, x, y) * 2) /
          8;
      const float delta = static_cast<float>(n * strength) / (512.0f * 255.0f) * a;
      for (int c = 0; c < 3; ++c) p[c] = std::clamp(p[c] + delta, 0.0f, a);
    }
}

std::vector<uint8_t> Canvas::encodePNGScaled(int outW, int outH) const {
  if (outW <= 0 || outH <= 0) return {};
  const std::vector<uint8_t> pixels = rgba();
  std::vector<uint8_t> row(static_cast<size_t>(outW) * 4);
  std::vector<size_t> columns(static_cast<size_t>(outW));
  for (int x = 0; x < outW; ++x) columns[static_cast<size_t>(x)] = static_cast<size_t>(int64_t(x) * w_ / outW);
  size_t madeFrom = SIZE_MAX;  // the source row `row` holds
  return writePNG(outW, outH, true, [&](int y) {
    const size_t sy = static_cast<size_t>(int64_t(y) * h_ / outH);
    if (sy != madeFrom) {
      for (size_t x = 0; x < columns.size(); ++x) std::copy_n(&pixels[(sy * w_ + columns[x]) * 4], 4, &row[x * 4]);
      madeFrom = sy;
    }
    return row.data();
  });
}

bool Canvas::savePNG(const std::string& path) const {
  std::vector<uint8_t> data = encodePNG();
  if (data.empty()) return false;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  // fclose comes first in the test so that the file is closed even after a short write; its result
  // matters because buffered bytes may only be written then.
  return std::fclose(f) == 0 && ok;
}

}  // namespace assets
