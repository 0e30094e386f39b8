// Posing a skeleton from its animations, and the per-track play queue.
//
// An animation sets the properties it keys, relative to the setup pose
// (rotation, translation and shear add to it, scale multiplies it; colours
// and attachments are absolute); before a property's first key it takes the
// setup value. Properties an animation does not key keep their current value.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/skeleton/skeleton.h"

namespace eng::spine {

// Poses `skeleton` with `anim` at `time` seconds (clamped into the animation).
void applyAnimation(const Animation& anim, Skeleton& skeleton, float time);

struct TrackEntry {
  const Animation* animation = nullptr;
  bool loop = false;
  // Seconds played; starts below 0 while an entry on an empty track waits out its delay.
  float trackTime = 0;
  // For a queued entry: the track time of the entry before it at which this one starts.
  float startAt = 0;

  // Time inside the animation for the current track time.
  float animationTime() const;
  bool finished() const;  // a non-looping entry that reached its end
};

class AnimationState {
 public:
  static constexpr int kMaxTracks = 16;

  explicit AnimationState(std::shared_ptr<const SkeletonData> data);

  float timeScale = 1.0f;  // multiplies every update's delta

  // Replaces the track's current entry and drops its queue. An unknown name
  // or bad track is logged once and changes nothing; false then.
  bool setAnimation(int track, const std::string& name, bool loop);
  // Queues after the track's last entry: it starts `delay` seconds after that
  // entry's end (for a looping entry, the end of the loop running when it was
  // queued). On an empty track it becomes current at once and waits `delay`.
  bool addAnimation(int track, const std::string& name, bool loop, float delay);
  void clearTrack(int track);
  void clearTracks();

  // The entry playing on a track, or null.
  const TrackEntry* current(int track) const;
  // Entries waiting behind the current one.
  size_t queued(int track) const;

  void update(float dt);
  void apply(Skeleton& skeleton) const;

 private:
  const Animation* find(int track, const std::string& name) const;

  std::shared_ptr<const SkeletonData> data_;
  std::vector<std::deque<TrackEntry>> tracks_;  // front is the current entry
};

}  // namespace eng::spine
