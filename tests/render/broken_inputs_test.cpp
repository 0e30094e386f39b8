// Broken files met while rendering: each is logged with its name, shows
// nothing (or the fallback font) and crashes nothing.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <functional>

#include "engine/scene/label.h"
#include "engine/scene/sprite.h"
#include "tests/render/render_test_util.h"

namespace rendertest {
namespace {

using namespace eng;

// Builders make damaged file contents in memory, and one parameterized test writes each to disk,
// loads it as a picture or a font, and renders it. The log recorder spans loading and drawing, so
// a complaint from either stage counts.
std::vector<uint8_t> smallPNG() { return solid(4, 4, {10, 20, 30, 255}).encodePNG(); }

std::vector<uint8_t> truncatedPNG() {
  auto png = smallPNG();
  png.resize(png.size() / 2);
  return png;
}

// A well-formed header (right CRC) that declares 100000 x 100000 pixels.
std::vector<uint8_t> hugePNG() {
  // Patching relies on the fixed PNG layout: 8 signature bytes, a 4-byte length, the IHDR tag at
  // 12, then 13 data bytes.
  auto png = smallPNG();
  auto put32 = [&](size_t at, uint32_t v) {
    // PNG integers are big-endian: 100000 is stored as 00 01 86 A0.
    for (int i = 0; i < 4; ++i) png[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
  };
  put32(16, 100000);  // IHDR width
  put32(20, 100000);  // IHDR height
  // The CRC covers tag and data, 4 + 13 = 17 bytes, so it must follow both size writes.
  put32(29, static_cast<uint32_t>(crc32(0, png.data() + 12, 17)));
  return png;
}

std::vector<uint8_t> notAFont() {
  std::string text = "<html>certainly not a TrueType file</html>";
  return {text.begin(), text.end()};
}

struct BrokenCase {
  const char* name;
  const char* file;
  // Called in the test body, so the bytes are built when the case runs.
  std::function<std::vector<uint8_t>()> bytes;
  bool isFont;
};

class BrokenInputTest : public GLTest, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenInputTest, IsLoggedByNameAndDrawsSafely) {
  const BrokenCase& c = GetParam();
  auto bytes = c.bytes();
  // The temporary stream closes at the end of this statement, so the file is complete before
  // anything loads it.
  std::ofstream(dir_ / c.file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  LogRecorder log;
  if (c.isFont) {
    // Drops a four-character extension: "NotAFont.ttf" becomes "NotAFont".
    std::string fontName = std::string(c.file).substr(0, std::string(c.file).size() - 4);
    LabelTTF* label = LabelTTF::create("Still here", fontName, 12);
    ASSERT_NE(label, nullptr);
    EXPECT_GT(label->renderedTextWidth(), 0) << "the fallback font takes over";
    label->setPosition(32, 32);
    root()->addChild(label);
  } else {
    Sprite* s = Sprite::create(c.file);
    // Either a null sprite or an empty one is accepted.
    if (s) {
      EXPECT_EQ(s->getContentSize(), Size(0, 0));
      s->setPosition(32, 32);
      root()->addChild(s);
    }
  }
  render(root());
  EXPECT_GE(log.count({c.file}), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, BrokenInputTest,
                         ::testing::Values(BrokenCase{"truncated_png", "cut.png", truncatedPNG, false},
                                           BrokenCase{"huge_declared_png", "huge.png", hugePNG, false},
                                           BrokenCase{"font_that_is_not_one", "NotAFont.ttf", notAFont, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rendertest
