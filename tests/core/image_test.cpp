// PNG decoding of every pixel layout, broken files, encoders, textures and
// the texture cache.
#include "engine/render/image.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "engine/core/file_utils.h"
#include "engine/director/director.h"
#include "engine/render/picture_loader.h"
#include "engine/render/texture.h"
#include "engine/scene/layer.h"
#include "engine/scene/scene.h"
#include "engine/scene/sprite.h"
#include "tests/core/core_test_util.h"

namespace {

using namespace eng;
using coretest::EngineTest;

struct PngSpec {
  int colorType, bitDepth;
  std::vector<std::vector<uint8_t>> rows;  // raw row bytes as libpng takes them
  std::vector<png_color> palette;
  std::vector<uint8_t> trns;  // palette alpha
};

void appendBytes(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

// Encodes a 2 x 2 picture in the given layout.
std::vector<uint8_t> encode(const PngSpec& spec, int w = 2, int h = 2) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, appendBytes, nullptr);
  png_set_IHDR(png, info, w, h, spec.bitDepth, spec.colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!spec.palette.empty()) png_set_PLTE(png, info, spec.palette.data(), int(spec.palette.size()));
  if (!spec.trns.empty()) png_set_tRNS(png, info, spec.trns.data(), int(spec.trns.size()), nullptr);
  png_write_info(png, info);
  for (const auto& row : spec.rows) png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

struct DecodeCase {
  const char* name;
  PngSpec spec;
  uint32_t topLeft, bottomRight;  // 0xRRGGBBAA
};

class PngDecodeTest : public EngineTest, public ::testing::WithParamInterface<DecodeCase> {};

TEST_P(PngDecodeTest, DecodesToRGBA8) {
  const DecodeCase& c = GetParam();
  std::vector<uint8_t> bytes = encode(c.spec);
  ASSERT_FALSE(bytes.empty());
  Image img;
  ASSERT_TRUE(img.decodePNG(bytes.data(), bytes.size(), c.name));
  EXPECT_EQ(img.width(), 2);
  EXPECT_EQ(img.height(), 2);
  EXPECT_EQ(img.pixelRGBA(0, 0), c.topLeft);
  EXPECT_EQ(img.pixelRGBA(1, 1), c.bottomRight);
  int w = 0, h = 0;
  EXPECT_TRUE(Image::readPNGSize(bytes.data(), bytes.size(), w, h));
  EXPECT_EQ(w * 10 + h, 22);
}

INSTANTIATE_TEST_SUITE_P(
    Image, PngDecodeTest,
    ::testing::Values(DecodeCase{"rgba8",
                                 {PNG_COLOR_TYPE_RGBA, 8, {{1, 2, 3, 4, 0, 0, 0, 0}, {0, 0, 0, 0, 9, 8, 7, 6}}, {}, {}},
                                 0x01020304,
                                 0x09080706},
                      DecodeCase{"rgb8",
                                 {PNG_COLOR_TYPE_RGB, 8, {{10, 20, 30, 0, 0, 0}, {0, 0, 0, 40, 50, 60}}, {}, {}},
                                 0x0a141eff,
                                 0x28323cff},
                      DecodeCase{"grey8", {PNG_COLOR_TYPE_GRAY, 8, {{7, 0}, {0, 200}}, {}, {}}, 0x070707ff, 0xc8c8c8ff},
                      DecodeCase{"grey_alpha8",
                                 {PNG_COLOR_TYPE_GRAY_ALPHA, 8, {{7, 8, 0, 0}, {0, 0, 200, 100}}, {}, {}},
                                 0x07070708,
                                 0xc8c8c864},
                      DecodeCase{"grey1", {PNG_COLOR_TYPE_GRAY, 1, {{0x80}, {0x40}}, {}, {}}, 0xffffffff, 0xffffffff},
                      DecodeCase{"palette_with_alpha",
                                 {PNG_COLOR_TYPE_PALETTE, 8, {{0, 1}, {1, 0}}, {{255, 0, 0}, {0, 0, 255}}, {128}},
                                 0xff000080,
                                 0xff000080},
                      DecodeCase{"rgba16",
                                 {PNG_COLOR_TYPE_RGBA,
                                  16,
                                  {{0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xff, 0xff, 0, 0, 0, 0, 0, 0, 0, 0},
                                   {0, 0, 0, 0, 0, 0, 0, 0, 0xab, 0, 0xcd, 0, 0xef, 0, 0x01, 0}},
                                  {},
                                  {}},
                                 0x12569aff,
                                 0xabcdef01}),
    [](const auto& info) { return std::string(info.param.name); });

using ImageTest = EngineTest;

TEST_F(ImageTest, BrokenDataFailsCleanlyAtEveryLength) {
  PngSpec spec{PNG_COLOR_TYPE_RGBA, 8, {{1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 12, 13, 14, 15, 16}}, {}, {}};
  std::vector<uint8_t> bytes = encode(spec);
  // Every cut short of the whole file fails; bytes past the cut are never read
  // (each cut is copied to a buffer of its own size, so ASan sees an overrun).
  for (size_t n = 0; n < bytes.size() - 12; ++n) {
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + n);
    Image img;
    EXPECT_FALSE(img.decodePNG(cut.data(), cut.size(), "cut")) << n;
    EXPECT_TRUE(img.empty());
  }
  std::vector<uint8_t> garbage = bytes;
  for (size_t i = 40; i < garbage.size(); i += 3) garbage[i] ^= 0x5a;
  Image img;
  EXPECT_FALSE(img.decodePNG(garbage.data(), garbage.size(), "garbage"));
  const uint8_t text[] = "not a picture at all";
  EXPECT_FALSE(img.decodePNG(text, sizeof text, "text"));
  EXPECT_FALSE(img.decodePNG(nullptr, 0, "nothing"));
}

// An RGBA8 picture of seeded random pixels, written by libpng with one row
// filter (or all of them: it picks per row), in many small IDAT chunks, with
// a text chunk, or interlaced.
struct Rgba8File {
  std::vector<uint8_t> pixels, bytes;
};
Rgba8File rgba8File(int w, int h, int filters, bool interlaced = false, uint32_t seed = 1) {
  Rgba8File f;
  std::mt19937 random(seed);
  f.pixels.resize(size_t(w) * h * 4);
  // Runs of smooth colour and noise, so every filter has work to undo.
  for (size_t i = 0; i < f.pixels.size(); ++i)
    f.pixels[i] = (i / 64) % 2 ? uint8_t(random()) : uint8_t(i / 4 % w * 3 + i % 4 * 50);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &f.bytes, appendBytes, nullptr);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGBA, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, filters);
  png_set_compression_buffer_size(png, 97);  // many IDAT chunks
  png_text text{};
  text.compression = PNG_TEXT_COMPRESSION_NONE;
  text.key = const_cast<char*>("Comment");
  text.text = const_cast<char*>("a chunk the decoder skips");
  png_set_text(png, info, &text, 1);
  std::vector<png_bytep> rows(h);
  for (int y = 0; y < h; ++y) rows[y] = f.pixels.data() + size_t(y) * w * 4;
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return f;
}

void appendChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& body) {
  const uint32_t n = uint32_t(body.size());
  for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(n >> s));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), body.begin(), body.end());
  const uint32_t crc = uint32_t(crc32(0, out.data() + start, uInt(out.size() - start)));
  for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(crc >> s));
}

// A 2 x 2 RGBA8 file from raw rows (each its filter byte and 8 bytes).
std::vector<uint8_t> rawRgba8File(const std::vector<uint8_t>& rows) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  appendChunk(out, "IHDR", {0, 0, 0, 2, 0, 0, 0, 2, 8, 6, 0, 0, 0});
  uLongf zn = compressBound(uLong(rows.size()));
  std::vector<uint8_t> z(zn);
  compress(z.data(), &zn, rows.data(), uLong(rows.size()));
  z.resize(zn);
  appendChunk(out, "IDAT", z);
  appendChunk(out, "IEND", {});
  return out;
}

TEST_F(ImageTest, Rgba8DecodesExactlyWithEveryRowFilter) {
  const struct {
    const char* name;
    int filters;
  } filters[] = {{"none", PNG_FILTER_NONE}, {"sub", PNG_FILTER_SUB},     {"up", PNG_FILTER_UP},
                 {"average", PNG_FILTER_AVG}, {"paeth", PNG_FILTER_PAETH}, {"any", PNG_ALL_FILTERS}};
  const struct {
    int w, h;
  } sizes[] = {{1, 1}, {1, 7}, {7, 1}, {37, 23}, {130, 41}};
  for (const auto& f : filters)
    for (const auto& size : sizes)
      for (bool interlaced : {false, true}) {
        SCOPED_TRACE(std::string(f.name) + " " + std::to_string(size.w) + "x" + std::to_string(size.h) +
                     (interlaced ? " interlaced" : ""));
        Rgba8File file = rgba8File(size.w, size.h, f.filters, interlaced, uint32_t(size.w * 31 + size.h));
        ASSERT_FALSE(file.bytes.empty());
        Image img;
        ASSERT_TRUE(img.decodePNG(file.bytes.data(), file.bytes.size(), "filtered"));
        EXPECT_EQ(img.width(), size.w);
        EXPECT_EQ(img.height(), size.h);
        EXPECT_TRUE(img.pixels() == file.pixels);
      }
  EXPECT_EQ(warningsContaining("filtered"), 0);
}

TEST_F(ImageTest, Rgba8FaultsAreRefusedAndNamed) {
  // Two good rows, then the same file with each fault.
  const std::vector<uint8_t> good = {1, 10, 20, 30, 40, 1, 1, 1, 1, 2, 5, 5, 5, 5, 6, 6, 6, 6};
  std::vector<uint8_t> bytes = rawRgba8File(good);
  Image img;
  ASSERT_TRUE(img.decodePNG(bytes.data(), bytes.size(), "good"));
  EXPECT_EQ(img.pixelRGBA(1, 0), 0x0b151f29u);  // sub: the left pixel added
  EXPECT_EQ(img.pixelRGBA(1, 1), 0x111b252fu);  // up: the one above added

  std::vector<uint8_t> badFilter = good;
  badFilter[9] = 5;
  std::vector<uint8_t> shortData(good.begin(), good.end() - 1);
  std::vector<uint8_t> longData = good;
  longData.insert(longData.end(), {0, 1, 2, 3, 4, 5, 6, 7, 8});
  std::vector<uint8_t> badCrc = rawRgba8File(good);
  badCrc[badCrc.size() - 12 - 1] ^= 1;  // the IDAT chunk's CRC, just before IEND
  std::vector<uint8_t> noEnd = rawRgba8File(good);
  noEnd.resize(noEnd.size() - 12);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    bool decodes;
  } cases[] = {{"bad filter", rawRgba8File(badFilter), false},
               {"short data", rawRgba8File(shortData), false},
               {"bad crc", badCrc, false},
               {"long data", rawRgba8File(longData), true},  // as libpng takes it: the rows it needs
               {"no end", noEnd, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Image one;
    EXPECT_EQ(one.decodePNG(c.bytes.data(), c.bytes.size(), c.name), c.decodes);
    EXPECT_EQ(one.empty(), !c.decodes);
    EXPECT_EQ(warningsContaining(std::string("\"") + c.name + "\" is broken"), c.decodes ? 0 : 1);
    if (c.decodes) {
      EXPECT_EQ(one.pixelRGBA(1, 1), 0x111b252fu);
    }
  }
}

// Header only: a PNG that declares a w x h picture.
std::vector<uint8_t> pngHeader(int w, int h) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<uint8_t> out;
  png_set_write_fn(png, &out, appendBytes, nullptr);
  png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

TEST_F(ImageTest, OversizedPicturesAreRefusedFromTheHeader) {
  for (int side : {Image::kMaxSide + 1, 100000}) {
    std::vector<uint8_t> out = pngHeader(side, 1);
    Image img;
    EXPECT_FALSE(img.decodePNG(out.data(), out.size(), "huge"));
    int w = 0, h = 0;
    EXPECT_FALSE(Image::readPNGSize(out.data(), out.size(), w, h));
  }
  EXPECT_GE(warningsContaining("huge"), 2);
}

// Within the format's limits but over the pixel budget (a decompression
// bomb) or the GPU's side: refused by name, from the header alone.
TEST_F(ImageTest, PicturesOverThePixelBudgetOrTheTextureSideAreRefusedByName) {
  const struct {
    int w, h, gpuSide;
  } cases[] = {{8192, 8192, Image::kMaxSide}, {4097, 4096, Image::kMaxSide}, {3000, 10, 2048}};
  for (const auto& c : cases) {
    Image::setMaxDecodeSide(c.gpuSide);
    std::vector<uint8_t> out = pngHeader(c.w, c.h);
    Image img;
    EXPECT_FALSE(img.decodePNG(out.data(), out.size(), "bomb.png")) << c.w << "x" << c.h;
  }
  Image::setMaxDecodeSide(0);  // back to the default
  EXPECT_EQ(Image::maxDecodeSide(), Image::kMaxSide);
  EXPECT_EQ(warningsContaining("picture \"bomb.png\" is 8192 x 8192, larger than"), 1);
  EXPECT_EQ(warningsContaining("not loaded"), 3);
}

TEST_F(ImageTest, EncodersWriteReadableFiles) {
  Image img;
  img.reset(3, 2);
  img.pixels()[0] = 255;
  img.pixels()[3] = 255;
  std::vector<uint8_t> png = img.encodePNG();
  Image back;
  ASSERT_TRUE(back.decodePNG(png.data(), png.size(), "round trip"));
  EXPECT_EQ(back.pixels(), img.pixels());

  const std::string jpg = tempDir() + "/shot.jpg";
  ASSERT_TRUE(img.save(jpg, Image::Format::JPEG));
  std::ifstream in(jpg, std::ios::binary);
  unsigned char soi[2] = {0, 0};
  in.read(reinterpret_cast<char*>(soi), 2);
  EXPECT_EQ(soi[0], 0xFF);
  EXPECT_EQ(soi[1], 0xD8);
  EXPECT_TRUE(img.save(tempDir() + "/shot.png", Image::Format::PNG));
  EXPECT_FALSE(img.savePNG(tempDir() + "/no/such/dir/x.png"));
  EXPECT_FALSE(Image().saveJPEG(tempDir() + "/empty.jpg"));
}

class TextureCacheTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    FileUtils::instance().setSearchPaths({tempDir()});
    PngSpec spec{PNG_COLOR_TYPE_RGB, 8, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}, {}, {}};
    std::vector<uint8_t> bytes = encode(spec);
    std::ofstream(tempDir() + "/pic.png", std::ios::binary).write(reinterpret_cast<char*>(bytes.data()), bytes.size());
    std::ofstream(tempDir() + "/broken.png", std::ios::binary).write(reinterpret_cast<char*>(bytes.data()), 30);
  }
};

TEST_F(TextureCacheTest, OneTexturePerFileName) {
  TextureCache& cache = TextureCache::instance();
  Texture2D* a = cache.addImage("pic.png");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(cache.addImage("pic.png"), a);
  EXPECT_EQ(cache.textureForKey("pic.png"), a);
  EXPECT_EQ(a->width(), 2);
  EXPECT_EQ(a->image().pixelRGBA(1, 1), 0x0a0b0cffu);
  Sprite* s = Sprite::create("pic.png");
  EXPECT_EQ(s->getTexture(), a);
  EXPECT_EQ(s->getContentSize(), Size(2, 2));
  EXPECT_EQ(s->pictureName(), "pic.png");
}

TEST_F(TextureCacheTest, MissingOrBrokenPicturesGiveSizeZeroAndOneLogLine) {
  for (const char* name : {"absent.png", "broken.png"}) {
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(TextureCache::instance().addImage(name), nullptr);
      Sprite* s = Sprite::create(name);
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(s->getContentSize(), Size(0, 0));
      EXPECT_EQ(s->pictureName(), name);
    }
    EXPECT_EQ(warningsContaining(name), 1) << name;
  }
}

TEST_F(TextureCacheTest, EmptyingTheCacheKeepsTexturesStillShown) {
  RefPtr<Sprite> shown(Sprite::create("pic.png"));
  Texture2D* tex = shown->getTexture();
  const size_t live = Texture2D::liveCount();
  AutoreleasePool::instance().drain();
  TextureCache::instance().removeAllTextures();
  EXPECT_EQ(TextureCache::instance().size(), 0u);
  EXPECT_EQ(Texture2D::liveCount(), live);
  EXPECT_EQ(tex->width(), 2);
  EXPECT_NE(TextureCache::instance().addImage("pic.png"), tex);  // a fresh load
  shown.reset();
  EXPECT_EQ(Texture2D::liveCount(), live);  // the old one gone, the new one cached
}

TEST_F(TextureCacheTest, TexturesUploadThroughTheCurrentRendererAndReloadAfterContextLoss) {
  auto* r = new coretest::RecordingRenderer();
  Director::instance().setRenderer(std::unique_ptr<Renderer>(r));
  EXPECT_EQ(Renderer::current(), r);
  Texture2D* t = TextureCache::instance().addImage("pic.png");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->glName(), 1u);
  Texture2D::contextLost();
  EXPECT_TRUE(t->isLost());
  EXPECT_EQ(t->glName(), 0u);  // the lost context's name is never used again
  EXPECT_EQ(Texture2D::lostCount(), Texture2D::liveCount());
  Texture2D::restoreLost(SIZE_MAX, true);
  EXPECT_EQ(Texture2D::lostCount(), 0u);
  EXPECT_EQ(r->created, Texture2D::liveCount() + 1);
  EXPECT_NE(t->glName(), 0u);
  EXPECT_NE(t->glName(), 1u);
}

TEST_F(TextureCacheTest, SceneChangesReleasePicturesNothingShowsExceptThoseKept) {
  TextureCache& cache = TextureCache::instance();
  for (const char* name : {"shown.png", "gone.png", "kept.png", "one.png"})
    std::filesystem::copy_file(tempDir() + "/pic.png", tempDir() + "/" + name);
  RefPtr<Sprite> shown(Sprite::create("shown.png"));
  RefPtr<Sprite> kept(Sprite::create("kept.png"));
  ASSERT_NE(cache.addImage("gone.png"), nullptr);
  ASSERT_NE(cache.addImage("one.png"), nullptr);
  AutoreleasePool::instance().drain();
  cache.keepPicturesInUse();  // shown.png and kept.png are in use now
  cache.keep("one.png");      // kept by name though nothing shows it
  cache.keep("never.png");    // not cached: nothing to keep
  shown.reset();
  kept.reset();
  RefPtr<Sprite> again(Sprite::create("shown.png"));
  EXPECT_EQ(cache.removeUnusedTextures(), 1u);  // gone.png: nothing shows it, nobody kept it
  EXPECT_EQ(cache.textureForKey("gone.png"), nullptr);
  EXPECT_NE(cache.textureForKey("shown.png"), nullptr);
  EXPECT_NE(cache.textureForKey("kept.png"), nullptr);
  EXPECT_NE(cache.textureForKey("one.png"), nullptr);
  EXPECT_EQ(cache.textureForKey("never.png"), nullptr);

  // The director releases them after a scene change, once the old scene is gone.
  cache.removeAllTextures();
  Layer* first = stage("first");
  first->addChild(Sprite::create("gone.png"));
  frames(1);
  EXPECT_NE(cache.textureForKey("gone.png"), nullptr);
  Director::instance().replaceScene(Scene::create());
  frames(1);
  EXPECT_EQ(cache.textureForKey("gone.png"), nullptr);
}

// Decoding ahead on worker threads while the main thread asks for the same
// pictures in another order: whatever each one's state when asked (queued,
// being decoded, done), the pixels are the file's and a broken file gives
// one warning by name, as decoding on demand does. Run under ThreadSanitizer.
TEST_F(TextureCacheTest, PictureLoaderThreadsHandOverTheSamePicturesAndWarnings) {
  struct Ahead {
    std::string name;
    bool broken;
  };
  std::vector<Ahead> pictures;
  for (int i = 0; i < 24; ++i) {
    Ahead a{"ahead_" + std::to_string(i) + ".png", i % 6 == 5};
    std::filesystem::copy_file(tempDir() + (a.broken ? "/broken.png" : "/pic.png"), tempDir() + "/" + a.name);
    pictures.push_back(a);
  }
  std::vector<std::string> names;
  for (const Ahead& a : pictures) names.push_back(a.name);
  names.push_back("absent_ahead.png");  // not queued: reported when asked for, as ever
  for (size_t round = 0; round < 4; ++round) {
    TextureCache::instance().removeAllTextures();
    warnings_.clear();
    TextureCache::instance().prefetch(names);
    for (size_t k = 0; k < pictures.size(); ++k) {
      const Ahead& a = pictures[(k * 7 + round) % pictures.size()];
      Texture2D* t = TextureCache::instance().addImage(a.name);
      if (a.broken) {
        EXPECT_EQ(t, nullptr) << a.name;
      } else {
        ASSERT_NE(t, nullptr) << a.name;
        EXPECT_EQ(t->image().pixelRGBA(1, 1), 0x0a0b0cffu) << a.name;
      }
      EXPECT_EQ(TextureCache::instance().addImage(a.name), t);  // cached, or known broken: no second warning
    }
    EXPECT_EQ(TextureCache::instance().addImage("absent_ahead.png"), nullptr);
    for (const Ahead& a : pictures)
      EXPECT_EQ(warningsContaining("\"" + a.name + "\""), a.broken ? 1 : 0) << a.name << " round " << round;
    EXPECT_EQ(PictureLoader::instance().pendingCount(), 0u);
  }
}

// Emptying the cache with the kept pictures decoded ahead: those it frees are
// queued again and wait through scene changes and further emptyings until
// asked for; one still held elsewhere, and any picture not kept, is not.
TEST_F(TextureCacheTest, KeptPicturesTheEmptyingFreesAreDecodedAheadUntilAskedFor) {
  TextureCache& cache = TextureCache::instance();
  PictureLoader& loader = PictureLoader::instance();
  for (const char* name : {"kept.png", "held.png", "other.png"})
    std::filesystem::copy_file(tempDir() + "/pic.png", tempDir() + "/" + name);
  for (const TextureCache::KeptPictures how :
       {TextureCache::KeptPictures::Forget, TextureCache::KeptPictures::DecodeAhead}) {
    const bool ahead = how == TextureCache::KeptPictures::DecodeAhead;
    SCOPED_TRACE(ahead ? "decode ahead" : "forget");
    cache.removeAllTextures();
    RefPtr<Sprite> kept(Sprite::create("kept.png"));
    RefPtr<Texture2D> held(cache.addImage("held.png"));
    AutoreleasePool::instance().drain();
    cache.keepPicturesInUse();
    kept.reset();
    ASSERT_NE(cache.addImage("other.png"), nullptr);
    AutoreleasePool::instance().drain();

    cache.removeAllTextures(how);
    cache.removeAllTextures(how);  // again before the return: nothing kept is left to queue
    ASSERT_TRUE(loader.waitUntilIdle(std::chrono::steady_clock::now() + std::chrono::hours(1)));
    EXPECT_EQ(loader.heldBytes(), ahead ? 2u * 2u * 4u : 0u) << "kept.png alone";
    loader.dropUntaken(Director::instance().sceneGeneration() + 100);  // screens come and go
    const PictureLoader::Takes before = loader.takes();
    ASSERT_NE(cache.addImage("kept.png"), nullptr);
    EXPECT_EQ(loader.takes().decodedAhead - before.decodedAhead, ahead ? 1u : 0u);
    EXPECT_EQ(cache.addImage("kept.png")->image().pixelRGBA(1, 1), 0x0a0b0cffu);
  }
}

// After a context loss the pictures come back from decodes on the workers,
// a frame's budget at a time and the wanted one first, whatever else asks
// for the same files meanwhile: one taken by a fresh load, one whose file
// went, one let go before it came back. Nothing is left in the loader.
// Run under ThreadSanitizer.
TEST_F(TextureCacheTest, PictureLoaderThreadsBringLostPicturesBackWithinABudget) {
  auto* r = new coretest::RecordingRenderer();
  Director::instance().setRenderer(std::unique_ptr<Renderer>(r));
  std::vector<RefPtr<Sprite>> shown;
  for (int i = 0; i < 12; ++i) {
    const std::string name = "lost_" + std::to_string(i) + ".png";
    std::filesystem::copy_file(tempDir() + "/pic.png", tempDir() + "/" + name);
    shown.emplace_back(Sprite::create(name));
    ASSERT_NE(shown.back()->getTexture()->glName(), 0u);
  }
  auto texture = [&](int i) { return shown[static_cast<size_t>(i)]->getTexture(); };
  AutoreleasePool::instance().drain();
  std::filesystem::remove(tempDir() + "/lost_4.png");
  Texture2D::contextLost();
  for (int i = 0; i < 12; ++i) EXPECT_TRUE(texture(i)->isLost()) << i;
  shown[7].reset();  // gone before it came back
  TextureCache::instance().removeTextureForKey("lost_7.png");
  AutoreleasePool::instance().drain();
  TextureCache::instance().removeTextureForKey("lost_2.png");
  Texture2D* fresh = TextureCache::instance().addImage("lost_2.png");  // may take the decode meant for the lost one
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, texture(2));

  const size_t picture = 2 * 2 * 4;
  texture(11)->want();
  EXPECT_EQ(Texture2D::restoreLost(picture, true), picture);  // the wanted one, alone in its budget
  EXPECT_FALSE(texture(11)->isLost());
  EXPECT_EQ(Texture2D::lostCount(), 10u);
  int frames = 1;
  while (Texture2D::lostCount() > 0 && frames < 40) {
    ++frames;
    EXPECT_LE(Texture2D::restoreLost(2 * picture, frames > 20), 2 * picture);
  }
  EXPECT_EQ(Texture2D::lostCount(), 0u);
  EXPECT_LE(frames, 26);
  for (int i = 0; i < 12; ++i) {
    if (i == 7) continue;
    EXPECT_EQ(texture(i)->glName() == 0, i == 4) << i;  // the gone file's stays blank
    EXPECT_EQ(texture(i)->state(), i == 4 ? Texture2D::State::Blank : Texture2D::State::OnGpu) << i;
  }
  EXPECT_EQ(warningsContaining("lost_4.png"), 1);
  EXPECT_EQ(PictureLoader::instance().pendingCount(), 0u);
  EXPECT_EQ(PictureLoader::instance().heldBytes(), 0u);
}

}  // namespace

namespace {

// The decoded bytes of all pictures stay under the budget: pictures shown
// keep their share, a picture past the budget is refused by name as an empty
// sprite, and pictures only the cache holds are let go to make room.
TEST_F(TextureCacheTest, PicturesPastTheDecodedBudgetAreRefusedByName) {
  PngSpec spec{PNG_COLOR_TYPE_RGB, 8, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}, {}, {}};
  std::vector<uint8_t> bytes = encode(spec);
  for (const char* name : {"a.png", "b.png", "c.png", "d.png"})
    std::ofstream(tempDir() + "/" + name, std::ios::binary).write(reinterpret_cast<char*>(bytes.data()), bytes.size());
  AutoreleasePool::instance().drain();
  const size_t base = ImageBudget::inUse(), picture = 2 * 2 * 4;
  ImageBudget::setLimitForTesting(base + 2 * picture);
  {
    RefPtr<Sprite> a(Sprite::create("a.png")), b(Sprite::create("b.png"));
    EXPECT_EQ(ImageBudget::inUse(), base + 2 * picture);
    RefPtr<Sprite> c(Sprite::create("c.png"));  // both others are shown: no room
    EXPECT_EQ(c->getContentSize(), Size(0, 0));
    EXPECT_EQ(c->pictureName(), "c.png");
    EXPECT_EQ(warningsContaining("\"c.png\""), 1);
    EXPECT_EQ(warningsContaining("budget of decoded pictures"), 1);

    a.reset();  // now only the cache holds a.png: it goes to make room
    AutoreleasePool::instance().drain();
    RefPtr<Sprite> d(Sprite::create("d.png"));
    EXPECT_EQ(d->getContentSize(), Size(2, 2));
    EXPECT_EQ(TextureCache::instance().textureForKey("a.png"), nullptr);
    EXPECT_NE(TextureCache::instance().textureForKey("b.png"), nullptr);
    EXPECT_EQ(ImageBudget::inUse(), base + 2 * picture);
  }
  AutoreleasePool::instance().drain();
  TextureCache::instance().removeAllTextures();
  EXPECT_LE(ImageBudget::inUse(), base);  // freed pictures give their bytes back
  ImageBudget::setLimitForTesting(0);
}

// Writes `n` distinct 2 x 2 pictures named <stem>_<i>.png.
std::vector<std::string> writePictures(const std::string& dir, const std::string& stem, int n) {
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) {
    const uint8_t v = static_cast<uint8_t>(10 * i);
    PngSpec spec{PNG_COLOR_TYPE_RGB, 8, {{v, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}, {}, {}};
    std::vector<uint8_t> bytes = encode(spec);
    names.push_back(stem + "_" + std::to_string(i) + ".png");
    std::ofstream(dir + "/" + names.back(), std::ios::binary)
        .write(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  return names;
}

// A context loss with the budget full: the lost pictures' bytes are held
// for their decodes (never counted twice), so every one comes back, those
// only the cache holds included, with the same bytes in use and no
// warning; none is let go while it is being restored. Decoded on the
// workers, or on the main thread when the workers are held back. Run under
// ThreadSanitizer.
TEST_F(TextureCacheTest, PictureLoaderThreadsBringLostPicturesBackInTheBudgetTheyHad) {
  auto* r = new coretest::RecordingRenderer();
  Director::instance().setRenderer(std::unique_ptr<Renderer>(r));
  const std::vector<std::string> names = writePictures(tempDir(), "full", 4);
  const size_t picture = 2 * 2 * 4;
  for (const bool workers : {true, false}) {
    SCOPED_TRACE(workers ? "decoded on the workers" : "decoded on the main thread");
    TextureCache::instance().removeAllTextures();
    AutoreleasePool::instance().drain();
    warnings_.clear();
    const size_t base = ImageBudget::inUse();
    ImageBudget::setLimitForTesting(base + names.size() * picture);
    std::vector<RefPtr<Sprite>> shown;
    for (size_t i = 0; i < names.size(); ++i) {
      Sprite* s = Sprite::create(names[i]);
      ASSERT_EQ(s->getTexture()->state(), Texture2D::State::OnGpu) << names[i];
      if (i % 2 == 1) shown.emplace_back(s);  // the others (the first restored) only the cache holds
    }
    AutoreleasePool::instance().drain();
    ASSERT_EQ(ImageBudget::inUse(), base + names.size() * picture);

    PictureLoader::instance().setPaused(!workers);
    Texture2D::contextLost();
    EXPECT_EQ(ImageBudget::inUse(), base + names.size() * picture);  // held for the decodes, once
    for (int frame = 0; frame < 30 && Texture2D::lostCount() > 0; ++frame) Texture2D::restoreLost(picture, frame > 3);
    PictureLoader::instance().setPaused(false);

    EXPECT_EQ(Texture2D::lostCount(), 0u);
    for (size_t i = 0; i < names.size(); ++i) {
      Texture2D* t = TextureCache::instance().textureForKey(names[i]);
      EXPECT_NE(t, nullptr) << names[i] << " let go";
      if (!t) continue;
      EXPECT_EQ(t->state(), Texture2D::State::OnGpu) << names[i];
    }
    EXPECT_EQ(ImageBudget::inUse(), base + names.size() * picture);
    EXPECT_EQ(warningsContaining("budget"), 0);
    shown.clear();
  }
  ImageBudget::setLimitForTesting(0);
}

// Decoding ahead never passes the budget: the workers' results count while
// they wait to be taken, a texture takes over its picture's bytes, and a
// picture on demand past what is left is refused by name. Run under
// ThreadSanitizer.
TEST_F(TextureCacheTest, PictureLoaderThreadsDecodeAheadWithinTheBudgetTheirResultsCountIn) {
  const std::vector<std::string> names = writePictures(tempDir(), "ahead", 6);
  AutoreleasePool::instance().drain();
  const size_t base = ImageBudget::inUse(), picture = 2 * 2 * 4;
  ImageBudget::setLimitForTesting(base + 2 * picture);
  TextureCache::instance().prefetch(names);
  ASSERT_TRUE(PictureLoader::instance().waitUntilIdle(std::chrono::steady_clock::now() + std::chrono::hours(1)));
  EXPECT_EQ(PictureLoader::instance().heldBytes(), 2 * picture);
  EXPECT_EQ(ImageBudget::inUse(), base + 2 * picture);
  {
    std::vector<RefPtr<Sprite>> shown;
    int loaded = 0;
    for (const std::string& name : names) {
      shown.emplace_back(Sprite::create(name));
      if (shown.back()->getContentSize() == Size(2, 2)) ++loaded;
      EXPECT_LE(ImageBudget::inUse(), base + 2 * picture) << name;
    }
    EXPECT_EQ(loaded, 2);
    EXPECT_EQ(warningsContaining("budget of decoded pictures"), 4);
  }
  AutoreleasePool::instance().drain();
  TextureCache::instance().removeAllTextures();
  PictureLoader::instance().dropUntaken();
  ASSERT_TRUE(PictureLoader::instance().waitUntilIdle(std::chrono::steady_clock::now() + std::chrono::hours(1)));
  EXPECT_EQ(ImageBudget::inUse(), base);
  ImageBudget::setLimitForTesting(0);
}

}  // namespace
