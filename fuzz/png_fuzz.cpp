// PNG decoding: broken files are refused, a decoded picture has the size its
// header gives and exactly its pixels, and encodes to a PNG that decodes to the
// same picture.
#include <cstdint>

#include "engine/render/image.h"
#include "fuzz/fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (fuzz::quietLogs(), true);
  (void)ready;
  eng::Image image;
  if (!image.decodePNG(data, size, "fuzz.png")) {
    FUZZ_CHECK(image.empty() && image.pixels().empty());
    return 0;
  }
  int w = 0, h = 0;
  FUZZ_CHECK(eng::Image::readPNGSize(data, size, w, h));
  FUZZ_CHECK(w == image.width() && h == image.height());
  FUZZ_CHECK(image.pixels().size() == size_t(w) * size_t(h) * 4);
  std::vector<uint8_t> png = image.encodePNG();
  eng::Image again;
  FUZZ_CHECK(again.decodePNG(png.data(), png.size(), "fuzz.png again"));
  FUZZ_CHECK(again.width() == w && again.height() == h && again.pixels() == image.pixels());
  return 0;
}
