// The GLES2 renderer on headless EGL: placement, z order, batching, the
// exact-fit projection and recovery from a context loss.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>

#include "engine/director/director.h"
#include "engine/render/image_budget.h"
#include "engine/render/picture_loader.h"
#include "engine/render/texture.h"
#include "engine/scene/label.h"
#include "engine/scene/node.h"
#include "engine/scene/progress_timer.h"
#include "engine/scene/render_texture.h"
#include "engine/scene/scene.h"
#include "engine/scene/sprite.h"
#include "tests/render/render_test_util.h"

namespace rendertest {
namespace {

using namespace eng;

class EglHeadlessContextTest : public ::testing::TestWithParam<EglHeadlessContext::Mode> {};

TEST_P(EglHeadlessContextTest, CreatesAGles2ContextOfTheRequestedSize) {
  const bool pbuffer = GetParam() == EglHeadlessContext::Mode::PbufferOnly;
  // Without a display server Mesa's default display is only usable on its
  // surfaceless platform; a desktop session would give X11 or Wayland here.
  if (pbuffer) ::setenv("EGL_PLATFORM", "surfaceless", 0);
  EglHeadlessContext ctx;
  ASSERT_TRUE(ctx.create(40, 30, GetParam())) << "headless EGL is required";
  EXPECT_EQ(ctx.isSurfaceless(), !pbuffer);
  EXPECT_EQ(ctx.width(), 40);
  EXPECT_EQ(ctx.height(), 30);
  GLES2Renderer r;
  ASSERT_TRUE(r.initGL());
  r.beginFrame(40, 30, Size(40, 30), Color4F{0, 1, 0, 1});
  r.endFrame();
  Image img;
  ASSERT_TRUE(r.readFramebuffer(img));
  EXPECT_EQ(img.width(), 40);
  EXPECT_EQ(img.height(), 30);
  EXPECT_TRUE(near(at(img, 39, 29), kGreen));
  ctx.destroy();
  EXPECT_FALSE(ctx.isValid());
}

INSTANTIATE_TEST_SUITE_P(Modes, EglHeadlessContextTest,
                         ::testing::Values(EglHeadlessContext::Mode::Auto, EglHeadlessContext::Mode::PbufferOnly),
                         [](const auto& info) {
                           return std::string(info.param == EglHeadlessContext::Mode::Auto ? "auto" : "pbuffer");
                         });

// --- A 16 x 8 red sprite at (32, 32) on a 64 x 64 surface -----------------------------
struct Probe {
  int x, y;
  Color4B expected;
};
struct PlacementCase {
  const char* name;
  Vec2 anchor;
  float rotation;
  uint8_t opacity;
  std::vector<Probe> probes;
};

class SpritePlacementTest : public GLTest, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(SpritePlacementTest, DrawsWhereTheTransformPutsIt) {
  const PlacementCase& c = GetParam();
  Sprite* s = solidSprite("red.png", 16, 8, kRed);
  ASSERT_NE(s, nullptr);
  s->setPosition(32, 32);
  s->setAnchorPoint(c.anchor);
  s->setRotation(c.rotation);
  s->setOpacity(c.opacity);
  root()->addChild(s);
  Image img = render(root());
  for (const Probe& p : c.probes) EXPECT_TRUE(near(at(img, p.x, p.y), p.expected)) << "at " << p.x << "," << p.y;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpritePlacementTest,
    ::testing::Values(
        PlacementCase{"centred",
                      {0.5f, 0.5f},
                      0,
                      255,
                      {{32, 32, kRed},
                       {24, 28, kRed},
                       {39, 35, kRed},
                       {23, 32, kBlack},
                       {40, 32, kBlack},
                       {32, 36, kBlack},
                       {32, 27, kBlack}}},
        PlacementCase{"anchor_bottom_left",
                      {0, 0},
                      0,
                      255,
                      {{32, 32, kRed}, {47, 39, kRed}, {31, 33, kBlack}, {33, 31, kBlack}, {48, 35, kBlack}}},
        PlacementCase{"quarter_turn_centred",
                      {0.5f, 0.5f},
                      90,
                      255,
                      {{32, 39, kRed}, {28, 24, kRed}, {36, 32, kBlack}, {27, 32, kBlack}}},
        // Clockwise about the anchor: the picture's width now points down.
        PlacementCase{"quarter_turn_about_corner",
                      {0, 0},
                      90,
                      255,
                      {{35, 20, kRed}, {39, 16, kRed}, {35, 35, kBlack}, {28, 20, kBlack}}},
        PlacementCase{"half_opacity", {0.5f, 0.5f}, 0, 128, {{32, 32, {128, 0, 0, 255}}, {20, 32, kBlack}}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Draw order ---------------------------------------------------------------------------
TEST_F(GLTest, DrawsChildrenByZThenArrivalWithNegativeZUnderTheParent) {
  // Left: red z 1 added before blue z 0 -> red on top.
  Sprite* red = solidSprite("red.png", 10, 10, kRed);
  Sprite* blue = solidSprite("blue.png", 10, 10, kBlue);
  red->setPosition(12, 32);
  blue->setPosition(14, 32);
  root()->addChild(red, 1);
  root()->addChild(blue, 0);
  // Middle: equal z -> the later one on top.
  Sprite* first = solidSprite("red.png", 10, 10, kRed);
  Sprite* second = solidSprite("green.png", 10, 10, kGreen);
  first->setPosition(32, 32);
  second->setPosition(34, 32);
  root()->addChild(first, 2);
  root()->addChild(second, 2);
  // Right: a child at z -1 draws under its parent.
  Sprite* parent = solidSprite("blue.png", 10, 10, kBlue);
  parent->setPosition(52, 32);
  Sprite* under = solidSprite("green.png", 10, 10, kGreen);
  under->setPosition(7, 5);  // parent space: 2 points right of the parent's centre
  parent->addChild(under, -1);
  root()->addChild(parent);

  Image img = render(root());
  EXPECT_TRUE(near(at(img, 13, 32), kRed));
  EXPECT_TRUE(near(at(img, 35, 32), kGreen));
  EXPECT_TRUE(near(at(img, 54, 32), kBlue));
  EXPECT_TRUE(near(at(img, 57, 32), kGreen));  // the child's part outside the parent
}

// --- Batching: one draw call per run of equal texture and blend ----------------------------
struct BatchCase {
  const char* name;
  const char* textures;  // one letter per sprite, in draw order; '+' after a letter: additive blend
  int drawCalls;
};

class BatchingTest : public GLTest, public ::testing::WithParamInterface<BatchCase> {};

TEST_P(BatchingTest, DrawCallsFollowTextureAndBlendChanges) {
  int sprites = 0;
  for (const char* p = GetParam().textures; *p; ++p) {
    if (*p == '+') continue;
    std::string file = std::string(1, *p) + ".png";
    Sprite* s = solidSprite(file, 4, 4, Color4B{static_cast<uint8_t>(*p * 3), 100, 50, 255});
    if (p[1] == '+') s->setBlendFunc(BlendFunc::additive());
    s->setPosition(4.0f + sprites * 3, 10);
    root()->addChild(s);
    ++sprites;
  }
  render(root());
  EXPECT_EQ(renderer_.lastFrameStats().drawCalls, GetParam().drawCalls);
  EXPECT_EQ(renderer_.lastFrameStats().quads, sprites);
}

INSTANTIATE_TEST_SUITE_P(Cases, BatchingTest,
                         ::testing::Values(BatchCase{"one_texture", "AAAA", 1}, BatchCase{"two_runs", "AABB", 2},
                                           BatchCase{"alternating", "ABAB", 4}, BatchCase{"back_again", "AABBAA", 3},
                                           BatchCase{"blend_change", "AA+A", 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Exact fit: 1024 x 768 design points over a 128 x 96 surface ----------------------------
class ExactFitTest : public GLTest {
 protected:
  Size surface() const override { return {128, 96}; }
};

TEST_F(ExactFitTest, DesignAreaCoversTheSurfaceAndPicturesStayUpright) {
  design_ = Size(1024, 768);
  Image pic;
  pic.reset(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      Color4B c = y < 32 ? kRed : kBlue;  // top half red
      uint8_t* p = pic.pixels().data() + (y * 64 + x) * 4;
      p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 255;
    }
  writePNG(dir_, "halves.png", pic);
  Sprite* s = Sprite::create("halves.png");
  s->setScale(8, 6);  // 512 x 384 design points: the bottom-left quarter
  s->setPosition(256, 192);
  root()->addChild(s);
  Image img = render(root());
  ASSERT_EQ(img.width(), 128);
  EXPECT_TRUE(near(at(img, 10, 40), kRed));
  EXPECT_TRUE(near(at(img, 60, 5), kBlue));
  EXPECT_TRUE(near(at(img, 70, 40), kBlack));
  EXPECT_TRUE(near(at(img, 10, 50), kBlack));
}

// The director draws the running scene onto the host's surface; a picture of
// the screen is that frame read back.
TEST_F(ExactFitTest, DirectorFrameReadBackIsTheScreenshot) {
  Director& director = Director::instance();
  auto owned = std::make_unique<GLES2Renderer>();
  GLES2Renderer* gl = owned.get();
  director.setRenderer(std::move(owned));
  ASSERT_TRUE(gl->initGL());
  director.setFrameSize(128, 96);
  director.setDesignResolutionSize(1024, 768);
  Scene* scene = Scene::create();
  Sprite* corner = solidSprite("green.png", 128, 96, kGreen);
  corner->setAnchorPoint({1, 1});
  corner->setPosition(1024, 768);  // the top-right eighth of each axis
  scene->addChild(corner);
  director.runWithScene(scene);
  director.drawScene();
  Image shot;
  ASSERT_TRUE(gl->readFramebuffer(shot));
  EXPECT_EQ(shot.width(), 128);
  EXPECT_EQ(shot.height(), 96);
  EXPECT_EQ(shot.pixelRGBA(127, 0), 0x00FF00FFu);  // top row first: the top-right corner
  EXPECT_EQ(shot.pixelRGBA(0, 95), 0x000000FFu);
  EXPECT_EQ(shot.pixelRGBA(111, 11), 0x000000FFu);
  director.reset();
  AutoreleasePool::instance().drain();
  director.setRenderer(nullptr);
  Renderer::setCurrent(&renderer_);
}

// --- Context loss ------------------------------------------------------------------------
enum class Loss { DroppedObjects, NewContext };

class ContextLossTest : public GLTest, public ::testing::WithParamInterface<Loss> {};

TEST_P(ContextLossTest, SameSceneRendersTheSamePixelsAfterInitGLAgain) {
  Sprite* back = solidSprite("blue.png", 64, 64, kBlue);
  back->setPosition(32, 32);
  root()->addChild(back);
  LabelTTF* label = LabelTTF::create("Ok", "NoSuchFontForLoss", 20);
  label->setPosition(20, 50);
  label->setColor({255, 255, 0});
  root()->addChild(label);
  RenderTexture* rt = RenderTexture::create(20, 20);
  rt->setPosition(50, 50);
  rt->beginWithClear(0, 1, 0, 1);
  rt->end();
  root()->addChild(rt);
  ProgressTimer* bar = ProgressTimer::create(solidSprite("red.png", 30, 10, kRed));
  bar->setType(ProgressTimer::Type::Bar);
  bar->setMidpoint({0, 0.5f});
  bar->setBarChangeRate({1, 0});
  bar->setPercentage(50);
  bar->setPosition(32, 15);
  root()->addChild(bar);

  Image before = render(root());
  if (GetParam() == Loss::DroppedObjects) {
    renderer_.dropGPUObjects();
  } else {
    context_.destroy();
    ASSERT_TRUE(context_.create(64, 64));
  }
  ASSERT_TRUE(renderer_.initGL());
  // Pictures come back over a few frames; until then only the clear colour shows.
  EXPECT_TRUE(renderer_.isRestoring());
  int frames = 0;
  Image after = renderUntilWhole(root(), GLES2Renderer::kRestorePatienceFrames + 1, &frames);
  EXPECT_EQ(before.pixels(), after.pixels()) << "whole after " << frames << " frames";
  EXPECT_TRUE(near(at(after, 50, 50), kGreen));  // the render texture's content came back
  EXPECT_FALSE(renderer_.isRestoring());
  EXPECT_EQ(Texture2D::lostCount(), 0u);
  EXPECT_EQ(RenderTexture::lostCount(), 0u);
}

// A picture whose file went away meanwhile stays blank (warned once) and
// does not keep the rest of the scene from coming back.
TEST_F(GLTest, APictureWhoseFileIsGoneDoesNotHoldTheSceneBack) {
  Sprite* kept = solidSprite("kept.png", 16, 16, kBlue);
  kept->setPosition(16, 16);
  root()->addChild(kept);
  Sprite* gone = solidSprite("gone.png", 16, 16, kRed);
  gone->setPosition(48, 48);
  root()->addChild(gone);
  Image before = render(root());
  ASSERT_TRUE(near(at(before, 48, 48), kRed));
  LogRecorder log;
  renderer_.dropGPUObjects();
  std::filesystem::remove(dir_ / "gone.png");
  ASSERT_TRUE(renderer_.initGL());
  Image after = renderUntilWhole(root(), GLES2Renderer::kRestorePatienceFrames + 1);
  EXPECT_TRUE(near(at(after, 16, 16), kBlue));
  EXPECT_TRUE(near(at(after, 48, 48), kBlack));
  EXPECT_EQ(log.count({"gone.png"}), 1);
  EXPECT_FALSE(renderer_.isRestoring());
  render(root());
  EXPECT_EQ(log.count({"gone.png"}), 1);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ContextLossTest, ::testing::Values(Loss::DroppedObjects, Loss::NewContext),
                         [](const auto& info) {
                           return std::string(info.param == Loss::DroppedObjects ? "dropped_objects" : "new_context");
                         });

// Pictures made but not drawn yet go up in the frames after the one that
// made them, a few megabytes a frame, oldest first, instead of all in the
// frame that first draws them; each then drops its CPU copy.
TEST_F(GLTest, PicturesNotDrawnYetGoUpInQuietFramesAFewMegabytesAFrame) {
  render(root());  // a quiet frame to start from
  std::vector<Sprite*> later;
  for (int i = 0; i < 3; ++i) {  // 4 MB each: one a frame
    Sprite* s = solidSprite("later" + std::to_string(i) + ".png", 1024, 1024, i == 2 ? kRed : kGreen);
    s->setVisible(false);
    s->setPosition(40, 30);
    root()->addChild(s);
    later.push_back(s);
  }
  auto uploaded = [&] {
    std::vector<bool> up;
    for (Sprite* s : later) up.push_back(s->getTexture()->glName() != 0);
    return up;
  };
  render(root());  // the frame that made them: none go up
  EXPECT_EQ(uploaded(), (std::vector<bool>{false, false, false}));
  render(root());
  EXPECT_EQ(uploaded(), (std::vector<bool>{true, false, false}));
  EXPECT_TRUE(later[0]->getTexture()->image().empty());
  EXPECT_EQ(later[1]->getTexture()->image().width(), 1024);
  // A frame that makes a texture uploads nothing ahead.
  root()->addChild(solidSprite("fresh.png", 4, 4, kGreen));
  render(root());
  EXPECT_EQ(uploaded(), (std::vector<bool>{true, false, false}));
  render(root());
  render(root());
  EXPECT_EQ(uploaded(), (std::vector<bool>{true, true, true}));
  later[2]->setVisible(true);
  EXPECT_TRUE(near(at(render(root()), 40, 30), kRed));
}

}  // namespace
}  // namespace rendertest

namespace rendertest {
namespace {

// --- Culling and state: what lies outside the view is not sent -------------------------------
struct CullCase {
  const char* name;
  float x, y;  // centre of a 16 x 16 sprite; the view is 64 x 64
  int drawn;
};

class CullingTest : public GLTest, public ::testing::WithParamInterface<CullCase> {};

TEST_P(CullingTest, SpritesWhollyOutsideTheViewAreLeftOutAndThePictureIsTheSame) {
  const CullCase& c = GetParam();
  Sprite* s = solidSprite("cull.png", 16, 16, kRed);
  s->setPosition(c.x, c.y);
  root()->addChild(s);
  Sprite* always = solidSprite("always.png", 4, 4, kBlue);
  always->setPosition(32, 32);
  root()->addChild(always);
  Image img = render(root());
  const RenderStats& stats = renderer_.lastFrameStats();
  EXPECT_EQ(stats.quads, 1 + c.drawn);
  EXPECT_EQ(stats.culledQuads, 1 - c.drawn);
  EXPECT_TRUE(near(at(img, 32, 32), kBlue));
  // A sprite that pokes in shows its edge; one left out leaves black.
  EXPECT_TRUE(near(at(img, 0, 0), c.drawn && c.x < 8 && c.y < 8 ? kRed : kBlack));
}

INSTANTIATE_TEST_SUITE_P(Cases, CullingTest,
                         ::testing::Values(CullCase{"inside", 20, 20, 1}, CullCase{"poking_in_bottom_left", 1, 1, 1},
                                           CullCase{"left_of_it", -9, 30, 0}, CullCase{"above_it", 30, 73, 0},
                                           CullCase{"right_below", 80, -20, 0},
                                           CullCase{"touching_the_edge", 72, 30, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GLTest, VertexLayoutIsBoundOnceAFrameWhateverTheBatches) {
  for (int i = 0; i < 6; ++i) {
    Sprite* s = solidSprite(i % 2 ? "odd.png" : "even.png", 4, 4, i % 2 ? kRed : kGreen);
    s->setPosition(5.0f + 8 * i, 10);
    root()->addChild(s);
  }
  Image img = render(root());
  EXPECT_EQ(renderer_.lastFrameStats().drawCalls, 6);
  EXPECT_EQ(renderer_.lastFrameStats().stateSets, 1);
  EXPECT_TRUE(near(at(img, 5, 10), kGreen));
  EXPECT_TRUE(near(at(img, 13, 10), kRed));
}

// --- Picture files on the GPU keep no CPU copy --------------------------------------------------
// A picture the screen draws that the budget refused draws nothing, however
// many frames go by, and shows at its size once room is made and the next
// scene change asks again, with the one warning of its refusal.
TEST_F(GLTest, APictureRefusedForTheBudgetShowsAfterTheSceneChangeThatMakesRoom) {
  AutoreleasePool::instance().drain();
  ImageBudget::setLimitForTesting(ImageBudget::inUse() + 16 * 16 * 4);
  ImageBudget::Charge elsewhere;
  elsewhere.set(16 * 16 * 4);  // the budget full
  LogRecorder log;
  Sprite* late = solidSprite("late.png", 16, 16, kRed);
  late->setPosition(32, 32);
  root()->addChild(late);
  for (int frame = 0; frame < 3; ++frame) EXPECT_TRUE(near(at(render(root()), 32, 32), kBlack));
  ASSERT_NE(late->getTexture(), nullptr);
  EXPECT_TRUE(late->getTexture()->awaitsBudget());
  elsewhere.set(0);
  EXPECT_TRUE(near(at(render(root()), 32, 32), kBlack));  // nothing asks mid-scene
  TextureCache::instance().removeUnusedTextures();     // what the director does after a scene change
  EXPECT_TRUE(near(at(render(root()), 32, 32), kRed));
  EXPECT_EQ(late->getContentSize(), Size(16, 16));
  EXPECT_FALSE(late->getTexture()->awaitsBudget());
  EXPECT_EQ(log.count({"late.png"}), 1);
  ImageBudget::setLimitForTesting(0);
}

TEST_F(GLTest, PictureFileTexturesDropTheirPixelsOnceUploadedAndComeBackFromTheFile) {
  Sprite* shown = solidSprite("shown.png", 8, 8, kGreen);
  shown->setPosition(10, 10);
  root()->addChild(shown);
  Sprite* hidden = solidSprite("hidden.png", 8, 8, kRed);
  hidden->setVisible(false);
  root()->addChild(hidden);
  render(root());
  EXPECT_NE(shown->getTexture()->glName(), 0u);
  EXPECT_TRUE(shown->getTexture()->image().empty());
  // Never drawn: not on the GPU yet, its pixels wait on the CPU.
  EXPECT_EQ(hidden->getTexture()->glName(), 0u);
  EXPECT_EQ(hidden->getTexture()->image().width(), 8);

  renderer_.dropGPUObjects();
  ASSERT_TRUE(renderer_.initGL());
  EXPECT_TRUE(shown->getTexture()->isLost());
  EXPECT_FALSE(hidden->getTexture()->isLost());  // never uploaded: nothing to lose
  hidden->setVisible(true);
  hidden->setPosition(30, 10);
  Image img = renderUntilWhole(root());
  EXPECT_TRUE(near(at(img, 10, 10), kGreen));  // decoded again from shown.png
  EXPECT_TRUE(near(at(img, 30, 10), kRed));
  EXPECT_TRUE(hidden->getTexture()->image().empty());
}

// --- Fill: opaque quads unblended, covered quads left out -------------------------------------
struct CoverCase {
  const char* name;
  int overSize;         // the upper sprite, square, centred on the lower 12 x 12 one
  uint8_t overOpacity;  // the upper sprite's
  uint8_t overAlpha;    // its picture's alpha
  float overRotation;   // degrees
  bool additive;        // its blend function
  int covered;          // quads left out
  bool centreIsOver;    // the centre shows the upper sprite's colour alone
};

class CoverTest : public GLTest, public ::testing::WithParamInterface<CoverCase> {};

TEST_P(CoverTest, OnlyWhatAnOpaqueRectangleCoversWhollyIsLeftOutAndThePictureIsTheSame) {
  const CoverCase& c = GetParam();
  Sprite* under = solidSprite("under.png", 12, 12, kRed);
  under->setPosition(32, 32);
  root()->addChild(under);
  Sprite* over =
      solidSprite(std::string("over") + c.name + ".png", c.overSize, c.overSize, Color4B{0, 255, 0, c.overAlpha});
  over->setPosition(32, 32);
  over->setOpacity(c.overOpacity);
  over->setRotation(c.overRotation);
  if (c.additive) over->setBlendFunc(BlendFunc::additive());
  root()->addChild(over);
  Image img = render(root());
  const RenderStats& stats = renderer_.lastFrameStats();
  EXPECT_EQ(stats.coveredQuads, c.covered);
  EXPECT_EQ(stats.quads, 2 - c.covered);
  EXPECT_EQ(near(at(img, 32, 32), kGreen), c.centreIsOver);
  // The lower sprite's corner, inside a larger upper one.
  if (c.overSize > 12) {
    EXPECT_EQ(near(at(img, 27, 27), kGreen), c.centreIsOver);
  }
  // Area in screens: sent, drawn, and blended (an opaque sprite is not).
  const double screen = 64.0 * 64.0, underArea = 144 / screen, overArea = c.overSize * c.overSize / screen;
  if (c.overRotation == 0) {
    EXPECT_NEAR(stats.submittedArea, underArea + overArea, 1e-4);
    EXPECT_NEAR(stats.drawnArea, (c.covered ? 0 : underArea) + overArea, 1e-4);
  }
  const bool overOpaque = c.overOpacity == 255 && c.overAlpha == 255 && !c.additive;
  EXPECT_NEAR(stats.blendedArea, overOpaque ? 0.0 : stats.drawnArea - (c.covered ? 0 : underArea), 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Cases, CoverTest,
                         ::testing::Values(CoverCase{"opaque_and_larger", 20, 255, 255, 0, false, 1, true},
                                           CoverCase{"the_same_size", 12, 255, 255, 0, false, 1, true},
                                           CoverCase{"smaller", 8, 255, 255, 0, false, 0, true},
                                           CoverCase{"half_opacity", 20, 128, 255, 0, false, 0, false},
                                           CoverCase{"picture_with_alpha", 20, 255, 200, 0, false, 0, false},
                                           CoverCase{"additive", 20, 255, 255, 0, true, 0, false},
                                           CoverCase{"turned_a_little", 24, 255, 255, 10, false, 0, true},
                                           CoverCase{"turned_a_right_angle", 20, 255, 255, 90, false, 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GLTest, AnOpaqueSpriteOverTheWholeScreenLeavesNoClearAndNothingUnderIt) {
  for (int i = 0; i < 3; ++i) {
    Sprite* s = solidSprite("small.png", 6, 6, kRed);
    s->setPosition(10.0f + 10 * i, 10);
    root()->addChild(s);
  }
  Sprite* back = solidSprite("back.png", 64, 64, kBlue);
  back->setPosition(32, 32);
  root()->addChild(back);
  Sprite* front = solidSprite("front.png", 6, 6, Color4B{0, 255, 0, 128});
  front->setPosition(50, 50);
  root()->addChild(front);
  Image img = render(root(), Color4F{1, 1, 1, 1});
  EXPECT_EQ(renderer_.lastFrameStats().coveredQuads, 3);
  EXPECT_EQ(renderer_.lastFrameStats().quads, 2);
  EXPECT_TRUE(near(at(img, 10, 10), kBlue));
  EXPECT_TRUE(near(at(img, 1, 63), kBlue));
  EXPECT_TRUE(near(at(img, 50, 50), Color4B{0, 128, 127, 255}, 4));  // blended over the blue
}

TEST_F(GLTest, ClearPartsOfAPictureAreNotDrawnAndThePictureIsTheSame) {
  // A 32 x 32 frame, opaque but for a clear 20 x 20 opening in its middle,
  // over a red square.
  Image frame = solid(32, 32, kBlue);
  for (int y = 6; y < 26; ++y)
    for (int x = 6; x < 26; ++x) frame.pixels()[(y * 32 + x) * 4 + 3] = 0;
  writePNG(dir_, "frame.png", frame);
  Sprite* under = solidSprite("under.png", 8, 8, kRed);
  under->setPosition(32, 32);
  root()->addChild(under);
  Sprite* cover = Sprite::create("frame.png");
  cover->setPosition(32, 32);
  root()->addChild(cover);
  Image img = render(root());
  EXPECT_TRUE(near(at(img, 32, 32), kRed));   // through the opening
  EXPECT_TRUE(near(at(img, 18, 32), kBlue));  // the frame
  EXPECT_TRUE(near(at(img, 5, 5), kBlack));   // outside it
  // Drawn: the red square and the frame around an opening of 18 x 18
  // (a texel in from its edge, where filtering still sees the frame).
  const RenderStats& stats = renderer_.lastFrameStats();
  EXPECT_NEAR(stats.drawnArea, (64 + 32 * 32 - 18 * 18) / 4096.0, 1e-4);
  // Ten times larger the opening fills the view: nothing of the frame is drawn.
  cover->setScale(10);
  img = render(root());
  EXPECT_EQ(renderer_.lastFrameStats().quads, 1);
  EXPECT_NEAR(renderer_.lastFrameStats().drawnArea, 64 / 4096.0, 1e-4);
  EXPECT_TRUE(near(at(img, 32, 32), kRed));
  EXPECT_TRUE(near(at(img, 5, 5), kBlack));
}

// --- What pictures take on the GPU ------------------------------------------------------------
struct FormatCase {
  const char* name;
  int edgeAlpha;  // alpha of a ring of pixels round a 12 x 12 block; -1: none (opaque picture)
  int ringWidth;  // pixels
  int size;       // of the square picture
  bool grey;      // every pixel grey
  size_t bytes;   // what the GPU holds
};

class FormatTest : public GLTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(FormatTest, EachPictureTakesTheFormatItsAlphaNeedsAndLooksTheSame) {
  const FormatCase& c = GetParam();
  const Color4B colour = c.grey ? Color4B{200, 200, 200, 255} : Color4B{200, 120, 40, 255};
  const int n = c.size;
  Image pic = solid(n, n, colour);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const int d = std::min({x, y, n - 1 - x, n - 1 - y});  // distance from the edge
      if (c.edgeAlpha >= 0 && d < c.ringWidth) pic.pixels()[(y * n + x) * 4 + 3] = static_cast<uint8_t>(c.edgeAlpha);
    }
  writePNG(dir_, std::string(c.name) + ".png", pic);
  Sprite* s = Sprite::create(std::string(c.name) + ".png");
  s->setPosition(32, 32);
  root()->addChild(s);
  Image img = render(root());
  EXPECT_EQ(renderer_.textureBytes(s->getTexture()->glName(), n, n), c.bytes);
  EXPECT_TRUE(near(at(img, 32, 32), colour, 9));  // within a 4-bit step
  if (c.edgeAlpha == 0) {
    EXPECT_TRUE(near(at(img, 24 + c.ringWidth - 1, 32), kBlack));  // the clear ring stays clear
  }
}

// The same picture three ways: uploaded from its RGBA pixels, and from its
// file decoded when asked for and decoded ahead on a worker, both held in
// their upload form until drawn: only the GPU's bytes on the CPU while they
// wait (the budget charged the decoded size), then the same bytes on the
// GPU and the same frame to the last bit.
TEST_P(FormatTest, PicturesHeldInTheirUploadFormGoUpAsTheirPixelsWould) {
  const FormatCase& c = GetParam();
  const int n = c.size;
  Image pic = solid(n, n, c.grey ? Color4B{200, 200, 200, 255} : Color4B{200, 120, 40, 255});
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const int d = std::min({x, y, n - 1 - x, n - 1 - y});
      if (c.edgeAlpha >= 0 && d < c.ringWidth) pic.pixels()[(y * n + x) * 4 + 3] = static_cast<uint8_t>(c.edgeAlpha);
      pic.pixels()[(y * n + x) * 4] = static_cast<uint8_t>(c.grey ? 200 : 100 + 3 * x);  // not one colour
    }
  if (c.grey)
    for (size_t i = 0; i < pic.pixels().size(); i += 4) pic.pixels()[i + 1] = pic.pixels()[i + 2] = pic.pixels()[i];
  writePNG(dir_, "now.png", pic);
  writePNG(dir_, "ahead.png", pic);
  AutoreleasePool::instance().drain();
  const size_t base = ImageBudget::inUse(), decoded = size_t(n) * n * 4;
  const size_t aheadBefore = PictureLoader::instance().takes().decodedAhead;
  TextureCache::instance().prefetch({"ahead.png"});
  ASSERT_TRUE(PictureLoader::instance().waitUntilIdle(std::chrono::steady_clock::now() + std::chrono::minutes(1)));
  std::vector<RefPtr<Sprite>> sprites;
  sprites.emplace_back(Sprite::createWithTexture(Texture2D::createWithImage(pic, "pixels")));
  sprites.emplace_back(Sprite::create("now.png"));
  sprites.emplace_back(Sprite::create("ahead.png"));
  EXPECT_EQ(PictureLoader::instance().takes().decodedAhead, aheadBefore + 1);
  EXPECT_EQ(ImageBudget::inUse() - base, 3 * decoded);
  for (size_t k = 1; k < sprites.size(); ++k) {
    const Image& held = sprites[k]->getTexture()->image();
    EXPECT_NE(held.uploadForm(), nullptr) << k;
    EXPECT_EQ(held.pixels().size(), c.bytes) << k;
    EXPECT_EQ(held.width(), n) << k;
  }
  std::vector<Image> frames;
  for (const RefPtr<Sprite>& s : sprites) {
    s->setPosition(32, 32);
    root()->addChild(s.get());
    frames.push_back(render(root()));
    EXPECT_EQ(renderer_.textureBytes(s->getTexture()->glName(), n, n), c.bytes);
    s->removeFromParent();
  }
  EXPECT_TRUE(frames[1].pixels() == frames[0].pixels()) << "decoded when asked for";
  EXPECT_TRUE(frames[2].pixels() == frames[0].pixels()) << "decoded ahead";
  EXPECT_EQ(ImageBudget::inUse() - base, 3 * decoded);  // on the GPU: the same charge
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatTest,
    ::testing::Values(FormatCase{"opaque", -1, 0, 16, false, 16 * 16 * 2},           // RGB565
                      FormatCase{"clear_border", 0, 2, 16, false, 14 * 14 * 2},      // RGBA5551, a texel of it kept
                      FormatCase{"smoothed_edge", 128, 1, 40, false, 40 * 40 * 2},   // RGBA4444: a tenth partly clear
                      FormatCase{"grey_glow", 128, 4, 16, true, 16 * 16 * 2},        // luminance and alpha
                      FormatCase{"coloured_glow", 128, 4, 16, false, 16 * 16 * 4}),  // its alpha needs 8 bits
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GLTest, ABlankRenderTextureIsNotDrawnUntilSomethingIsDrawnIntoIt) {
  RenderTexture* rt = RenderTexture::create(16, 16);
  ASSERT_NE(rt, nullptr);
  rt->setPosition(8, 8);
  root()->addChild(rt);
  render(root());
  EXPECT_EQ(renderer_.lastFrameStats().quads, 0);
  rt->clear(1, 0, 0, 1);
  Image img = render(root());
  EXPECT_EQ(renderer_.lastFrameStats().quads, 1);
  EXPECT_TRUE(near(at(img, 8, 8), kRed));
  rt->clear(0, 0, 0, 0);
  render(root());
  EXPECT_EQ(renderer_.lastFrameStats().quads, 0);
  Sprite* stroke = solidSprite("stroke.png", 4, 4, kGreen);
  stroke->setPosition(8, 8);
  rt->begin();
  rt->drawNode(stroke);
  rt->end();
  img = render(root());
  EXPECT_EQ(renderer_.lastFrameStats().quads, 2);  // the stroke into the target, the target on the screen
  EXPECT_TRUE(near(at(img, 8, 8), kGreen));
}

// --- Frames that would draw the picture shown are not drawn again -----------------------------
TEST_F(GLTest, AnUnchangedFrameIsNotDrawnAgainAndAnyChangeDrawsIt) {
  renderer_.setSkipsUnchangedFrames(true);
  Texture2D* pixels = Texture2D::createWithImage(solid(8, 8, kRed), "pixels");
  Sprite* s = Sprite::createWithTexture(pixels);
  s->setPosition(20, 20);
  root()->addChild(s);
  RenderTexture* rt = RenderTexture::create(8, 8);
  rt->setPosition(44, 44);
  rt->clear(0, 0, 1, 1);
  root()->addChild(rt);
  Sprite* stroke = solidSprite("stroke.png", 8, 8, kGreen);
  stroke->setPosition(44, 44);  // over the target, in world space
  Color4F clear{0, 0, 0, 1};

  const struct {
    const char* name;
    std::function<void()> change;
    int x, y;
    Color4B shows;
  } changes[] = {
      {"moved", [&] { s->setPosition(24, 20); }, 27, 20, kRed},
      {"faded", [&] { s->setOpacity(0); }, 24, 20, kBlack},
      {"pixels replaced", [&] { s->setOpacity(255), pixels->update(solid(8, 8, kBlue)); }, 24, 20, kBlue},
      {"drawn into a render texture",
       [&] {
         rt->begin();
         rt->drawNode(stroke);
         rt->end();
       },
       44, 44, kGreen},
      {"another clear colour",
       [&] {
         clear = Color4F{1, 1, 1, 1};
       },
       2, 2, Color4B{255, 255, 255, 255}},
  };
  Image shown = render(root(), clear);
  EXPECT_FALSE(renderer_.lastFrameSkipped());
  for (const auto& c : changes) {
    SCOPED_TRACE(c.name);
    Image again = render(root(), clear);
    EXPECT_TRUE(renderer_.lastFrameSkipped());
    EXPECT_EQ(renderer_.lastFrameStats().drawCalls, 0);
    EXPECT_EQ(renderer_.lastFrameStats().framesSkipped, 1);
    EXPECT_EQ(again.pixels(), shown.pixels());  // the framebuffer still holds the picture
    c.change();
    shown = render(root(), clear);
    EXPECT_FALSE(renderer_.lastFrameSkipped());
    EXPECT_EQ(renderer_.lastFrameStats().framesDrawn, 1);
    EXPECT_TRUE(near(at(shown, c.x, c.y), c.shows));
  }
  // Told the picture is gone (a window uncovered), the next frame is drawn.
  renderer_.forgetShownPicture();
  render(root(), clear);
  EXPECT_FALSE(renderer_.lastFrameSkipped());
}

TEST_F(GLTest, TotalsCountEveryFrameOnceWhetherDrawnOrNot) {
  renderer_.setSkipsUnchangedFrames(true);
  Sprite* s = solidSprite("a.png", 8, 8, kRed);
  s->setPosition(20, 20);
  root()->addChild(s);
  const RenderStats start = renderer_.totalStats();
  for (int i = 0; i < 4; ++i) render(root());
  const RenderStats d = renderer_.totalStats() - start;
  EXPECT_EQ(d.framesDrawn, 1);
  EXPECT_EQ(d.framesSkipped, 3);
  EXPECT_EQ(d.quads, 1);
  EXPECT_EQ(d.drawCalls, 1);
}

}  // namespace
}  // namespace rendertest
