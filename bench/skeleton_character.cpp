// A typical character, as the game's screens show them: 40 bones (spine,
// head, two arms, two legs with two-bone IK and feet kept level by a
// transform constraint), 24 slots of regions plus a weighted body mesh and a
// deformed face mesh, and three animations mixed on two tracks (a walk with
// Bézier keys, a blink on the face, a half-weight wave of one arm). Measures
// the whole per-frame update: state, apply, constraints and world transforms,
// plus the mesh vertices a draw would compute. The busiest screen shows 8
// characters (one iteration updates all 8; divide by 8 for one character);
// goal: all of them within 0.5 ms, a small share of a 16.7 ms frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/skeleton/animation_state.h"
#include "engine/skeleton/skeleton.h"

using namespace eng::spine;

namespace {

// Writes one character as Spine JSON in the form its version asks for, loads it, and times eight
// animated copies of it. characterJson builds the text, makeCast parses it against a small
// in-memory atlas, checks it and fills a Cast, and BM_CharacterUpdate steps that Cast, so building
// and loading stay outside the timed loop. Names tie the pieces of text together: a renamed bone,
// slot or attachment has to change wherever it is used.
constexpr int kOnScreen = 8;

std::string num(float v) { return std::to_string(v); }

std::string characterJson(const char* version) {
  std::string bones = R"({"name": "root"}, {"name": "hip", "parent": "root", "y": 100})";
  // Appends a leading comma, so root and hip must already be in the text. The order of calls fixes
  // the bone indices the body mesh uses: root 0, hip 1, spine0 to spine5 2 to 7.
  auto bone = [&](const std::string& name, const std::string& parent, float x, float y, float rot, float len) {
    bones += R"(, {"name": ")" + name + R"(", "parent": ")" + parent + R"(", "x": )" + num(x) + R"(, "y": )" + num(y) +
             R"(, "rotation": )" + num(rot) + R"(, "length": )" + num(len) + "}";
  };
  // Spine and head: 8 bones.
  std::string prev = "hip";
  // prev moves on after the call, so each link hangs from the one before, and the neck from
  // spine5. The first link turns 90 degrees to point up and the other five add 2 each, so spine5
  // stands at 100.
  for (int i = 0; i < 6; ++i)
    bone("spine" + std::to_string(i), prev, i ? 12 : 0, 0, i ? 2 : 90, 12), prev = "spine" + std::to_string(i);
  bone("neck", prev, 12, 0, 0, 8);
  bone("head", "neck", 8, 0, 0, 30);
  // Arms: shoulder, upper, lower, hand, 3 fingers = 7 each.
  for (const char* side : {"l", "r"}) {
    std::string s = side;
    bone(s + "shoulder", "spine5", 10, s == "l" ? 8 : -8, 180, 6);
    bone(s + "upper", s + "shoulder", 6, 0, 80, 30);
    bone(s + "lower", s + "upper", 30, 0, 10, 28);
    bone(s + "hand", s + "lower", 28, 0, 0, 10);
    for (int f = 0; f < 3; ++f) bone(s + "finger" + std::to_string(f), s + "hand", 10, f * 2.0f - 2, 0, 5);
  }
  // Legs: thigh, shin, foot, toe, plus IK target and a foot target = 6 each.
  for (const char* side : {"l", "r"}) {
    std::string s = side;
    bone(s + "thigh", "hip", 0, s == "l" ? 6 : -6, -90, 45);
    bone(s + "shin", s + "thigh", 45, 0, 0, 45);
    bone(s + "foot", s + "shin", 45, 0, 90, 12);
    bone(s + "toe", s + "foot", 12, 0, 0, 6);
    // Both target bones hang from root, not from the leg, so solving the leg does not move what it
    // aims at.
    bone(s + "target", "root", s == "l" ? 10.0f : -10.0f, 12, 0, 0);
    bone(s + "level", "root", s == "l" ? 10.0f : -10.0f, 0, 0, 0);
  }

  std::string slots, skin, anims;
  // Entry i carries slot "s" + i; the blink animation counts on entry 5, the head, being s5.
  const char* regionBones[] = {"hip",   "spine1", "spine3", "spine5", "neck",     "head",     "lupper",    "llower",
                               "lhand", "rupper", "rlower", "rhand",  "lthigh",   "lshin",    "lfoot",     "rthigh",
                               "rshin", "rfoot",  "ltoe",   "rtoe",   "lfinger0", "rfinger0", "lshoulder", "rshoulder"};
  for (int i = 0; i < 24; ++i) {
    std::string n = "s" + std::to_string(i);
    slots += std::string(i ? ", " : "") + R"({"name": ")" + n + R"(", "bone": ")" + regionBones[i] +
             R"(", "attachment": "a"})";
    skin += std::string(i ? ", " : "") + R"(")" + n +
            R"(": {"a": {"width": 30, "height": 20}, "b": {"width": 30, "height": 20}})";
  }
  // A weighted body mesh over the spine (12 vertices, 2 bones each) and a plain face mesh (16 vertices).
  std::string body = R"("body": {"m": {"type": "mesh", "path": "a", "uvs": [)", bodyVerts, bodyTris;
  // Two columns by six rows. A vertex is its bone count, then bone index, x, y and weight for each
  // bone. Vertex 5 gives 2, 4, 10, 2, 0.6, 5, 10, -10, 0.4: spine2 and spine3, with weights adding
  // up to 1. The last row wraps round to spine0. The 108 numbers against 24 uv values are what
  // mark the mesh as weighted in Spine JSON.
  for (int v = 0; v < 12; ++v) {
    body += std::string(v ? ", " : "") + num((v % 2) * 1.0f) + ", " + num(v / 11.0f);
    int b0 = 2 + (v / 2) % 6, b1 = 2 + ((v / 2) + 1) % 6;
    bodyVerts += std::string(v ? ", " : "") + "2, " + std::to_string(b0) + ", " + num((v % 2) * 20.0f - 10) +
                 ", 2, 0.6, " + std::to_string(b1) + ", " + num((v % 2) * 20.0f - 10) + ", -10, 0.4";
  }
  for (int q = 0; q < 5; ++q)
    bodyTris += std::string(q ? ", " : "") + std::to_string(2 * q) + ", " + std::to_string(2 * q + 1) + ", " +
                std::to_string(2 * q + 2) + ", " + std::to_string(2 * q + 1) + ", " + std::to_string(2 * q + 3) + ", " +
                std::to_string(2 * q + 2);
  body += R"(], "triangles": [)" + bodyTris + R"(], "vertices": [)" + bodyVerts + "]}}";
  std::string face = R"("face": {"f": {"type": "mesh", "path": "b", "uvs": [)", faceVerts, faceTris;
  for (int v = 0; v < 16; ++v) {
    face += std::string(v ? ", " : "") + num((v % 4) / 3.0f) + ", " + num((v / 4) / 3.0f);
    faceVerts += std::string(v ? ", " : "") + num((v % 4) * 10.0f) + ", " + num((v / 4) * 10.0f);
  }
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      // First corner of the quad in the 4 by 4 grid; i + 4 is the same column one row on. The last
      // quad starts at 10 and reaches vertex 15.
      int i = r * 4 + c;
      faceTris += std::string(r || c ? ", " : "") + std::to_string(i) + ", " + std::to_string(i + 1) + ", " +
                  std::to_string(i + 4) + ", " + std::to_string(i + 1) + ", " + std::to_string(i + 5) + ", " +
                  std::to_string(i + 4);
    }
  face += R"(], "triangles": [)" + faceTris + R"(], "vertices": [)" + faceVerts + "]}}";
  slots +=
      R"(, {"name": "body", "bone": "hip", "attachment": "m"}, {"name": "face", "bone": "head", "attachment": "f"})";
  skin += ", " + body + ", " + face;

  const bool v4 = version[0] == '4';
  // Swings a bone from a0 to a1 and back in 1.2 seconds; ending on the starting angle lets the
  // animation loop without a jump. The last key has no curve, as nothing follows it.
  auto rotate = [&](const std::string& b, float a0, float a1, bool bez) {
    std::string c = bez ? (v4 ? R"(, "curve": [0.15, A0, 0.45, A1])" : R"(, "curve": [0.25, 0, 0.75, 1])") : "";
    auto keyed = [&](float t, float a, bool withCurve, float next) {
      std::string k = R"({"time": )" + num(t) + (v4 ? R"(, "value": )" : R"(, "angle": )") + num(a);
      if (withCurve && bez) {
        std::string cc = c;
        // Version 4 curves hold absolute times and values, older ones fractions of the span. With
        // keys 0.6 seconds apart, 0.25 and 0.75 become t + 0.15 and t + 0.45, so both forms give
        // the same curve. The key at 0.6 going from 10 to -8 gives 0.75, 10, 1.05, -8.
        if (v4) {
          cc = R"(, "curve": [)" + num(t + 0.15f) + ", " + num(a) + ", " + num(t + 0.45f) + ", " + num(next) + "]";
        }
        k += cc;
      }
      return k + "}";
    };
    return R"(")" + b + R"(": {"rotate": [)" + keyed(0, a0, true, a1) + ", " + keyed(0.6f, a1, true, a0) + ", " +
           keyed(1.2f, a0, false, a0) + "]}";
  };
  std::string walk;
  const char* walkBones[] = {"spine0", "spine1", "spine2",    "spine3",    "spine4",   "spine5",  "neck",  "head",
                             "lupper", "llower", "lhand",     "rupper",    "rlower",   "rhand",   "lfoot", "rfoot",
                             "ltoe",   "rtoe",   "lshoulder", "rshoulder", "lfinger0", "rfinger0"};
  // The 22 must match walkBones. Odd entries get Bézier keys, even ones linear: the head, entry 7,
  // swings from -6 to 9 on a curve. Thighs and shins are absent because IK poses them from the
  // moving targets.
  for (int i = 0; i < 22; ++i)
    walk += std::string(i ? ", " : "") + rotate(walkBones[i], -8.0f + i % 5, 10.0f - i % 3, i % 2);
  walk +=
      R"(, "hip": {"translate": [{"time": 0}, {"time": 0.3, "y": 6}, {"time": 0.6}, {"time": 0.9, "y": 6}, {"time": 1.2}]})";
  walk +=
      R"(, "ltarget": {"translate": [{"time": 0, "x": -20}, {"time": 0.6, "x": 25, "y": 10}, {"time": 1.2, "x": -20}]})";
  walk +=
      R"(, "rtarget": {"translate": [{"time": 0, "x": 25}, {"time": 0.6, "x": -20, "y": 10}, {"time": 1.2, "x": 25}]})";
  // Offset 8 skips four x, y pairs, so the values lower vertices 4 to 7, the second row of the
  // face grid, by 3.
  std::string faceKeys =
      R"([{"time": 0}, {"time": 0.1, "offset": 8, "vertices": [0, -3, 0, -3, 0, -3, 0, -3]}, {"time": 0.2}])";
  std::string deform = v4 ? R"("attachments": {"default": {"face": {"f": {"deform": )" + faceKeys + "}}}}"
                          : R"("deform": {"default": {"face": {"f": )" + faceKeys + "}}}";
  anims = R"("walk": {"bones": {)" + walk +
          R"(}, "ik": {"lleg": [{"time": 0, "mix": 1}, {"time": 0.6, "mix": 0.8}, {"time": 1.2, "mix": 1}]}},
    "blink": {"slots": {"s5": {"attachment": [{"time": 0, "name": "a"}, {"time": 0.1, "name": "b"}, {"time": 0.2, "name": "a"}]}}, )" +
          deform + R"(},
    "wave": {"bones": {)" +
          rotate("rupper", 60, 140, true) + ", " + rotate("rlower", 0, 40, true) + "}}";

  std::string mixes = v4 ? R"("mixRotate": 1, "mixX": 0, "mixScaleX": 0, "mixShearY": 0)"
                         : R"("rotateMix": 1, "translateMix": 0, "scaleMix": 0, "shearMix": 0)";
  // The order numbers put both IK constraints before the foot constraints: solving a leg turns the
  // shin and the foot with it, so levelling has to come after.
  return std::string(R"({"skeleton": {"spine": ")") + version + R"("}, "bones": [)" + bones + R"(], "slots": [)" +
         slots +
         R"(], "ik": [{"name": "lleg", "order": 0, "bones": ["lthigh", "lshin"], "target": "ltarget"},
                 {"name": "rleg", "order": 1, "bones": ["rthigh", "rshin"], "target": "rtarget", "bendPositive": false}],
         "transform": [{"name": "lfeet", "order": 2, "bones": ["lfoot"], "target": "llevel", )" +
         mixes + R"(}, {"name": "rfeet", "order": 3, "bones": ["rfoot"], "target": "rlevel", )" + mixes + R"(}],
         "skins": {"default": {)" +
         skin + R"(}}, "animations": {)" + anims + "}}";
}

struct Cast {
  std::shared_ptr<SkeletonData> data;
  std::vector<std::unique_ptr<Skeleton>> skeletons;
  std::vector<std::unique_ptr<AnimationState>> states;
};

bool makeCast(Cast& c, const char* version, int count, benchmark::State& st) {
  eng::setLogToStderr(false);  // the atlas has no page picture here
  auto atlas = std::make_shared<Atlas>();
  atlas->parse("page.png\nsize: 64,64\na\n  xy: 0, 0\n  size: 30, 20\nb\n  xy: 0, 32\n  size: 30, 20\n", "bench.atlas",
               nullptr);
  c.data = loadSkeletonJson(characterJson(version), atlas, 1, "character.json");
  // A missing part would make the run look faster, so the counts must match; the bones are 2 + 6 +
  // 2 + 14 + 12 = 36. The null test has to stay first, as the other tests read through the
  // pointer.
  if (!c.data || c.data->bones.size() != 36 || c.data->ikConstraints.size() != 2 ||
      c.data->transformConstraints.size() != 2 || c.data->animations.size() != 3 ||
      c.data->findAnimation("blink")->deforms.size() != 1) {
    st.SkipWithError("character did not load whole");
    return false;
  }
  for (int i = 0; i < count; ++i) {
    c.skeletons.push_back(std::make_unique<Skeleton>(c.data));
    auto& s = *c.states.emplace_back(std::make_unique<AnimationState>(c.data));
    s.setAnimation(0, "walk", true);
    s.setAnimation(1, "blink", true);
    s.setAnimation(2, "wave", true);
    s.setTrackAlpha(2, 0.5f);
    // Staggers the copies by 0.037 seconds, up to 0.259 for the eighth, so they do not share one
    // pose.
    s.update(i * 0.037f);
  }
  return true;
}

void BM_CharacterUpdate(benchmark::State& st, const char* version) {
  Cast c;
  if (!makeCast(c, version, kOnScreen, st)) return;
  std::vector<float> verts;
  for (auto _ : st) {
    // Each step feeds the next: update moves the track times, apply sets the pose,
    // updateWorldTransform works out the bones' world transforms, and the mesh vertices are
    // computed from those.
    for (int i = 0; i < kOnScreen; ++i) {
      Skeleton& sk = *c.skeletons[i];
      c.states[i]->update(1.0f / 60);
      c.states[i]->apply(sk);
      sk.updateWorldTransform();
      for (const Slot& slot : sk.slots())
        if (slot.attachment && slot.attachment->type == AttachmentType::Mesh) sk.computeWorldVertices(slot, verts);
    }
    benchmark::DoNotOptimize(verts.data());
  }
}
// The same character in three format versions; 2.1.27 gets the same key names as 3.8.99, since
// characterJson tests for a leading 4.
BENCHMARK_CAPTURE(BM_CharacterUpdate, v3, "3.8.99")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CharacterUpdate, v4, "4.1.20")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CharacterUpdate, v2, "2.1.27")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
