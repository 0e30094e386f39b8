// The skeleton node: creation from files, per-frame updates once on stage,
// time scale, bounding box under the node transform, what it submits to the
// renderer (colours, blends, textures), debug drawing and broken files.
#include <cmath>

#include "engine/director/scheduler.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "engine/skeleton/skeleton_node.h"
#include "skeleton_test_util.h"

using eng::Rect;
using eng::RefPtr;
using eng::SkeletonAnimation;
using eng::Vertex;

namespace {

// Keeps every quad and triangle list it is given.
class RecordingRenderer : public eng::NullRenderer {
 public:
  struct Call {
    eng::Texture2D* texture;
    eng::BlendFunc blend;
    std::vector<Vertex> vertices;
    int indices;
    std::vector<uint16_t> index;
  };
  void drawQuads(eng::Texture2D* t, const Vertex* v, int quads, const eng::BlendFunc& b) override {
    calls.push_back({t, b, std::vector<Vertex>(v, v + 4 * quads), 0, {}});
  }
  void drawTriangles(eng::Texture2D* t, const Vertex* v, int n, const uint16_t* idx, int indexCount,
                     const eng::BlendFunc& b) override {
    calls.push_back({t, b, std::vector<Vertex>(v, v + n), indexCount, std::vector<uint16_t>(idx, idx + indexCount)});
  }
  std::vector<Call> calls;
};

// pair.json: red 32 x 32 centred at (-40, 0), blue (slot alpha 0x80) at
// (40, 0), an additive 16 x 32 picture stored turned at (0, -50). "lift"
// raises the blue one by 30 over 1 s.
RefPtr<SkeletonAnimation> pair(const char* atlas = "pair.atlas") {
  sktest::useFixtures();
  return RefPtr<SkeletonAnimation>(SkeletonAnimation::createWithFile("pair.json", atlas));
}

void run(SkeletonAnimation& node, int frames) {
  for (int i = 0; i < frames; ++i) node.update(sktest::kFrame);
}

TEST(SkeletonNode, UpdatesOnlyOnStageAndHonoursTimeScale) {
  sktest::useFixtures();
  auto node = RefPtr<SkeletonAnimation>(SkeletonAnimation::createWithName("pair"));
  ASSERT_TRUE(node->isLoaded());
  EXPECT_EQ(node->skeletonName(), "pair");
  EXPECT_STREQ(node->typeName(), "skeleton");
  node->setAnimation(1, "lift", false);
  EXPECT_EQ(node->currentAnimationName(1), "lift");
  EXPECT_EQ(node->currentAnimationName(0), "");
  eng::Scheduler& scheduler = eng::Node::scheduler();
  const eng::spine::Bone& right = *node->skeleton()->findBone("right");

  for (int i = 0; i < 30; ++i) scheduler.update(sktest::kFrame);
  EXPECT_FLOAT_EQ(right.worldY, 0) << "no time passes before the node is on stage";

  node->timeScale = 0.5f;
  node->onEnter();
  for (int i = 0; i < 60; ++i) scheduler.update(sktest::kFrame);
  EXPECT_NEAR(right.worldY, 15, 1e-3) << "one second at half speed is half the lift";
  node->onExit();
  for (int i = 0; i < 60; ++i) scheduler.update(sktest::kFrame);
  EXPECT_NEAR(right.worldY, 15, 1e-3);
}

struct BoxCase {
  const char* name;
  bool lifted;
  eng::Vec2 position;
  float scale, rotation;
  Rect box;
};

const BoxCase kBoxes[] = {
    // x: -56..56 (red and blue), y: -66 (turned picture) .. 16.
    {"setup pose", false, {0, 0}, 1, 0, Rect(-56, -66, 112, 82)},
    // Lifted: blue reaches 46. Turned 90 clockwise and halved: (x, y) -> (100 + y/2, 200 - x/2).
    {"posed, scaled and turned", true, {100, 200}, 0.5f, 90, Rect(67, 172, 56, 56)},
    {"scale zero", true, {10, 20}, 0, 0, Rect(10, 20, 0, 0)},
};

TEST(SkeletonNode, BoundingBoxOfThePoseUnderTheNodeTransform) {
  for (const BoxCase& c : kBoxes) {
    SCOPED_TRACE(c.name);
    auto node = pair();
    if (c.lifted) {
      node->setAnimation(1, "lift", false);
      run(*node, 70);
    }
    node->setPosition(c.position);
    node->setScale(c.scale);
    node->setRotation(c.rotation);
    Rect box = node->boundingBox();
    EXPECT_NEAR(box.origin.x, c.box.origin.x, 1e-3);
    EXPECT_NEAR(box.origin.y, c.box.origin.y, 1e-3);
    EXPECT_NEAR(box.size.width, c.box.size.width, 1e-3);
    EXPECT_NEAR(box.size.height, c.box.size.height, 1e-3);
  }
  // Under a parent: the same pose box, in world space.
  RefPtr<eng::Node> parent(eng::Node::create());
  parent->setPosition(1000, 0);
  parent->setScale(2);
  auto child = pair();
  parent->addChild(child.get());
  EXPECT_EQ(child->worldBoundingBox(), Rect(1000 - 112, -132, 224, 164));

  // Nothing shown: an empty box at the node's position.
  auto node = pair();
  for (auto& slot : node->skeleton()->slots()) slot.attachment = nullptr;
  node->setPosition(5, 6);
  EXPECT_EQ(node->boundingBox(), Rect(5, 6, 0, 0));
}

TEST(SkeletonNode, SubmitsSlotsWithNodeColourOpacityAndBlend) {
  auto node = pair();
  node->setPosition(100, 100);
  node->setOpacity(128);
  node->setColor({255, 128, 255});
  RecordingRenderer r;
  node->visit(r, eng::AffineTransform::identity());
  ASSERT_EQ(r.calls.size(), 3u);

  const auto& red = r.calls[0];
  ASSERT_TRUE(red.texture);
  EXPECT_EQ(red.texture->name(), "pair.png");
  EXPECT_EQ(red.blend, eng::BlendFunc::alphaNonPremultiplied());
  ASSERT_EQ(red.vertices.size(), 4u);
  // Bottom-left, bottom-right, top-left, top-right; v = 0 at the top of the page.
  const float pos[8] = {44, 84, 76, 84, 44, 116, 76, 116};
  const float uv[8] = {0, 0.5f, 0.25f, 0.5f, 0, 0, 0.25f, 0};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(red.vertices[i].x, pos[2 * i]);
    EXPECT_FLOAT_EQ(red.vertices[i].y, pos[2 * i + 1]);
    EXPECT_FLOAT_EQ(red.vertices[i].u, uv[2 * i]);
    EXPECT_FLOAT_EQ(red.vertices[i].v, uv[2 * i + 1]);
  }
  EXPECT_EQ((std::vector<int>{red.vertices[0].r, red.vertices[0].g, red.vertices[0].b, red.vertices[0].a}),
            (std::vector<int>{255, 128, 255, 128}));
  // Slot alpha 0x80 times node opacity 128.
  EXPECT_EQ(r.calls[1].vertices[0].a, 64);
  EXPECT_EQ(r.calls[2].blend, eng::BlendFunc::additive());

  // Fully transparent slots are not submitted.
  node->setOpacity(0);
  r.calls.clear();
  node->visit(r, eng::AffineTransform::identity());
  EXPECT_TRUE(r.calls.empty());
}

// clip.json: a mask over x -16..0 clips the red 32 x 32 square centred at the
// origin to its left half (area 512) and ends there; blue at (40, 0) is whole
// and has a bounding box "zone" of its size.
TEST(SkeletonNode, ClippingMasksSlotsUpToItsEndSlot) {
  sktest::useFixtures();
  auto node = RefPtr<SkeletonAnimation>(SkeletonAnimation::createWithFile("clip.json", "pair.atlas"));
  ASSERT_TRUE(node->isLoaded());
  node->setPosition(100, 0);
  RecordingRenderer r;
  node->visit(r, eng::AffineTransform::identity());
  ASSERT_EQ(r.calls.size(), 2u);
  const auto& red = r.calls[0];
  ASSERT_GT(red.indices, 0) << "a clipped region is drawn as triangles";
  float area = 0;
  for (size_t t = 0; t + 2 < red.index.size(); t += 3) {
    const Vertex &a = red.vertices[red.index[t]], &b = red.vertices[red.index[t + 1]],
                 &c = red.vertices[red.index[t + 2]];
    area += std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
  }
  EXPECT_NEAR(area, 512, 1e-2);
  for (const Vertex& v : red.vertices) {
    EXPECT_GE(v.x, 84 - 1e-3);
    EXPECT_LE(v.x, 100 + 1e-3);
    // The red region spans u 0..0.25 over x 84..116: the cut keeps u in step.
    EXPECT_NEAR(v.u, (v.x - 84) / 32 * 0.25f, 1e-4);
  }
  EXPECT_EQ(r.calls[1].indices, 0) << "past the end slot, regions are whole quads again";
  // The bounding box over the blue square answers hit tests in world space.
  EXPECT_EQ(node->boundingBoxAt({150, 10}), "zone");
  EXPECT_EQ(node->boundingBoxAt({110, 10}), "");
}

TEST(SkeletonNode, DebugDrawingIsASwitch) {
  auto node = pair();
  RecordingRenderer r;
  node->debugBones = true;
  node->visit(r, eng::AffineTransform::identity());
  int plain = 0;
  for (const auto& c : r.calls) plain += c.texture == nullptr;
  EXPECT_EQ(plain, 2 * 4) << "a line and a joint per bone";
  node->debugBones = false;
  r.calls.clear();
  node->visit(r, eng::AffineTransform::identity());
  for (const auto& c : r.calls) EXPECT_TRUE(c.texture);
}

TEST(SkeletonNode, UnknownAnimationKeepsWhatPlays) {
  sktest::LogCapture log;
  auto node = pair();
  node->setAnimation(1, "lift", true);
  node->setAnimation(1, "jump", true);
  node->addAnimation(1, "jump", true, 0);
  EXPECT_EQ(node->currentAnimationName(1), "lift");
  EXPECT_EQ(log.count("pair: no animation 'jump'"), 1) << log.all();
}

TEST(SkeletonNode, SetupPoseResetsBonesAndSlots) {
  auto node = pair();
  node->setAnimation(1, "lift", false);
  run(*node, 60);
  node->skeleton()->slots()[0].color.a = 0.25f;
  node->setSlotsToSetupPose();
  EXPECT_FLOAT_EQ(node->skeleton()->slots()[0].color.a, 1);
  EXPECT_NEAR(node->skeleton()->findBone("right")->worldY, 30, 1e-3);
  node->setBonesToSetupPose();
  EXPECT_FLOAT_EQ(node->skeleton()->findBone("right")->worldY, 0);
}

struct BrokenNode {
  const char* name;
  const char* json;
  const char* atlas;
  bool loaded;
  const char* log;
};

const BrokenNode kBroken[] = {
    {"atlas page missing", "pair.json", "nopage.atlas", true, "page picture 'nopage.png' missing"},
    {"atlas file missing", "pair.json", "ghost.atlas", false, "atlas ghost.atlas missing"},
    {"json file missing", "ghost.json", "pair.atlas", false, "ghost.json: file missing"},
};

TEST(SkeletonNode, BrokenFilesGiveEmptyOrPartialNodes) {
  for (const BrokenNode& c : kBroken) {
    SCOPED_TRACE(c.name);
    sktest::LogCapture log;
    sktest::useFixtures();
    auto node = RefPtr<SkeletonAnimation>(SkeletonAnimation::createWithFile(c.json, c.atlas));
    ASSERT_TRUE(node.get());
    EXPECT_EQ(node->isLoaded(), c.loaded);
    EXPECT_GE(log.count(c.log), 1) << log.all();
    // Everything still answers; nothing is drawn without pictures.
    node->setAnimation(1, "lift", true);
    node->addAnimation(1, "lift", true, 1);
    node->setToSetupPose();
    run(*node, 10);
    node->setPosition(7, 8);
    RecordingRenderer r;
    node->visit(r, eng::AffineTransform::identity());
    EXPECT_TRUE(r.calls.empty());
    // The partial node still knows where its pictures would be.
    Rect box = node->boundingBox();
    EXPECT_EQ(box.size.width > 0, c.loaded);
  }
}

}  // namespace
