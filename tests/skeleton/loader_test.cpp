// Skeleton JSON: skins in both forms, region and mesh geometry, and broken
// files that must log and load what they can.
#include "skeleton_test_util.h"

using namespace eng::spine;

namespace {

// The same two skins written in the older object form and the newer array form.
const char* kSkinForms[] = {
    R"({"bones": [{"name": "root"}], "slots": [{"name": "body", "bone": "root", "attachment": "look"}],
        "skins": {"default": {"body": {"look": {"path": "a"}}},
                  "red": {"body": {"look": {"path": "b"}, "extra": {"path": "c"}}}}})",
    R"({"bones": [{"name": "root"}], "slots": [{"name": "body", "bone": "root", "attachment": "look"}],
        "skins": [{"name": "default", "attachments": {"body": {"look": {"path": "a"}}}},
                  {"name": "red", "attachments": {"body": {"look": {"path": "b"}, "extra": {"path": "c"}}}}]})",
};

// Both texts go through the same checks, so the two forms must load to the same skins. "extra"
// exists only in "red", which makes it a marker for the skin in use.
TEST(SkeletonLoader, BothSkinForms) {
  for (const char* json : kSkinForms) {
    SCOPED_TRACE(json);
    auto data = sktest::load(json);
    ASSERT_TRUE(data);
    ASSERT_EQ(data->skins.size(), 2u);
    ASSERT_TRUE(data->defaultSkin);
    Skeleton sk(data);
    // No skin has been set yet, so the slot's "look" has to come from the default skin.
    ASSERT_TRUE(sk.slots()[0].attachment);
    EXPECT_EQ(sk.slots()[0].attachment->region->name, "a");
    EXPECT_EQ(sk.getAttachment(0, "extra"), nullptr);
    ASSERT_TRUE(sk.setSkin("red"));
    // setSkin also replaces what the slot is already showing: "look" is now looked up in "red", so
    // region "b" takes the place of "a".
    EXPECT_EQ(sk.slots()[0].attachment->region->name, "b");
    ASSERT_TRUE(sk.getAttachment(0, "extra"));
    // A skin name that the file does not have is reported through the return value.
    EXPECT_FALSE(sk.setSkin("blue"));
  }
}

// Region attachments on a bone at the origin; region "s" is 10 x 10 packed
// out of a 20 x 20 picture, 5 from its left and 2 from its bottom.
struct RegionCase {
  // JSON members without braces, spliced into the attachment object.
  const char* fields;
  float corners[8];  // bottom-left, bottom-right, top-left, top-right
};

// The whole picture spans -10..10 on both axes about its centre. The packed part starts at x -10 +
// 5 = -5 and y -10 + 2 = -8 and is 10 wide and high. The first row adds (3, 4) to that; the second
// doubles x alone, as scaleY is not given. In the third, the bottom-left corner (-5, -8) turns to
// (8, -5): corners keep the order they have in the picture, not their place after turning.
const RegionCase kRegions[] = {
    // Centre (3, 4); the packed area spans x -5..5 and y -8..2 around it.
    {R"("x": 3, "y": 4, "width": 20, "height": 20)", {-2, -4, 8, -4, -2, 6, 8, 6}},
    // Width and height default to the picture's; scale doubles about the centre.
    {R"("scaleX": 2)", {-10, -8, 10, -8, -10, 2, 10, 2}},
    // A quarter turn counter-clockwise maps (x, y) to (-y, x).
    {R"("rotation": 90)", {8, -5, 8, 5, -2, -5, -2, 5}},
};

TEST(SkeletonLoader, RegionGeometryWithStrippedWhitespace) {
  auto atlas = std::make_shared<Atlas>();
  // The atlas is written out here because the case needs an "orig" larger than "size", together
  // with an "offset".
  atlas->parse("p.png\nsize: 64,64\ns\n  xy: 0, 0\n  size: 10, 10\n  orig: 20, 20\n  offset: 5, 2\n", "p.atlas",
               nullptr);
  for (const RegionCase& c : kRegions) {
    SCOPED_TRACE(c.fields);
    // The attachment gives no "path", so its own name "s" has to find the region.
    std::string json = R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root", "attachment": "s"}],
      "skins": {"default": {"s": {"s": {)" +
                       std::string(c.fields) + "}}}}}";
    auto data = loadSkeletonJson(json, atlas, 1, "r.json");
    ASSERT_TRUE(data);
    Skeleton sk(data);
    std::vector<float> v;
    // Checked with an assertion because the loop below reads eight floats, two for each of the
    // four corners.
    ASSERT_EQ(sk.computeWorldVertices(sk.slots()[0], v), 4);
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(v[i], c.corners[i], 1e-4) << "coordinate " << i;
  }
}

// Bone "b" sits at (10, 0). The weighted mesh's middle vertex is shared half
// and half between the root and b. The linked mesh takes the shape of the
// plain mesh of its own slot (named before it) and the picture of region "t".
const char* kMeshes = R"({"bones": [{"name": "root"}, {"name": "b", "parent": "root", "x": 10}],
  "slots": [{"name": "plain", "bone": "b", "attachment": "m"},
            {"name": "weighted", "bone": "root", "attachment": "w"},
            {"name": "linked", "bone": "b", "attachment": "l"}],
  "skins": {"default": {
    "plain": {"m": {"type": "mesh", "path": "b", "uvs": [0, 0, 1, 0, 0, 1], "triangles": [0, 1, 2],
                    "vertices": [0, 0, 10, 0, 0, 10]}},
    "weighted": {"w": {"type": "mesh", "path": "t", "uvs": [0, 0, 1, 0, 0, 1], "triangles": [0, 1, 2],
                       "vertices": [1, 0, 5, 5, 1, 2, 0, 0, 0, 0.5, 1, 0, 0, 0.5, 1, 1, 0, 10, 1]}},
    "linked": {"l": {"type": "linkedmesh", "parent": "m", "path": "t"},
               "m": {"type": "mesh", "path": "b", "uvs": [0, 0, 1, 0, 0, 1], "triangles": [0, 1, 2],
                     "vertices": [0, 0, 10, 0, 0, 10]}}}}})";

TEST(SkeletonLoader, MeshesPlainWeightedAndLinked) {
  // "b" sits upright at (16, 0); "t" is stored turned at (32, 0), 16 wide and 8 high in the page.
  auto atlas = std::make_shared<Atlas>();
  atlas->parse("p.png\nsize: 64,64\nb\n  xy: 16, 0\n  size: 16, 16\nt\n  rotate: true\n  xy: 32, 0\n  size: 8, 16\n",
               "p.atlas", nullptr);
  auto data = loadSkeletonJson(kMeshes, atlas, 1, "m.json");
  ASSERT_TRUE(data);
  Skeleton sk(data);
  struct Expect {
    float world[6];
    float uvs[6];
  };
  // The plain triangle is moved by b's x of 10. A weighted vertex is a bone count, then bone, x, y
  // and weight for each bone: "2, 0, 0, 0, 0.5, 1, 0, 0, 0.5" gives 0.5 * (0, 0) + 0.5 * (10, 0) =
  // (5, 0). The uvs are page positions divided by 64: corner (1, 0) of "b" lies at x 16 + 16 = 32,
  // so 0.5, and corner (0, 1) of "t" lies at (48, 8), so (0.75, 0.125).
  const Expect expect[3] = {
      {{10, 0, 20, 0, 10, 10}, {0.25f, 0, 0.5f, 0, 0.25f, 0.25f}},
      // Picture corner (s, t) sits at page (32 + 16 t, 8 (1 - s)).
      {{5, 5, 5, 0, 10, 10}, {0.5f, 0.125f, 0.5f, 0, 0.75f, 0.125f}},
      {{10, 0, 20, 0, 10, 10}, {0.5f, 0.125f, 0.5f, 0, 0.75f, 0.125f}},
  };
  // The rows of expect follow the order of the slots in kMeshes, since one index serves both.
  for (int s = 0; s < 3; ++s) {
    SCOPED_TRACE(data->slots[s].name);
    const Attachment* a = sk.slots()[s].attachment;
    ASSERT_TRUE(a);
    // This holds for the linked mesh too: once loaded, it is a mesh with its parent's shape and
    // uvs for its own picture.
    ASSERT_EQ(a->type, AttachmentType::Mesh);
    std::vector<float> v;
    // Nothing calls updateWorldTransform first, so a new Skeleton must already be posed; otherwise
    // b's offset of 10 would be missing from the results.
    ASSERT_EQ(sk.computeWorldVertices(sk.slots()[s], v), 3);
    for (int i = 0; i < 6; ++i) {
      EXPECT_NEAR(v[i], expect[s].world[i], 1e-4) << "vertex coordinate " << i;
      // meshUVs holds positions in the atlas page, not the 0 to 1 picture coordinates written in
      // the file.
      EXPECT_NEAR(a->meshUVs[i], expect[s].uvs[i], 1e-5) << "uv " << i;
    }
  }
}

// The scale of 0.5 has to reach bone positions, bone lengths and picture sizes alike. If one were
// left out, the picture would no longer fit the skeleton.
TEST(SkeletonLoader, LoadScaleAppliesToLengthsAndPictures) {
  auto data = sktest::load(R"({"bones": [{"name": "root", "x": 3, "length": 7}],
    "slots": [{"name": "s", "bone": "root", "attachment": "a"}],
    "skins": {"default": {"s": {"a": {"width": 16, "height": 8}}}}})",
                           {"a"}, 0.5f);
  ASSERT_TRUE(data);
  EXPECT_FLOAT_EQ(data->bones[0].x, 1.5f);
  EXPECT_FLOAT_EQ(data->bones[0].length, 3.5f);
  eng::Rect box;
  ASSERT_TRUE(Skeleton(data).bounds(box));
  // The 16 x 8 picture becomes 8 x 4, centred on the bone at x 1.5, so its box starts at x 1.5 - 4
  // = -2.5 and y -2.
  EXPECT_EQ(box, eng::Rect(1.5f - 4, -2, 8, 4));
}

// --- Broken files ----------------------------------------------------------------

std::string withBones(const std::string& rest) { return R"({"bones": [{"name": "root"}], )" + rest + "}"; }
// The attachment must be a complete JSON value. The three braces after it close the slot's entry,
// the default skin and "skins"; withBones closes the root. The slot names no attachment, so the
// entry is in the skin but not shown.
std::string withAttachment(const std::string& attachment) {
  return withBones(R"("slots": [{"name": "s", "bone": "root"}], "skins": {"default": {"s": {"x": )" + attachment +
                   "}}}");
}
// Takes the whole animation object, braces included, and names it "a".
std::string withKeys(const std::string& animation) { return withBones(R"("animations": {"a": )" + animation + "}"); }

// The counts describe what is left after loading, not what the file lists, so a row states both
// the complaint and how much the fault may take with it.
struct BadCase {
  const char* name;
  std::string json;
  const char* log;  // part of the line that must name the fault
  int bones;        // -1: nothing usable, no data
  int slots;
  // Summed over the slots, and 0 also when there is no default skin.
  int attachments;  // in the default skin
};

// A fault removes the item it is in and whatever depends on it. With the parent "ghost", bone
// "arm" is dropped and so is the slot on it, leaving 1 bone and 0 slots. In the parent cycle, "a"
// fails because "b" comes later, then "b" fails because "a" was dropped, so no bone is left and
// there is no data. A bad number or colour costs less: its bone or slot stays. The short weighted
// mesh announces 2 bones for its vertex but has numbers for one.
const BadCase kBad[] = {
    {"truncated", R"({"bones": [{"name": "root"}, {"na)", "not valid JSON", -1, 0, 0},
    {"not an object", "[1, 2]", "not a skeleton object", -1, 0, 0},
    {"no bones", R"({"slots": []})", "no 'bones' array", -1, 0, 0},
    {"bones of the wrong type", R"({"bones": {"name": "root"}})", "no 'bones' array", -1, 0, 0},
    {"parent missing",
     R"({"bones": [{"name": "root"}, {"name": "arm", "parent": "ghost"}], "slots": [{"name": "s", "bone": "arm"}]})",
     "parent 'ghost' is not an earlier bone", 1, 0, 0},
    {"parent cycle", R"({"bones": [{"name": "a", "parent": "b"}, {"name": "b", "parent": "a"}]})",
     "parent 'b' is not an earlier bone", -1, 0, 0},
    {"slot on a missing bone", withBones(R"("slots": [{"name": "s", "bone": "ghost"}])"), "bone 'ghost' does not exist",
     1, 0, 0},
    {"region missing from the atlas", withAttachment(R"({"path": "nothere"})"), "region 'nothere' is not in the atlas",
     1, 1, 0},
    {"number of the wrong type", R"({"bones": [{"name": "root", "x": "ten", "rotation": [1]}]})",
     "'x' is not a usable number", 1, 0, 0},
    {"number too large for a float", R"({"bones": [{"name": "root", "y": 1e300}]})", "'y' is not a usable number", 1, 0,
     0},
    {"colour that is not hex", withBones(R"("slots": [{"name": "s", "bone": "root", "color": "zzzzzzzz"}])"),
     "is not a colour", 1, 1, 0},
    {"mesh triangle out of range",
     withAttachment(R"({"type": "mesh", "path": "a", "uvs": [0, 0, 1, 0, 0, 1], "triangles": [0, 1, 7],
                        "vertices": [0, 0, 1, 0, 0, 1]})"),
     "triangle index 7 out of range", 1, 1, 0},
    {"mesh numbers that are not numbers",
     withAttachment(R"({"type": "mesh", "path": "a", "uvs": [0, "0"], "triangles": [], "vertices": []})"),
     "uvs, vertices or triangles missing", 1, 1, 0},
    {"weighted mesh cut short",
     withAttachment(R"({"type": "mesh", "path": "a", "uvs": [0, 0], "triangles": [], "vertices": [2, 0, 1, 1, 1]})"),
     "weighted vertices are cut short", 1, 1, 0},
    {"weighted mesh on a missing bone",
     withAttachment(R"({"type": "mesh", "path": "a", "uvs": [0, 0], "triangles": [], "vertices": [1, 9, 0, 0, 1]})"),
     "vertex bone 9 does not exist", 1, 1, 0},
    {"linked mesh without its parent", withAttachment(R"({"type": "linkedmesh", "parent": "ghost", "path": "a"})"),
     "parent mesh 'ghost' not found", 1, 1, 0},
    {"attachment kind unknown", withAttachment(R"({"type": "spline"})"), "'spline' attachments are not played", 1, 1,
     0},
    {"clipping without its polygon", withAttachment(R"({"type": "clipping", "vertexCount": 3})"),
     "vertexCount or vertices missing", 1, 1, 0},
    {"ik without bones", withBones(R"("ik": [{"name": "k", "target": "root"}])"), "ik 'k': needs one or two bones", 1,
     0, 0},
    {"ik chasing its own bone", withBones(R"("ik": [{"name": "k", "bones": ["root"], "target": "root"}])"),
     "target hangs below", 1, 0, 0},
    {"event not declared", withKeys(R"({"events": [{"time": 2, "name": "e"}]})"), "event 'e' is not declared", 1, 0, 0},
    {"deform of a missing mesh", withKeys(R"({"deform": {"default": {"root": {"m": [{"time": 0}]}}}})"), "no such mesh",
     1, 0, 0},
    {"keys not an array", withKeys(R"({"bones": {"root": {"rotate": 5}}})"), "keys are not an array", 1, 0, 0},
    {"curve of an unknown kind",
     withKeys(R"({"bones": {"root": {"rotate": [{"time": 0, "curve": true}, {"time": 1}]}}})"),
     "curve of an unknown kind", 1, 0, 0},
    {"keys out of order", withKeys(R"({"bones": {"root": {"rotate": [{"time": 1}, {"time": 0.5}]}}})"),
     "comes before the previous key", 1, 0, 0},
    {"draw order off the end", withBones(R"("slots": [{"name": "s", "bone": "root"}],
                  "animations": {"a": {"drawOrder": [{"time": 0, "offsets": [{"slot": "s", "offset": 5}]}]}})"),
     "bad draw order key", 1, 1, 0},
    {"physics constraints are skipped",
     withBones(R"("physics": [{"name": "k"}], "animations": {"a": {"physics": {"k": [{"time": 2}]}}})"),
     "'physics' constraints are not played", 1, 0, 0},
    {"path constraint without a target slot", withBones(R"("path": [{"name": "k", "bones": ["root"]}])"),
     "path 'k': needs bones and a target slot", 1, 0, 0},
    {"timeline of an unknown bone", withKeys(R"({"bones": {"ghost": {"rotate": []}}})"), "bone 'ghost' does not exist",
     1, 0, 0},
    {"deeply nested data", withKeys(R"({"events": )" + std::string(5000, '[') + std::string(5000, ']') + "}"),
     "event key is not an object", 1, 0, 0},
};

TEST(SkeletonLoader, BrokenFilesLogAndLoadWhatTheyCan) {
  for (const BadCase& c : kBad) {
    SCOPED_TRACE(c.name);
    sktest::LogCapture log;
    auto data = sktest::load(c.json);
    int lines = 0;
    // Both texts must be in the same line: a warning has to name the file as well as the fault.
    for (const auto& l : log.lines)
      lines += l.find("inline.json") != std::string::npos && l.find(c.log) != std::string::npos;
    // At least one rather than exactly one, since a file can hold several faults: the row with "x"
    // as a word also has an array for "rotation".
    EXPECT_GE(lines, 1) << log.all();
    if (c.bones < 0) {
      EXPECT_FALSE(data);
      // There is no data to pose, so the rest of the checks would dereference null.
      continue;
    }
    ASSERT_TRUE(data);
    EXPECT_EQ(static_cast<int>(data->bones.size()), c.bones);
    EXPECT_EQ(static_cast<int>(data->slots.size()), c.slots);
    int attachments = 0;
    // Files without skins may have no default skin, so the pointer is tested before its slots are
    // walked.
    if (data->defaultSkin)
      for (const auto& [slot, perSlot] : data->defaultSkin->attachments)
        attachments += static_cast<int>(perSlot.size());
    EXPECT_EQ(attachments, c.attachments);
    // Whatever was kept can be posed and measured.
    Skeleton sk(data);
    // Playing the animations shows that timelines kept from a broken file hold no reference to a
    // bone, slot or mesh that was dropped. The rows about bad keys and unknown targets depend on
    // this part.
    AnimationState state(data);
    for (const Animation& a : data->animations) {
      state.setAnimation(0, a.name, true);
      // Time moves on before apply, so the pose is taken at 0.5 seconds, past a first key at 0,
      // and not just at the start.
      state.update(0.5f);
      state.apply(sk);
    }
    // apply changes the pose, so the world transforms are worked out again before anything is
    // measured.
    sk.updateWorldTransform();
    eng::Rect box;
    // The result is ignored because no row keeps an attachment, which leaves nothing to measure;
    // the call just has to cope with that.
    sk.bounds(box);
  }
}

// The physics keys are not played, but their last time of 2.5 must still count. With the rotate
// timeline alone the duration would be 1, and a looping animation would start over too early.
TEST(SkeletonLoader, SkippedTimelinesStillSetTheDuration) {
  auto data = sktest::load(withKeys(R"({"physics": {"k": [{"time": 2.5}]},
    "bones": {"root": {"rotate": [{"time": 1}]}}})"));
  ASSERT_TRUE(data);
  EXPECT_FLOAT_EQ(data->animations[0].duration, 2.5f);
}

}  // namespace
