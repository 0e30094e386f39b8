// Render textures: the eraser stamp, the CPU copy and saving a picture of the
// screen with a node left out.
#include "engine/scene/render_texture.h"

#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/file_utils.h"
#include "engine/core/log.h"
#include "engine/director/director.h"
#include "engine/render/texture.h"
#include "engine/scene/node.h"
#include "engine/scene/sprite.h"
#include "tests/render/render_test_util.h"

namespace rendertest {
namespace {

using namespace eng;

// --- The eraser: source factor zero, destination one minus source alpha ------------------
struct EraseCase {
  const char* name;
  uint8_t stampAlpha;
  // With 11 stamps the centres run from x 10 to 30, so one of them lies exactly on the probed
  // point.
  int stamps;          // a stroke through (20, 20), 2 points apart
  Color4B onScreen;    // red target over a blue background, where stamped
  uint8_t imageAlpha;  // the target's own alpha there
};

class EraserTest : public GLTest, public ::testing::WithParamInterface<EraseCase> {};

TEST_P(EraserTest, StampedPlacesShowWhatIsUnderTheTexture) {
  const EraseCase& c = GetParam();
  Sprite* back = solidSprite("blue.png", 64, 64, kBlue);
  back->setPosition(32, 32);
  root()->addChild(back);
  RenderTexture* rt = RenderTexture::create(64, 64);
  ASSERT_NE(rt, nullptr);
  rt->setPosition(32, 32);
  root()->addChild(rt);
  // The red fill is a pass of its own. The later begin() does not clear, so the stamps work on
  // what this pass left.
  rt->beginWithClear(1, 0, 0, 1);
  rt->end();

  Sprite* eraser = solidSprite("stamp.png", 8, 8, Color4B{255, 255, 255, c.stampAlpha});
  // With a source factor of zero the stamp's own colour never reaches the target; only its alpha
  // counts. Alpha 128 keeps 1 - 128/255 of what is there, so both red and alpha fall from 255 to
  // 127.
  eraser->setBlendFunc(BlendFunc::eraser());
  rt->begin();
  for (int i = 0; i < c.stamps; ++i) {
    eraser->setPosition(20.0f - (c.stamps - 1) + 2 * i, 20);
    rt->drawNode(eraser);
  }
  rt->end();

  Image img = render(root());
  EXPECT_TRUE(near(at(img, 20, 20), c.onScreen));
  // Stamps 8 high at y 20 reach from 16 to 24, and the longest stroke ends at x 34. This probe and
  // the next lie outside on one axis each, so they must still be untouched red.
  EXPECT_TRUE(near(at(img, 20, 40), kRed));
  EXPECT_TRUE(near(at(img, 50, 20), kRed));
  Image copy = rt->newImage();
  // The stamp sits below the middle, so a copy with its rows upside down would show full alpha
  // here and fail.
  EXPECT_NEAR(at(copy, 20, 20).a, c.imageAlpha, 2);
  EXPECT_TRUE(near(at(copy, 50, 50), kRed));
}

// In the half-transparent case the target keeps red 127 at alpha 127. Drawn over blue, that red is
// added as it is and the blue is scaled by 1 - 127/255, which gives 127 red and 128 blue.
INSTANTIATE_TEST_SUITE_P(Cases, EraserTest,
                         ::testing::Values(EraseCase{"opaque_stroke", 255, 11, kBlue, 0},
                                           EraseCase{"half_transparent_stamp", 128, 1, {127, 0, 128, 255}, 127}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Picture of the screen ---------------------------------------------------------------
bool decodeJPEG(const std::string& path, Image& out) {
  // Decodes through libjpeg directly, so the check of a saved file does not depend on the engine's
  // own image loading. A file that cannot be opened gives false.
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  jpeg_decompress_struct info;
  jpeg_error_mgr err;
  // The error manager has to be in place before the decompressor is created, since creating it can
  // already report errors.
  info.err = jpeg_std_error(&err);
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, f);
  jpeg_read_header(&info, TRUE);
  // Reading the header fills in default settings, so the colour space is chosen after it and
  // before decompression starts. RGB output is what makes three bytes per pixel right for the row
  // buffer.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  out.reset(static_cast<int>(info.output_width), static_cast<int>(info.output_height));
  std::vector<uint8_t> row(info.output_width * 3);
  while (info.output_scanline < info.output_height) {
    uint8_t* rows[1] = {row.data()};
    // Taken before the read, because jpeg_read_scanlines moves output_scanline on to the next row.
    int y = static_cast<int>(info.output_scanline);
    jpeg_read_scanlines(&info, rows, 1);
    for (unsigned x = 0; x < info.output_width; ++x) {
      // Widens three bytes to four; JPEG has no alpha, so it is set to opaque. Rows stay top
      // first, as at() expects.
      uint8_t* p = out.pixels().data() + (static_cast<size_t>(y) * info.output_width + x) * 4;
      std::copy(row.data() + x * 3, row.data() + x * 3 + 3, p);
      p[3] = 255;
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  std::fclose(f);
  return true;
}

struct ShotCase {
  const char* name;
  Image::Format format;
  // Whether the panel is visible while the picture is taken; on the screen it is shown afterwards
  // in every case.
  bool panelShown;
};

class ScreenPictureTest : public GLTest, public ::testing::WithParamInterface<ShotCase> {
 protected:
  // An eighth of the design size used below, so a picture saved at surface size instead of design
  // size would fail the width and height checks.
  Size surface() const override { return {128, 96}; }
};

TEST_P(ScreenPictureTest, SavesTheSceneAtDesignSizeInTheWritableFolder) {
  const ShotCase& c = GetParam();
  design_ = Size(1024, 768);
  Sprite* back = solidSprite("bg.png", 64, 48, kBlue);
  // 64 x 48 times 16 covers the whole 1024 x 768 design area, so blue is expected wherever the
  // panel is not.
  back->setScale(16);
  back->setPosition(512, 384);
  root()->addChild(back);
  Sprite* panel = solidSprite("panel.png", 100, 100, kGreen);
  panel->setPosition(900, 700);
  root()->addChild(panel);

  RenderTexture* rt = RenderTexture::create(1024, 768);
  rt->setPosition(512, 384);
  panel->setVisible(c.panelShown);
  rt->begin();
  rt->drawNode(root());
  rt->end();
  // Visibility matters only while drawNode runs. It is restored before the screen is rendered,
  // which is how the panel can be missing from the file and still be on screen.
  panel->setVisible(true);

  std::vector<std::string> written;
  // Set after the fixture pictures were written, so the list can hold only what the save itself
  // reports.
  FileUtils::instance().setFileWrittenObserver([&](const std::string& p) { written.push_back(p); });
  // The file is called .png even when JPEG is asked for: the format argument decides the content,
  // not the extension. The first two bytes are checked below for that reason.
  ASSERT_TRUE(rt->saveToFile("Image_Save.png", c.format));
  const std::string path = (dir_ / "Image_Save.png").string();
  ASSERT_EQ(written, std::vector<std::string>{path});

  std::ifstream in(path, std::ios::binary);
  uint8_t magic[2] = {};
  in.read(reinterpret_cast<char*>(magic), 2);
  Image saved;
  if (c.format == Image::Format::JPEG) {
    EXPECT_EQ(magic[0], 0xFF);
    EXPECT_EQ(magic[1], 0xD8);
    ASSERT_TRUE(decodeJPEG(path, saved));
  } else {
    ASSERT_TRUE(saved.loadFile("Image_Save.png"));
  }
  ASSERT_EQ(saved.width(), 1024);
  ASSERT_EQ(saved.height(), 768);
  // The wide tolerance of 12 allows for JPEG's lossy compression.
  EXPECT_TRUE(near(at(saved, 900, 700), c.panelShown ? kGreen : kBlue, 12));
  EXPECT_TRUE(near(at(saved, 100, 100), kBlue, 12));
  // The screen itself still shows the panel.
  EXPECT_TRUE(near(at(render(root()), 112, 87), kGreen));
}

INSTANTIATE_TEST_SUITE_P(Cases, ScreenPictureTest,
                         ::testing::Values(ShotCase{"jpeg_panel_left_out", Image::Format::JPEG, false},
                                           ShotCase{"jpeg_panel_shown", Image::Format::JPEG, true},
                                           ShotCase{"png_panel_left_out", Image::Format::PNG, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RenderTextureNullTest, WithoutAGpuClearsStillShowAndSavingWorks) {
  NullRenderer null;
  Renderer::setCurrent(&null);
  auto dir = freshDir("rt_null");
  FileUtils::instance().setWritablePath(dir.string());
  {
    RenderTexture* rt = RenderTexture::create(8, 4);
    ASSERT_NE(rt, nullptr);
    rt->beginWithClear(0, 1, 0, 1);
    rt->end();
    // No GPU target exists to read from here, so the clear colour has to reach the CPU copy by
    // itself.
    EXPECT_TRUE(near(at(rt->newImage(), 3, 2), kGreen));
    EXPECT_TRUE(rt->saveToFile("shot.png", Image::Format::JPEG));
    EXPECT_TRUE(std::filesystem::exists(dir / "shot.png"));
    // A size with a zero side is refused with a null result instead of an empty texture.
    EXPECT_EQ(RenderTexture::create(0, 10), nullptr);
  }
  AutoreleasePool::instance().drain();
  Renderer::setCurrent(nullptr);
  std::filesystem::remove_all(dir);
}

// Saving later: the pixels are taken at the call, a worker encodes and
// writes them, and at the end of the next frame the main thread logs,
// reports the file and calls back, each file whole by then, whatever the
// target did meanwhile. Run under ThreadSanitizer.
TEST(RenderTextureNullTest, PictureSaveThreadsHandEachFileOverWholeOnTheMainThread) {
  Director& director = Director::instance();
  // The director is shared by the whole test program, so it is reset before use and again at the
  // end.
  director.reset();
  director.setRenderer(std::make_unique<NullRenderer>());
  std::vector<std::string> warnings;
  // Keeps warnings and anything more severe. The sink refers to a local vector and therefore has
  // to be removed before the test returns.
  const int sink = addLogSink([&](LogLevel level, std::string_view msg) {
    if (level >= LogLevel::Warn) warnings.emplace_back(msg);
  });
  const auto dir = freshDir("rt_later");
  FileUtils::instance().setSearchPaths({dir.string()});
  const struct {
    const char* name;
    Image::Format format;
    bool writable;
  } cases[] = {
      {"shot.png", Image::Format::PNG, true},
      {"shot.jpg", Image::Format::JPEG, true},
      {"lost.jpg", Image::Format::JPEG, false},
  };
  struct Done {
    std::string name;
    // All three are noted inside the callback: the result it was given, whether the file could be
    // read completely at that moment, and whether the observer had heard of the file before.
    bool saved, wholeAtCall, reportedFirst;
  };
  std::vector<Done> done;
  std::vector<std::string> reported;
  FileUtils::instance().setFileWrittenObserver([&](const std::string& path) { reported.push_back(path); });
  const std::thread::id mainThread = std::this_thread::get_id();
  for (const auto& c : cases) {
    // The folder "not-there" is never created, which makes the last save fail. The path changes
    // from case to case while earlier saves may still be running, so each save has to keep the one
    // valid when it was asked for.
    FileUtils::instance().setWritablePath((c.writable ? dir : dir / "not-there").string());
    RenderTexture* rt = RenderTexture::create(64, 48);
    ASSERT_NE(rt, nullptr);
    rt->beginWithClear(0, 1, 0, 1);
    rt->end();
    const std::string path = (dir / c.name).string();
    // The case and the path are captured by value because the callback runs after the loop has
    // moved on; the vectors it fills live until the end of the test.
    rt->saveToFileLater(c.name, c.format, [&, c, path](bool saved) {
      EXPECT_EQ(std::this_thread::get_id(), mainThread);
      // PNG is lossless and must match opaque green exactly, while JPEG gets a tolerance. For the
      // failed case no such file exists in the folder, so the result is false.
      Image back;
      const bool whole = c.format == Image::Format::PNG ? back.loadFile(c.name) && back.pixelRGBA(10, 10) == 0x00ff00ffu
                                                        : decodeJPEG(path, back) && near(at(back, 10, 10), kGreen, 12);
      done.push_back({c.name, saved, whole, !reported.empty() && reported.back() == path});
    });
    rt->beginWithClear(1, 0, 0, 1);  // drawn again, then gone: the save keeps what it was given
    rt->end();
  }
  AutoreleasePool::instance().drain();
  FileUtils::instance().setWritablePath(dir.string());
  // By now the textures are released and the writable path has changed again, yet no callback may
  // have come before the director runs a frame.
  EXPECT_TRUE(done.empty()) << "called back at once";
  for (int i = 0; i < 2; ++i) director.mainLoop();

  ASSERT_EQ(done.size(), 3u);
  for (size_t i = 0; i < done.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(done[i].name, cases[i].name) << "in the order asked";
    EXPECT_EQ(done[i].saved, cases[i].writable);
    EXPECT_EQ(done[i].wholeAtCall, cases[i].writable);
    EXPECT_EQ(done[i].reportedFirst, cases[i].writable);
  }
  EXPECT_EQ(reported.size(), 2u);
  const std::string lost = "render texture: could not write " + (dir / "not-there" / "lost.jpg").string();
  // Both warnings come from the one failed save. The second names the folder that was set when the
  // save was asked for, although the writable path has been changed since.
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings[0].find("cannot save a picture"), std::string::npos) << warnings[0];
  EXPECT_EQ(warnings[1], lost);

  // The observer refers to local vectors too, so it is taken away before they go; the paths are
  // cleared because other tests share the same FileUtils.
  FileUtils::instance().setFileWrittenObserver({});
  FileUtils::instance().setSearchPaths({});
  FileUtils::instance().setWritablePath("");
  removeLogSink(sink);
  // Reset comes first, so whatever the director lets go of still finds the renderer in place.
  director.reset();
  director.setRenderer(nullptr);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace rendertest

namespace rendertest {
namespace {

// --- Painting stays on the GPU ---------------------------------------------------------------
TEST_F(GLTest, StrokesAreReadBackOnlyWhenThePictureIsWantedOrTheContextGoes) {
  RenderTexture* rt = RenderTexture::create(32, 32);
  ASSERT_NE(rt, nullptr);
  rt->setPosition(16, 16);
  root()->addChild(rt);
  rt->beginWithClear(0, 0, 1, 1);
  rt->end();
  Sprite* brush = solidSprite("brush.png", 4, 4, kRed);
  // Counted after the first clear and the making of the brush, so only the ten strokes can change
  // the number.
  const int before = renderer_.currentStats().readBacks;
  for (int i = 0; i < 10; ++i) {  // ten paint moves
    rt->begin();
    // The centres run from x 4 to 22 in steps of 2 at y 8. The fourth lies on (10, 8), the point
    // probed below.
    brush->setPosition(4.0f + 2 * i, 8);
    rt->drawNode(brush);
    rt->end();
  }
  EXPECT_EQ(renderer_.currentStats().readBacks, before);
  Image onScreen = render(root());
  EXPECT_TRUE(near(at(onScreen, 10, 8), kRed));  // drawn from the GPU target

  // Asking for the picture is what brings the pixels to the CPU; the strokes must be in it
  // although none of them caused a read-back.
  Image picture = rt->newImage();
  EXPECT_TRUE(near(at(picture, 10, 8), kRed));
  EXPECT_TRUE(near(at(picture, 30, 30), kBlue));
  const int afterFirst = renderer_.currentStats().readBacks;
  rt->newImage();  // nothing drawn since: the copy is current
  EXPECT_EQ(renderer_.currentStats().readBacks, afterFirst);

  // A stroke after that, then a known context loss: the stroke survives it.
  rt->begin();
  brush->setPosition(28, 28);
  rt->drawNode(brush);
  rt->end();
  // The last stroke came after the last copy, so until here only the GPU target held it. It can
  // survive only if dropping the GPU objects saves the pixels first.
  renderer_.dropGPUObjects();
  ASSERT_TRUE(renderer_.initGL());
  // Before anything came back: the canvas drawn into another target (a
  // picture of the screen) is there, and a stroke lands, brush and all.
  RenderTexture* shot = RenderTexture::create(64, 64);
  ASSERT_NE(shot, nullptr);
  shot->beginWithClear(0, 0, 0, 1);
  // The canvas is centred at (16, 16) and fills 0 to 32 on both axes, so its own coordinates are
  // also those of the larger target.
  shot->drawNode(rt);
  shot->end();
  Image pictured = shot->newImage();
  EXPECT_TRUE(near(at(pictured, 28, 28), kRed));
  EXPECT_TRUE(near(at(pictured, 30, 10), kBlue));
  // Nothing has reloaded the brush so far, so the next stroke really starts with a lost texture.
  EXPECT_TRUE(brush->getTexture()->isLost());
  rt->begin();
  brush->setPosition(4, 28);
  rt->drawNode(brush);
  rt->end();
  // Frames before the whole one may show only the clear colour. The probes then cover a stroke
  // from before the loss, one never copied until the loss, one made after it, and untouched
  // background.
  Image after = renderUntilWhole(root());
  EXPECT_TRUE(near(at(after, 28, 28), kRed));
  EXPECT_TRUE(near(at(after, 10, 8), kRed));
  EXPECT_TRUE(near(at(after, 4, 28), kRed));
  EXPECT_TRUE(near(at(after, 30, 10), kBlue));
}

}  // namespace
}  // namespace rendertest
