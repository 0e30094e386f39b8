// Posing a skeleton from its animations, and the per-track play queue.
//
// An animation sets the properties it keys, relative to the setup pose
// (rotation, translation and shear add to it, scale multiplies it; colours,
// constraint mixes and attachments are absolute); before a property's first
// key it takes the setup value, except in 2.x files, where it keeps the value
// it has. Properties an animation does not key keep their current value.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/skeleton/skeleton.h"

namespace eng::spine {

// Poses `skeleton` with `anim` at `time` seconds (clamped into the animation).
void applyAnimation(const Animation& anim, Skeleton& skeleton, float time);
// The same, moving each keyed property only `alpha` (0..1) of the way from
// its current value to the animation's.
void applyAnimation(const Animation& anim, Skeleton& skeleton, float time, float alpha);

struct TrackEntry {
  const Animation* animation = nullptr;
  bool loop = false;
  // Seconds played; starts below 0 while an entry on an empty track waits out its delay.
  float trackTime = 0;
  // For a queued entry: the track time of the entry before it at which this one starts.
  float startAt = 0;
  // Events have fired up to this track time (exclusive); below 0 before the first update.
  float eventsUpTo = -1;
  int completions = 0;  // loops completed (or 1 once a non-looping entry reached its end)
  // Crossfade from the entry this one replaced: seconds it lasts, seconds done.
  float mixDuration = 0, mixTime = 0;

  // Time inside the animation for the current track time.
  float animationTime() const;
  bool finished() const;  // a non-looping entry that reached its end
};

enum class AnimationEventType : uint8_t {
  Start,     // an entry became the one playing on its track
  End,       // an entry stopped playing (replaced, cleared, or the next one took over)
  Complete,  // an entry reached the end of its animation (each loop, when looping)
  Event      // a keyed event's time was passed
};

struct AnimationEvent {
  AnimationEventType type = AnimationEventType::Start;
  int track = 0;
  const Animation* animation = nullptr;
  const Event* event = nullptr;  // the keyed event, for Event
  int completions = 0;           // for Complete: how many ends reached so far
};

// Called after the state call that caused it (update, set, add, clear) has
// finished its own work, so a listener may set or queue animations itself.
using AnimationListener = std::function<void(const AnimationEvent&)>;

class AnimationState {
 public:
  static constexpr int kMaxTracks = 16;

  explicit AnimationState(std::shared_ptr<const SkeletonData> data);

  float timeScale = 1.0f;  // multiplies every update's delta
  // Crossfade length when one animation replaces another on a track and no
  // setMix pair says otherwise; 0 (the default) switches at once.
  float defaultMix = 0;
  // Crossfade length from one animation to another (either order matters).
  void setMix(const std::string& from, const std::string& to, float duration);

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

  // How much a track's animations weigh over the tracks below it (0..1, 1 by
  // default): tracks are applied in order, each mixing into the pose so far.
  void setTrackAlpha(int track, float alpha);
  float trackAlpha(int track) const;

  // One listener for every track; replaces the previous one (null: none).
  void setListener(AnimationListener listener) { listener_ = std::move(listener); }

  void update(float dt);
  void apply(Skeleton& skeleton) const;

 private:
  const Animation* find(int track, const std::string& name) const;
  void post(AnimationEventType type, int track, const TrackEntry& e, const Event* ev = nullptr);
  // Events and ends passed while the entry's track time runs from `from` to `to`.
  void passTime(int track, TrackEntry& e, float to);
  void dispatch();
  // Starts a crossfade on `track` from `from` into the entry now in front.
  void beginMix(size_t track, const TrackEntry& from);

  std::shared_ptr<const SkeletonData> data_;
  std::vector<std::deque<TrackEntry>> tracks_;  // front is the current entry
  std::vector<float> alpha_;
  std::vector<TrackEntry> fading_;  // per track: the entry faded out (animation null: none)
  std::vector<std::pair<std::pair<const Animation*, const Animation*>, float>> mixes_;
  AnimationListener listener_;
  std::vector<AnimationEvent> pending_;
  bool dispatching_ = false;
};

}  // namespace eng::spine
