// The scratch texture drawn for real: the game on the GLES2 renderer over a
// headless EGL context. The snapshot shows the bus's coat before the pattern,
// and the brush's eraser stamps make the texture transparent.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/director/director.h"
#include "engine/render/gl/egl_context.h"
#include "engine/render/gl/gles2_renderer.h"
#include "engine/render/image.h"
#include "tests/bus_paint/bus_paint_driver.h"

using namespace bptest;

namespace {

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
    ASSERT_TRUE(gl.create(1024, 768)) << "headless EGL is required";
    game = std::make_unique<GameHarness>(paintFirst());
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
