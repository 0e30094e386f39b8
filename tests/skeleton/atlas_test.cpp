// Atlas text: both header forms, rotated and stripped regions, several pages,
// bad lines.
#include "engine/render/texture.h"
#include "skeleton_test_util.h"

using namespace eng::spine;

namespace {

// The raw string opens with a line break, so the parser meets an empty line before the page name.
// Here orig and offset have lines of their own, and r2 has an orig equal to its size, meaning
// nothing was stripped.
const char* kOldForm = R"(
page.png
size: 128,64
format: RGBA8888
filter: Linear,Linear
repeat: none
r1
  rotate: false
  xy: 2, 4
  size: 10, 20
  orig: 14, 24
  offset: 1, 3
  index: -1
r2
  rotate: true
  xy: 20, 4
  size: 8, 16
  orig: 8, 16
  offset: 0, 0
  index: -1
)";

// The same two regions in compact form: bounds joins xy and size, offsets joins offset and orig
// (1,3 then 14,24), and the turn is given as 90 instead of true. Only this text sets pma, which
// the test relies on.
const char* kNewForm =
    "page.png\r\nsize:128,64\r\nfilter:Linear,Linear\r\npma:true\r\n"
    "r1\r\nbounds:2,4,10,20\r\noffsets:1,3,14,24\r\n"
    "r2\r\nbounds:20,4,8,16\r\nrotate:90\r\n";

// The oldest files carry no page size: it comes from the picture.
const char* kNoSize =
    "page.png\nformat: RGBA8888\nr1\n  xy: 2, 4\n  size: 10, 20\n  orig: 14, 24\n  offset: 1, 3\n"
    "r2\n  rotate: true\n  xy: 20, 4\n  size: 8, 16\n";

TEST(SkeletonAtlas, HeaderFormsGiveTheSameRegions) {
  for (const char* text : {kOldForm, kNewForm, kNoSize}) {
    SCOPED_TRACE(text);
    Atlas atlas;
    // The callback supplies the picture for a page name. Its 128x64 texture is the sole source of
    // the page size for kNoSize.
    ASSERT_TRUE(atlas.parse(text, "t.atlas", [](const std::string& f) {
      EXPECT_EQ(f, "page.png");
      return eng::Texture2D::createEmpty(128, 64, f);
    }));
    ASSERT_EQ(atlas.pages().size(), 1u);
    EXPECT_EQ(atlas.pages()[0].width, 128);
    // Compares pointers, not characters; that works because the loop takes its values from these
    // same variables.
    EXPECT_EQ(atlas.pages()[0].premultipliedAlpha, text == kNewForm);
    ASSERT_TRUE(atlas.pages()[0].texture);

    const AtlasRegion* r1 = atlas.findRegion("r1");
    ASSERT_TRUE(r1);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((std::vector<int>{r1->x, r1->y, r1->width, r1->height, r1->originalWidth, r1->originalHeight}),
              (std::vector<int>{2, 4, 10, 20, 14, 24}));
    EXPECT_EQ(r1->offsetX, 1);
    EXPECT_EQ(r1->offsetY, 3);
    EXPECT_FALSE(r1->rotate);
    // Texture coordinates span the packed size, not the original one: u2 is (2 + 10) / 128 and v2
    // is (4 + 20) / 64, leaving out the 14x24 of orig.
    EXPECT_FLOAT_EQ(r1->u, 2 / 128.0f);
    EXPECT_FLOAT_EQ(r1->v, 4 / 64.0f);
    EXPECT_FLOAT_EQ(r1->u2, 12 / 128.0f);
    EXPECT_FLOAT_EQ(r1->v2, 24 / 64.0f);

    // Turned in the page: 16 wide and 8 high there; no orig means no stripping.
    const AtlasRegion* r2 = atlas.findRegion("r2");
    ASSERT_TRUE(r2);
    EXPECT_TRUE(r2->rotate);
    EXPECT_EQ(r2->originalWidth, 8);
    EXPECT_EQ(r2->originalHeight, 16);
    // Width and height swap for a turned region: 20 + 16 = 36 across and 4 + 8 = 12 down.
    EXPECT_FLOAT_EQ(r2->u2, 36 / 128.0f);
    EXPECT_FLOAT_EQ(r2->v2, 12 / 64.0f);
  }
}

// An empty line ends a page, and the next line names a new one. A picture that cannot be loaded
// does not fail the parse: its page stays with a null texture and one warning.
TEST(SkeletonAtlas, SeveralPagesAndMissingPicture) {
  sktest::LogCapture log;
  Atlas atlas;
  ASSERT_TRUE(atlas.parse(
      "one.png\nsize: 32,32\na\n  xy: 0, 0\n  size: 8, 8\n\n"
      "two.png\nsize: 16,16\nb\n  xy: 8, 8\n  size: 8, 8\n",
      "t.atlas",
      [](const std::string& f) { return f == "one.png" ? eng::Texture2D::createEmpty(32, 32, f) : nullptr; }));
  ASSERT_EQ(atlas.pages().size(), 2u);
  EXPECT_EQ(atlas.pageOf(*atlas.findRegion("a")).name, "one.png");
  const AtlasRegion* b = atlas.findRegion("b");
  EXPECT_EQ(atlas.pageOf(*b).name, "two.png");
  EXPECT_EQ(atlas.pageOf(*b).texture, nullptr);
  // 8 / 16, worked out from the size line alone, as this page has no texture.
  EXPECT_FLOAT_EQ(b->u, 0.5f);
  EXPECT_EQ(log.count("t.atlas: page picture 'two.png' missing"), 1) << log.all();
}

// log is a piece of text that must appear in the log, and regions is how many regions survive.
struct BadAtlas {
  const char* name;
  const char* text;
  const char* log;
  int regions;
};

const BadAtlas kBad[] = {
    {"letters for numbers", "p.png\na\n  xy: x, 2\n  size: 4, 4\nb\n  size: 4, 4\n", "line 3", 1},
    {"too few numbers", "p.png\na\n  size: 4\n", "bad value; region skipped", 0},
    {"too many numbers", "p.png\na\n  xy: 1, 2, 3\n", "bad value; region skipped", 0},
    {"negative size", "p.png\na\n  size: -4, 4\n", "bad value; region skipped", 0},
    {"bad rotate", "p.png\na\n  rotate: maybe\n", "bad value; region skipped", 0},
    {"property before any page", "size: 4,4\n", "expected a page picture name", 0},
    {"empty", "", "no regions", 0},
};

TEST(SkeletonAtlas, BadLinesAreLoggedAndSkipped) {
  for (const BadAtlas& c : kBad) {
    SCOPED_TRACE(c.name);
    sktest::LogCapture log;
    Atlas atlas;
    // The parse succeeds only if at least one region is left. No picture callback is given, and b
    // loads even though its page has neither a size nor a picture.
    EXPECT_EQ(atlas.parse(c.text, "bad.atlas", nullptr), c.regions > 0);
    EXPECT_EQ(static_cast<int>(atlas.regions().size()), c.regions);
    EXPECT_GE(log.count(c.log), 1) << log.all();
  }
}

}  // namespace

namespace {

// A garbage file: a few faults shown, cut short and printable, then a count.
TEST(SkeletonAtlas, FaultsOfAGarbageFileAreCapped) {
  // The 200 bad lines all follow r1. Five are reported one by one and the other 195 only as a
  // count.
  std::string text = "page.png\nsize: 64,64\nr1\n  xy: 0, 0\n  size: 8, 8\n";
  for (int i = 0; i < 200; ++i)
    text += "  bounds: \x01\x02 not numbers at all, and a very long tail that goes on and on\n";
  sktest::LogCapture log;
  Atlas atlas;
  atlas.parse(text, "garbage.atlas", nullptr);
  EXPECT_EQ(log.count("garbage.atlas: line"), 5) << log.all();
  EXPECT_EQ(log.count("garbage.atlas: 195 more faulty lines skipped"), 1) << log.all();
  // Goes over every captured line, the closing count included, so no message may carry the raw
  // control byte or grow to 160 characters.
  for (const std::string& line : log.lines) {
    EXPECT_EQ(line.find('\x01'), std::string::npos);
    EXPECT_LT(line.size(), 160u);
  }
}

}  // namespace

namespace {

// A region must lie inside its page (turned regions by their turned size):
// one just inside loads, one a pixel past an edge is left out with its
// page's size named; a size of two billion is no number an atlas holds.
TEST(SkeletonAtlas, RegionsPastTheirPageAreLeftOut) {
  // The default warning serves all rows but the last, whose size is refused as a value before any
  // page check.
  struct Case {
    const char* name;
    const char* region;
    bool kept;
    const char* warning = "lies outside its page 'page.png' of 64x32";
  };
  // Edges are inclusive: 0 + 64 fits a width of 64, while 1 + 64 = 65 does not. The 33x8 region
  // would fit unturned, but turned it is 33 high on a page of 32, which proves the swapped size is
  // the one checked.
  const Case cases[] = {
      {"fills the page", "  xy: 0, 0\n  size: 64, 32\n", true},
      {"one past the right edge", "  xy: 1, 0\n  size: 64, 32\n", false},
      {"one past the bottom", "  xy: 0, 1\n  size: 64, 32\n", false},
      {"turned, fits", "  rotate: true\n  xy: 32, 0\n  size: 32, 32\n", true},
      {"turned, its height runs past", "  rotate: true\n  xy: 0, 0\n  size: 33, 8\n", false},
      {"newer bounds past the page", "  bounds: 60, 0, 5, 5\n", false},
      {"two billion", "  xy: 0, 0\n  size: 2000000000, 4\n", false, "bad value; region skipped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sktest::LogCapture log;
    Atlas atlas;
    // The region ok comes first in each text, to show that dropping r leaves its neighbour in
    // place.
    atlas.parse(std::string("page.png\nsize: 64,32\nok\n  xy: 0, 0\n  size: 4, 4\nr\n") + c.region, "edge.atlas",
                nullptr);
    EXPECT_NE(atlas.findRegion("ok"), nullptr);
    EXPECT_EQ(atlas.findRegion("r") != nullptr, c.kept) << log.all();
    EXPECT_EQ(atlas.regions().size(), c.kept ? 2u : 1u);
    // Exactly one warning for a dropped region and none for a kept one.
    EXPECT_EQ(log.count(c.warning), c.kept ? 0 : 1) << log.all();
  }
  sktest::LogCapture log;
  Atlas atlas;
  // Pins the full wording once, with position and size: 60 + 8 = 68 runs past the width of 64.
  atlas.parse("page.png\nsize: 64,32\nr\n  xy: 60, 0\n  size: 8, 8\n", "edge.atlas", nullptr);
  EXPECT_EQ(log.count("region 'r' (60,0 8x8) lies outside its page 'page.png' of 64x32"), 1) << log.all();
}

}  // namespace
