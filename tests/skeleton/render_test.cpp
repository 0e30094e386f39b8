// A posed skeleton drawn on headless GLES2: each picture lands where its bone
// puts it, with its slot's colour and blend, a turned region shown upright.
#include <filesystem>

#include "engine/render/gl/egl_context.h"
#include "engine/render/gl/gles2_renderer.h"
#include "engine/render/texture.h"
#include "engine/skeleton/skeleton_node.h"
#include "skeleton_test_util.h"

namespace {

// Pixel at GL coordinates (origin bottom-left) of a top-row-first frame.
eng::Color4B at(const eng::Image& img, int x, int y) {
  uint32_t p = img.pixelRGBA(x, img.height() - 1 - y);
  return {static_cast<uint8_t>(p >> 24), static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8),
          static_cast<uint8_t>(p)};
}

::testing::AssertionResult near(eng::Color4B a, eng::Color4B e) {
  auto close = [](int x, int y) { return std::abs(x - y) <= 3; };
  if (close(a.r, e.r) && close(a.g, e.g) && close(a.b, e.b)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << +a.r << ", " << +a.g << ", " << +a.b << "), expected (" << +e.r
                                       << ", " << +e.g << ", " << +e.b << ")";
}

TEST(SkeletonRender, PosedPairDrawsWhereItsBonesSay) {
  eng::EglHeadlessContext context;
  if (!context.create(256, 256)) GTEST_SKIP() << "no headless GLES2 context here";
  context.makeCurrent();
  eng::GLES2Renderer renderer;
  ASSERT_TRUE(renderer.initGL());
  eng::Renderer::setCurrent(&renderer);
  // Nodes and pictures left by earlier tests go, so the page is loaded into this context.
  eng::AutoreleasePool::instance().drain();
  eng::TextureCache::instance().removeAllTextures();
  sktest::useFixtures();

  eng::Image frame;
  {
    eng::RefPtr<eng::SkeletonAnimation> node(eng::SkeletonAnimation::createWithName("pair"));
    ASSERT_TRUE(node->isLoaded());
    node->setAnimation(1, "lift", false);
    for (int i = 0; i < 60; ++i) node->update(sktest::kFrame);
    node->setPosition(128, 128);
    renderer.beginFrame(256, 256, eng::Size(256, 256), {0, 0, 0, 1});
    node->visit(renderer, eng::AffineTransform::identity());
    renderer.endFrame();
    ASSERT_TRUE(renderer.readFramebuffer(frame));
    eng::AutoreleasePool::instance().drain();
  }
  frame.savePNG((std::filesystem::path(BB_BINARY_DIR) / "skeleton_render_pair.png").string());

  struct Probe {
    const char* what;
    int x, y;
    eng::Color4B colour;
  };
  const Probe probes[] = {
      {"red on the left bone, 32 x 32 around (88, 128)", 88, 128, {255, 0, 0, 255}},
      {"red corner", 74, 114, {255, 0, 0, 255}},
      {"blue lifted to (168, 158), half transparent", 168, 158, {0, 0, 128, 255}},
      {"nothing where blue stood before the lift", 168, 132, {0, 0, 0, 255}},
      // The turned picture stands 16 x 32 around (128, 78).
      {"turned picture: green on top", 128, 86, {0, 255, 0, 255}},
      {"turned picture: yellow below", 128, 70, {255, 255, 0, 255}},
      {"nothing beside it", 142, 78, {0, 0, 0, 255}},
      {"background", 20, 20, {0, 0, 0, 255}},
  };
  for (const Probe& p : probes) EXPECT_TRUE(near(at(frame, p.x, p.y), p.colour)) << p.what;

  eng::TextureCache::instance().removeAllTextures();
  eng::Renderer::setCurrent(nullptr);
}

}  // namespace
