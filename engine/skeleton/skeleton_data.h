// Shared, read-only description of a skeleton: bones, slots, skins with their
// attachments, animations. Loaded once from JSON + atlas and shared by every
// node showing that character.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/types.h"
#include "engine/skeleton/atlas.h"

namespace eng::spine {

// How a bone takes its parent's world transform.
enum class Inherit : uint8_t { Normal, OnlyTranslation, NoRotationOrReflection, NoScale, NoScaleOrReflection };

enum class BlendMode : uint8_t { Normal, Additive, Multiply, Screen };

struct BoneData {
  std::string name;
  int parent = -1;  // index of an earlier bone, -1 for a root
  float length = 0;
  float x = 0, y = 0, rotation = 0;  // rotation in degrees, counter-clockwise
  float scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
  Inherit inherit = Inherit::Normal;
  // Older files (2.x) say these two flags instead of a mode; their pose
  // model reads them directly.
  bool inheritRotation = true, inheritScale = true;
  // 2.x files mirror a bone and what hangs from it with these.
  bool flipX = false, flipY = false;
  // 3.0 to 3.4 files with inheritScale false: the bone turns with the sum
  // of its ancestors' rotations and keeps only its own scale.
  bool rotationsOnly = false;
};

struct SlotData {
  std::string name;
  int bone = 0;
  Color4F color;
  std::string attachment;  // shown in the setup pose; "" for none
  BlendMode blend = BlendMode::Normal;
};

// Regions and meshes are drawn; a bounding box is a polygon for hit tests; a
// clipping polygon masks the slots from its own up to its end slot; a point
// marks a spot and a direction; a path is a curve for path constraints.
enum class AttachmentType : uint8_t { Region, Mesh, BoundingBox, Clipping, Point, Path };

struct Attachment {
  AttachmentType type = AttachmentType::Region;
  std::string name;
  std::string path;                     // atlas region name
  const AtlasRegion* region = nullptr;  // null: the region is missing, nothing is drawn
  Color4F color;

  // Region: corners in bone space and their texture coordinates, in the
  // order bottom-left, bottom-right, top-left, top-right (x, y pairs).
  float offsets[8] = {};
  float uvs[8] = {};

  // Mesh: vertexCount vertices. Unweighted: `vertices` holds x, y in the
  // slot's bone space. Weighted: `bones` holds per vertex a count then that
  // many bone indices; `vertices` holds x, y, weight per bone reference.
  int vertexCount = 0;
  std::vector<int> bones;
  std::vector<float> vertices;
  std::vector<float> meshUVs;  // page texture coordinates, 2 per vertex
  std::vector<uint16_t> triangles;

  // Clipping: index of the last slot masked (-1: to the end of the draw order).
  int endSlot = -1;
  // Path: Bézier curves through every third vertex (in-handle, point,
  // out-handle per point); `lengths` holds each curve's end distance along
  // the path when the speed is not constant.
  bool closed = false, constantSpeed = true;
  std::vector<float> lengths;
  // Point: position and direction in the slot's bone space.
  float pointX = 0, pointY = 0, pointRotation = 0;
  // Deform keys made for this attachment also move it: itself, or for a
  // linked mesh that inherits deform, its parent mesh.
  const Attachment* deformSource = this;

  bool weighted() const { return !bones.empty(); }
  // Numbers a deform key holds: x, y per vertex, or per bone reference when weighted.
  size_t deformSize() const { return weighted() ? vertices.size() / 3 * 2 : vertices.size(); }
  bool drawn() const { return type == AttachmentType::Region || type == AttachmentType::Mesh; }
};

struct Skin {
  std::string name;
  // Per slot index (only the slots the skin has attachments for): attachment
  // name -> attachment.
  std::unordered_map<int, std::unordered_map<std::string, const Attachment*>> attachments;
  const Attachment* find(int slot, std::string_view name) const;
};

// --- Constraints ---------------------------------------------------------

// Turns one bone, or a parent and child, so the chain's end reaches a target bone.
struct IkConstraintData {
  std::string name;
  int order = 0;
  std::vector<int> bones;  // one bone, or a parent then its child
  int target = 0;
  float mix = 1;
  float softness = 0;     // distance before full reach where the chain eases out
  int bendDirection = 1;  // 1 or -1
  bool compress = false, stretch = false, uniform = false;
};

// Moves bones toward a target bone's world (or local) transform by mixes.
struct TransformConstraintData {
  std::string name;
  int order = 0;
  std::vector<int> bones;
  int target = 0;
  float mixRotate = 1, mixX = 1, mixY = 1, mixScaleX = 1, mixScaleY = 1, mixShearY = 1;
  float offsetRotation = 0, offsetX = 0, offsetY = 0, offsetScaleX = 0, offsetScaleY = 0, offsetShearY = 0;
  bool local = false, relative = false;
};

// Places bones along a path attachment shown on the target slot.
struct PathConstraintData {
  enum class Position : uint8_t { Fixed, Percent };
  enum class Spacing : uint8_t { Length, Fixed, Percent, Proportional };
  enum class Rotate : uint8_t { Tangent, Chain, ChainScale };
  std::string name;
  int order = 0;
  std::vector<int> bones;
  int target = 0;  // slot index
  Position positionMode = Position::Percent;
  Spacing spacingMode = Spacing::Length;
  Rotate rotateMode = Rotate::Tangent;
  float offsetRotation = 0, position = 0, spacing = 0;
  float mixRotate = 1, mixX = 1, mixY = 1;
};

// A named event an animation can fire, with its default payload.
struct EventData {
  std::string name;
  int intValue = 0;
  float floatValue = 0;
  std::string stringValue;
  std::string audioPath;
  float volume = 1, balance = 0;
};

// --- Animations -----------------------------------------------------------

// What a channel of a curve timeline drives.
enum class Property : uint8_t {
  Rotate,
  X,
  Y,
  ScaleX,
  ScaleY,
  ShearX,
  ShearY,
  R,
  G,
  B,
  A,
  IkMix,
  IkSoftness,
  MixRotate,
  MixX,
  MixY,
  MixScaleX,
  MixScaleY,
  MixShearY,
  PathPosition,
  PathSpacing,
  PathMixRotate,
  PathMixX,
  PathMixY
};

// What a curve timeline keys.
enum class TimelineTarget : uint8_t { Bone, Slot, Ik, Transform, Path };

// Interpolation from one key to the next.
struct Curve {
  enum Kind : uint8_t { Linear, Stepped, Bezier };
  Kind kind = Linear;
  // Normalised control points of a Bézier. Handles may lie outside the
  // segment (0..1): values then overshoot, and where the time runs back the
  // first crossing of p counts.
  float cx1 = 0, cy1 = 0, cx2 = 1, cy2 = 1;
  // Fraction of the way to the next key for a time fraction p in 0..1.
  float apply(float p) const {
    if (kind == Linear) return p;
    if (kind == Stepped) return 0;
    return bezierAt(p);
  }
  // Fills the lookup that speeds up a Bézier's solve; call after setting
  // the control points (apply works without it, only slower).
  void prepare();

  // Parameters t where the time curve reaches 0, 1/8, ..., 1 (monotone
  // curves only; tCount 0 when not prepared).
  static constexpr int kTable = 9;
  uint8_t tCount = 0;
  float tAt[kTable] = {};
  // Bit k set: between entries k and k + 1 one Newton step from the
  // interpolated guess is not close enough (the time curve bends too much
  // there), so the full solve is used.
  uint16_t solveMask = 0;
  // The same curve as polynomials: x(t) = ((ax t + bx) t + cx) t, y alike.
  float ax = 0, bx = 0, cx = 0, ay = 0, by = 0, cy = 0;
  // y and its slope dy/dp (times the step) at p = 0, 1/16, ..., 1, for a
  // cubic Hermite between them; bit k of hermiteMask: that interval matches
  // the curve to 1e-5, so no solve is needed there.
  static constexpr int kYTable = 17;
  uint32_t hermiteMask = 0;
  float yAt[kYTable] = {}, slopeAt[kYTable] = {};

 private:
  float bezierAt(float p) const;
  bool quickStep(float p, int k, float& t) const;
  float hermite(int k, float u) const;
};

// Keys of 1 to 6 numbers, each channel driving one property of a bone
// (rotate, translate, scale, shear), a slot (colour) or a constraint (mixes).
struct CurveTimeline {
  static constexpr int kMaxChannels = 6;
  int target = 0;  // bone, slot or constraint index
  bool slot = false;
  TimelineTarget on = TimelineTarget::Bone;
  bool shortestRotation = true;  // older files turn the short way between keys
  int channels = 1;
  Property props[kMaxChannels] = {};
  // Made by prepare() from the keys, packed for sampling: per key its
  // time, 1 / the time to the next key, the values and the change to the
  // next key's values (the short way round for rotations that turn so);
  // and per key and channel the curve kind. Kept next to the fields above,
  // which is all a sample reads besides the Bézier curves.
  std::vector<float> frames;
  std::vector<uint8_t> kinds;
  std::vector<Curve> curves;  // times.size() * channels; curve to the next key
  std::vector<float> times;
  std::vector<float> values;  // times.size() * channels
  void prepare();
  // IK keys only: per key bend direction (+1/-1), compress and stretch, stepped.
  std::vector<int8_t> bend;
  std::vector<uint8_t> compress, stretch;
};

// Offsets to the vertices of one attachment on one slot, per key.
struct DeformTimeline {
  int slot = 0;
  const Attachment* attachment = nullptr;
  std::vector<float> times;
  std::vector<Curve> curves;
  // Per key the numbers given, from index starts[k] of the attachment's
  // deformSize() numbers; the rest are 0.
  std::vector<uint32_t> starts;
  std::vector<std::vector<float>> offsets;
  float offsetAt(size_t key, size_t i) const {
    size_t s = starts[key];
    return i >= s && i - s < offsets[key].size() ? offsets[key][i - s] : 0.0f;
  }
};

struct Event {
  const EventData* data = nullptr;
  float time = 0;
  int intValue = 0;
  float floatValue = 0;
  std::string stringValue;
  float volume = 1, balance = 0;
};

struct AttachmentTimeline {
  int slot = 0;
  std::vector<float> times;
  std::vector<const std::string*> names;  // null hides the attachment
};

// 2.x mirroring keys of one bone, stepped.
struct FlipTimeline {
  int bone = 0;
  bool y = false;  // flipY keys; else flipX
  std::vector<float> times;
  std::vector<uint8_t> flips;
};

struct DrawOrderTimeline {
  std::vector<float> times;
  std::vector<std::vector<int>> orders;  // slot indices in draw order; empty = setup order
};

struct Animation {
  std::string name;
  float duration = 0;
  std::vector<CurveTimeline> curves;
  std::vector<AttachmentTimeline> attachments;
  DrawOrderTimeline drawOrder;
  std::vector<DeformTimeline> deforms;
  std::vector<FlipTimeline> flips;
  std::vector<Event> events;  // sorted by time
};

// How world transforms are made, by the editor generation that wrote the file.
//  V2: world rotation is the sum of rotations and world scale the product of
//      scales along each bone's own axes, so a parent's unequal scale never
//      skews its children; inheritScale false keeps the bone's own scale.
//  V3, V4: each bone's local matrix times its parent's world matrix, with
//      the inherit modes.
enum class PoseModel : uint8_t { V2, V3, V4 };

class SkeletonData {
 public:
  std::string name;
  std::string version;
  float width = 0, height = 0;
  std::vector<BoneData> bones;
  std::vector<SlotData> slots;
  std::vector<Skin> skins;
  const Skin* defaultSkin = nullptr;
  std::vector<Animation> animations;
  std::vector<IkConstraintData> ikConstraints;
  std::vector<TransformConstraintData> transformConstraints;
  std::vector<PathConstraintData> pathConstraints;
  std::vector<std::unique_ptr<EventData>> events;
  std::shared_ptr<Atlas> atlas;
  PoseModel model = PoseModel::V3;
  // 2.x files: before a property's first key the property keeps the value it
  // has (the previous loop's, when looping) instead of taking its setup value.
  bool holdBeforeFirstKey = false;

  int findBone(std::string_view name) const;
  int findSlot(std::string_view name) const;
  const Skin* findSkin(std::string_view name) const;
  const Animation* findAnimation(std::string_view name) const;
  const EventData* findEvent(std::string_view name) const;

  // Name to index in the vectors above, kept by the loader as it adds each
  // one, so lookups stay cheap however many there are.
  using NameIndex = std::map<std::string, int, std::less<>>;
  NameIndex boneIndex, slotIndex, skinIndex, animationIndex, eventIndex;

  // Owned storage behind the pointers above.
  std::vector<std::unique_ptr<Attachment>> attachmentStore;
  std::vector<std::unique_ptr<std::string>> nameStore;
};

// Counts past which a skeleton file is refused whole, with one warning naming
// the limit. Real characters and effects stay far below them; they keep a
// hostile file from costing minutes or gigabytes.
struct SkeletonLimits {
  size_t jsonValues = 2'000'000;  // numbers, texts, objects and arrays in the whole file
  size_t jsonBytes = 64u << 20;   // memory the file's parsed values take, as reckoned while parsing
  size_t bones = 10'000;
  size_t slots = 10'000;
  size_t skins = 1'000;
  size_t attachments = 100'000;  // in all skins together
  size_t constraints = 10'000;   // ik, transform and path together
  size_t animations = 10'000;
  size_t keys = 500'000;                // in all timelines of all animations together
  size_t drawOrderPlaces = 10'000'000;  // slots times draw-order keys that reorder them
  size_t meshNumbers = 10'000'000;      // uvs, vertices, triangles of all meshes, linked copies included
};
const SkeletonLimits& skeletonLimits();
// Tests lower the limits to reach them with small files; {} restores them.
void setSkeletonLimitsForTesting(const SkeletonLimits& limits);

// Reads skeleton JSON. `what` names the file in log lines. Returns null when
// the text is not usable at all (not JSON, no bones); a file with faults in
// some parts gives the parts that could be read, each fault logged.
std::shared_ptr<SkeletonData> loadSkeletonJson(std::string_view json, std::shared_ptr<Atlas> atlas, float scale,
                                               const std::string& what);

}  // namespace eng::spine
