// TTF labels: sizes and widths (no GPU needed), font lookup by name with the
// fallback font, and the pixels of the text inside its box.
#include "engine/scene/label.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "engine/core/file_utils.h"
#include "engine/core/ref.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "tests/render/render_test_util.h"

namespace rendertest {
namespace {

using namespace eng;

// Sizes are measured from the text alone, so a null renderer is enough here. It is a member of the
// fixture and so outlives the clean-up in TearDown.
class LabelMetricsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Renderer::setCurrent(&null_);
    // For a parameterised test this name holds a slash, as in "Name/case"; freshDir flattens it
    // into one folder name.
    dir_ = freshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    FileUtils::instance().setSearchPaths({dir_.string()});
  }
  void TearDown() override {
    // The pool is drained while the null renderer is still current, so labels and textures
    // released here do not outlive it.
    AutoreleasePool::instance().drain();
    Renderer::setCurrent(nullptr);
    std::filesystem::remove_all(dir_);
  }
  NullRenderer null_;
  std::filesystem::path dir_;
};

TEST_F(LabelMetricsTest, ContentSizeIsTheTextsOrTheFixedDimensions) {
  LabelTTF* plain = LabelTTF::create("Fun Activities", "Arial Rounded MT Bold", 40);
  ASSERT_NE(plain, nullptr);
  const float width = plain->renderedTextWidth();
  // Fourteen characters at size 40 must take more than 160, a loose lower bound that does not tie
  // the test to exact glyph widths.
  EXPECT_GT(width, 40 * 4);
  EXPECT_EQ(plain->getContentSize().width, width);
  EXPECT_GE(plain->getContentSize().height, 40);
  EXPECT_LT(plain->getContentSize().height, 40 * 1.5f);

  LabelTTF* boxed = LabelTTF::create("Fun Activities", "Arial Rounded MT Bold", 40, Size(150, 90), TextHAlignment::Left,
                                     TextVAlignment::Top);
  EXPECT_EQ(boxed->getContentSize(), Size(150, 90));
  EXPECT_EQ(boxed->renderedTextWidth(), width) << "the rendered width ignores the dimensions";

  LabelTTF* twice = LabelTTF::create("Fun Activities", "Arial Rounded MT Bold", 80);
  // Twice the font size gives twice the width, with 4 units of slack because widths need not scale
  // exactly.
  EXPECT_NEAR(twice->renderedTextWidth(), 2 * width, 4);

  LabelTTF* lines = LabelTTF::create("Fun\nFun Activities", "Arial Rounded MT Bold", 40);
  // The widest line sets the width: "Fun" is shorter, so the result equals that of "Fun
  // Activities" alone, while the height is exactly two lines.
  EXPECT_EQ(lines->renderedTextWidth(), width);
  EXPECT_EQ(lines->getContentSize().height, 2 * plain->getContentSize().height);

  LabelTTF* empty = LabelTTF::create("", "Arial Rounded MT Bold", 40);
  EXPECT_EQ(empty->renderedTextWidth(), 0);
  EXPECT_EQ(empty->getContentSize(), Size(0, 0));
}

TEST_F(LabelMetricsTest, FitToWidthRuleShrinksAWideLabelUnderTheMaximum) {
  LabelTTF* label = LabelTTF::create("Traffic Rules", "Arial Rounded MT Bold", 130);
  const float maxWidth = 400;
  // The rule below is for labels that are too wide; on a narrower one the same formula would
  // enlarge the text.
  ASSERT_GT(label->renderedTextWidth(), maxWidth);
  // Scales the size by the ratio of allowed to actual width. A width of 800 at size 130 would give
  // 130 * 400 / 800 = 65. Rounding down costs less than one point and keeps the text from ending
  // up just over the maximum.
  label->setFontSize(std::floor(label->getFontSize() * maxWidth / label->renderedTextWidth()));
  EXPECT_LE(label->renderedTextWidth(), maxWidth);
  EXPECT_GT(label->renderedTextWidth(), maxWidth * 0.9f);
  EXPECT_EQ(label->getContentSize().width, label->renderedTextWidth());
}

TEST_F(LabelMetricsTest, TheLabelPictureIsWhiteGlyphsWithAlphaCoverage) {
  LabelTTF* label = LabelTTF::create("Go", "Felt", 30);
  ASSERT_NE(label->getTexture(), nullptr);
  const Image& img = label->getTexture()->image();
  int covered = 0;
  // Four bytes per pixel: the colour stays 255 even where no glyph lies, and the alpha byte alone
  // carries the shape. Pixels more than half opaque count as covered.
  for (size_t i = 0; i < img.pixels().size(); i += 4) {
    ASSERT_EQ(img.pixels()[i], 255);
    ASSERT_EQ(img.pixels()[i + 2], 255);
    covered += img.pixels()[i + 3] > 128;
  }
  EXPECT_GT(covered, 50);
}

// The glyphs' coverage is drawn from their outlines in arithmetic that rounds
// the same everywhere, so labels have the same pixels on x86-64, arm64 and
// armv7 (the suite runs on all three; see the README). The reference is the
// FNV-1a hash of the alpha of these labels in DejaVu Sans Bold, the fallback
// font (Debian's fonts-dejavu-core 2.37): a change of the rasteriser or of
// the font changes it.
TEST_F(LabelMetricsTest, LabelPixelsMatchTheReferenceOnEveryProcessor) {
  struct Text {
    const char* text;
    float size;
    Size box;
  };
  const Text texts[] = {{"Bus Buddies", 40, {}},
                        {"Wq&@ fi AV To", 13, {}},
                        {"Über die Straße, zwei Zeilen", 27.5f, {150, 90}},
                        {"8", 211, {}}};
  uint64_t hash = 14695981039346656037ull;
  for (const Text& t : texts) {
    LabelTTF* label = LabelTTF::create(t.text, "Arial Rounded MT Bold", t.size, t.box, TextHAlignment::Center,
                                       TextVAlignment::Center);
    ASSERT_NE(label->getTexture(), nullptr) << t.text;
    const Image& img = label->getTexture()->image();
    for (int v : {img.width(), img.height()}) hash = (hash ^ static_cast<uint64_t>(v)) * 1099511628211ull;
    for (size_t i = 3; i < img.pixels().size(); i += 4) hash = (hash ^ img.pixels()[i]) * 1099511628211ull;
  }
  EXPECT_EQ(hash, 0x664c47e6ba5ea32dull) << std::hex << "0x" << hash;
}

// --- Fonts by name -------------------------------------------------------------------------
struct FontCase {
  const char* name;
  const char* fontName;   // unique per case: lookups are cached by name
  const char* assetFile;  // written before the lookup, "" for none
  bool validFont;         // a copy of a real font, or bytes that are not one
  int fallbackLines;      // log lines naming the font
};

// The base fixture already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class FontLookupTest : public LabelMetricsTest, public ::testing::WithParamInterface<FontCase> {};

TEST_P(FontLookupTest, FindsTheAssetOrFallsBackWithOneLogLine) {
  const FontCase& c = GetParam();
  // The macro has to be a string literal, since it is joined to the file name by literal
  // concatenation.
  const std::string regular = BB_FALLBACK_FONT_DIR "/DejaVuSans.ttf";
  if (*c.assetFile) {
    // Makes the "fonts" folder for names such as "fonts/FeltB.ttf"; for a plain name the parent is
    // dir_ itself, which already exists.
    std::filesystem::create_directories((dir_ / c.assetFile).parent_path());
    if (c.validFont) {
      std::filesystem::copy_file(regular, dir_ / c.assetFile);
    } else {
      // The temporary stream closes at the end of this statement, so the text is on disk before
      // the font is looked up.
      std::ofstream(dir_ / c.assetFile) << "this is no font at all, just some text";
    }
  }
  // Recording has to start before the first lookup of this name, because a later lookup logs
  // nothing more.
  LogRecorder log;
  float width = LabelTTF::create("Hello Bus", c.fontName, 40)->renderedTextWidth();
  // Same font name at another size: the expected count of at most one line shows that a failed
  // lookup is not reported again.
  LabelTTF::create("Again", c.fontName, 20);
  // No file was written for this name, so its width serves as the measure of the fallback font.
  float fallbackWidth = LabelTTF::create("Hello Bus", "Arial Rounded MT Bold", 40)->renderedTextWidth();
  EXPECT_EQ(log.count({c.fontName}), c.fallbackLines);
  // The file name "BrokenE.ttf" contains the font name "BrokenE". With one line allowed for the
  // font name, the line found here must be that same one.
  if (!c.validFont && *c.assetFile) {
    EXPECT_EQ(log.count({c.assetFile, "not a font"}), 1);
  }
  // The regular face is narrower than the bold fallback.
  if (c.fallbackLines == 0) {
    EXPECT_LT(width, fallbackWidth);
  } else {
    EXPECT_EQ(width, fallbackWidth);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FontLookupTest,
                         ::testing::Values(FontCase{"plain_name", "FeltA", "FeltA.ttf", true, 0},
                                           FontCase{"in_fonts_folder", "FeltB", "fonts/FeltB.ttf", true, 0},
                                           FontCase{"with_extension", "FeltC.ttf", "fonts/FeltC.ttf", true, 0},
                                           FontCase{"missing", "MissingD", "", true, 1},
                                           FontCase{"not_a_font", "BrokenE", "BrokenE.ttf", false, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Pixels in the box ---------------------------------------------------------------------------
struct AlignCase {
  const char* name;
  TextHAlignment h;
  TextVAlignment v;
};

class LabelPixelsTest : public GLTest, public ::testing::WithParamInterface<AlignCase> {};

TEST_P(LabelPixelsTest, TintedTextLiesInsideItsBoxWhereTheAlignmentPutsIt) {
  const AlignCase& c = GetParam();
  // The text is much smaller than its 56 x 40 box, which leaves room for each alignment to move it
  // visibly.
  LabelTTF* label = LabelTTF::create("HI", "Arial Rounded MT Bold", 16, Size(56, 40), c.h, c.v);
  // White glyphs tinted red leave green and blue at zero, so over the black background the red
  // channel alone shows how strongly a pixel is covered.
  label->setColor({255, 0, 0});
  label->setPosition(32, 32);  // box: x 4..60, y 12..52
  root()->addChild(label);
  Image img = render(root());

  // The bounds start outside the picture so that the first hit replaces them. With no hit at all,
  // strong stays 0 and the assertion after the loop stops the test before the bounds are used.
  int minX = 64, maxX = -1, minY = 64, maxY = -1, strong = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      Color4B p = at(img, x, y);
      // Leaves out the background and the faintest edge pixels, so the bounds describe visible
      // ink.
      if (p.r < 40) continue;
      EXPECT_EQ(p.g, 0);
      EXPECT_EQ(p.b, 0);
      minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
      strong += p.r > 250;
    }
  ASSERT_GT(strong, 20);
  EXPECT_GE(minX, 4);
  EXPECT_LT(maxX, 60);
  EXPECT_GE(minY, 12);
  EXPECT_LT(maxY, 52);
  const float textW = label->renderedTextWidth();
  switch (c.h) {
    case TextHAlignment::Left:
      // Ink may start up to 3 pixels inside the box edge, as a glyph can have some blank space
      // beside it.
      EXPECT_LE(minX, 4 + 3);
      break;
    case TextHAlignment::Right:
      EXPECT_GE(maxX, 59 - 3);
      break;
    case TextHAlignment::Center:
      EXPECT_NEAR((minX + maxX) / 2.0f, 32, 2);
      break;
  }
  EXPECT_LE(maxX - minX, textW);
  switch (c.v) {
    case TextVAlignment::Top:
      // In GL coordinates y grows upwards, so the top row of the box is 51. The slack of 6 allows
      // for the blank part of the line above the capitals.
      EXPECT_GE(maxY, 51 - 6);
      break;
    case TextVAlignment::Bottom:
      EXPECT_LE(minY, 12 + 6);
      break;
    case TextVAlignment::Center:
      EXPECT_NEAR((minY + maxY) / 2.0f, 32, 3);
      break;
  }
}

// Three cases use each horizontal and each vertical alignment once; the two axes are checked
// separately, so the nine pairs are not needed.
INSTANTIATE_TEST_SUITE_P(Cases, LabelPixelsTest,
                         ::testing::Values(AlignCase{"left_top", TextHAlignment::Left, TextVAlignment::Top},
                                           AlignCase{"centre", TextHAlignment::Center, TextVAlignment::Center},
                                           AlignCase{"right_bottom", TextHAlignment::Right, TextVAlignment::Bottom}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rendertest
