// The scratch texture drawn for real: the game on the GLES2 renderer over a
// headless EGL context. The snapshot shows the bus's coat before the pattern,
// and the brush's eraser stamps make the texture transparent.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/entry.h"
#include "app/globals.h"
#include "engine/core/file_utils.h"
#include "engine/director/director.h"
#include "engine/render/gl/egl_context.h"
#include "engine/render/gl/gles2_renderer.h"
#include "engine/render/image.h"
#include "tests/bus_paint/bus_paint_driver.h"

using namespace bptest;

namespace {

// The scratch texture is the design size (1024 x 768) whatever the surface,
// and so is the snapshot drawn into it. The way to the brush (lift, shower,
// towel, the list: some 650 frames) is played on a small surface, which
// spares a software rasteriser most of its work; the screens read are drawn
// at full size.
constexpr int kSmallSurfaceW = 160, kSmallSurfaceH = 120;

GameHarness::Options smallSurface(GameHarness::Options options) {
  options.surfaceWidth = kSmallSurfaceW;
  options.surfaceHeight = kSmallSurfaceH;
  return options;
}

// Solid coats, so that a pixel tells which picture was snapshotted.
constexpr eng::Color4B kDefaultCoat{200, 40, 40, 255};
constexpr eng::Color4B kColourTwoCoat{40, 40, 200, 255};
// Where the raised bus's middle is, on screen.
constexpr Vec2 kBusMiddle{512, 434};

struct Pixel {
  int r, g, b, a;
};

Pixel pixelAt(const eng::Image& img, Vec2 gl) {
  const uint32_t px = img.pixelRGBA(static_cast<int>(gl.x), img.height() - 1 - static_cast<int>(gl.y));
  return {static_cast<int>(px >> 24), static_cast<int>((px >> 16) & 0xff), static_cast<int>((px >> 8) & 0xff),
          static_cast<int>(px & 0xff)};
}

::testing::AssertionResult isColour(Pixel p, eng::Color4B c) {
  const int tolerance = 6;
  if (std::abs(p.r - c.r) <= tolerance && std::abs(p.g - c.g) <= tolerance && std::abs(p.b - c.b) <= tolerance &&
      std::abs(p.a - c.a) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << p.r << "," << p.g << "," << p.b << "," << p.a << ")";
}

struct SnapshotCase {
  const char* name;
  int colourFirst;  // 0: no colour before the pattern
  eng::Color4B snapshot;
};

class ScratchTextureTest : public ::testing::TestWithParam<SnapshotCase> {
 protected:
  void SetUp() override {
    // CI has Mesa: no EGL is a failure, not a reason to skip.
    ASSERT_TRUE(gl.create(kSmallSurfaceW, kSmallSurfaceH)) << "headless EGL is required";
    game = std::make_unique<GameHarness>(smallSurface(paintFirst()));
    game->writeAsset("phase5_Default_bus.png", GameHarness::solidPng(840, 500, kDefaultCoat));
    game->writeAsset("phase5_Color_bus_2.png", GameHarness::solidPng(840, 500, kColourTwoCoat));
    eng::Director::instance().setRenderer(std::make_unique<eng::GLES2Renderer>());
    ASSERT_TRUE(eng::Director::instance().renderer().initGL());
    game->launch();
  }
  void TearDown() override {
    // Everything GL goes while its context is still there.
    game.reset();
    eng::Director::instance().setRenderer(nullptr);
  }
  eng::EglHeadlessContext gl;
  std::unique_ptr<GameHarness> game;
};

}  // namespace

TEST_P(ScratchTextureTest, SnapshotOfTheOldCoatIsErasedUnderTheBrush) {
  const SnapshotCase& c = GetParam();
  Driver play{*game};
  play.readyToDecorate();
  Paint* paint = play.paint();
  const eng::Image empty = paint->scratchTexture()->newImage();
  EXPECT_EQ(pixelAt(empty, kBusMiddle).a, 0) << "empty before the first pattern";

  if (c.colourFirst) play.choose(Paint::kColour, c.colourFirst);
  play.choose(Paint::kBrush, 1);
  const eng::Image snapshot = paint->scratchTexture()->newImage();
  EXPECT_TRUE(isColour(pixelAt(snapshot, kBusMiddle), c.snapshot));
  EXPECT_EQ(pixelAt(snapshot, {512, 700}).a, 0) << "only the bus is in the snapshot";

  // A stroke across the bus's middle.
  play.pickUpBrush();
  game->touchMove({420, kBusMiddle.y});
  game->touchMove({620, kBusMiddle.y});
  const eng::Image erased = paint->scratchTexture()->newImage();
  for (float x : {430.0f, 512.0f, 610.0f}) EXPECT_EQ(pixelAt(erased, {x, kBusMiddle.y}).a, 0) << x;
  EXPECT_TRUE(isColour(pixelAt(erased, {512, kBusMiddle.y + 60}), c.snapshot)) << "off the stroke";
  EXPECT_TRUE(isColour(pixelAt(erased, {300, kBusMiddle.y}), c.snapshot)) << "before its start";
}

INSTANTIATE_TEST_SUITE_P(Cases, ScratchTextureTest,
                         ::testing::Values(SnapshotCase{"pattern_before_any_colour", 0, kDefaultCoat},
                                           SnapshotCase{"pattern_after_colour_two", 2, kColourTwoCoat}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The snapshot under banner room ---------------------------------------------------------

namespace {

// The pattern: the package's bus picture, every opaque pixel magenta, so a
// magenta pixel on screen is the pattern showing where the snapshot is not.
constexpr eng::Color4B kMagenta{255, 0, 255, 255};

bool isMagenta(uint32_t px) {
  const int r = static_cast<int>(px >> 24), g = static_cast<int>((px >> 16) & 0xff),
            b = static_cast<int>((px >> 8) & 0xff);
  return r > 200 && g < 60 && b > 200;
}

class BannerSnapshotTest : public ::testing::TestWithParam<float> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl.create(1024, 768)) << "headless EGL is required";
    game = std::make_unique<GameHarness>(smallSurface(paintFirst()));
    const auto coat = eng::FileUtils::instance().getData("phase5_Default_bus.png");
    ASSERT_TRUE(coat);
    eng::Image pattern;
    ASSERT_TRUE(pattern.decodePNG(coat->data(), coat->size(), "coat"));
    std::vector<uint8_t>& px = pattern.pixels();
    for (size_t i = 0; i + 3 < px.size(); i += 4)
      if (px[i + 3] > 0) {
        px[i] = kMagenta.r;
        px[i + 1] = kMagenta.g;
        px[i + 2] = kMagenta.b;
        px[i + 3] = 255;
      }
    game->writeAsset("phase5_Bus_Pattern_1.png", pattern.encodePNG());
    eng::Director::instance().setRenderer(std::make_unique<eng::GLES2Renderer>());
    ASSERT_TRUE(eng::Director::instance().renderer().initGL());
    ScalePixels = GetParam();
    game->launch();
  }
  void TearDown() override {
    game.reset();
    eng::Director::instance().setRenderer(nullptr);
  }
  eng::Image screen() {
    game->frames(1);
    eng::Image shot;
    EXPECT_TRUE(eng::Director::instance().renderer().readFramebuffer(shot));
    return shot;
  }
  eng::EglHeadlessContext gl;
  std::unique_ptr<GameHarness> game;
};

}  // namespace

// Choosing a pattern lays a snapshot of the old coat over it: before any
// stroke none of the pattern shows on the bus, whatever banner room shrinks
// the screen (the snapshot is drawn where the bus stands, once).
TEST_P(BannerSnapshotTest, BeforeAStrokeThePatternDoesNotShow) {
  Driver play{*game};
  play.readyToDecorate();
  Paint* paint = play.paint();
  const eng::Rect bus = paint->busSprite()->worldBoundingBox();
  play.choose(Paint::kBrush, 1);
  ASSERT_TRUE(paint->patternCoat()->isVisible());
  // The surface grows to the whole context, as out of split screen: every
  // screen read is drawn at 1024 x 768.
  game::surfaceChanged(1024, 768);
  const eng::Image after = screen();
  int onBus = 0, pattern = 0, patternAnywhere = 0;
  for (int y = 0; y < 768; ++y)
    for (int x = 0; x < 1024; ++x) {
      const bool magenta = isMagenta(after.pixelRGBA(x, 767 - y));
      patternAnywhere += magenta;
      if (!bus.containsPoint({static_cast<float>(x), static_cast<float>(y)})) continue;
      ++onBus;
      pattern += magenta;
    }
  ASSERT_GT(onBus, 100000);
  EXPECT_LT(pattern, onBus / 100) << pattern << " of " << onBus << " pixels of the bus show the pattern";
  EXPECT_EQ(patternAnywhere, pattern) << "the pattern stays on the bus";

  // A stroke across the bus uncovers the pattern along the brush's way, not
  // away from it.
  const Vec2 middle{(bus.minX() + bus.maxX()) / 2, (bus.minY() + bus.maxY()) / 2};
  play.pickUpBrush();
  game->touchMove({middle.x - 150, middle.y});  // from where the brush rests
  const eng::Image started = screen();
  game->touchMove({middle.x + 150, middle.y});
  const eng::Image stroked = screen();
  int uncovered = 0, nearTheWay = 0;
  for (int y = static_cast<int>(bus.minY()); y < static_cast<int>(bus.maxY()); ++y)
    for (int x = static_cast<int>(bus.minX()); x < static_cast<int>(bus.maxX()); ++x) {
      if (x < 0 || y < 0 || x >= 1024 || y >= 768) continue;
      if (isMagenta(started.pixelRGBA(x, 767 - y)) || !isMagenta(stroked.pixelRGBA(x, 767 - y))) continue;
      ++uncovered;
      if (std::abs(static_cast<float>(y) - middle.y) < 80 && x > middle.x - 230 && x < middle.x + 230) ++nearTheWay;
    }
  EXPECT_GT(uncovered, 2000);
  EXPECT_GT(nearTheWay, uncovered * 95 / 100) << nearTheWay << " of " << uncovered << " uncovered near the stroke";
}

INSTANTIATE_TEST_SUITE_P(BannerRoom, BannerSnapshotTest, ::testing::Values(100.0f, 80.0f, -90.0f),
                         [](const auto& info) {
                           const float p = info.param;
                           return p < 0 ? "minus" + std::to_string(static_cast<int>(-p))
                                        : std::to_string(static_cast<int>(p));
                         });
