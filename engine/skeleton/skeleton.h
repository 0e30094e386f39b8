// A posed instance of a skeleton: bone locals and world transforms, slot
// colours and attachments, draw order. World space here is the skeleton's own
// space (y up, counter-clockwise rotation), which is the node's space.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "engine/skeleton/skeleton_data.h"

namespace eng::spine {

struct Bone {
  const BoneData* data = nullptr;
  int parent = -1;
  float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
  // World transform: wx = a*lx + b*ly + worldX, wy = c*lx + d*ly + worldY.
  float a = 1, b = 0, c = 0, d = 1, worldX = 0, worldY = 0;
  // The local transform the world transform was made from: the animated
  // locals, or what a constraint turned them into this frame.
  float ax = 0, ay = 0, arotation = 0, ascaleX = 1, ascaleY = 1, ashearX = 0, ashearY = 0;
  // 2.x pose model: world rotation (degrees) and scale along the bone's axes.
  float worldRotation2 = 0, worldScaleX2 = 1, worldScaleY2 = 1;
  bool flipX = false, flipY = false, worldFlipX = false, worldFlipY = false;

  void setToSetupPose();
  Vec2 localToWorld(Vec2 p) const { return {a * p.x + b * p.y + worldX, c * p.x + d * p.y + worldY}; }
  // The inverse of localToWorld (the origin for a degenerate matrix).
  Vec2 worldToLocal(Vec2 p) const;
  // World rotation of the bone's x axis, degrees counter-clockwise.
  float worldRotationX() const;
  float worldScaleX() const;
  float worldScaleY() const;
};

struct Slot {
  const SlotData* data = nullptr;
  int bone = 0;
  Color4F color;
  const Attachment* attachment = nullptr;
  const std::string* attachmentName = nullptr;  // name last resolved, to skip repeated lookups
  // Deformed vertices of the attachment (same layout as its `vertices`
  // without weights: x, y per vertex or per bone reference); empty: none.
  std::vector<float> deform;
};

struct IkConstraint {
  const IkConstraintData* data = nullptr;
  float mix = 1, softness = 0;
  int bendDirection = 1;
  bool compress = false, stretch = false;
};

struct TransformConstraint {
  const TransformConstraintData* data = nullptr;
  float mixRotate = 1, mixX = 1, mixY = 1, mixScaleX = 1, mixScaleY = 1, mixShearY = 1;
};

struct PathConstraint {
  const PathConstraintData* data = nullptr;
  float position = 0, spacing = 0, mixRotate = 1, mixX = 1, mixY = 1;
};

class Skeleton {
 public:
  explicit Skeleton(std::shared_ptr<const SkeletonData> data);

  const SkeletonData& data() const { return *data_; }
  std::vector<Bone>& bones() { return bones_; }
  const std::vector<Bone>& bones() const { return bones_; }
  std::vector<Slot>& slots() { return slots_; }
  const std::vector<Slot>& slots() const { return slots_; }
  std::vector<int>& drawOrder() { return drawOrder_; }
  const std::vector<int>& drawOrder() const { return drawOrder_; }

  Bone* findBone(std::string_view name);
  Slot* findSlot(std::string_view name);
  std::vector<IkConstraint>& ikConstraints() { return ik_; }
  std::vector<TransformConstraint>& transformConstraints() { return transform_; }
  IkConstraint* findIkConstraint(std::string_view name);
  TransformConstraint* findTransformConstraint(std::string_view name);
  std::vector<PathConstraint>& pathConstraints() { return path_; }
  PathConstraint* findPathConstraint(std::string_view name);

  void setToSetupPose();
  void setBonesToSetupPose();
  void setSlotsToSetupPose();
  void setConstraintsToSetupPose();
  // World transforms of every bone, then each constraint in the file's order
  // (bones below a constrained bone follow it).
  void updateWorldTransform();

  // Skin searched first for attachments, then the default skin. False when
  // there is no such skin (the current one stays).
  bool setSkin(std::string_view name);
  const Attachment* getAttachment(int slot, std::string_view name) const;
  // Shows the named attachment on a slot (null or "" hides it).
  void setAttachment(int slot, const std::string* name);

  // World positions of a slot's attachment: 4 corners for a region (bottom-
  // left, bottom-right, top-left, top-right), every vertex for a mesh,
  // bounding box, clipping polygon or path, 1 for a point. Returns the
  // number of vertices written (out holds x, y pairs).
  int computeWorldVertices(const Slot& slot, std::vector<float>& out) const;
  // Box of all shown region and mesh attachments; false when none is shown.
  bool bounds(Rect& out) const;
  // The first shown bounding-box attachment (in draw order, front-most
  // first) whose polygon holds a point of skeleton space; null when none.
  // `slotOut`, when given, receives its slot index.
  const Attachment* boundingBoxAt(Vec2 point, int* slotOut = nullptr) const;

  float x = 0, y = 0;  // position of the root bones
  Color4F color;       // multiplies every slot colour

 private:
  void updateBone(Bone& bone);                                // world transform from the applied values
  void updateBone2(Bone& bone);                               // 2.x model
  void updateBoneMatrix(Bone& bone, const float* transform);  // 3.x / 4.x model
  void updateBones(const std::vector<int>& list);             // applied = local, then world

  std::shared_ptr<const SkeletonData> data_;
  const Skin* skin_ = nullptr;
  std::vector<Bone> bones_;
  std::vector<Slot> slots_;
  std::vector<int> drawOrder_;
  std::vector<IkConstraint> ik_;
  std::vector<TransformConstraint> transform_;
  std::vector<PathConstraint> path_;
  // Constraints in update order.
  struct Step {
    enum Kind : uint8_t { Ik, Transform, Path } kind = Ik;
    int constraint = 0;
    std::vector<int> follow;  // bones below the constrained ones, parents first
  };
  std::vector<Step> steps_;

  friend struct ConstraintSolver;
};

}  // namespace eng::spine
