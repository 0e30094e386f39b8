// Shared, read-only description of a skeleton: bones, slots, skins with their
// attachments, animations. Loaded once from JSON + atlas and shared by every
// node showing that character.
#pragma once

#include <cstdint>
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
};

struct SlotData {
  std::string name;
  int bone = 0;
  Color4F color;
  std::string attachment;  // shown in the setup pose; "" for none
  BlendMode blend = BlendMode::Normal;
};

enum class AttachmentType : uint8_t { Region, Mesh };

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

  bool weighted() const { return !bones.empty(); }
};

struct Skin {
  std::string name;
  // Per slot index: attachment name -> attachment.
  std::vector<std::unordered_map<std::string, const Attachment*>> attachments;
  const Attachment* find(int slot, std::string_view name) const;
};

// --- Animations -----------------------------------------------------------

// What a channel of a curve timeline drives.
enum class Property : uint8_t { Rotate, X, Y, ScaleX, ScaleY, ShearX, ShearY, R, G, B, A };

// Interpolation from one key to the next.
struct Curve {
  enum Kind : uint8_t { Linear, Stepped, Bezier };
  Kind kind = Linear;
  float cx1 = 0, cy1 = 0, cx2 = 1, cy2 = 1;  // normalised control points of a Bézier
  // Fraction of the way to the next key for a time fraction p in 0..1.
  float apply(float p) const;
};

// Keys of 1 to 4 numbers, each channel driving one property of a bone
// (rotate, translate, scale, shear) or a slot (colour).
struct CurveTimeline {
  int target = 0;  // bone or slot index
  bool slot = false;
  bool shortestRotation = true;  // older files turn the short way between keys
  int channels = 1;
  Property props[4] = {};
  std::vector<float> times;
  std::vector<float> values;  // times.size() * channels
  std::vector<Curve> curves;  // times.size() * channels; curve to the next key
};

struct AttachmentTimeline {
  int slot = 0;
  std::vector<float> times;
  std::vector<const std::string*> names;  // null hides the attachment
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
};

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
  std::shared_ptr<Atlas> atlas;

  int findBone(std::string_view name) const;
  int findSlot(std::string_view name) const;
  const Skin* findSkin(std::string_view name) const;
  const Animation* findAnimation(std::string_view name) const;

  // Owned storage behind the pointers above.
  std::vector<std::unique_ptr<Attachment>> attachmentStore;
  std::vector<std::unique_ptr<std::string>> nameStore;
};

// Reads skeleton JSON. `what` names the file in log lines. Returns null when
// the text is not usable at all (not JSON, no bones); a file with faults in
// some parts gives the parts that could be read, each fault logged.
std::shared_ptr<SkeletonData> loadSkeletonJson(std::string_view json, std::shared_ptr<Atlas> atlas, float scale,
                                               const std::string& what);

}  // namespace eng::spine
