/*
 * Tracks sounds by id in an ordered map and ages them by the time steps given to update. Starting
 * adds an entry; stopping or reaching the end erases it, so presence in the map is what playing
 * means, paused sounds included.
 */
#include "engine/audio/voice_tracker.h"

#include <algorithm>

namespace eng {

unsigned VoiceTracker::start(double duration, bool loop) {
  // If the counter wraps, 0 and ids still in the map are skipped.
  do {
    ++lastId_;
  } while (lastId_ == 0 || voices_.count(lastId_));
  voices_.emplace(lastId_, Voice{duration, loop});
  return lastId_;
}

bool VoiceTracker::stop(unsigned id) { return voices_.erase(id) != 0; }

std::vector<unsigned> VoiceTracker::stopAll() {
  std::vector<unsigned> ids = playing();
  voices_.clear();
  return ids;
}

std::vector<unsigned> VoiceTracker::playing() const {
  std::vector<unsigned> ids;
  ids.reserve(voices_.size());
  for (const auto& [id, v] : voices_) ids.push_back(id);
  return ids;
}

void VoiceTracker::pauseAll() {
  for (auto& [id, v] : voices_) v.paused = true;
}

void VoiceTracker::resumeAll() {
  for (auto& [id, v] : voices_) v.paused = false;
}

std::vector<VoiceTracker::Ended> VoiceTracker::update(double dt) {
  if (!(dt > 0)) return {};
  now_ += dt;
  std::vector<Ended> ended;
  for (auto it = voices_.begin(); it != voices_.end();) {
    Voice& v = it->second;
    if (!v.paused) v.elapsed += dt;
    if (!v.loop && !v.paused && v.elapsed >= v.duration - 1e-9) {  // margin for summed frame steps
      // Subtracts the overshoot: at now_ 5.05, a 1.0 second sound with 1.05 elapsed ended at 5.0.
      ended.push_back({it->first, now_ - (v.elapsed - v.duration)});
      it = voices_.erase(it);
    } else {
      ++it;
    }
  }
  std::stable_sort(ended.begin(), ended.end(), [](const Ended& a, const Ended& b) { return a.at < b.at; });
  return ended;
}

}  // namespace eng
