#include "engine/skeleton/animation_state.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"

namespace eng::spine {

// --- Applying an animation -----------------------------------------------------

namespace {

// Index of the last key at or before t (t must not be before the first key).
size_t keyAt(const std::vector<float>& times, float t) {
  return static_cast<size_t>(std::upper_bound(times.begin(), times.end(), t) - times.begin()) - 1;
}

float setupValue(const Skeleton& sk, const CurveTimeline& tl, Property p) {
  if (tl.slot) {
    const Color4F& c = sk.data().slots[tl.target].color;
    return p == Property::R ? c.r : p == Property::G ? c.g : p == Property::B ? c.b : c.a;
  }
  const BoneData& b = sk.data().bones[tl.target];
  switch (p) {
    case Property::Rotate:
      return b.rotation;
    case Property::X:
      return b.x;
    case Property::Y:
      return b.y;
    case Property::ScaleX:
      return b.scaleX;
    case Property::ScaleY:
      return b.scaleY;
    case Property::ShearX:
      return b.shearX;
    case Property::ShearY:
      return b.shearY;
    default:
      return 0;
  }
}

void write(Skeleton& sk, const CurveTimeline& tl, Property p, float v) {
  if (tl.slot) {
    Color4F& c = sk.slots()[tl.target].color;
    v = std::clamp(v, 0.0f, 1.0f);
    (p == Property::R ? c.r : p == Property::G ? c.g : p == Property::B ? c.b : c.a) = v;
    return;
  }
  Bone& b = sk.bones()[tl.target];
  switch (p) {
    case Property::Rotate:
      b.rotation = v;
      break;
    case Property::X:
      b.x = v;
      break;
    case Property::Y:
      b.y = v;
      break;
    case Property::ScaleX:
      b.scaleX = v;
      break;
    case Property::ScaleY:
      b.scaleY = v;
      break;
    case Property::ShearX:
      b.shearX = v;
      break;
    case Property::ShearY:
      b.shearY = v;
      break;
    default:
      break;
  }
}

void applyCurveTimeline(const CurveTimeline& tl, Skeleton& sk, float time) {
  const int n = tl.channels;
  if (time < tl.times[0]) {
    for (int ch = 0; ch < n; ++ch) write(sk, tl, tl.props[ch], setupValue(sk, tl, tl.props[ch]));
    return;
  }
  size_t i = keyAt(tl.times, time);
  const float* from = &tl.values[i * n];
  float v[4];
  if (i + 1 == tl.times.size()) {
    std::copy_n(from, n, v);
  } else {
    const float* to = from + n;
    float p = (time - tl.times[i]) / (tl.times[i + 1] - tl.times[i]);
    for (int ch = 0; ch < n; ++ch) {
      float delta = to[ch] - from[ch];
      if (tl.props[ch] == Property::Rotate && tl.shortestRotation) delta -= 360 * std::floor(delta / 360 + 0.5f);
      v[ch] = from[ch] + delta * tl.curves[i * n + ch].apply(p);
    }
  }
  for (int ch = 0; ch < n; ++ch) {
    Property p = tl.props[ch];
    float setup = tl.slot ? 0 : setupValue(sk, tl, p);
    float value = tl.slot ? v[ch] : p == Property::ScaleX || p == Property::ScaleY ? setup * v[ch] : setup + v[ch];
    write(sk, tl, p, value);
  }
}

}  // namespace

void applyAnimation(const Animation& anim, Skeleton& sk, float time) {
  time = std::clamp(time, 0.0f, anim.duration);
  for (const CurveTimeline& tl : anim.curves) applyCurveTimeline(tl, sk, time);
  for (const AttachmentTimeline& tl : anim.attachments) {
    const std::string* name =
        time < tl.times[0] ? &sk.data().slots[tl.slot].attachment : tl.names[keyAt(tl.times, time)];
    sk.setAttachment(tl.slot, name);
  }
  const DrawOrderTimeline& dot = anim.drawOrder;
  if (!dot.times.empty()) {
    std::vector<int>& order = sk.drawOrder();
    const std::vector<int>* keyed = time < dot.times[0] ? nullptr : &dot.orders[keyAt(dot.times, time)];
    if (keyed && keyed->size() == order.size()) {
      order = *keyed;
    } else {
      for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    }
  }
}

// --- Track entries ---------------------------------------------------------------

float TrackEntry::animationTime() const {
  float t = std::max(0.0f, trackTime), dur = animation->duration;
  if (dur <= 0) return 0;
  return loop ? std::fmod(t, dur) : std::min(t, dur);
}

bool TrackEntry::finished() const { return !loop && trackTime >= animation->duration; }

// --- Animation state -------------------------------------------------------------

AnimationState::AnimationState(std::shared_ptr<const SkeletonData> data) : data_(std::move(data)) {}

const Animation* AnimationState::find(int track, const std::string& name) const {
  if (track < 0 || track >= kMaxTracks) {
    logWarnOnce("skeleton-track:" + std::to_string(track), "skeleton %s: track %d is out of range (0..%d)",
                data_->name.c_str(), track, kMaxTracks - 1);
    return nullptr;
  }
  const Animation* a = data_->findAnimation(name);
  if (!a)
    logWarnOnce("skeleton-anim:" + data_->name + "/" + name, "skeleton %s: no animation '%s'; keeps playing",
                data_->name.c_str(), name.c_str());
  return a;
}

bool AnimationState::setAnimation(int track, const std::string& name, bool loop) {
  const Animation* a = find(track, name);
  if (!a) return false;
  if (static_cast<int>(tracks_.size()) <= track) tracks_.resize(track + 1);
  auto& q = tracks_[track];
  q.clear();
  q.push_back({a, loop, 0, 0});
  return true;
}

bool AnimationState::addAnimation(int track, const std::string& name, bool loop, float delay) {
  const Animation* a = find(track, name);
  if (!a) return false;
  if (!(delay > 0)) delay = 0;
  if (static_cast<int>(tracks_.size()) <= track) tracks_.resize(track + 1);
  auto& q = tracks_[track];
  if (q.empty()) {
    q.push_back({a, loop, -delay, 0});
    return true;
  }
  const TrackEntry& last = q.back();
  float t = std::max(0.0f, last.trackTime), dur = last.animation->duration;
  float end = dur <= 0 ? t : last.loop ? dur * (std::floor(t / dur) + 1) : std::max(dur, t);
  q.push_back({a, loop, 0, end + delay});
  return true;
}

void AnimationState::clearTrack(int track) {
  if (track >= 0 && track < static_cast<int>(tracks_.size())) tracks_[track].clear();
}

void AnimationState::clearTracks() { tracks_.clear(); }

const TrackEntry* AnimationState::current(int track) const {
  if (track < 0 || track >= static_cast<int>(tracks_.size()) || tracks_[track].empty()) return nullptr;
  return &tracks_[track].front();
}

size_t AnimationState::queued(int track) const {
  if (track < 0 || track >= static_cast<int>(tracks_.size()) || tracks_[track].empty()) return 0;
  return tracks_[track].size() - 1;
}

void AnimationState::update(float dt) {
  float d = dt * timeScale;
  if (!(d > 0)) return;
  for (auto& q : tracks_) {
    if (q.empty()) continue;
    q.front().trackTime += d;
    while (q.size() > 1 && q.front().trackTime >= q[1].startAt) {
      float excess = q.front().trackTime - q[1].startAt;
      q.pop_front();
      q.front().trackTime = excess;
    }
    // With nothing waiting, keep the clock small (and precise over hours):
    // whole loops and time past the end of a finished entry change nothing
    // that is shown or queued.
    if (q.size() == 1) {
      TrackEntry& e = q.front();
      float dur = e.animation->duration;
      if (e.loop && dur > 0 && e.trackTime >= dur)
        e.trackTime = std::fmod(e.trackTime, dur);
      else if (!e.loop && e.trackTime > dur)
        e.trackTime = dur;
    }
  }
}

void AnimationState::apply(Skeleton& skeleton) const {
  for (const auto& q : tracks_)
    if (!q.empty()) applyAnimation(*q.front().animation, skeleton, q.front().animationTime());
}

}  // namespace eng::spine
