// PNG decoding: broken files are refused, a decoded picture has the size its
// header gives and exactly its pixels, and encodes to a PNG that decodes to the
// same picture. Each input is decoded as it is and again with its chunks'
// checksums made right, so that mutated chunk contents reach the decoder
// instead of stopping at the first checksum.
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "engine/render/image.h"
#include "fuzz/fuzz_util.h"

namespace {

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// The bytes with the CRC of every whole chunk after the signature rewritten.
std::vector<uint8_t> withGoodChecksums(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out(data, data + size);
  size_t pos = 8;
  while (pos + 12 <= out.size()) {
    size_t length = be32(&out[pos]);
    if (length > out.size() - pos - 12) break;
    uint32_t crc = static_cast<uint32_t>(crc32(0, &out[pos + 4], static_cast<uInt>(length + 4)));
    for (int i = 0; i < 4; ++i) out[pos + 8 + length + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    pos += length + 12;
  }
  return out;
}

void decode(const uint8_t* data, size_t size) {
  eng::Image image;
  if (!image.decodePNG(data, size, "fuzz.png")) {
    FUZZ_CHECK(image.empty() && image.pixels().empty());
    return;
  }
  int w = 0, h = 0;
  FUZZ_CHECK(eng::Image::readPNGSize(data, size, w, h));
  FUZZ_CHECK(w == image.width() && h == image.height());
  FUZZ_CHECK(image.pixels().size() == size_t(w) * size_t(h) * 4);
  std::vector<uint8_t> png = image.encodePNG();
  eng::Image again;
  FUZZ_CHECK(again.decodePNG(png.data(), png.size(), "fuzz.png again"));
  FUZZ_CHECK(again.width() == w && again.height() == h && again.pixels() == image.pixels());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (fuzz::quietLogs(), true);
  (void)ready;
  decode(data, size);
  std::vector<uint8_t> fixed = withGoodChecksums(data, size);
  decode(fixed.data(), fixed.size());
  return 0;
}
