// The shared picture drawn for real: the game on the GLES2 renderer over a
// headless EGL context, the picture decoded back from its JPEG data.
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/director/director.h"
#include "engine/render/gl/egl_context.h"
#include "engine/render/gl/gles2_renderer.h"
#include "engine/render/image.h"
#include "menus/setting_panel.h"
#include "tests/map/panel_host.h"
#include "tests/support/game_harness.h"

using bbtest::GameHarness;
using maptest::PanelHost;

namespace {

// Draws the game with the real GLES2 renderer into a headless context, shares the screen, and
// compares pixels of the saved JPEG with known colours. The fixture replaces the background and
// the settings button with solid pictures of clearly different colours, so a single pixel tells
// whether the panel is in view. The test reads the saved file first and then the framebuffer,
// where the panel must be visible again.
constexpr eng::Color4B kBackground{30, 160, 60, 255};
constexpr eng::Color4B kSettingsButton{220, 30, 30, 255};

struct Rgb {
  int r, g, b;
};

struct Jpeg {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  // Colour at GL coordinates (origin bottom-left).
  Rgb at(int x, int y) const {
    // JPEG rows run from the top, so y is flipped: in a 1024 by 768 picture, (100, 100) lies in
    // row 667 and starts at byte (667 * 1024 + 100) * 3. Both coordinates must lie inside the
    // picture, as nothing checks them here.
    const size_t i = (static_cast<size_t>(height - 1 - y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

bool readJpeg(const std::string& path, Jpeg& out) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  // The error handler has to be in place before the decompressor is created, since creating it can
  // already report an error.
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  const bool ok = jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK;
  if (ok) {
    // Reading the header sets the default output format, so the choice of RGB must come after it
    // and before decompression starts. The three bytes per pixel used below rely on it.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    out.width = static_cast<int>(info.output_width);
    out.height = static_cast<int>(info.output_height);
    out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
    // The library advances `output_scanline` with each row it delivers, which moves the target
    // pointer and ends the loop.
    while (info.output_scanline < info.output_height) {
      JSAMPROW row = out.rgb.data() + static_cast<size_t>(info.output_scanline) * out.width * 3;
      jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
  }
  jpeg_destroy_decompress(&info);
  std::fclose(file);
  return ok;
}

::testing::AssertionResult near(Rgb actual, eng::Color4B expected, int tolerance) {
  // JPEG is lossy, so each channel may differ by the tolerance: against (30, 160, 60) with 8, (36,
  // 155, 60) passes. Alpha is not compared.
  if (std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
      std::abs(actual.b - expected.b) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << actual.r << "," << actual.g << "," << actual.b << ")";
}

struct SharedPictureTest : ::testing::Test {
  void SetUp() override {
    // CI has Mesa: no EGL is a failure, not a reason to skip.
    ASSERT_TRUE(gl.create(1024, 768)) << "headless EGL is required";
    GameHarness::Options options;
    options.firstScene = &PanelHost::scene;
    game = std::make_unique<GameHarness>(options);
    game->writeAsset(PanelHost::kBackground, GameHarness::solidPng(1024, 768, kBackground));
    game->writeAsset("Setting_Setting.png", GameHarness::solidPng(90, 90, kSettingsButton));
    // The renderer needs the context created above, and it must be ready before launch, when the
    // game starts loading and drawing.
    eng::Director::instance().setRenderer(std::make_unique<eng::GLES2Renderer>());
    ASSERT_TRUE(eng::Director::instance().renderer().initGL());
    game->launch();
    game->advanceTo(1.05);
  }
  void TearDown() override {
    // Everything GL goes while its context is still there.
    game.reset();
    eng::Director::instance().setRenderer(nullptr);
  }
  // Declared before the game because members are destroyed in reverse order, which keeps the
  // context alive longer.
  eng::EglHeadlessContext gl;
  std::unique_ptr<GameHarness> game;
};

}  // namespace

TEST_F(SharedPictureTest, IsAJpegOfTheDesignSizeWithoutThePanel) {
  SettingPanel* panel = game->screenAs<PanelHost>()->panel;
  game->tap(panel->getSettingsItem());
  game->advance(2.05);
  game->tap(panel->getItem(SettingPanel::kShareTag));
  game->frames(1);  // written by the end of the next frame

  Jpeg picture;
  ASSERT_TRUE(readJpeg(game->writableDir() + "/Image_Save.png", picture));
  EXPECT_EQ(picture.width, 1024);
  EXPECT_EQ(picture.height, 768);
  EXPECT_TRUE(near(picture.at(100, 100), kBackground, 8)) << "the screen is in the picture";
  // Where the five items stand on screen the picture shows the background.
  for (eng::Node* item : panel->getMenu()->getChildren()) {
    // The picture has the design size, so a point on screen is also the pixel to look up, with no
    // scaling.
    const eng::Vec2 c = GameHarness::centerOf(item);
    EXPECT_TRUE(near(picture.at(static_cast<int>(c.x), static_cast<int>(c.y)), kBackground, 8))
        << "item " << item->getTag();
  }

  // On screen the panel is back.
  eng::Image frame;
  ASSERT_TRUE(eng::Director::instance().renderer().readFramebuffer(frame));
  // The image counts rows from the top, so height 710 is row 57. This is the settings item's home
  // point, and the packed value holds red in its highest byte.
  const uint32_t px = frame.pixelRGBA(970, 767 - 710);
  EXPECT_TRUE(
      near({static_cast<int>(px >> 24), static_cast<int>((px >> 16) & 0xff), static_cast<int>((px >> 8) & 0xff)},
           kSettingsButton, 8));
}
