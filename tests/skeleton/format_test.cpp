// Constraints, deform keys, events, linked meshes, curve handles outside
// their segment and each version's pose model, on small hand-made files.
// Expected numbers are worked out by hand in the comments.
#include <cmath>

#include "engine/skeleton/clipping.h"
#include "skeleton_test_util.h"

using namespace eng::spine;

namespace {

std::string versioned(const char* version, const std::string& body) {
  std::string head = version && *version ? std::string(R"({"skeleton": {"spine": ")") + version + R"("}, )" : "{";
  return head + body + "}";
}

Skeleton& posed(sktest::Posed& p, const char* anim, float time) {
  return anim ? p.at(anim, time) : (p.skeleton->updateWorldTransform(), *p.skeleton);
}

// --- IK -----------------------------------------------------------------------

// upper (length 100) from the origin, lower (length 100) at its tip, target
// at (100, 100), 141.42 away: the elbow angle has cos 0, so it is a right
// angle. Bending one way the upper bone lies along x (elbow at (100, 0)) and
// lower turns +90; the other way upper turns 90 (elbow at (0, 100)) and
// lower -90. "soft" keys the mix from 1 (bend +) to 0.5 (bend -) over 1 s.
const std::string kIkBody = R"("bones": [{"name": "root"},
    {"name": "upper", "parent": "root", "length": 100},
    {"name": "lower", "parent": "upper", "x": 100, "length": 100},
    {"name": "target", "parent": "root", "x": 100, "y": 100},
    {"name": "arm", "parent": "root", "x": -50, "length": 50},
    {"name": "aim", "parent": "root", "x": -50, "y": 50}],
  "ik": [{"name": "leg", "bones": ["upper", "lower"], "target": "target", "bendPositive": BEND},
         {"name": "point", "bones": ["arm"], "target": "aim"}],
  "animations": {"soft": {"ik": {"leg": [{"time": 0, "mix": 1, "bendPositive": true},
                                         {"time": 1, "mix": 0.5, "bendPositive": false}]}}})";

struct IkCase {
  const char* version;
  const char* bend;
  const char* anim;
  float time;
  float upper, lower;  // local rotations after the constraint
  float elbowX, elbowY;
};

const IkCase kIk[] = {
    {"4.1.20", "true", nullptr, 0, 0, 90, 100, 0},
    {"4.1.20", "false", nullptr, 0, 90, -90, 0, 100},
    {"3.8.99", "true", nullptr, 0, 0, 90, 100, 0},
    {"3.8.99", "false", nullptr, 0, 90, -90, 0, 100},
    {"2.1.27", "true", nullptr, 0, 0, 90, 100, 0},
    {"2.1.27", "false", nullptr, 0, 90, -90, 0, 100},
    // Mix 0.75 halfway (bend still +): lower turns 0.75 * 90.
    {"3.8.99", "true", "soft", 0.5f, 0, 67.5f, 100, 0},
    // Mix 0.5 and bend -: half of (90, -90).
    {"3.8.99", "true", "soft", 1, 45, -45, 70.7107f, 70.7107f},
    {"2.1.27", "true", "soft", 1, 45, -45, 70.7107f, 70.7107f},
    {"4.1.20", "true", "soft", 1, 45, -45, 70.7107f, 70.7107f},
};

TEST(SkeletonFormat, TwoBoneIkReachesItsTargetBendingEitherWay) {
  for (const IkCase& c : kIk) {
    SCOPED_TRACE(std::string(c.version) + " bend " + c.bend + " " + (c.anim ? c.anim : "setup") + " " +
                 std::to_string(c.time));
    std::string body = kIkBody;
    body.replace(body.find("BEND"), 4, c.bend);
    sktest::Posed p(sktest::load(versioned(c.version, body)));
    ASSERT_TRUE(p.data);
    ASSERT_EQ(p.data->ikConstraints.size(), 2u);
    Skeleton& sk = posed(p, c.anim, c.time);
    const Bone& upper = *sk.findBone("upper");
    const Bone& lower = *sk.findBone("lower");
    EXPECT_NEAR(upper.arotation, c.upper, 1e-3);
    EXPECT_NEAR(lower.arotation, c.lower, 1e-3);
    EXPECT_NEAR(lower.worldX, c.elbowX, 1e-3);
    EXPECT_NEAR(lower.worldY, c.elbowY, 1e-3);
    // The animated locals are left as they were: the constraint only poses.
    EXPECT_FLOAT_EQ(lower.rotation, 0);
    if (!c.anim) {
      eng::Vec2 tip = lower.localToWorld({100, 0});
      EXPECT_NEAR(tip.x, 100, 1e-3);
      EXPECT_NEAR(tip.y, 100, 1e-3);
    }
    // One bone at (-50, 0) aiming at (-50, 50) points straight up.
    EXPECT_NEAR(sk.findBone("arm")->worldRotationX(), 90, 1e-3);
  }
}

// Reach beyond the chain: "stretch" scales the bone (one bone of length 50
// aiming 100 away doubles; two of 100 reaching 300 away: the parent scales
// by 300 / 200 = 1.5), "compress" shrinks a bone whose target is nearer, and
// "softness" 20 eases a chain of 200 aimed exactly 200 away: past
// 200 - 20 the reach is pulled in, here by 20 * (1 - 0.75) = 5, to 195.
struct ReachCase {
  const char* name;
  const char* ik;
  float tx, ty;      // target position
  float tipX, tipY;  // where the chain's end lands
  float scaleX;      // of the first bone
};

const ReachCase kReach[] = {
    {"stretch one", R"("bones": ["upper"], "stretch": true)", 100, 0, 100, 0, 2},
    {"compress one", R"("bones": ["upper"], "compress": true)", 0, 25, 0, 25, 0.5f},
    {"no stretch one", R"("bones": ["upper"])", 100, 0, 50, 0, 1},
    {"stretch two", R"("bones": ["upper", "lower"], "stretch": true)", 300, 0, 300, 0, 1.5f},
    {"soft two", R"("bones": ["upper", "lower"], "softness": 20)", 200, 0, 195, 0, 1},
};

TEST(SkeletonFormat, IkStretchCompressAndSoftness) {
  for (const ReachCase& c : kReach) {
    SCOPED_TRACE(c.name);
    bool two = std::string(c.ik).find("lower") != std::string::npos;
    float len = two ? 100 : 50;
    std::string body = R"("bones": [{"name": "root"},
        {"name": "upper", "parent": "root", "length": )" +
                       std::to_string(len) + R"(, "rotation": 30},
        {"name": "lower", "parent": "upper", "x": 100, "length": 100, "rotation": 20},
        {"name": "target", "parent": "root", "x": )" +
                       std::to_string(c.tx) + R"(, "y": )" + std::to_string(c.ty) + R"(}],
      "ik": [{"name": "k", "target": "target", )" +
                       c.ik + "}]";
    sktest::Posed p(sktest::load(versioned("4.1.20", body)));
    ASSERT_TRUE(p.data);
    Skeleton& sk = posed(p, nullptr, 0);
    const Bone& end = two ? *sk.findBone("lower") : *sk.findBone("upper");
    eng::Vec2 tip = end.localToWorld({end.data->length, 0});
    EXPECT_NEAR(tip.x, c.tipX, 0.02);
    EXPECT_NEAR(tip.y, c.tipY, 0.02);
    EXPECT_NEAR(sk.findBone("upper")->ascaleX, c.scaleX, 1e-4);
  }
}

// --- Transform constraint -------------------------------------------------------

// "a" (rotation 10) copies half of the rotation of "t" (70): 10 + 0.5 * 60 =
// 40. Its child "a2" 10 along it follows. "full" keys the rotate mix to 1.
struct TransformCase {
  const char* version;
  const char* fields;
  const char* anim;
  float rotation;
};

const TransformCase kTransform[] = {
    {"3.8.99", R"("rotateMix": 0.5, "translateMix": 0, "scaleMix": 0, "shearMix": 0)", nullptr, 40},
    {"4.1.20", R"("mixRotate": 0.5, "mixX": 0, "mixScaleX": 0, "mixShearY": 0)", nullptr, 40},
    {"3.8.99", R"("local": true, "rotateMix": 0.5, "translateMix": 0, "scaleMix": 0, "shearMix": 0)", nullptr, 40},
    {"3.8.99", R"("rotateMix": 0.5, "translateMix": 0, "scaleMix": 0, "shearMix": 0)", "full", 70},
    {"4.1.20", R"("mixRotate": 0.5, "mixX": 0, "mixScaleX": 0, "mixShearY": 0)", "full", 70},
};

TEST(SkeletonFormat, TransformConstraintCopiesRotationByItsMix) {
  for (const TransformCase& c : kTransform) {
    SCOPED_TRACE(std::string(c.version) + " " + c.fields + (c.anim ? " keyed" : ""));
    bool newer = c.version[0] == '4';
    std::string body = std::string(R"("bones": [{"name": "root"},
        {"name": "a", "parent": "root", "x": 5, "rotation": 10},
        {"name": "a2", "parent": "a", "x": 10},
        {"name": "t", "parent": "root", "x": -20, "rotation": 70}],
      "transform": [{"name": "copy", "bones": ["a"], "target": "t", )") +
                       c.fields + R"(}],
      "animations": {"full": {"transform": {"copy": [{"time": 0, )" +
                       (newer ? R"("mixRotate": 1, "mixX": 0, "mixScaleX": 0, "mixShearY": 0)"
                              : R"("rotateMix": 1, "translateMix": 0, "scaleMix": 0, "shearMix": 0)") +
                       "}]}}}";
    sktest::Posed p(sktest::load(versioned(c.version, body)));
    ASSERT_TRUE(p.data);
    Skeleton& sk = posed(p, c.anim, 0);
    const Bone& a = *sk.findBone("a");
    EXPECT_NEAR(a.worldRotationX(), c.rotation, 1e-3);
    EXPECT_NEAR(a.worldX, 5, 1e-4);
    EXPECT_NEAR(a.worldY, 0, 1e-4);
    EXPECT_NEAR(a.worldScaleX(), 1, 1e-5);
    const Bone& a2 = *sk.findBone("a2");
    float r = eng::degToRad(c.rotation);
    EXPECT_NEAR(a2.worldX, 5 + 10 * std::cos(r), 1e-3);
    EXPECT_NEAR(a2.worldY, 10 * std::sin(r), 1e-3);
  }
}

// --- Path constraint --------------------------------------------------------------

// An L-shaped path: (0, 0) to (300, 0), then up to (300, 300), each curve with
// its handles a third of the way along, so distance runs evenly; 600 long.
// Three bones of length 100 set along it, each one bone length after the
// last, turned to the path's direction; past the end the path runs on
// straight up.
struct PathCase {
  const char* version;
  const char* fields;
  const char* anim;  // keys the position to 350
  float at[3][3];    // x, y, world rotation per bone
};

const PathCase kPaths[] = {
    {"3.8.99", R"("position": 0)", nullptr, {{0, 0, 0}, {100, 0, 0}, {200, 0, 0}}},
    {"4.1.20", R"("positionMode": "fixed", "position": 350)", nullptr, {{300, 50, 90}, {300, 150, 90}, {300, 250, 90}}},
    {"3.8.99",
     R"("positionMode": "fixed", "position": 500)",
     nullptr,
     {{300, 200, 90}, {300, 300, 90}, {300, 400, 90}}},
    {"3.8.99", R"("positionMode": "fixed", "position": 0)", "slide", {{300, 50, 90}, {300, 150, 90}, {300, 250, 90}}},
    // A quarter of 600 between bones.
    {"4.1.20", R"("spacingMode": "percent", "spacing": 0.25)", nullptr, {{0, 0, 0}, {150, 0, 0}, {300, 0, 0}}},
};

TEST(SkeletonFormat, PathConstraintPlacesBonesAlongThePath) {
  for (const PathCase& c : kPaths) {
    SCOPED_TRACE(std::string(c.version) + " " + c.fields + (c.anim ? " keyed" : ""));
    bool newer = c.version[0] == '4';
    std::string body = std::string(R"("bones": [{"name": "root"},
        {"name": "b0", "parent": "root", "y": -50, "rotation": 90, "length": 100},
        {"name": "b1", "parent": "b0", "x": 100, "length": 100},
        {"name": "b2", "parent": "b1", "x": 100, "length": 100}],
      "slots": [{"name": "track", "bone": "root", "attachment": "p"}],
      "skins": {"default": {"track": {"p": {"type": "path", "vertexCount": 9,
        "vertices": [-100, 0, 0, 0, 100, 0, 200, 0, 300, 0, 300, 100, 300, 200, 300, 300, 300, 400]}}}},
      "path": [{"name": "along", "target": "track", "bones": ["b0", "b1", "b2"], )") +
                       c.fields + R"(}],
      "animations": {"slide": {"path": {"along": {"position": [{"time": 0, )" +
                       (newer ? R"("value")" : R"("position")") + ": 350}]}}}}";
    sktest::Posed p(sktest::load(versioned(c.version, body)));
    ASSERT_TRUE(p.data);
    ASSERT_EQ(p.data->pathConstraints.size(), 1u);
    Skeleton& sk = posed(p, c.anim, 0);
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE("bone " + std::to_string(i));
      const Bone& b = sk.bones()[1 + i];
      EXPECT_NEAR(b.worldX, c.at[i][0], 0.05);
      EXPECT_NEAR(b.worldY, c.at[i][1], 0.05);
      EXPECT_NEAR(b.worldRotationX(), c.at[i][2], 0.05);
      EXPECT_NEAR(b.worldScaleX(), 1, 1e-4);
    }
  }
}

// --- Deform ---------------------------------------------------------------------

// A triangle (0,0) (10,0) (0,10); at 1 s the second vertex moves +5 in x and
// the third +5 in y (offset 2 skips the first vertex). Halfway: +2.5 each.
const char* kDeformMesh = R"("bones": [{"name": "root"}],
  "slots": [{"name": "s", "bone": "root", "attachment": "m"}],
  "skins": SKINS,
  "animations": {"bend": DEFORM})";
const char* kMeshBody = R"({"m": {"type": "mesh", "path": "a", "uvs": [0, 0, 1, 0, 0, 1], "triangles": [0, 1, 2],
                          "vertices": VERTS}})";
const char* kKeys = R"([{"time": 0}, {"time": 1, "offset": 2, "vertices": [5, 0, 0, 5]}])";

struct DeformCase {
  const char* name;
  const char* version;
  bool weighted;  // every vertex bound fully to root
  bool newer;     // deform keys under "attachments"
};

TEST(SkeletonFormat, DeformKeysMoveMeshVertices) {
  const DeformCase cases[] = {
      {"3.x plain", "3.8.99", false, false},
      {"3.x weighted", "3.8.99", true, false},
      {"4.x plain", "4.1.20", false, true},
      {"2.x ffd", "2.1.27", false, false},
  };
  for (const DeformCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string mesh = kMeshBody;
    mesh.replace(mesh.find("VERTS"), 5,
                 c.weighted ? "[1, 0, 0, 0, 1, 1, 0, 10, 0, 1, 1, 0, 0, 10, 1]" : "[0, 0, 10, 0, 0, 10]");
    std::string skins = c.newer ? R"([{"name": "default", "attachments": {"s": )" + mesh + "}}]"
                                : R"({"default": {"s": )" + mesh + "}}";
    std::string keys = kKeys;
    std::string deform = c.newer ? R"({"attachments": {"default": {"s": {"m": {"deform": )" + keys + "}}}}}"
                         : c.version[0] == '2' ? R"({"ffd": {"default": {"s": {"m": )" + keys + "}}}}"
                                               : R"({"deform": {"default": {"s": {"m": )" + keys + "}}}}";
    std::string body = kDeformMesh;
    body.replace(body.find("SKINS"), 5, skins);
    body.replace(body.find("DEFORM"), 6, deform);
    sktest::Posed p(sktest::load(versioned(c.version, body)));
    ASSERT_TRUE(p.data);
    ASSERT_EQ(p.data->animations[0].deforms.size(), 1u);
    const float expect[3][6] = {{0, 0, 10, 0, 0, 10}, {0, 0, 12.5f, 0, 0, 12.5f}, {0, 0, 15, 0, 0, 15}};
    const float times[3] = {0, 0.5f, 1};
    for (int t = 0; t < 3; ++t) {
      Skeleton& sk = p.at("bend", times[t]);
      std::vector<float> v;
      ASSERT_EQ(sk.computeWorldVertices(sk.slots()[0], v), 3);
      for (int i = 0; i < 6; ++i) EXPECT_NEAR(v[i], expect[t][i], 1e-4) << "time " << times[t] << " number " << i;
    }
    // The setup pose drops the deform.
    p.skeleton->setSlotsToSetupPose();
    EXPECT_TRUE(p.skeleton->slots()[0].deform.empty());
  }
}

// --- Linked mesh ------------------------------------------------------------------

TEST(SkeletonFormat, LinkedMeshIsFiledUnderItsKeyAndTakesItsParentsDeform) {
  auto data = sktest::load(R"({"skeleton": {"spine": "3.8.99"}, "bones": [{"name": "root"}],
    "slots": [{"name": "s", "bone": "root", "attachment": "look"}],
    "skins": {"default": {"s": {
      "m": {"type": "mesh", "path": "a", "uvs": [0, 0, 1, 0, 0, 1], "triangles": [0, 1, 2], "vertices": [0, 0, 10, 0, 0, 10]},
      "look": {"type": "linkedmesh", "name": "red look", "path": "b", "parent": "m"}}}},
    "animations": {"bend": {"deform": {"default": {"s": {"m": [{"time": 0, "vertices": [1, 1]}]}}}}}})");
  ASSERT_TRUE(data);
  sktest::Posed p(data);
  const Attachment* a = p.skeleton->slots()[0].attachment;
  ASSERT_TRUE(a) << "the linked mesh is found by its key";
  EXPECT_EQ(a->name, "red look");
  EXPECT_EQ(a->region->name, "b");
  EXPECT_EQ(data->defaultSkin->find(0, "red look"), nullptr);
  Skeleton& sk = p.at("bend", 0);
  std::vector<float> v;
  ASSERT_EQ(sk.computeWorldVertices(sk.slots()[0], v), 3);
  EXPECT_FLOAT_EQ(v[0], 1);
  EXPECT_FLOAT_EQ(v[1], 1);
  EXPECT_FLOAT_EQ(v[2], 10);
}

// --- Curves with handles outside the segment -------------------------------------------

// Normalised handles (0, 0) and (1.25, 1): the second handle lies past the
// segment's end. x(t) = 3.75 t^2 - 2.75 t^3 and y(t) = 3 t^2 - 2 t^3; at
// t = 0.5, x = 0.59375 and y = 0.5. Clamping the handle to 1 would give y =
// x = 0.59375. Handles (0.25, 1.5) and (0.75, 1) are symmetric in time, so at
// x = 0.5, t = 0.5 and y = 0.375 * 1.5 + 0.375 + 0.125 = 1.0625 (overshoot).
struct OvershootCase {
  const char* version;
  const char* keys;
  float time, rotation;
};

const OvershootCase kOvershoot[] = {
    {"4.1.20", R"([{"value": 0, "curve": [0, 0, 1.25, 100]}, {"time": 1, "value": 100}])", 0.59375f, 50},
    {"4.1.20", R"([{"time": 2, "value": 0, "curve": [2, 0, 4.5, 100]}, {"time": 4, "value": 100}])", 3.1875f, 50},
    {"3.8.99", R"([{"time": 0, "angle": 0, "curve": [0, 0, 1.25, 1]}, {"time": 1, "angle": 100}])", 0.59375f, 50},
    {"3.6.53", R"([{"time": 0, "angle": 0, "curve": [0.25, 1.5, 0.75, 1]}, {"time": 1, "angle": 100}])", 0.5f, 106.25f},
};

TEST(SkeletonFormat, CurveHandlesOutsideTheSegmentAreKept) {
  for (const OvershootCase& c : kOvershoot) {
    SCOPED_TRACE(std::string(c.version) + " " + c.keys);
    sktest::Posed p(sktest::load(versioned(c.version, std::string(R"("bones": [{"name": "b"}],
      "animations": {"a": {"bones": {"b": {"rotate": )") + c.keys +
                                                          "}}}}")));
    ASSERT_TRUE(p.data);
    EXPECT_NEAR(p.at("a", c.time).bones()[0].rotation, c.rotation, 2e-3);
  }
}

// --- Pose model by version -----------------------------------------------------------

// Parent "p" scaled (2, 1). "c" sits at x 10 turned 45 with child "g" 10
// along it; "n" likewise but without the parent's scale, with child "ng".
//  2.x: c's world rotation is 45 and its scale (2, 1) along its own axes, so
//       g = (20, 0) + 20 (cos 45, sin 45) = (34.142, 14.142). n keeps rotation
//       45 at scale 1: ng = (20, 0) + 10 (cos 45, sin 45) = (27.071, 7.071).
//  4.x: c's matrix is diag(2, 1) R(45): its x axis is (1.4142, 0.7071), so
//       g = (34.142, 7.071). "noScale" turns n by the parent's matrix and
//       normalises: direction (2, 1) / sqrt 5, so ng = (28.944, 4.472).
struct ModelCase {
  const char* version;  // "" = no version (the oldest exports)
  const char* nFields;
  float g[2], ng[2];
};

const ModelCase kModels[] = {
    {"2.1.27", R"("inheritScale": false)", {34.1421f, 14.1421f}, {27.0711f, 7.0711f}},
    {"", R"("inheritScale": false)", {34.1421f, 14.1421f}, {27.0711f, 7.0711f}},
    {"4.1.20", R"("inherit": "noScale")", {34.1421f, 7.0711f}, {28.9443f, 4.4721f}},
    {"3.8.99", R"("transform": "noScale")", {34.1421f, 7.0711f}, {28.9443f, 4.4721f}},
    // 3.0 to 3.4: matrices as 3.x, but without scale the rotations just add (like 2.x for n).
    {"3.4.02", R"("inheritScale": false)", {34.1421f, 7.0711f}, {27.0711f, 7.0711f}},
    {"3.6.53", R"("inheritScale": false)", {34.1421f, 7.0711f}, {28.9443f, 4.4721f}},
};

TEST(SkeletonFormat, EachVersionPosesWithItsOwnModel) {
  for (const ModelCase& c : kModels) {
    SCOPED_TRACE(std::string("version '") + c.version + "'");
    std::string body = std::string(R"("bones": [{"name": "p", "scaleX": 2},
        {"name": "c", "parent": "p", "x": 10, "rotation": 45},
        {"name": "g", "parent": "c", "x": 10},
        {"name": "n", "parent": "p", "x": 10, "rotation": 45, )") +
                       c.nFields + R"(},
        {"name": "ng", "parent": "n", "x": 10}])";
    sktest::Posed p(sktest::load(versioned(c.version, body)));
    ASSERT_TRUE(p.data);
    Skeleton& sk = posed(p, nullptr, 0);
    EXPECT_NEAR(sk.findBone("c")->worldX, 20, 1e-4);
    EXPECT_NEAR(sk.findBone("g")->worldX, c.g[0], 1e-3);
    EXPECT_NEAR(sk.findBone("g")->worldY, c.g[1], 1e-3);
    EXPECT_NEAR(sk.findBone("ng")->worldX, c.ng[0], 1e-3);
    EXPECT_NEAR(sk.findBone("ng")->worldY, c.ng[1], 1e-3);
  }
}

// "wave" lasts 1 s and keys b at 0.5 s (30) and 1 s (60). Looping, at 1.25 s
// a 2.x file still shows the end of the previous loop (60); newer files show
// the setup pose (0) before the first key.
TEST(SkeletonFormat, OlderFilesHoldThePreviousLoopUntilTheFirstKey) {
  struct Case {
    const char* version;
    float time, rotation;
  };
  const Case cases[] = {
      {"2.1.27", 0.25f, 0},  {"2.1.27", 0.75f, 45}, {"2.1.27", 1.25f, 60},
      {"2.1.27", 1.75f, 45}, {"3.8.99", 1.25f, 0},  {"4.1.20", 1.25f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " at " + std::to_string(c.time));
    bool newer = c.version[0] == '4';
    auto data =
        sktest::load(versioned(c.version, std::string(R"("bones": [{"name": "b"}],
      "animations": {"wave": {"bones": {"b": {"rotate": [)") +
                                              (newer ? R"({"time": 0.5, "value": 30}, {"time": 1, "value": 60})"
                                                     : R"({"time": 0.5, "angle": 30}, {"time": 1, "angle": 60})") +
                                              "]}}}}"));
    ASSERT_TRUE(data);
    Skeleton sk(data);
    AnimationState state(data);
    state.setAnimation(1, "wave", true);
    for (int i = 0; i < static_cast<int>(c.time / 0.125f); ++i) {
      state.update(0.125f);
      state.apply(sk);
    }
    EXPECT_NEAR(sk.bones()[0].rotation, c.rotation, 1e-3);
  }
}

// --- Events ---------------------------------------------------------------------------

// "tick" lasts 1 s with event "step" at 0.3 s. Updates of 0.125 s: the event
// fires in updates 3, 11 and 19 (0.375, 1.375, 2.375 s), completes in 8, 16, 24.
TEST(SkeletonFormat, EventsFireOncePerLoopAndTheListenerSeesTheEntryLifecycle) {
  auto data = sktest::load(R"({"skeleton": {"spine": "3.8.99"}, "bones": [{"name": "b"}],
    "events": {"step": {"int": 3, "string": "left"}},
    "animations": {
      "tick": {"bones": {"b": {"rotate": [{"time": 1, "angle": 10}]}},
               "events": [{"time": 0.3, "name": "step", "string": "right"}]},
      "rest": {"bones": {"b": {"rotate": [{"time": 0.5}]}}}}})");
  ASSERT_TRUE(data);
  AnimationState state(data);
  std::vector<std::string> log;
  int update = 0;
  state.setListener([&](const AnimationEvent& e) {
    static const char* kNames[] = {"start", "end", "complete", "event"};
    std::string line = std::to_string(update) + " " + kNames[static_cast<int>(e.type)] + " " + e.animation->name;
    if (e.event)
      line += " " + e.event->data->name + " " + std::to_string(e.event->intValue) + " " + e.event->stringValue;
    log.push_back(line);
    // A listener may change what plays: after the third loop, rest.
    if (e.type == AnimationEventType::Complete && e.completions == 3) state.setAnimation(1, "rest", false);
  });
  state.setAnimation(1, "tick", true);
  for (update = 1; update <= 30; ++update) state.update(0.125f);
  const std::vector<std::string> expect = {
      "0 start tick",     "3 event tick step 3 right",  "8 complete tick",  "11 event tick step 3 right",
      "16 complete tick", "19 event tick step 3 right", "24 complete tick", "24 end tick",
      "24 start rest",    "28 complete rest",
  };
  EXPECT_EQ(log, expect);
}

// --- Bounding boxes ----------------------------------------------------------------------

TEST(SkeletonFormat, BoundingBoxesAnswerHitTests) {
  // A triangle (0,0) (20,0) (0,20) on a bone at (100, 0), and a square over
  // the same spot drawn in front of it in the second slot.
  auto data = sktest::load(
      R"({"skeleton": {"spine": "3.8.99"}, "bones": [{"name": "root"}, {"name": "b", "parent": "root", "x": 100}],
    "slots": [{"name": "body", "bone": "b", "attachment": "hit"}, {"name": "hat", "bone": "b", "attachment": "cap"}],
    "skins": {"default": {
      "body": {"hit": {"type": "boundingbox", "vertexCount": 3, "vertices": [0, 0, 20, 0, 0, 20]}},
      "hat": {"cap": {"type": "boundingbox", "vertexCount": 4, "vertices": [0, 15, 5, 15, 5, 20, 0, 20]}}}}})");
  ASSERT_TRUE(data);
  Skeleton sk(data);
  struct Probe {
    float x, y;
    const char* hit;
  };
  const Probe probes[] = {{105, 5, "hit"}, {115, 4, "hit"}, {115, 15, ""}, {95, 5, ""}, {102, 17, "cap"}};
  for (const Probe& pr : probes) {
    SCOPED_TRACE(std::to_string(pr.x) + ", " + std::to_string(pr.y));
    const Attachment* a = sk.boundingBoxAt({pr.x, pr.y});
    EXPECT_EQ(a ? a->name : "", pr.hit);
  }
  // Boxes are not part of the drawn bounds.
  eng::Rect box;
  EXPECT_FALSE(sk.bounds(box));
}

}  // namespace

namespace {

// --- Clipping polygons ------------------------------------------------------------------

float area(const std::vector<float>& xy, const std::vector<uint16_t>& idx) {
  float sum = 0;
  for (size_t t = 0; t + 2 < idx.size(); t += 3) {
    const float *a = &xy[2 * idx[t]], *b = &xy[2 * idx[t + 1]], *c = &xy[2 * idx[t + 2]];
    sum += std::fabs((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1])) / 2;
  }
  return sum;
}

TEST(SkeletonFormat, ClipperKeepsWhatLiesInsideConvexAndConcaveMasks) {
  struct Case {
    const char* name;
    std::vector<float> mask;
    float area;  // of the mask, all of which the drawn square covers
    eng::Vec2 outside;
  };
  const Case cases[] = {
      {"square", {0, 0, 10, 0, 10, 10, 0, 10}, 100, {11, 5}},
      {"square clockwise", {0, 0, 0, 10, 10, 10, 10, 0}, 100, {-1, 5}},
      // An L: 20 x 20 less its top-right quarter.
      {"L shape", {0, 0, 20, 0, 20, 10, 10, 10, 10, 20, 0, 20}, 300, {15, 15}},
  };
  // A square from -5 to 25 as two triangles, uv = xy / 30 shifted.
  const float xy[8] = {-5, -5, 25, -5, -5, 25, 25, 25};
  float uv[8];
  for (int i = 0; i < 8; ++i) uv[i] = (xy[i] + 5) / 30;
  const uint16_t tris[6] = {0, 1, 2, 2, 1, 3};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SkeletonClipper clipper;
    ASSERT_TRUE(clipper.begin(c.mask.data(), static_cast<int>(c.mask.size() / 2)));
    std::vector<float> outXY, outUV;
    std::vector<uint16_t> outIdx;
    clipper.clip(xy, uv, 4, tris, 6, outXY, outUV, outIdx);
    EXPECT_NEAR(area(outXY, outIdx), c.area, 1e-3);
    for (size_t i = 0; i < outXY.size(); ++i) EXPECT_NEAR(outUV[i], (outXY[i] + 5) / 30, 1e-5);
    // No output triangle covers the point outside the mask.
    for (size_t t = 0; t + 2 < outIdx.size(); t += 3) {
      const float *a = &outXY[2 * outIdx[t]], *b = &outXY[2 * outIdx[t + 1]], *d = &outXY[2 * outIdx[t + 2]];
      auto side = [&](const float* p, const float* q) {
        return (q[0] - p[0]) * (c.outside.y - p[1]) - (q[1] - p[1]) * (c.outside.x - p[0]);
      };
      float s1 = side(a, b), s2 = side(b, d), s3 = side(d, a);
      bool inside = (s1 > 1e-4f && s2 > 1e-4f && s3 > 1e-4f) || (s1 < -1e-4f && s2 < -1e-4f && s3 < -1e-4f);
      EXPECT_FALSE(inside) << "triangle " << t / 3;
    }
  }
  SkeletonClipper flat;
  const float line[6] = {0, 0, 5, 5, 10, 10};
  EXPECT_FALSE(flat.begin(line, 3)) << "a mask without area masks nothing";
  EXPECT_FALSE(flat.active());
}

}  // namespace

namespace {

// 2.x mirroring: "p" flipped in x mirrors its child 10 along it to (-10, 0);
// "m" keys p's flip off at 0.5 s, bringing the child back to (10, 0).
TEST(SkeletonFormat, OlderFilesMirrorBonesWithFlips) {
  sktest::Posed p(sktest::load(R"({"skeleton": {"spine": "2.1.27"},
    "bones": [{"name": "p", "flipX": true}, {"name": "c", "parent": "p", "x": 10, "rotation": 30}],
    "animations": {"m": {"bones": {"p": {"flipX": [{"time": 0, "x": true}, {"time": 0.5, "x": false}]}}}}})"));
  ASSERT_TRUE(p.data);
  struct Case {
    float time, x, rotation;
  };
  for (const Case& c : {Case{0.25f, -10, 150}, Case{0.75f, 10, 30}}) {
    SCOPED_TRACE(c.time);
    Skeleton& sk = p.at("m", c.time);
    EXPECT_NEAR(sk.bones()[1].worldX, c.x, 1e-4);
    EXPECT_NEAR(sk.bones()[1].worldRotationX(), c.rotation, 1e-3);
  }
}

}  // namespace

namespace {

// The lookup that speeds curves up must give the curve's own values: y at
// the t where x(t) = p, found here by plain bisection of the definition.
TEST(SkeletonFormat, PreparedCurvesFollowTheirDefinition) {
  auto bezier = [](double t, double c1, double c2) {
    double u = 1 - t;
    return 3 * u * u * t * c1 + 3 * u * t * t * c2 + t * t * t;
  };
  const float handles[][4] = {
      {0.25f, 0, 0.75f, 1},             // ease in and out
      {0.018f, 1.408f, 0.402f, 1.41f},  // nearly flat in time at the start, overshooting
      {0, 0, 1, 1},                     // flat in time at both ends
      {0.9f, -0.4f, 0.1f, 1.3f},        // steep in the middle
      {0.5f, 0.5f, 0.5f, 0.5f},
  };
  for (const auto& h : handles) {
    SCOPED_TRACE(std::to_string(h[0]) + " " + std::to_string(h[1]) + " " + std::to_string(h[2]) + " " +
                 std::to_string(h[3]));
    Curve c{Curve::Bezier, h[0], h[1], h[2], h[3]};
    c.prepare();
    for (int i = 0; i <= 100; ++i) {
      double p = i / 100.0, lo = 0, hi = 1;
      for (int k = 0; k < 60; ++k) (bezier((lo + hi) / 2, h[0], h[2]) < p ? lo : hi) = (lo + hi) / 2;
      EXPECT_NEAR(c.apply(static_cast<float>(p)), bezier((lo + hi) / 2, h[1], h[3]), 1e-4) << "at " << p;
    }
  }
}

}  // namespace
