// Small byte codecs for data embedded in text files: base64 and zlib/gzip
// inflate. Both stop at the first fault and never grow past a size cap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace eng::codec {

// Decodes base64 (standard alphabet; whitespace ignored; padding optional).
// nullopt on a character outside the alphabet or a dangling single symbol.
std::optional<std::vector<uint8_t>> decodeBase64(std::string_view text);
std::string encodeBase64(const uint8_t* data, size_t size);

// True when the bytes start like a gzip member or a zlib stream.
bool looksCompressed(const uint8_t* data, size_t size);

// Inflates one gzip member or zlib stream (header detected). nullopt when the
// stream is broken, truncated, or would inflate to more than maxOut bytes;
// `error` then says which.
std::optional<std::vector<uint8_t>> inflate(const uint8_t* data, size_t size, size_t maxOut, std::string* error);

}  // namespace eng::codec
