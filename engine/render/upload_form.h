// How a picture goes up to the GPU: what its alpha allows (seen once, from
// its RGBA pixels) and the texels that go up, 16-bit where the alpha allows
// and without clear borders. The renderer does it at an upload of RGBA
// pixels; a picture file decoded ahead has it done on the worker right after
// its decode, so it waits for its upload in the form the GPU takes, at the
// bytes it will have there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace eng {

// What a picture's alpha allows; rectangles in texel coordinates (x0, y0,
// x1, y1, top row first) already inset or grown by a texel, so linear
// filtering never reaches past them.
struct PictureShape {
  float w = 0, h = 0;
  bool opaque = false;              // every pixel
  bool twoLevels = false;           // every pixel clear or opaque
  bool fewEdges = false;            // under a fifth of the pixels that show are partly clear (smoothed edges)
  int crop[4] = {0, 0, 0, 0};       // the pixels kept on the GPU: visible ones and a clear texel round them
  float visible[4] = {0, 0, 0, 0};  // outside it every sample is clear
  // The same in up to eight bands of rows, one above the other with
  // nothing between them, each as narrow as its rows allow.
  float bands[8][4] = {};
  int bandCount = 0;
  float solid[4] = {0, 0, 0, 0};  // inside it every sample is opaque (empty: none)
  float hole[4] = {0, 0, 0, 0};   // inside it every sample is clear (empty: none)
};

// One pass over the alpha of w x h RGBA pixels (and a few rows more for a
// clear opening in the middle).
PictureShape pictureShape(int w, int h, const uint8_t* rgba);

// The texels' layout on the GPU.
enum class TexelFormat : uint8_t {
  RGBA8888,  // 4 bytes: alpha in between (shadows, glows)
  RGB565,    // opaque
  RGBA5551,  // every pixel clear or opaque
  RGBA4444,  // partly clear pixels only at smoothed edges
  LA88,      // grey (white glyphs, shades): luminance and alpha whole
};
inline size_t texelBytes(TexelFormat f) { return f == TexelFormat::RGBA8888 ? 4 : 2; }

struct TexelLayout {
  TexelFormat format = TexelFormat::RGBA8888;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;    // the pixels kept, of the picture's
  bool cropped = false;                  // clear borders left behind
  float su = 1, sv = 1, ou = 0, ov = 0;  // stored texture coordinate = picture's * s + o
  bool whole() const { return format == TexelFormat::RGBA8888 && !cropped; }
  size_t bytes() const { return size_t(x1 - x0) * size_t(y1 - y0) * texelBytes(format); }
};

// Chooses the layout of w x h RGBA pixels of that shape: other opaque
// pictures as RGB565, pictures whose pixels are clear or opaque as RGBA5551,
// pictures whose partly clear pixels are only smoothed edges as RGBA4444
// (sixteen steps of alpha are enough there), grey ones as LA88, more alpha
// in between as RGBA8888; clear borders stay behind when they are a
// twentieth of the picture or more. Writes the texels into `out` unless the
// layout is whole (the RGBA pixels as they are).
TexelLayout packTexels(const PictureShape& shape, int w, int h, const uint8_t* rgba, std::vector<uint8_t>& out);

// One texel of a layout back as 0xRRGGBBAA.
uint32_t unpackTexel(TexelFormat format, const uint8_t* texel);

// A picture held in its upload form (Image::packForUpload): its shape and
// the layout of its texels.
struct UploadForm {
  PictureShape shape;
  TexelLayout layout;
};

}  // namespace eng
