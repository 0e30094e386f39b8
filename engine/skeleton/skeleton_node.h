// Skeletal character node (Spine JSON + atlas). Created from a name: N.json
// and N.atlas plus the atlas's page pictures. Animations are set or queued on
// a track with a loop flag; the node's opacity and colour multiply the slot
// colours; its bounding box is the box of the attachments in the current
// pose. Bad files log one clear line and give an empty or partial node.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/scene/node.h"

namespace eng {

namespace spine {
class SkeletonData;
class Skeleton;
class AnimationState;
struct AnimationEvent;
struct Slot;
class SkeletonClipper;
}  // namespace spine

class SkeletonAnimation : public Node {
 public:
  // From "N.json" and "N.atlas"; never null (an empty node when loading fails).
  static SkeletonAnimation* createWithFile(const std::string& jsonFile, const std::string& atlasFile,
                                           float scale = 1.0f);
  // Shorthand: name N means N.json + N.atlas.
  static SkeletonAnimation* createWithName(const std::string& name, float scale = 1.0f);
  SkeletonAnimation();
  ~SkeletonAnimation() override;

  // Replaces the track's current animation. Unknown names are logged once and
  // the track keeps playing what it played.
  void setAnimation(int track, const std::string& name, bool loop);
  // Plays after the current entry (a looping current entry gives way at its
  // next loop end), after `delay` seconds.
  void addAnimation(int track, const std::string& name, bool loop, float delay = 0);
  void clearTrack(int track);
  // Name of the animation playing on a track now ("" when none).
  std::string currentAnimationName(int track = 1) const;
  // Attachments are looked up in this skin first, then in "default".
  bool setSkin(const std::string& name);
  void setToSetupPose();
  void setBonesToSetupPose();
  void setSlotsToSetupPose();
  // Called for each start, end, complete and keyed event of the node's
  // animations, from within the node's update (null: none).
  void setAnimationListener(std::function<void(const spine::AnimationEvent&)> listener);
  // Name of the front-most bounding-box attachment under a point given in
  // world space ("" when none, or when the node is empty).
  std::string boundingBoxAt(Vec2 worldPoint) const;
  float timeScale = 1.0f;  // animation speed multiplier, set directly by screens
  bool debugBones = false;
  bool debugSlots = false;

  bool isLoaded() const { return skeleton_ != nullptr; }
  const std::string& skeletonName() const { return name_; }
  spine::Skeleton* skeleton() const { return skeleton_.get(); }
  spine::AnimationState* state() const { return state_.get(); }

  void update(float dt) override;
  void draw(Renderer& renderer, const AffineTransform& world) override;
  void onEnter() override;
  // Box of the attachments in the current pose (empty at the origin when none
  // is shown), in the parent's space; the same box in world space.
  Rect boundingBox() const override;
  Rect worldBoundingBox() const override;
  const char* typeName() const override { return "skeleton"; }

 private:
  Rect poseBounds() const;  // in the node's own space
  void drawSlot(Renderer& renderer, const AffineTransform& world, const Color4F& node, const spine::Slot& slot,
                const spine::SkeletonClipper* clipper);

  std::string name_;
  std::shared_ptr<spine::SkeletonData> data_;
  std::unique_ptr<spine::Skeleton> skeleton_;
  std::unique_ptr<spine::AnimationState> state_;
};

}  // namespace eng
