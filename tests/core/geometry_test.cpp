// Transforms, bounding boxes, node-space conversion and draw order.
#include <gtest/gtest.h>

#include <map>

#include "engine/director/director.h"
#include "engine/render/texture.h"
#include "engine/scene/layer.h"
#include "engine/scene/menu.h"
#include "engine/scene/scene.h"
#include "engine/scene/sprite.h"
#include "tests/core/core_test_util.h"

namespace {

using namespace eng;
using coretest::EngineTest;

// Checks the scene's geometry against hand-computed numbers, then checks the order and content of
// what is drawn. Tables of cases feed the parametrised tests: one places a node and compares its
// box in parent space, another maps points between a child and the world. The draw tests build a
// stage, let the Director draw one scene into a recording renderer and read sprite identities back
// from the red channel. Throughout, y points up and node rotation is in degrees clockwise, while
// AffineTransform::rotation takes radians and turns anticlockwise.
struct BoxCase {
  const char* name;
  Vec2 anchor;
  float scaleX, scaleY, rotation;
  Rect expected;  // node at (100, 100), content 40 x 20
};

class BoundingBoxTest : public ::testing::TestWithParam<BoxCase> {};

TEST_P(BoundingBoxTest, BoxOfContentInParentSpace) {
  const BoxCase& c = GetParam();
  RefPtr<Node> n(Node::create());
  n->setPosition(100, 100);
  n->setContentSize({40, 20});
  n->setAnchorPoint(c.anchor);
  n->setScaleX(c.scaleX);
  n->setScaleY(c.scaleY);
  n->setRotation(c.rotation);
  Rect b = n->boundingBox();
  // Compared with a tolerance because turned boxes come from float sines and cosines.
  EXPECT_NEAR(b.minX(), c.expected.minX(), 1e-3);
  EXPECT_NEAR(b.minY(), c.expected.minY(), 1e-3);
  EXPECT_NEAR(b.size.width, c.expected.size.width, 1e-3);
  EXPECT_NEAR(b.size.height, c.expected.size.height, 1e-3);
  // Hiding or fading a node does not move its box.
  n->setVisible(false);
  n->setOpacity(0);
  // Exact equality is right here: nothing that the box is computed from has changed.
  EXPECT_EQ(n->boundingBox(), b);
}

// A turned box is 40 cos 45 + 20 sin 45 wide and equally high, about 42.43, so the expected box is
// a square reaching 21.21 to each side of the anchor.
const float kDiag = 30 * 1.41421356f;  // 45 degrees: (40 + 20) / sqrt 2

// The anchor point lands on (100, 100), so anchor (1, 1) puts the corner at 100 - 40 = 60 and 100
// - 20 = 80. Scale applies before rotation: "scaled_and_turned" first becomes 80 x 20, then hangs
// down from y = 100 to 20 as 20 x 80. A negative scale mirrors but leaves the width positive. The
// names become test names, so they keep to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Node, BoundingBoxTest,
    ::testing::Values(BoxCase{"centre_anchor", {0.5f, 0.5f}, 1, 1, 0, {80, 90, 40, 20}},
                      BoxCase{"origin_anchor", {0, 0}, 1, 1, 0, {100, 100, 40, 20}},
                      BoxCase{"top_right_anchor", {1, 1}, 1, 1, 0, {60, 80, 40, 20}},
                      BoxCase{"scaled_about_anchor", {0.5f, 0.5f}, 2, 2, 0, {60, 80, 80, 40}},
                      BoxCase{"per_axis_scale", {0, 0}, 0.5f, 3, 0, {100, 100, 20, 60}},
                      BoxCase{"mirrored", {0.5f, 0.5f}, -1, 1, 0, {80, 90, 40, 20}},
                      BoxCase{"scale_zero_is_a_point_at_the_anchor", {0.25f, 0.75f}, 0, 0, 0, {100, 100, 0, 0}},
                      BoxCase{"quarter_turn_about_centre", {0.5f, 0.5f}, 1, 1, 90, {90, 80, 20, 40}},
                      // Clockwise: the far corner (40, 0) swings below the anchor.
                      BoxCase{"quarter_turn_clockwise_about_origin", {0, 0}, 1, 1, 90, {100, 60, 20, 40}},
                      BoxCase{"anticlockwise_quarter_turn", {0, 0}, 1, 1, -90, {80, 100, 20, 40}},
                      BoxCase{"eighth_turn", {0.5f, 0.5f}, 1, 1, 45, {100 - kDiag / 2, 100 - kDiag / 2, kDiag, kDiag}},
                      BoxCase{"scaled_and_turned", {0, 0}, 2, 1, 90, {100, 20, 20, 80}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AffineTransformTest, RectUnderTransformIsAxisAligned) {
  // The right-hand operand acts first. The turn takes (4, 0) to (0, 4) and (0, 2) to (-2, 0), and
  // the shift by 10 then gives x from 8 to 10 and y from 0 to 4. In the other order the shift
  // would be turned as well.
  AffineTransform t = AffineTransform::translation(10, 0) * AffineTransform::rotation(kPi / 2);
  Rect r = t.applyToRect({0, 0, 4, 2});
  EXPECT_NEAR(r.minX(), 8, 1e-5);
  EXPECT_NEAR(r.minY(), 0, 1e-5);
  EXPECT_NEAR(r.size.width, 2, 1e-5);
  EXPECT_NEAR(r.size.height, 4, 1e-5);
  AffineTransform inv = t.inverse();
  // (3, 7) turns to (-7, 3), moves to (3, 3), and the inverse must bring it back.
  EXPECT_VEC_NEAR(inv.apply(t.apply({3, 7})), 3, 7, 1e-4);
}

TEST(AffineTransformTest, RectContainsItsEdges) {
  Rect r(0, 0, 10, 10);
  EXPECT_TRUE(r.containsPoint({0, 0}));
  // The far edges count as inside, so two rectangles that share an edge both contain a point on
  // it.
  EXPECT_TRUE(r.containsPoint({10, 10}));
  EXPECT_FALSE(r.containsPoint({10.01f, 5}));
}

// One point in both spaces, so the same pair tests the conversion in each direction.
struct SpaceCase {
  Vec2 local;  // in the child's space
  Vec2 world;
};

class NodeSpaceTest : public ::testing::TestWithParam<SpaceCase> {
 protected:
  // parent at (200, 100), scale 2, turned 90 degrees clockwise, anchor at its
  // origin; child at (10, 0) in it, anchor at its origin.
  void SetUp() override {
    parent_ = Node::create();
    parent_->setAnchorPoint({0, 0});
    // With the anchor at the origin this size adds no offset; the expected points would be the
    // same without it.
    parent_->setContentSize({100, 100});
    parent_->setPosition(200, 100);
    parent_->setScale(2);
    parent_->setRotation(90);
    child_ = Node::create();
    child_->setAnchorPoint({0, 0});
    child_->setPosition(10, 0);
    parent_->addChild(child_);
  }
  RefPtr<Node> parent_;
  // Not owned here: the parent, held by parent_, keeps the child alive.
  Node* child_ = nullptr;
};

TEST_P(NodeSpaceTest, WorldAndNodeSpaceRoundTrip) {
  const SpaceCase& c = GetParam();
  EXPECT_VEC_NEAR(child_->convertToWorldSpace(c.local), c.world.x, c.world.y, 1e-3);
  EXPECT_VEC_NEAR(child_->convertToNodeSpace(c.world), c.local.x, c.local.y, 1e-3);
}

// For (5, 0): the child's position gives (15, 0), scale 2 gives (30, 0), the clockwise turn gives
// (0, -30), and the parent's position gives (200, 70). (-3, 4) goes through (7, 4), (14, 8) and
// (8, -14) to (208, 86).
INSTANTIATE_TEST_SUITE_P(Node, NodeSpaceTest,
                         ::testing::Values(SpaceCase{{0, 0}, {200, 80}}, SpaceCase{{5, 0}, {200, 70}},
                                           SpaceCase{{0, 5}, {210, 80}}, SpaceCase{{-3, 4}, {208, 86}}));

TEST(NodeTest, LayersScenesAndMenusPlaceTheirOrigin) {
  RefPtr<Layer> layer(Layer::create());
  layer->setPosition(10, 20);
  EXPECT_EQ(layer->getContentSize(), Size(1024, 768));
  // A layer's box starts at its position, with no shift by half its size as a centred anchor would
  // cause.
  EXPECT_EQ(layer->boundingBox().origin, Vec2(10, 20));
  RefPtr<Menu> menu(Menu::create());
  // Half of 1024 x 768: a menu starts in the middle of the screen, and its local origin maps to
  // that point.
  EXPECT_EQ(menu->getPosition(), Vec2(512, 384));
  EXPECT_EQ(menu->convertToWorldSpace({0, 0}), Vec2(512, 384));
  RefPtr<Scene> scene(Scene::create());
  EXPECT_EQ(scene->nodeToWorldTransform().apply({3, 4}), Vec2(3, 4));
}

// --- Draw order ---------------------------------------------------------------

class DrawOrderTest : public EngineTest {
 protected:
  // A sprite whose red channel names it in the renderer's record.
  Sprite* tagged(uint8_t id) {
    // The sprites share one texture, so colour is what tells them apart. The id has to fit in a
    // byte.
    Sprite* s = Sprite::createWithTexture(tex_);
    s->setColor({id, 0, 0});
    return s;
  }
  // Draws one frame into a fresh recorder, so the list holds this frame alone, and returns the red
  // value of each quad's first corner in drawing order.
  std::vector<int> drawn() {
    auto* r = new coretest::RecordingRenderer();
    // The Director takes ownership. The raw pointer r stays usable until another renderer is set,
    // so it is read before this function returns and not kept.
    Director::instance().setRenderer(std::unique_ptr<Renderer>(r));
    Director::instance().drawScene();
    std::vector<int> ids;
    for (const auto& q : r->quads) ids.push_back(q.v[0].r);
    return ids;
  }
  void SetUp() override {
    EngineTest::SetUp();
    tex_ = coretest::makeTexture(4, 4, "t");
  }
  Texture2D* tex_ = nullptr;
};

TEST_F(DrawOrderTest, ChildrenSortByZThenArrivalAroundTheParent) {
  Layer* layer = stage();
  Sprite* parent = tagged(100);
  layer->addChild(parent);
  struct Add {
    uint8_t id;
    int z;
  };
  std::map<int, Sprite*> byId;
  // Negative z draws before the parent, zero and above after it, and equal z keeps the order of
  // adding: 2 and 5, then the parent 100, then 1 and 3, then 4.
  for (Add a : {Add{1, 0}, Add{2, -1}, Add{3, 0}, Add{4, 1}, Add{5, -1}}) {
    byId[a.id] = tagged(a.id);
    parent->addChild(byId[a.id], a.z);
  }
  EXPECT_EQ(drawn(), (std::vector<int>{2, 5, 100, 1, 3, 4}));

  // Changing z puts the node behind its new equal-z siblings.
  byId[1]->setZOrder(0);
  EXPECT_EQ(drawn(), (std::vector<int>{2, 5, 100, 3, 1, 4}));
  // Likewise for reorderChild: 2 keeps z -1 but now follows 5.
  parent->reorderChild(byId[2], -1);
  EXPECT_EQ(drawn(), (std::vector<int>{5, 2, 100, 3, 1, 4}));
}

TEST_F(DrawOrderTest, InvisibleNodesSkipTheirSubtree) {
  Layer* layer = stage();
  Sprite* parent = tagged(1);
  parent->addChild(tagged(2));
  parent->addChild(tagged(3), -1);
  layer->addChild(parent);
  layer->addChild(tagged(4));
  // Sprite 3 would be drawn before its parent, so it checks that visibility is tested ahead of the
  // negative-z children too. The sibling 4 is unaffected.
  parent->setVisible(false);
  EXPECT_EQ(drawn(), (std::vector<int>{4}));
}

TEST_F(DrawOrderTest, SpriteQuadFollowsTransformFlipsAndOpacity) {
  Layer* layer = stage();
  // Columns 1 to 3 of a texture 4 wide, so u runs from 0.25 to 0.75, over the full height.
  Sprite* s = Sprite::createWithTexture(tex_, Rect(1, 0, 2, 4));
  s->setPosition(100, 50);
  s->setOpacity(128);
  s->setFlipX(true);
  layer->addChild(s);
  auto* r = new coretest::RecordingRenderer();
  Director::instance().setRenderer(std::unique_ptr<Renderer>(r));
  Director::instance().drawScene();
  ASSERT_EQ(r->quads.size(), 1u);
  const auto& q = r->quads[0];
  EXPECT_EQ(q.texture, tex_);
  // Bottom-left, bottom-right, top-left, top-right; 2 x 4 centred on (100, 50).
  EXPECT_VEC_NEAR(Vec2(q.v[0].x, q.v[0].y), 99, 48, 1e-4);
  // Two opposite corners fix the quad's place. The flip leaves them where they are and swaps u
  // alone.
  EXPECT_VEC_NEAR(Vec2(q.v[3].x, q.v[3].y), 101, 52, 1e-4);
  // Flipped: the left edge samples the right of the sub-rectangle; v = 0 is the top.
  EXPECT_FLOAT_EQ(q.v[0].u, 0.75f);
  EXPECT_FLOAT_EQ(q.v[1].u, 0.25f);
  EXPECT_FLOAT_EQ(q.v[0].v, 1.0f);
  EXPECT_FLOAT_EQ(q.v[2].v, 0.0f);
  // The opacity arrives as the alpha of the corner.
  EXPECT_EQ(q.v[0].a, 128);
}

}  // namespace
