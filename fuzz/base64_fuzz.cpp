// Base64: any text decodes or is refused; whatever decodes encodes back to a
// text that decodes to the same bytes, and any bytes survive a round trip.
#include <cstdint>
#include <string_view>

#include "engine/formats/codec.h"
#include "fuzz/fuzz_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace eng::codec;
  auto decoded = decodeBase64(std::string_view(reinterpret_cast<const char*>(data), size));
  if (decoded) {
    FUZZ_CHECK(decoded->size() <= size / 4 * 3 + 2);
    auto again = decodeBase64(encodeBase64(decoded->data(), decoded->size()));
    FUZZ_CHECK(again && *again == *decoded);
  }
  std::string text = encodeBase64(data, size);
  FUZZ_CHECK(text.size() == (size + 2) / 3 * 4);
  auto back = decodeBase64(text);
  FUZZ_CHECK(back && back->size() == size && std::equal(back->begin(), back->end(), data));
  return 0;
}
