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

  void setToSetupPose();
  Vec2 localToWorld(Vec2 p) const { return {a * p.x + b * p.y + worldX, c * p.x + d * p.y + worldY}; }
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

  void setToSetupPose();
  void setBonesToSetupPose();
  void setSlotsToSetupPose();
  void updateWorldTransform();

  // Skin searched first for attachments, then the default skin. False when
  // there is no such skin (the current one stays).
  bool setSkin(std::string_view name);
  const Attachment* getAttachment(int slot, std::string_view name) const;
  // Shows the named attachment on a slot (null or "" hides it).
  void setAttachment(int slot, const std::string* name);

  // World positions of a slot's attachment: 4 corners for a region (bottom-
  // left, bottom-right, top-left, top-right), every vertex for a mesh. Returns
  // the number of vertices written (out holds x, y pairs).
  int computeWorldVertices(const Slot& slot, std::vector<float>& out) const;
  // Box of all shown region and mesh attachments; false when none is shown.
  bool bounds(Rect& out) const;

  float x = 0, y = 0;  // position of the root bones
  Color4F color;       // multiplies every slot colour

 private:
  std::shared_ptr<const SkeletonData> data_;
  const Skin* skin_ = nullptr;
  std::vector<Bone> bones_;
  std::vector<Slot> slots_;
  std::vector<int> drawOrder_;
};

}  // namespace eng::spine
