// Inflate: the first two bytes choose the output cap, the rest is the stream.
// A failure always says why; a stream inflates under the cap exactly when it
// inflates to at most that many bytes without one, and to the same bytes.
#include <cstdint>
#include <string>

#include "engine/formats/codec.h"
#include "fuzz/fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace eng::codec;
  if (size < 2) return 0;
  size_t cap = (size_t(data[0]) << 8 | data[1]) * 16;  // 0 .. about 1 MB
  data += 2;
  size -= 2;
  (void)looksCompressed(data, size);
  constexpr size_t kWide = 64u << 20;
  std::string capped, wide;
  auto out = inflate(data, size, cap, &capped);
  auto all = inflate(data, size, kWide, &wide);
  FUZZ_CHECK(out || !capped.empty());
  FUZZ_CHECK(all || !wide.empty());
  if (!all) {
    // Only the cap can make the capped run fail for another reason.
    FUZZ_CHECK(!out);
    if (wide != "inflated size over the cap") FUZZ_CHECK(capped == wide || capped == "inflated size over the cap");
    return 0;
  }
  if (all->size() <= cap) {
    FUZZ_CHECK(out && *out == *all);
  } else {
    FUZZ_CHECK(!out && capped == "inflated size over the cap");
  }
  return 0;
}
