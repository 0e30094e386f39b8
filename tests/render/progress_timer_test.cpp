// Progress timers: the visible part of the picture for bar settings, and
// what is drawn.
#include "engine/scene/progress_timer.h"

#include <gtest/gtest.h>

#include "engine/core/ref.h"
#include "engine/render/texture.h"
#include "engine/scene/sprite.h"
#include "tests/render/render_test_util.h"

namespace rendertest {
namespace {

using namespace eng;

struct BarCase {
  const char* name;
  // Both are fractions per axis: the midpoint is the place the bar grows from, and the rate tells
  // which axis follows the percentage. An axis with rate 0 keeps its full length.
  Vec2 midpoint, rate;
  float percent;
  Rect visible;  // of a 40 x 10 picture
};

class BarRectTest : public ::testing::TestWithParam<BarCase> {};

TEST_P(BarRectTest, VisiblePartGrowsFromTheMidpointAlongTheRate) {
  NullRenderer null;
  // The renderer is declared outside the inner block and stays current until the pool has been
  // drained, so the bar and its texture go before it does.
  Renderer::setCurrent(&null);
  {
    const BarCase& c = GetParam();
    // The texture comes straight from an image in memory, so this test needs no fixture folder or
    // search path.
    ProgressTimer* bar = ProgressTimer::create(
        Sprite::createWithTexture(Texture2D::createWithImage(solid(40, 10, {255, 255, 255, 255}), "bar")));
    ASSERT_NE(bar, nullptr);
    bar->setType(ProgressTimer::Type::Bar);
    bar->setMidpoint(c.midpoint);
    bar->setBarChangeRate(c.rate);
    bar->setPercentage(c.percent);
    // The hidden length is shared out by the midpoint. At 50 percent of 40 wide, 20 are hidden:
    // midpoint 0.5 puts 10 of them on the left, midpoint 1 puts all 20 there, midpoint 0 none.
    EXPECT_EQ(bar->visibleRect(), c.visible);
    // The layout size stays that of the whole picture, whatever part is visible.
    EXPECT_EQ(bar->getContentSize(), Size(40, 10));
  }
  AutoreleasePool::instance().drain();
  Renderer::setCurrent(nullptr);
}

// With rate {0, 1} the height follows instead: 10 * 0.5 = 5 at full width. An empty bar has zero
// width but keeps its height of 10, and 150 percent gives the same rectangle as 100.
INSTANTIATE_TEST_SUITE_P(Cases, BarRectTest,
                         ::testing::Values(BarCase{"from_left_half", {0, 0.5f}, {1, 0}, 50, {0, 0, 20, 10}},
                                           BarCase{"from_right_half", {1, 1}, {1, 0}, 50, {20, 0, 20, 10}},
                                           BarCase{"from_left_quarter", {0, 0}, {1, 0}, 25, {0, 0, 10, 10}},
                                           BarCase{"from_centre", {0.5f, 0.5f}, {1, 0}, 50, {10, 0, 20, 10}},
                                           BarCase{"upwards", {0, 0}, {0, 1}, 50, {0, 0, 40, 5}},
                                           BarCase{"empty", {0, 0.5f}, {1, 0}, 0, {0, 0, 0, 10}},
                                           BarCase{"full", {0, 0.5f}, {1, 0}, 100, {0, 0, 40, 10}},
                                           BarCase{"clamped_above_full", {0, 0.5f}, {1, 0}, 150, {0, 0, 40, 10}}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Drawn pixels: a 40 x 10 picture, left half green, right half red, at (32, 32) ---------
struct DrawCase {
  const char* name;
  ProgressTimer::Type type;
  Vec2 midpoint;
  float percent;
  // Points in GL coordinates of the 64 x 64 frame with the colour expected there; black means the
  // timer drew nothing and the clear colour shows.
  std::vector<std::pair<Vec2, Color4B>> probes;
};

class ProgressDrawTest : public GLTest, public ::testing::WithParamInterface<DrawCase> {};

TEST_P(ProgressDrawTest, DrawsOnlyTheVisiblePartOfItsPicture) {
  const DrawCase& c = GetParam();
  Image pic = solid(40, 10, {255, 0, 0, 255});
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) {
      // Turns the left 20 columns from red to green by swapping the first two channels; blue and
      // alpha already fit. Pixel (19, 0) starts at byte 76.
      uint8_t* p = pic.pixels().data() + (y * 40 + x) * 4;
      p[0] = 0, p[1] = 255;
    }
  // The folder is a search path set up by the fixture, so the sprite can then be made by the bare
  // file name.
  writePNG(dir_, "halves.png", pic);
  ProgressTimer* timer = ProgressTimer::create(Sprite::create("halves.png"));
  timer->setType(c.type);
  timer->setMidpoint(c.midpoint);
  timer->setBarChangeRate({1, 0});
  timer->setPercentage(c.percent);
  timer->setPosition(32, 32);  // picture: x 12..52, y 27..37
  root()->addChild(timer);
  Image img = render(root());
  for (const auto& [p, colour] : c.probes)
    EXPECT_TRUE(near(at(img, static_cast<int>(p.x), static_cast<int>(p.y)), colour)) << p.x << "," << p.y;
}

// Half of a picture spanning x 12 to 52 ends at x 32, and the probes at 31 and 33 lie on either
// side. They also tell cropping from squeezing: a whole picture squeezed into the left half would
// already be red at 31, where green is expected.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgressDrawTest,
    ::testing::Values(DrawCase{"bar_half_from_left",
                               ProgressTimer::Type::Bar,
                               {0, 0.5f},
                               50,
                               {{{12, 32}, kGreen}, {{31, 28}, kGreen}, {{33, 32}, kBlack}, {{50, 36}, kBlack}}},
                      DrawCase{"bar_half_from_right",
                               ProgressTimer::Type::Bar,
                               {1, 0.5f},
                               50,
                               {{{13, 32}, kBlack}, {{30, 32}, kBlack}, {{33, 32}, kRed}, {{51, 36}, kRed}}},
                      // Clockwise from twelve o'clock: a quarter is the top-right part.
                      DrawCase{"radial_quarter",
                               ProgressTimer::Type::Radial,
                               {0.5f, 0.5f},
                               25,
                               {{{45, 35}, kRed}, {{45, 28}, kBlack}, {{20, 35}, kBlack}, {{20, 28}, kBlack}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rendertest
