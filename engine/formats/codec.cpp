/*
 * Turns base64 text into bytes and back, and unpacks zlib or gzip data under an output cap. Base64
 * decoding looks each character up in a table built at compile time and collects six bits at a
 * time. The functions share no mutable state; a caller can decode, test the result with
 * looksCompressed and then inflate it.
 */
#include "engine/formats/codec.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <limits>

namespace eng::codec {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Symbol value per byte: 0..63, kSkip for whitespace, kBad otherwise.
constexpr int8_t kSkip = -1, kBad = -2;
constexpr std::array<int8_t, 256> makeTable() {
  std::array<int8_t, 256> t{};
  // Every byte starts as foreign, then the alphabet and whitespace overwrite their own entries.
  for (auto& v : t) v = kBad;
  for (int i = 0; i < 64; ++i) t[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
  for (char c : {' ', '\t', '\r', '\n', '\f', '\v'}) t[static_cast<uint8_t>(c)] = kSkip;
  return t;
}
constexpr auto kTable = makeTable();

}  // namespace

std::optional<std::vector<uint8_t>> decodeBase64(std::string_view text) {
  std::vector<uint8_t> out;
  out.reserve(text.size() / 4 * 3 + 3);
  uint32_t acc = 0;
  int bits = 0, symbols = 0;
  bool padded = false;
  for (char ch : text) {
    if (ch == '=') {
      padded = true;
      continue;
    }
    int8_t v = kTable[static_cast<uint8_t>(ch)];
    if (v == kSkip) continue;
    if (v == kBad || padded) return std::nullopt;  // foreign byte, or data after padding
    // For "TQ==", T is 19 and Q is 16, so acc is 19 * 64 + 16 = 1232 with 12 bits. Shifting out
    // the lowest 4 gives 77, the letter M.
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    ++symbols;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>(acc >> bits));
      // Only the bits not yet written stay, fewer than eight, so acc cannot overflow on long
      // input.
      acc &= (1u << bits) - 1;
    }
  }
  // Padding is not counted. A remainder of 2 or 3 symbols has already given one or two bytes.
  if (symbols % 4 == 1) return std::nullopt;  // one symbol carries no whole byte
  return out;
}

std::string encodeBase64(const uint8_t* data, size_t size) {
  std::string out;
  out.reserve((size + 2) / 3 * 4);
  for (size_t i = 0; i < size; i += 3) {
    // The single byte 77 becomes 77 << 16, whose top two groups are 19 and 16, giving "TQ" and
    // then "==" for the absent bytes.
    uint32_t n = static_cast<uint32_t>(data[i]) << 16;
    if (i + 1 < size) n |= static_cast<uint32_t>(data[i + 1]) << 8;
    if (i + 2 < size) n |= data[i + 2];
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < size ? kAlphabet[(n >> 6) & 63] : '=';
    out += i + 2 < size ? kAlphabet[n & 63] : '=';
  }
  return out;
}

// A test of the first two bytes only, so other data can pass by chance. For 0x78 0x9c the method
// is 8, the window field is 7 and 30876 is 31 * 996.
bool looksCompressed(const uint8_t* data, size_t size) {
  if (size < 2) return false;
  if (data[0] == 0x1f && data[1] == 0x8b) return true;  // gzip
  // zlib: deflate method, and the header check (CMF*256 + FLG) % 31 == 0.
  return (data[0] & 0x0f) == 8 && (data[0] >> 4) <= 7 && ((data[0] << 8) | data[1]) % 31 == 0;
}

std::optional<std::vector<uint8_t>> inflate(const uint8_t* data, size_t size, size_t maxOut, std::string* error) {
  auto fail = [&](const char* why) -> std::optional<std::vector<uint8_t>> {
    if (error) *error = why;
    return std::nullopt;
  };
  // zlib counts input in a uInt, so a larger size would be cut by the cast below.
  if (size > std::numeric_limits<uInt>::max()) return fail("input too large");
  z_stream zs{};
  if (inflateInit2(&zs, 15 + 32) != Z_OK) return fail("inflate could not start");  // +32: gzip or zlib header
  zs.next_in = const_cast<Bytef*>(data);
  zs.avail_in = static_cast<uInt>(size);

  std::vector<uint8_t> out;
  constexpr size_t kChunk = 64 * 1024;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    // Output that exactly fills the cap is allowed, so a full buffer alone is no error. The stream
    // must now end without writing the probe byte.
    if (out.size() >= maxOut) {
      // Full: one more byte of output means the cap is exceeded.
      uint8_t probe;
      zs.next_out = &probe;
      zs.avail_out = 1;
      rc = ::inflate(&zs, Z_NO_FLUSH);
      if (rc == Z_STREAM_END && zs.avail_out == 1) break;
      inflateEnd(&zs);
      if (zs.avail_out == 0) return fail("inflated size over the cap");
      // The probe may have used up the input without reaching the end.
      bool truncated = rc == Z_BUF_ERROR || (rc == Z_OK && zs.avail_in == 0);
      return fail(truncated ? "compressed data is truncated" : "broken compressed data");
    }
    size_t old = out.size();
    size_t grow = std::min(kChunk, maxOut - old);
    out.resize(old + grow);
    zs.next_out = out.data() + old;
    zs.avail_out = static_cast<uInt>(grow);
    rc = ::inflate(&zs, Z_NO_FLUSH);
    // Trim to what zlib wrote, as the next round appends at out.size() and measures the cap by it.
    out.resize(old + grow - zs.avail_out);
    // A cut stream can return Z_OK while it uses up its last input; the following call then makes
    // no progress and lands here.
    if (rc == Z_BUF_ERROR && zs.avail_in == 0) {
      inflateEnd(&zs);
      return fail("compressed data is truncated");
    }
    if (rc != Z_OK && rc != Z_STREAM_END) {
      inflateEnd(&zs);
      return fail("broken compressed data");
    }
  }
  // Input bytes after the end of the stream are ignored.
  inflateEnd(&zs);
  return out;
}

}  // namespace eng::codec
