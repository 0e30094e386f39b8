// A small RGBA drawing surface for the placeholder pictures: antialiased
// shapes from signed distances, FreeType text, PNG output. Coordinates are
// picture pixels, x right and y down, pixel centres at +0.5.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace assets {

struct Colour {
  float r = 0, g = 0, b = 0, a = 1;
  // "#rrggbb" or "#rrggbbaa"; `def` when malformed.
  static Colour parse(const std::string& text, Colour def);
  // k > 0 towards white, k < 0 towards black (alpha kept).
  Colour shade(float k) const;
  Colour withAlpha(float alpha) const { return {r, g, b, alpha}; }
  // Perceived brightness, 0..1.
  float luma() const { return 0.299f * r + 0.587f * g + 0.114f * b; }
};

struct Pt {
  float x = 0, y = 0;
};

enum class Blend { Over, Erase };

class Canvas {
 public:
  Canvas(int w, int h);
  int width() const { return w_; }
  int height() const { return h_; }

  void rect(float x, float y, float w, float h, Colour c, Blend mode = Blend::Over);
  void roundRect(float x, float y, float w, float h, float radius, Colour c, Blend mode = Blend::Over);
  // Filled rectangle shaded from `top` to `bottom`.
  void gradient(float x, float y, float w, float h, Colour top, Colour bottom);
  void ellipse(float cx, float cy, float rx, float ry, Colour c, Blend mode = Blend::Over);
  void ring(float cx, float cy, float radius, float thickness, Colour c);
  // A thick line with round ends.
  void line(Pt a, Pt b, float thickness, Colour c);
  // Convex polygon, points in either winding.
  void polygon(const std::vector<Pt>& pts, Colour c);
  // Soft round spot: full at the centre, fading to nothing at `radius`.
  void glow(float cx, float cy, float radius, Colour c);

  // Outlined text centred in the box, one line per '\n', shrunk to fit the
  // box; `maxPx` caps the glyph height. Does nothing for empty text.
  void text(const std::string& text, float x, float y, float w, float h, Colour fill, Colour outline,
            float maxPx = 1e9f);

  void flipHorizontally();
  // Grain and soft patches over what is painted (seeded, the same every
  // build), up to about `strength` levels of 255: a picture that costs what
  // painted art costs to store and decode, where flat fills compress to
  // almost nothing.
  void grain(uint32_t seed, int strength);
  std::vector<uint8_t> encodePNG() const;
  // The picture stretched to outW x outH (nearest pixel), written row by row
  // at a fast compression level: oversized copies without an oversized canvas.
  std::vector<uint8_t> encodePNGScaled(int outW, int outH) const;
  bool savePNG(const std::string& path) const;
  // 8-bit RGBA (straight alpha) of the whole picture, top row first.
  std::vector<uint8_t> rgba() const;
  // Copies another canvas in at (x, y) (a page of regions).
  void blit(const Canvas& src, int x, int y);

  // Draws a canvas of the same size over this one only where this one is
  // covered, as far as it is covered (what lies on a picture stays on it).
  void overWithin(const Canvas& src);

  // Folder holding the DejaVu fonts used for labels.
  static void setFontDir(const std::string& dir);

 private:
  template <class Coverage>
  void paint(float x0, float y0, float x1, float y1, Coverage coverage, Colour c, Blend mode);
  int w_, h_;
  std::vector<float> px_;  // premultiplied RGBA
};

}  // namespace assets
