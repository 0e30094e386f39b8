// Poses: world transforms of bone chains and inheritance modes, key
// interpolation in every curve form, attachment, colour and draw-order keys.
#include <cmath>

#include "skeleton_test_util.h"

using namespace eng::spine;

namespace {

// chain.json: root at (10, 20); "upper" turned 90 (length 100); "lower" at
// upper's tip turned -90 (length 50); "tip" at lower's tip, scaleX 2. "bend"
// moves root by (30, 0) and turns upper by -90 over 1 s, both linear.
struct ChainCase {
  float time;
  bool loop;
  const char* bone;
  float x, y, rotation, scaleX;
};

// Worked by hand: at time t upper points at 90 - 90t degrees from the moved
// root, lower at -90t, and tip sits 50 along lower.
const ChainCase kChain[] = {
    {0, false, "upper", 10, 20, 90, 1},
    {0, false, "lower", 10, 120, 0, 1},
    {0, false, "tip", 60, 120, 0, 2},
    // t = 0.5: root (25, 20), upper 45 degrees, 100 * cos 45 = 70.7107.
    {0.5f, false, "root", 25, 20, 0, 1},
    {0.5f, false, "lower", 95.7107f, 90.7107f, -45, 1},
    {0.5f, false, "tip", 131.0660f, 55.3553f, -45, 2},
    // t = 0.25: root (17.5, 20), upper 67.5: (38.2683, 92.3880); lower -22.5: 50 * (0.92388, -0.38268).
    {0.25f, false, "lower", 55.7683f, 112.3880f, -22.5f, 1},
    {0.25f, false, "tip", 101.9623f, 93.2538f, -22.5f, 2},
    // A looping entry at 1.25 s shows 0.25 s; a finished one holds its last key.
    {1.25f, true, "tip", 101.9623f, 93.2538f, -22.5f, 2},
    {3.0f, false, "lower", 140, 20, -90, 1},
    {3.0f, false, "tip", 140, -30, -90, 2},
};

TEST(SkeletonPose, ChainWorldTransformsAtChosenTimes) {
  auto data = sktest::loadFixture("chain.json", "pair.atlas");
  ASSERT_TRUE(data);
  for (const ChainCase& c : kChain) {
    SCOPED_TRACE(std::string(c.bone) + " at " + std::to_string(c.time));
    Skeleton sk(data);
    AnimationState state(data);
    ASSERT_TRUE(state.setAnimation(1, "bend", c.loop));
    // Fixed frames, then the remainder, so the clock sums exactly as a game's would.
    int frames = static_cast<int>(c.time / sktest::kFrame);
    for (int i = 0; i < frames; ++i) state.update(sktest::kFrame);
    state.update(c.time - frames * sktest::kFrame);
    state.apply(sk);
    sk.updateWorldTransform();
    const Bone* b = sk.findBone(c.bone);
    ASSERT_TRUE(b);
    EXPECT_NEAR(b->worldX, c.x, 2e-3);
    EXPECT_NEAR(b->worldY, c.y, 2e-3);
    EXPECT_NEAR(b->worldRotationX(), c.rotation, 1e-3);
    EXPECT_NEAR(b->worldScaleX(), c.scaleX, 1e-4);
  }
}

// A parent turned 90 degrees with scale (2, sy) and a child 10 along its x
// axis, in each way of inheriting.
struct InheritCase {
  const char* childFields;
  float parentScaleY;
  float a, b, c, d;  // expected child world matrix
};

const InheritCase kInherit[] = {
    {R"("transform": "normal")", 3, 0, -3, 2, 0},
    {R"("transform": "onlyTranslation")", 3, 1, 0, 0, 1},
    {R"("inheritRotation": false, "inheritScale": false)", 3, 1, 0, 0, 1},
    // The parent's scale along its own axes stays, its rotation goes: its y
    // axis (scale 3) lies along world x.
    {R"("transform": "noRotationOrReflection")", 3, 3, 0, 0, 2},
    {R"("inheritRotation": false)", 3, 3, 0, 0, 2},
    // The parent's rotation stays, its scale goes.
    {R"("transform": "noScale")", 3, 0, -1, 1, 0},
    {R"("inheritScale": false)", 3, 0, -1, 1, 0},
    {R"("inherit": "noScale")", 3, 0, -1, 1, 0},
    // A reflecting parent: noScale keeps the reflection, noScaleOrReflection drops it.
    {R"("transform": "noScale")", -3, 0, 1, 1, 0},
    {R"("transform": "noScaleOrReflection")", -3, 0, -1, 1, 0},
};

TEST(SkeletonPose, InheritanceModes) {
  for (const InheritCase& c : kInherit) {
    SCOPED_TRACE(c.childFields);
    // Inherit modes are the newer model's; older files have their own (format_test.cpp).
    std::string json = R"({"skeleton": {"spine": "3.8.99"}, "bones": [
      {"name": "p", "rotation": 90, "scaleX": 2, "scaleY": )" +
                       std::to_string(c.parentScaleY) + R"(},
      {"name": "c", "parent": "p", "x": 10, )" +
                       c.childFields + "}]}";
    auto data = sktest::load(json);
    ASSERT_TRUE(data);
    Skeleton sk(data);
    const Bone& child = sk.bones()[1];
    EXPECT_NEAR(child.a, c.a, 1e-5);
    EXPECT_NEAR(child.b, c.b, 1e-5);
    EXPECT_NEAR(child.c, c.c, 1e-5);
    EXPECT_NEAR(child.d, c.d, 1e-5);
    EXPECT_NEAR(child.worldX, 0, 1e-4);
    EXPECT_NEAR(child.worldY, 20, 1e-4);
  }
}

// Bone "b" (setup rotation 10) keyed by `keys`. The Bézier used, control
// points (1/3, 0) and (2/3, 1/3), is exactly y = x * x.
struct CurveCase {
  const char* name;
  const char* version;
  const char* keys;
  float time;
  float rotation;  // expected local rotation
};

const CurveCase kCurves[] = {
    {"linear", "3.6.53", R"([{"time": 0, "angle": 0}, {"time": 1, "angle": 100}])", 0.5f, 60},
    {"stepped holds", "3.6.53", R"([{"time": 0, "angle": 0, "curve": "stepped"}, {"time": 1, "angle": 100}])", 0.99f,
     10},
    {"stepped at next key", "3.6.53", R"([{"time": 0, "angle": 0, "curve": "stepped"}, {"time": 1, "angle": 100}])", 1,
     110},
    {"bezier array", "3.6.53",
     R"([{"time": 0, "angle": 0, "curve": [0.3333333, 0, 0.6666667, 0.3333333]}, {"time": 1, "angle": 100}])", 0.5f,
     35},
    {"bezier array quarter", "3.6.53",
     R"([{"time": 0, "angle": 0, "curve": [0.3333333, 0, 0.6666667, 0.3333333]}, {"time": 1, "angle": 100}])", 0.25f,
     16.25f},
    {"bezier fields", "3.8.99",
     R"([{"time": 0, "angle": 0, "curve": 0.3333333, "c3": 0.6666667, "c4": 0.3333333}, {"time": 1, "angle": 100}])",
     0.5f, 35},
    // Newest form: control points in the timeline's own units.
    {"bezier absolute", "4.1.20",
     R"([{"value": 0, "curve": [0.3333333, 0, 0.6666667, 33.333333]}, {"time": 1, "value": 100}])", 0.5f, 35},
    {"bezier absolute offset", "4.1.20",
     R"([{"time": 1, "value": 10, "curve": [1.6666667, 10, 2.3333333, 43.333333]}, {"time": 3, "value": 110}])", 2, 45},
    {"before first key is setup", "3.6.53", R"([{"time": 0.5, "angle": 30}])", 0.2f, 10},
    {"after last key", "3.6.53", R"([{"time": 0.5, "angle": 30}])", 0.9f, 40},
    {"older files turn the short way", "3.6.53", R"([{"time": 0, "angle": 0}, {"time": 1, "angle": 350}])", 0.5f, 5},
    {"newer files turn as keyed", "4.1.20", R"([{"value": 0}, {"time": 1, "value": 350}])", 0.5f, 185},
};

TEST(SkeletonPose, CurveForms) {
  for (const CurveCase& c : kCurves) {
    SCOPED_TRACE(c.name);
    std::string json = std::string(R"({"skeleton": {"spine": ")") + c.version + R"("},
      "bones": [{"name": "b", "rotation": 10}],
      "animations": {"a": {"bones": {"b": {"rotate": )" +
                       c.keys + "}}}}}";
    sktest::Posed posed(sktest::load(json));
    EXPECT_NEAR(posed.at("a", c.time).bones()[0].rotation, c.rotation, 2e-3);
  }
}

TEST(SkeletonPose, TranslateScaleAndShearAreRelativeToSetup) {
  sktest::Posed posed(sktest::load(R"({"bones": [{"name": "b", "x": 5, "y": 6, "scaleX": 2, "shearY": 4}],
    "animations": {"a": {"bones": {"b": {
      "translate": [{"time": 0, "x": 10, "y": 20}],
      "scale": [{"time": 0, "x": 3, "y": 0.5}],
      "shear": [{"time": 0, "x": 7, "y": 1}]}}}}})",
                                   {}, 2));
  const Bone& b = posed.at("a", 0).bones()[0];
  // Translations are multiplied by the load scale (2), scale multiplies, shear adds.
  EXPECT_FLOAT_EQ(b.x, 10 + 20);
  EXPECT_FLOAT_EQ(b.y, 12 + 40);
  EXPECT_FLOAT_EQ(b.scaleX, 6);
  EXPECT_FLOAT_EQ(b.scaleY, 0.5f);
  EXPECT_FLOAT_EQ(b.shearX, 7);
  EXPECT_FLOAT_EQ(b.shearY, 5);
}

// Slot keys: A switches attachment, B fades from white to clear, and at 0.5 s
// A moves to the front of the draw order.
const char* kSlotsJson = R"({
  "bones": [{"name": "root"}],
  "slots": [
    {"name": "A", "bone": "root", "attachment": "a"},
    {"name": "B", "bone": "root", "attachment": "c", "color": "ff000080"},
    {"name": "C", "bone": "root", "attachment": "c"}],
  "skins": {"default": {"A": {"a": {}, "b": {}}, "B": {"c": {}}, "C": {"c": {}}}},
  "animations": {"blink": {
    "slots": {
      "A": {"attachment": [{"time": 0, "name": "a"}, {"time": 0.5, "name": "b"}, {"time": 0.75, "name": null}]},
      "B": {"color": [{"time": 0, "color": "ffffffff"}, {"time": 1, "color": "00000000"}]}},
    "drawOrder": [{"time": 0.5, "offsets": [{"slot": "A", "offset": 2}]}]}}})";

struct SlotCase {
  float time;
  const char* attachmentA;  // "" = hidden
  float level;              // every channel of B's colour
  std::vector<int> order;
};

TEST(SkeletonPose, AttachmentColourAndDrawOrderKeys) {
  const SlotCase cases[] = {
      {0.25f, "a", 0.75f, {0, 1, 2}},
      {0.5f, "b", 0.5f, {1, 2, 0}},
      {0.8f, "", 0.2f, {1, 2, 0}},
      {1.0f, "", 0, {1, 2, 0}},
  };
  sktest::Posed posed(sktest::load(kSlotsJson));
  ASSERT_TRUE(posed.data);
  for (const SlotCase& c : cases) {
    SCOPED_TRACE(c.time);
    Skeleton& sk = posed.at("blink", c.time);
    const Attachment* a = sk.slots()[0].attachment;
    EXPECT_EQ(a ? a->name : "", c.attachmentA);
    const eng::Color4F& col = sk.slots()[1].color;
    EXPECT_NEAR(col.r, c.level, 1e-5);
    EXPECT_NEAR(col.g, c.level, 1e-5);
    EXPECT_NEAR(col.a, c.level, 1e-5);
    EXPECT_EQ(sk.drawOrder(), c.order);
  }
  // The setup pose brings back the setup attachment, colour and order.
  Skeleton& sk = posed.at("blink", 0.9f);
  sk.setSlotsToSetupPose();
  ASSERT_TRUE(sk.slots()[0].attachment);
  EXPECT_EQ(sk.slots()[0].attachment->name, "a");
  EXPECT_EQ(sk.slots()[1].color, (eng::Color4F{1, 0, 0, 128 / 255.0f}));
  EXPECT_EQ(sk.drawOrder(), (std::vector<int>{0, 1, 2}));
}

}  // namespace
