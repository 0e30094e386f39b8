// Skeleton JSON from arbitrary bytes: load, then pose every animation on
// looping and mixed tracks, solve constraints, and read every attachment's
// vertices, the bounds, hit tests and clipping polygons.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/core/log.h"
#include "engine/skeleton/animation_state.h"
#include "engine/skeleton/clipping.h"
#include "engine/skeleton/skeleton.h"
#include "engine/skeleton/skeleton_data.h"

using namespace eng::spine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  // Runs once, at the first input. The lowered limits and the parsed atlas then serve all later
  // inputs of the process.
  static const std::shared_ptr<Atlas> atlas = [] {
    eng::setLogToStderr(false);
    // Limits low enough that inputs of a few kilobytes reach every one.
    SkeletonLimits low;
    low.jsonValues = 4096;
    low.bones = low.slots = 32;
    low.skins = 4;
    low.attachments = 64;
    low.constraints = 8;
    low.animations = 8;
    low.keys = 256;
    low.drawOrderPlaces = 512;
    low.meshNumbers = 1024;
    setSkeletonLimitsForTesting(low);
    auto a = std::make_shared<Atlas>();
    a->parse(
        "p.png\nsize: 64,64\na\n  xy: 0, 0\n  size: 16, 16\nb\n  rotate: true\n  xy: 16, 0\n  size: 8, 16\n"
        "c\n  xy: 32, 0\n  size: 16, 16\n  orig: 20, 20\n  offset: 2, 2\n",
        "fuzz.atlas", nullptr);
    return a;
  }();
  std::string_view text(reinterpret_cast<const char*>(bytes), size);
  auto data = loadSkeletonJson(text, atlas, 1, "fuzz.json");
  if (!data) return 0;

  Skeleton sk(data);
  AnimationState state(data);
  state.defaultMix = 0.2f;
  int heard = 0;
  // Queuing from inside the callback tests changes to the tracks while events are delivered. heard
  // counts events of all types, so just a Complete among the first three queues another animation,
  // which keeps the chain finite.
  state.setListener([&](const AnimationEvent& e) {
    ++heard;
    if (e.type == AnimationEventType::Complete && heard < 4 && !data->animations.empty())
      state.addAnimation(1, data->animations[0].name, false, 0);
  });
  std::vector<float> verts;
  size_t played = 0;
  for (const Animation& anim : data->animations) {
    if (++played > 6) break;
    // Odd turns use track 1 and even ones track 0, and each third does not loop. Turn 1 loops on
    // track 1, turn 2 loops on track 0, and turn 3 plays once on track 1, replacing turn 1's
    // animation there.
    state.setAnimation(played % 2, anim.name, played % 3 != 0);
    state.setTrackAlpha(1, 0.5f);
    // The steps go from no time at all to 40 s, which takes a short looping animation through many
    // rounds in one update.
    for (float dt : {0.0f, 0.1f, 0.37f, 1.5f, 40.0f}) {
      state.update(dt);
      state.apply(sk);
      sk.updateWorldTransform();
    }
    eng::Rect box;
    sk.bounds(box);
    sk.boundingBoxAt({1, 2});
    for (const Slot& slot : sk.slots()) {
      // verts is reused from slot to slot, so the count n says how much of it belongs to this
      // slot.
      int n = sk.computeWorldVertices(slot, verts);
      if (slot.attachment && slot.attachment->type == AttachmentType::Clipping) {
        SkeletonClipper clipper;
        // Clipping is tried just when begin accepts the polygon, with one triangle around the
        // origin.
        if (clipper.begin(verts.data(), n)) {
          const float tri[6] = {-10, -10, 10, -10, 0, 10}, uv[6] = {0, 0, 1, 0, 0, 1};
          const uint16_t idx[3] = {0, 1, 2};
          std::vector<float> xy, uvs;
          std::vector<uint16_t> out;
          clipper.clip(tri, uv, 3, idx, 3, xy, uvs, out);
        }
      }
    }
  }
  sk.setToSetupPose();
  sk.updateWorldTransform();
  state.clearTracks();
  return 0;
}
