#include "engine/formats/codec.h"

#include <gtest/gtest.h>

#include "fx_test_util.h"

namespace {

using eng::codec::decodeBase64;

std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(Base64, DecodesAndRejects) {
  struct Case {
    const char* text;
    bool ok;
    const char* decoded;
  } cases[] = {
      {"TWFu", true, "Man"},           // one whole group
      {"TWE=", true, "Ma"},            // padded
      {"TWE", true, "Ma"},             // padding is optional
      {"TQ==", true, "M"},             // two padding symbols
      {" TW\nFu\r\n\t", true, "Man"},  // line breaks as plist files wrap them
      {"", true, ""},                  // nothing
      {"TWFuT", false, ""},            // a dangling symbol is a truncated group
      {"TW!u", false, ""},             // outside the alphabet
      {"TQ==TQ==", false, ""},         // data after padding
  };
  for (const auto& c : cases) {
    auto out = decodeBase64(c.text);
    ASSERT_EQ(out.has_value(), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(*out, bytes(c.decoded)) << c.text;
    }
  }
}

TEST(Base64, RoundTripsEveryLengthRemainder) {
  std::vector<uint8_t> data;
  for (int i = 0; i < 7; ++i) {
    auto text = eng::codec::encodeBase64(data.data(), data.size());
    EXPECT_EQ(text.size() % 4, 0u);
    EXPECT_EQ(decodeBase64(text), data);
    data.push_back(static_cast<uint8_t>(0xF0 + i * 37));
  }
}

TEST(Inflate, GzipAndZlibStreamsAndFaults) {
  std::vector<uint8_t> plain(100000);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 7 % 251);
  auto gz = fxtest::compress(plain, true);
  auto zl = fxtest::compress(plain, false);
  auto truncated = std::vector<uint8_t>(gz.begin(), gz.begin() + gz.size() / 2);
  auto corrupt = gz;
  corrupt[corrupt.size() / 2] ^= 0xFF;
  // Cut inside the first block: no byte of output, so at a zero cap the end
  // of the input is met while probing past the cap.
  auto headerOnly = std::vector<uint8_t>(zl.begin(), zl.begin() + 2);

  struct Case {
    const char* name;
    const std::vector<uint8_t>& in;
    size_t cap;
    const char* error;  // null: inflates to `plain`
  } cases[] = {
      {"gzip", gz, plain.size(), nullptr},  // exactly at the cap is fine
      {"zlib", zl, 1 << 20, nullptr},
      {"over the cap", gz, plain.size() - 1, "over the cap"},
      {"truncated", truncated, 1 << 20, "truncated"},
      {"truncated at the cap", headerOnly, 0, "truncated"},
      {"corrupt", corrupt, 1 << 20, "broken"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(eng::codec::looksCompressed(c.in.data(), c.in.size())) << c.name;
    std::string why;
    auto out = eng::codec::inflate(c.in.data(), c.in.size(), c.cap, &why);
    if (!c.error) {
      ASSERT_TRUE(out) << c.name << ": " << why;
      EXPECT_EQ(*out, plain) << c.name;
    } else {
      EXPECT_FALSE(out) << c.name;
      EXPECT_NE(why.find(c.error), std::string::npos) << c.name << ": " << why;
    }
  }
  auto png = fxtest::pngBytes(2, 2, 0xFF0000FF);
  EXPECT_FALSE(eng::codec::looksCompressed(png.data(), png.size()));
}

}  // namespace
