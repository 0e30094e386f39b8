// Bookkeeping shared by the audio backends: which sounds play, under which
// ids, and when a one-shot sound ends in game time. Also the per-file cache of
// decoded clips.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/audio/audio_decoder.h"

namespace eng {

// Sounds in game time. Ids start at 1 and are never handed out twice while
// the tracker lives, so a stale id can never stop a newer sound.
class VoiceTracker {
 public:
  struct Ended {
    unsigned id = 0;
    double at = 0;  // game time the sound reached its end
  };

  unsigned start(double duration, bool loop);  // never 0
  bool stop(unsigned id);                      // false when it was not playing
  std::vector<unsigned> stopAll();             // the ids that were playing
  bool isPlaying(unsigned id) const { return voices_.count(id) != 0; }
  std::vector<unsigned> playing() const;

  // Sounds playing now stop advancing until resumed; later ones start normally.
  void pauseAll();
  void resumeAll();

  // Advances game time; returns the one-shot sounds that reached their end,
  // in the order they ended. They are no longer playing.
  std::vector<Ended> update(double dt);
  double now() const { return now_; }

 private:
  struct Voice {
    double duration = 0;
    bool loop = false;
    double elapsed = 0;
    bool paused = false;
  };
  std::map<unsigned, Voice> voices_;
  unsigned lastId_ = 0;
  double now_ = 0;
};

// Decoded clips by resolved file path, each made once; a bad file is kept as
// null so it is neither decoded nor reported again. Scene changes are counted
// in generations: a screen still on stage while the next one comes in (the
// outgoing side of a transition) keeps playing its sounds, so a clip stays
// until a generation has passed without it being played.
template <class Clip>
class ClipCache {
 public:
  using Make = std::function<std::shared_ptr<const Clip>(const std::string& path)>;
  explicit ClipCache(Make make) : make_(std::move(make)) {}

  // Null for a missing or bad file.
  std::shared_ptr<const Clip> get(const std::string& file) {
    std::string path = findAudioAsset(file);
    if (path.empty()) return nullptr;
    auto [it, added] = clips_.try_emplace(path);
    if (added) it->second.clip = make_(path);
    it->second.usedIn = generation_;
    return it->second.clip;
  }
  // Whether the file at `path` was made (or found bad) already.
  bool has(const std::string& path) const { return clips_.count(path) != 0; }
  void clear() { clips_.clear(); }
  // Forgets what is known of `path` (a file refused for now, to be tried again).
  void forget(const std::string& path) { clips_.erase(path); }
  // Forgets every decoded clip no voice is playing (memory is short); the
  // files found bad stay known. Returns how many went.
  size_t releaseIdle() {
    return std::erase_if(clips_, [](const auto& kv) { return kv.second.clip && kv.second.clip.use_count() <= 1; });
  }
  // At scene generation `generation`: forgets every clip no voice is playing
  // that was last played before the generation just gone.
  void releaseUnused(uint64_t generation) {
    generation_ = generation;
    std::erase_if(clips_, [generation](const auto& kv) {
      return kv.second.clip.use_count() <= 1 && kv.second.usedIn + 1 < generation;
    });
  }

 private:
  struct Entry {
    std::shared_ptr<const Clip> clip;
    uint64_t usedIn = 0;  // the generation it was last played in
  };
  Make make_;
  std::unordered_map<std::string, Entry> clips_;
  uint64_t generation_ = 0;
};

}  // namespace eng
