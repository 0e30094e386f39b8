#include "engine/render/image.h"

#include <jpeglib.h>
#include <libdeflate.h>
#include <png.h>

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/core/file_utils.h"
#include "engine/core/log.h"
#include "engine/core/safe_file.h"
#include "engine/render/image_budget.h"
#include "engine/render/upload_form.h"

namespace eng {
namespace {

// Innermost capture alive on this thread. Being thread-local, a worker's capture takes no warnings
// from other threads.
thread_local Image::WarningCapture* tlCapture = nullptr;

}  // namespace

Image::WarningCapture::WarningCapture(bool decodingAhead) : outer_(tlCapture), decodingAhead_(decodingAhead) {
  tlCapture = this;
}
Image::WarningCapture::~WarningCapture() { tlCapture = outer_; }
Image::WarningCapture* Image::WarningCapture::current() { return tlCapture; }

namespace {

// A decoding warning: logged, or kept by the thread's capture.
__attribute__((format(printf, 1, 2))) void pictureWarning(const char* fmt, ...) {
  // A longer message is cut to 511 characters; vsnprintf still terminates it.
  char buf[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, args);
  va_end(args);
  if (Image::WarningCapture* capture = Image::WarningCapture::current())
    capture->keep(buf);
  else
    logWarn("%s", buf);
}

// libpng reads from memory through this cursor and never past its end.
struct ReadCursor {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t pos = 0;
};

void readFromCursor(png_structp png, png_bytep out, png_size_t n) {
  auto* c = static_cast<ReadCursor*>(png_get_io_ptr(png));
  // Compares with the bytes left, since pos + n could wrap; pos never passes size, so the
  // subtraction cannot. png_error does not return, so the copy is not reached on short data.
  if (n > c->size - c->pos) png_error(png, "truncated data");
  std::memcpy(out, c->data + c->pos, n);
  c->pos += n;
}

// libpng requires that an error handler not return. The jump lands at the setjmp of the decodePNG
// or encodePNG call that owns this png struct.
void pngErrorToLog(png_structp png, png_const_charp msg) {
  auto* what = static_cast<std::string*>(png_get_error_ptr(png));
  pictureWarning("picture \"%s\" is broken: %s", what ? what->c_str() : "?", msg);
  png_longjmp(png, 1);
}

void pngWarningIgnored(png_structp, png_const_charp) {}

void writeToVector(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

// The vector already holds every byte written. A null flush function would make libpng use its
// default one, which treats the io pointer as a FILE.
void flushNothing(png_structp) {}

bool hasPngSignature(const uint8_t* data, size_t size) { return data && size >= 8 && png_sig_cmp(data, 0, 8) == 0; }

uint32_t bigEndian32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

bool isChunkName(const uint8_t* t) {
  for (int i = 0; i < 4; ++i)
    if (!((t[i] >= 'A' && t[i] <= 'Z') || (t[i] >= 'a' && t[i] <= 'z'))) return false;
  return true;
}

uint8_t paethPredictor(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  return uint8_t(pa <= pb && pa <= pc ? a : (pb <= pc ? b : c));
}

// Undoes one row's filter over 4-byte pixels. `src` may lie in the same
// buffer as `row`, at or after it (the rows are unfiltered in place: each
// byte is read before anything is written over it); `up` is the row above,
// already unfiltered, or null for the first row.
bool unfilterRow(uint8_t filter, const uint8_t* src, uint8_t* row, const uint8_t* up, size_t n) {
  constexpr size_t kPixel = 4;
  switch (filter) {
    case 0:
      std::memmove(row, src, n);
      return true;
    case 1:
      std::memmove(row, src, std::min(n, kPixel));
      for (size_t i = kPixel; i < n; ++i) row[i] = uint8_t(src[i] + row[i - kPixel]);
      return true;
    case 2:
      if (!up) {
        std::memmove(row, src, n);
      } else {
        for (size_t i = 0; i < n; ++i) row[i] = uint8_t(src[i] + up[i]);
      }
      return true;
    case 3:
      if (!up) {  // above is 0: half the left byte
        std::memmove(row, src, std::min(n, kPixel));
        for (size_t i = kPixel; i < n; ++i) row[i] = uint8_t(src[i] + (row[i - kPixel] >> 1));
        return true;
      }
      for (size_t i = 0; i < kPixel && i < n; ++i) row[i] = uint8_t(src[i] + (up[i] >> 1));
      for (size_t i = kPixel; i < n; ++i) row[i] = uint8_t(src[i] + ((row[i - kPixel] + up[i]) >> 1));
      return true;
    case 4:
      if (!up) {  // above and above-left are 0: the left byte
        std::memmove(row, src, std::min(n, kPixel));
        for (size_t i = kPixel; i < n; ++i) row[i] = uint8_t(src[i] + row[i - kPixel]);
        return true;
      }
      for (size_t i = 0; i < kPixel && i < n; ++i) row[i] = uint8_t(src[i] + up[i]);
      for (size_t i = kPixel; i < n; ++i) row[i] = uint8_t(src[i] + paethPredictor(row[i - kPixel], up[i], up[i - kPixel]));
      return true;
    default:
      return false;
  }
}

// The common case, 8-bit RGBA without interlacing and with only the chunks
// a picture needs, inflated whole (libdeflate) and unfiltered in place: about
// three times as fast as libpng's reader on such files. False, with nothing
// said, for anything else and for any fault: libpng then reads the file as
// ever and names what is wrong with it. `w` and `h` come from the header.
bool decodeRGBA8(const uint8_t* data, size_t size, uint32_t w, uint32_t h, std::vector<uint8_t>& pixels) {
  size_t pos = 8;
  bool header = false, ended = false, idatDone = false;
  std::vector<std::pair<const uint8_t*, size_t>> idat;
  while (!ended) {
    if (size - pos < 12) return false;
    const uint32_t length = bigEndian32(data + pos);
    const uint8_t* type = data + pos + 4;
    const uint8_t* body = data + pos + 8;
    if (length > 0x7fffffffu || length > size - pos - 12 || !isChunkName(type)) return false;
    const bool critical = (type[0] & 0x20) == 0;
    // Critical chunks are checked as libpng checks them; others are skipped.
    if (critical && libdeflate_crc32(0, type, length + 4) != bigEndian32(body + length)) return false;
    if (!header) {
      if (std::memcmp(type, "IHDR", 4) != 0 || length != 13 || bigEndian32(body) != w || bigEndian32(body + 4) != h ||
          body[8] != 8 || body[9] != 6 || body[10] != 0 || body[11] != 0 || body[12] != 0)
        return false;
      header = true;
    } else if (std::memcmp(type, "IDAT", 4) == 0) {
      if (idatDone) return false;
      idat.emplace_back(body, length);
    } else {
      if (!idat.empty()) idatDone = true;
      if (std::memcmp(type, "IEND", 4) == 0)
        ended = true;
      else if (critical)
        return false;  // a palette, or a chunk libpng would refuse
    }
    pos += 12 + size_t(length);
  }
  if (idat.empty()) return false;
  std::vector<uint8_t> joined;
  const uint8_t* zdata = idat[0].first;
  size_t zsize = idat[0].second;
  if (idat.size() > 1) {
    size_t total = 0;
    for (const auto& [p, n] : idat) total += n;
    joined.reserve(total);
    for (const auto& [p, n] : idat) joined.insert(joined.end(), p, p + n);
    zdata = joined.data();
    zsize = joined.size();
  }
  // Each row is a filter byte and its pixels; inflated into the picture's
  // own buffer and moved down to its place as it is unfiltered.
  const size_t rowBytes = size_t(w) * 4;
  pixels.resize(size_t(h) * (rowBytes + 1));
  std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> inflater(
      libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
  size_t got = 0;
  if (!inflater ||
      libdeflate_zlib_decompress(inflater.get(), zdata, zsize, pixels.data(), pixels.size(), &got) !=
          LIBDEFLATE_SUCCESS ||
      got != pixels.size())
    return false;
  uint8_t* out = pixels.data();
  for (size_t y = 0; y < h; ++y) {
    const uint8_t* src = out + y * (rowBytes + 1);
    uint8_t* row = out + y * rowBytes;
    if (!unfilterRow(src[0], src + 1, row, y > 0 ? row - rowBytes : nullptr, rowBytes)) return false;
  }
  pixels.resize(size_t(h) * rowBytes);
  return true;
}

}  // namespace

void Image::reset(int w, int h) {
  charge_ = {};
  form_.reset();
  width_ = w > 0 ? w : 0;
  height_ = h > 0 ? h : 0;
  pixels_.assign(static_cast<size_t>(width_) * height_ * 4, 0);
}

uint32_t Image::pixelRGBA(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  if (form_) {
    const TexelLayout& l = form_->layout;
    if (x < l.x0 || y < l.y0 || x >= l.x1 || y >= l.y1) return 0;  // a clear border left behind
    const size_t at = size_t(y - l.y0) * size_t(l.x1 - l.x0) + size_t(x - l.x0);
    return unpackTexel(l.format, &pixels_[at * texelBytes(l.format)]);
  }
  const uint8_t* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

namespace {
// Atomic because decodes on worker threads read it while another thread may set it.
std::atomic<int> decodeSide{Image::kMaxSide};
}

// Can lower the limit but not raise it: 4096 is kept, while 0, -1 or 16384 all give kMaxSide.
void Image::setMaxDecodeSide(int side) { decodeSide = side > 0 && side < kMaxSide ? side : kMaxSide; }
int Image::maxDecodeSide() { return decodeSide.load(); }

bool Image::readPNGSize(const uint8_t* data, size_t size, int& w, int& h) {
  // Signature (8), IHDR length (4) and type (4), then width and height.
  if (!hasPngSignature(data, size) || size < 24 || std::memcmp(data + 12, "IHDR", 4) != 0) return false;
  uint32_t pw = bigEndian32(data + 16), ph = bigEndian32(data + 20);
  if (pw == 0 || ph == 0 || pw > uint32_t(kMaxSide) || ph > uint32_t(kMaxSide)) return false;
  w = int(pw);
  h = int(ph);
  return true;
}

bool Image::decodePNG(const uint8_t* data, size_t size, const std::string& what) {
  ImageBudget::Charge charge = std::move(charge_);  // a reservation handed over, if any
  reset(0, 0);
  refusedWidth_ = refusedHeight_ = 0;
  if (!hasPngSignature(data, size)) {
    pictureWarning("picture \"%s\" is not a PNG file", what.c_str());
    return false;
  }
  int hw = 0, hh = 0;
  if (!readPNGSize(data, size, hw, hh)) {
    pictureWarning("picture \"%s\" has a bad header or a side over %d pixels", what.c_str(), kMaxSide);
    return false;
  }
  if (hw > maxDecodeSide() || hh > maxDecodeSide() || uint64_t(hw) * uint64_t(hh) > kMaxPixels) {
    pictureWarning(
        "picture \"%s\" is %d x %d, larger than the %d-pixel side or %llu-pixel budget pictures may have; "
        "not loaded",
        what.c_str(), hw, hh, maxDecodeSide(), static_cast<unsigned long long>(kMaxPixels));
    return false;
  }
  const size_t decodedBytes = size_t(hw) * size_t(hh) * 4;
  WarningCapture* capture = WarningCapture::current();
  const bool ahead = capture && capture->decodingAhead();
  // Decoding ahead on a worker, short of budget the picture is left to be
  // decoded when asked for, where pictures nothing shows may be let go.
  if (!charge.reserve(decodedBytes, !ahead)) {
    if (ahead) {
      capture->deferred = true;
      return false;
    }
    refusedWidth_ = hw;
    refusedHeight_ = hh;
    pictureWarning(
        "picture \"%s\" is %d x %d (%zu KB decoded): with the %zu KB of pictures in use it would pass the %zu KB "
        "budget of decoded pictures; not loaded",
        what.c_str(), hw, hh, decodedBytes >> 10, ImageBudget::inUse() >> 10, ImageBudget::limit() >> 10);
    return false;
  }
  charge.set(decodedBytes);  // a larger reservation gives back what this picture does not need
  {
    std::vector<uint8_t> fast;
    if (decodeRGBA8(data, size, uint32_t(hw), uint32_t(hh), fast)) {
      width_ = hw;
      height_ = hh;
      pixels_ = std::move(fast);
      charge_ = std::move(charge);
      return true;
    }
  }
  std::string whatCopy = what;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &whatCopy, pngErrorToLog, pngWarningIgnored);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  ReadCursor cursor{data, size, 0};
  // Locals changed after setjmp must be volatile or live outside the frame.
  std::vector<uint8_t> pixels;
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    reset(0, 0);
    return false;
  }
  png_set_read_fn(png, &cursor, readFromCursor);
  png_set_user_limits(png, kMaxSide, kMaxSide);
  png_read_info(png, info);
  png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  int depth = png_get_bit_depth(png, info);
  int type = png_get_color_type(png, info);
  if (depth == 16) png_set_strip_16(png);
  if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  png_set_filler(png, 0xff, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != size_t(w) * 4) png_error(png, "unexpected row layout");
  pixels.resize(size_t(w) * h * 4);
  rows.resize(h);
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = pixels.data() + size_t(y) * w * 4;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  width_ = int(w);
  height_ = int(h);
  pixels_ = std::move(pixels);
  charge_ = std::move(charge);
  return true;
}

bool Image::loadFile(const std::string& assetName) {
  reset(0, 0);
  auto data = FileUtils::instance().getData(assetName);
  if (!data) return false;
  return decodePNG(data->data(), data->size(), assetName);
}

std::vector<uint8_t> Image::encodePNG() const {
  if (form_) return unpacked().encodePNG();  // the encoder reads RGBA rows
  std::vector<uint8_t> out;
  if (empty()) return out;
  std::string what = "(encoding)";
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &what, pngErrorToLog, pngWarningIgnored);
  if (!png) return out;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return out;
  }
  std::vector<png_const_bytep> rows(height_);
  for (int y = 0; y < height_; ++y) rows[y] = pixels_.data() + size_t(y) * width_ * 4;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    out.clear();
    return out;
  }
  png_set_write_fn(png, &out, writeToVector, flushNothing);
  png_set_IHDR(png, info, width_, height_, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, const_cast<png_bytepp>(rows.data()));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

namespace {

// Puts encoded picture bytes in place whole, or leaves the old file as it
// was; false, said in a warning, when there is nothing to save or the write
// fails.
bool saveEncoded(const std::string& path, const std::string& bytes) {
  if (bytes.empty()) {
    pictureWarning("cannot encode an empty picture to \"%s\"", path.c_str());
    return false;
  }
  std::string error;
  if (!writeFileAtomically(path, bytes, error)) {
    pictureWarning("cannot save a picture: %s", error.c_str());
    return false;
  }
  return true;
}

}  // namespace

bool Image::savePNG(const std::string& path) const {
  std::vector<uint8_t> bytes = encodePNG();
  return saveEncoded(path, std::string(bytes.begin(), bytes.end()));
}

namespace {
// mgr must stay the first member: jpegErrorExit casts the library's pointer to it back to the
// whole struct.
struct JpegError {
  jpeg_error_mgr mgr{};
  std::jmp_buf jump{};
};
// Replaces libjpeg's default handler, which ends the process. It must not return either.
void jpegErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  std::longjmp(err->jump, 1);
}
}  // namespace

bool Image::saveJPEG(const std::string& path, int quality) const {
  if (form_) return unpacked().saveJPEG(path, quality);  // the encoder reads RGBA rows
  if (empty()) return saveEncoded(path, {});
  jpeg_compress_struct cinfo;
  JpegError err;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpegErrorExit;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    pictureWarning("cannot encode \"%s\" as JPEG", path.c_str());
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = JDIMENSION(width_);
  cinfo.image_height = JDIMENSION(height_);
  // JPEG has no alpha: the encoder reads the RGBA rows and skips it.
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_EXT_RGBX;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality < 1 ? 1 : (quality > 100 ? 100 : quality), TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels_.data() + size_t(cinfo.next_scanline) * width_ * 4);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::string bytes(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return saveEncoded(path, bytes);
}

}  // namespace eng
