#include "engine/render/upload_form.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "engine/render/image.h"

namespace eng {

PictureShape pictureShape(int w, int h, const uint8_t* rgba) {
  // One pass over the alpha: the box of pixels not clear, and of pixels not opaque.
  int vx0 = w, vy0 = h, vx1 = 0, vy1 = 0;  // alpha > 0
  int bx0 = w, by0 = h, bx1 = 0, by1 = 0;  // alpha < 255
  const size_t row = static_cast<size_t>(w) * 4;
  bool partial = false;
  size_t partialCount = 0, shown = 0;
  std::vector<int> rowFirst(static_cast<size_t>(h), -1), rowLast(static_cast<size_t>(h), -1);
  for (int y = 0; y < h; ++y) {
    const uint8_t* a = rgba + y * row + 3;
    int first = -1, last = -1, firstPart = -1, lastPart = -1;
    for (int x = 0; x < w; ++x) {
      const uint8_t al = a[static_cast<size_t>(x) * 4];
      if (al != 0) {
        if (first < 0) first = x;
        last = x;
        ++shown;
      }
      if (al != 255) {
        if (firstPart < 0) firstPart = x;
        lastPart = x;
        if (al != 0) partial = true, ++partialCount;
      }
    }
    rowFirst[static_cast<size_t>(y)] = first;
    rowLast[static_cast<size_t>(y)] = last;
    if (first >= 0) {
      vx0 = std::min(vx0, first), vx1 = std::max(vx1, last + 1);
      vy0 = std::min(vy0, y), vy1 = std::max(vy1, y + 1);
    }
    if (firstPart >= 0) {
      bx0 = std::min(bx0, firstPart), bx1 = std::max(bx1, lastPart + 1);
      by0 = std::min(by0, y), by1 = std::max(by1, y + 1);
    }
  }
  PictureShape shape;
  shape.w = static_cast<float>(w);
  shape.h = static_cast<float>(h);
  shape.opaque = bx1 <= bx0;
  shape.twoLevels = !partial;
  shape.fewEdges = partialCount * 5 < shown;
  if (vx1 > vx0) {
    shape.crop[0] = std::max(0, vx0 - 1);
    shape.crop[1] = std::max(0, vy0 - 1);
    shape.crop[2] = std::min(w, vx1 + 1);
    shape.crop[3] = std::min(h, vy1 + 1);
  } else {
    shape.crop[2] = shape.crop[3] = 1;  // all clear: one clear pixel is enough
  }
  // A texel of margin: a sample a texel away from a pixel does not see it.
  if (vx1 > vx0) {
    shape.visible[0] = static_cast<float>(std::max(0, vx0 - 1));
    shape.visible[1] = static_cast<float>(std::max(0, vy0 - 1));
    shape.visible[2] = static_cast<float>(std::min(w, vx1 + 1));
    shape.visible[3] = static_cast<float>(std::min(h, vy1 + 1));
  }
  if (vx1 > vx0) {
    // Bands of rows, each as wide as the pixels showing in its rows and a
    // row either side (what its samples see), and a texel more.
    const int y0 = static_cast<int>(shape.visible[1]), y1 = static_cast<int>(shape.visible[3]);
    const int count = y1 - y0 >= 64 ? 8 : y1 - y0 >= 32 ? 4 : 1;
    for (int k = 0; k < count; ++k) {
      const int r0 = y0 + (y1 - y0) * k / count, r1 = y0 + (y1 - y0) * (k + 1) / count;
      int bx = w, bw = 0;
      for (int y = std::max(0, r0 - 1); y < std::min(h, r1 + 1); ++y)
        if (rowFirst[static_cast<size_t>(y)] >= 0) {
          bx = std::min(bx, rowFirst[static_cast<size_t>(y)]);
          bw = std::max(bw, rowLast[static_cast<size_t>(y)] + 1);
        }
      if (bw <= bx) continue;  // nothing shows there
      const float left = static_cast<float>(std::max(0, bx - 1)), right = static_cast<float>(std::min(w, bw + 1));
      float* last = shape.bandCount > 0 ? shape.bands[shape.bandCount - 1] : nullptr;
      if (last && last[3] == static_cast<float>(r0) && last[0] == left && last[2] == right) {
        last[3] = static_cast<float>(r1);  // as wide as the band above: one band
        continue;
      }
      float* b = shape.bands[shape.bandCount++];
      b[0] = left;
      b[1] = static_cast<float>(r0);
      b[2] = right;
      b[3] = static_cast<float>(r1);
    }
  }
  if (shape.opaque) {
    shape.solid[2] = shape.w;
    shape.solid[3] = shape.h;
  } else {
    // The widest band outside the box of pixels not opaque.
    const float bands[4][4] = {{0, 0, shape.w, static_cast<float>(by0 - 1)},
                               {0, static_cast<float>(by1 + 1), shape.w, shape.h},
                               {0, 0, static_cast<float>(bx0 - 1), shape.h},
                               {static_cast<float>(bx1 + 1), 0, shape.w, shape.h}};
    float best = 0;
    for (const auto& b : bands) {
      const float area = std::max(0.0f, b[2] - b[0]) * std::max(0.0f, b[3] - b[1]);
      if (area > best) {
        best = area;
        std::copy(b, b + 4, shape.solid);
      }
    }
  }
  // A clear opening around the middle (a cover with a hole in it): grown
  // from the middle pixel while each new row or column is clear.
  const int cx = w / 2, cy = h / 2;
  auto clearAt = [&](int x, int y) { return rgba[y * row + static_cast<size_t>(x) * 4 + 3] == 0; };
  if (clearAt(cx, cy)) {
    int x0 = cx, x1 = cx + 1, y0 = cy, y1 = cy + 1;
    auto columnClear = [&](int x) {
      for (int y = y0; y < y1; ++y)
        if (!clearAt(x, y)) return false;
      return true;
    };
    auto rowClear = [&](int y) {
      for (int x = x0; x < x1; ++x)
        if (!clearAt(x, y)) return false;
      return true;
    };
    for (bool grew = true; grew;) {
      grew = false;
      if (x0 > 0 && columnClear(x0 - 1)) --x0, grew = true;
      if (x1 < w && columnClear(x1)) ++x1, grew = true;
      if (y0 > 0 && rowClear(y0 - 1)) --y0, grew = true;
      if (y1 < h && rowClear(y1)) ++y1, grew = true;
    }
    const float hole[4] = {static_cast<float>(x0 + 1), static_cast<float>(y0 + 1), static_cast<float>(x1 - 1),
                           static_cast<float>(y1 - 1)};
    if (hole[2] > hole[0] && hole[3] > hole[1]) std::copy(hole, hole + 4, shape.hole);
  }
  return shape;
}

TexelLayout packTexels(const PictureShape& shape, int w, int h, const uint8_t* rgba, std::vector<uint8_t>& out) {
  TexelLayout st;
  // Clear borders stay behind when they are a twentieth of the picture or more;
  // the texel of clear kept round what shows makes clamping sample clear.
  int x0 = 0, y0 = 0, x1 = w, y1 = h;
  const int64_t cropArea = int64_t(shape.crop[2] - shape.crop[0]) * (shape.crop[3] - shape.crop[1]);
  if (cropArea * 20 <= int64_t(w) * h * 19) {
    x0 = shape.crop[0], y0 = shape.crop[1], x1 = shape.crop[2], y1 = shape.crop[3];
    st.cropped = true;
    st.su = static_cast<float>(w) / static_cast<float>(x1 - x0);
    st.sv = static_cast<float>(h) / static_cast<float>(y1 - y0);
    st.ou = -static_cast<float>(x0) / static_cast<float>(x1 - x0);
    st.ov = -static_cast<float>(y0) / static_cast<float>(y1 - y0);
  }
  st.x0 = x0, st.y0 = y0, st.x1 = x1, st.y1 = y1;
  const int cw = x1 - x0, ch = y1 - y0;
  const size_t row = static_cast<size_t>(w) * 4;
  // Grey pictures (white glyphs, shades) keep their alpha whole as
  // luminance and alpha, two bytes a pixel.
  bool grey = !shape.opaque;
  for (int y = y0; y < y1 && grey; ++y) {
    const uint8_t* p = rgba + y * row + static_cast<size_t>(x0) * 4;
    for (int x = 0; x < cw && grey; ++x, p += 4) grey = p[0] == p[1] && p[1] == p[2];
  }
  if (grey) {
    st.format = TexelFormat::LA88;
    out.resize(static_cast<size_t>(cw) * ch * 2);
    uint8_t* o = out.data();
    for (int y = y0; y < y1; ++y) {
      const uint8_t* p = rgba + y * row + static_cast<size_t>(x0) * 4;
      for (int x = 0; x < cw; ++x, p += 4) *o++ = p[0], *o++ = p[3];
    }
  } else if (!shape.opaque && !shape.twoLevels && shape.fewEdges) {
    st.format = TexelFormat::RGBA4444;
    out.resize(static_cast<size_t>(cw) * ch * 2);
    auto* o = reinterpret_cast<uint16_t*>(out.data());
    for (int y = y0; y < y1; ++y) {
      const uint8_t* p = rgba + y * row + static_cast<size_t>(x0) * 4;
      for (int x = 0; x < cw; ++x, p += 4)
        *o++ = static_cast<uint16_t>(((p[0] * 15u + 127) / 255) << 12 | ((p[1] * 15u + 127) / 255) << 8 |
                                     ((p[2] * 15u + 127) / 255) << 4 | ((p[3] * 15u + 127) / 255));
    }
  } else if (shape.opaque || shape.twoLevels) {
    st.format = shape.opaque ? TexelFormat::RGB565 : TexelFormat::RGBA5551;
    out.resize(static_cast<size_t>(cw) * ch * 2);
    auto* o = reinterpret_cast<uint16_t*>(out.data());
    for (int y = y0; y < y1; ++y) {
      const uint8_t* p = rgba + y * row + static_cast<size_t>(x0) * 4;
      for (int x = 0; x < cw; ++x, p += 4) {
        const unsigned r = p[0], g = p[1], b = p[2];
        if (shape.opaque)
          *o++ = static_cast<uint16_t>(((r * 31 + 127) / 255) << 11 | ((g * 63 + 127) / 255) << 5 |
                                       ((b * 31 + 127) / 255));
        else
          *o++ = static_cast<uint16_t>(((r * 31 + 127) / 255) << 11 | ((g * 31 + 127) / 255) << 6 |
                                       ((b * 31 + 127) / 255) << 1 | (p[3] ? 1 : 0));
      }
    }
  } else if (st.cropped) {
    st.format = TexelFormat::RGBA8888;
    out.resize(static_cast<size_t>(cw) * ch * 4);
    for (int y = y0; y < y1; ++y)
      std::memcpy(out.data() + static_cast<size_t>(y - y0) * cw * 4, rgba + y * row + size_t(x0) * 4,
                  static_cast<size_t>(cw) * 4);
  } else {
    st.format = TexelFormat::RGBA8888;  // whole: the pixels go up as they are
  }
  return st;
}

uint32_t unpackTexel(TexelFormat format, const uint8_t* t) {
  // 5 or 6 bits widened to 8, the top bits repeated below.
  auto widen = [](unsigned v, int bits) { return (v << (8 - bits)) | (v >> (2 * bits - 8)); };
  uint16_t v = 0;
  if (format != TexelFormat::RGBA8888 && format != TexelFormat::LA88) std::memcpy(&v, t, 2);
  unsigned r = 0, g = 0, b = 0, a = 255;
  switch (format) {
    case TexelFormat::RGBA8888:
      r = t[0], g = t[1], b = t[2], a = t[3];
      break;
    case TexelFormat::LA88:
      r = g = b = t[0], a = t[1];
      break;
    case TexelFormat::RGB565:
      r = widen(v >> 11, 5), g = widen((v >> 5) & 63, 6), b = widen(v & 31, 5);
      break;
    case TexelFormat::RGBA5551:
      r = widen(v >> 11, 5), g = widen((v >> 6) & 31, 5), b = widen((v >> 1) & 31, 5), a = (v & 1) ? 255 : 0;
      break;
    case TexelFormat::RGBA4444:
      r = (v >> 12) * 17u, g = ((v >> 8) & 15) * 17u, b = ((v >> 4) & 15) * 17u, a = (v & 15) * 17u;
      break;
  }
  return (uint32_t(r) << 24) | (uint32_t(g) << 16) | (uint32_t(b) << 8) | uint32_t(a);
}

// --- Image's upload form ---------------------------------------------------------------
namespace {
constexpr size_t kMostPastTheBudget = size_t(16) << 20;  // decoded bytes
}  // namespace

bool Image::packForUpload(bool withinBudget) {
  if (form_) return true;
  if (empty() || pixels_.size() != size_t(width_) * size_t(height_) * 4) return false;
  auto form = std::make_shared<UploadForm>();
  form->shape = pictureShape(width_, height_, pixels_.data());
  // At most two bytes a texel but where the alpha needs all eight bits.
  const PictureShape& sh = form->shape;
  const size_t most = size_t(width_) * size_t(height_) * (sh.opaque || sh.twoLevels || sh.fewEdges ? 2 : 4);
  ImageBudget::Charge copy;
  // Without room for them (a full budget, pictures coming back after a
  // context loss), a picture of up to 16 MB decoded is still converted, one
  // at a time: what passes the budget is 8 MB at most, for that moment, and
  // the picture then takes half the memory its charge says.
  static std::mutex overBudget;
  std::unique_lock<std::mutex> oneAtATime;
  if (withinBudget && !copy.reserve(most, false)) {
    if (pixels_.size() > kMostPastTheBudget) return false;
    oneAtATime = std::unique_lock<std::mutex>(overBudget);
  }
  std::vector<uint8_t> texels;
  form->layout = packTexels(form->shape, width_, height_, pixels_.data(), texels);
  if (!form->layout.whole()) pixels_ = std::move(texels);  // the RGBA pixels freed here
  form_ = std::move(form);
  return true;
}

Image Image::unpacked() const {
  if (!form_) return Image(*this);
  Image out;
  out.reset(width_, height_);
  uint8_t* p = out.pixels_.data();
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x, p += 4) {
      const uint32_t c = pixelRGBA(x, y);
      p[0] = uint8_t(c >> 24), p[1] = uint8_t(c >> 16), p[2] = uint8_t(c >> 8), p[3] = uint8_t(c);
    }
  return out;
}

}  // namespace eng
