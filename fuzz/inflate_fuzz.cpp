// Inflate: the first two bytes choose the output cap, the rest is the stream.
// A result never passes the cap, a failure always says why, and a stream that
// inflates under one cap gives the same bytes under a larger one.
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
  std::string error;
  auto out = inflate(data, size, cap, &error);
  if (!out) {
    FUZZ_CHECK(!error.empty());
    return 0;
  }
  FUZZ_CHECK(out->size() <= cap);
  std::string error2;
  auto wider = inflate(data, size, cap + 100000, &error2);
  FUZZ_CHECK(wider && *wider == *out);
  return 0;
}
