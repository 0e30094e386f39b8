// Audio engine: one looping (or not) background track and sound effects with
// ids. Volumes are 0..1; the effects volume applies to playing and future
// effects; sounds start even at volume 0. Backends: the desktop one (FFmpeg
// decodes, SDL2_mixer mixes; silent when there is no device) and a recording
// one for tests. Bad files log one line and play nothing (id 0).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace eng {

class AudioBackend;

// What the audio engine did, for traces and tests.
struct AudioEvent {
  enum class Kind {
    MusicPlay,
    MusicStop,
    MusicVolume,
    EffectPlay,
    EffectStop,
    EffectStopAll,
    EffectsVolume,
    PauseAll,
    ResumeAll
  };
  Kind kind = Kind::MusicPlay;
  std::string file{};
  bool loop = false;
  unsigned id = 0;
  float value = 0;
};

class AudioEngine {
 public:
  static AudioEngine& instance();
  // Replaces the backend (default: the recording backend).
  void setBackend(std::unique_ptr<AudioBackend> backend);
  AudioBackend& backend();

  void playBackgroundMusic(const std::string& file, bool loop = true);
  void stopBackgroundMusic();
  bool isBackgroundMusicPlaying() const;
  void setBackgroundMusicVolume(float v);
  float getBackgroundMusicVolume() const { return musicVolume_; }

  // Returns a non-zero id when the effect started, 0 otherwise.
  unsigned playEffect(const std::string& file, bool loop = false);
  void stopEffect(unsigned id);  // unknown or finished ids: no-op
  void stopAllEffects();
  void setEffectsVolume(float v);
  float getEffectsVolume() const { return effectsVolume_; }
  bool isEffectPlaying(unsigned id) const;

  void pauseAll();  // application to the background
  void resumeAll();

  // Has these sound files decoded ahead, in place of those named before and
  // not played yet, tagged with the scene generation (backends that decode
  // nothing themselves ignore it). Playing one before it is ready decodes it
  // then, as without this.
  void prefetchSounds(const std::vector<std::string>& files);

  // Advances game time for backends that follow the game clock (recording).
  void update(float dt);

  // Asked before every effect starts: false refuses it (no sound, id 0).
  // Stays across reset.
  void setEffectGate(bool (*gate)()) { effectGate_ = gate; }

  void setObserver(std::function<void(const AudioEvent&)> fn) { observer_ = std::move(fn); }
  // Resets volumes and stops everything (between tests).
  void reset();

 private:
  AudioEngine();
  ~AudioEngine();
  void notify(const AudioEvent& e) {
    if (observer_) observer_(e);
  }
  std::unique_ptr<AudioBackend> backend_;
  float musicVolume_ = 1, effectsVolume_ = 1;
  uint64_t releasedAtGeneration_ = 0;
  std::function<void(const AudioEvent&)> observer_;
  bool (*effectGate_)() = nullptr;
};

// Backend interface.
class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  virtual void playMusic(const std::string& file, bool loop) = 0;
  virtual void stopMusic() = 0;
  virtual bool isMusicPlaying() const = 0;
  virtual void setMusicVolume(float v) = 0;
  virtual unsigned playEffect(const std::string& file, bool loop, float volume) = 0;
  virtual void stopEffect(unsigned id) = 0;
  virtual void stopAllEffects() = 0;
  virtual void setEffectsVolume(float v) = 0;
  virtual bool isEffectPlaying(unsigned id) const = 0;
  virtual void pauseAll() = 0;
  virtual void resumeAll() = 0;
  virtual void update(float dt) { (void)dt; }
  // Decodes these files ahead of their first play, in place of those named
  // before and not played yet; `tag` is the scene generation they were
  // named in.
  virtual void prefetchSounds(const std::vector<std::string>& files, uint64_t tag) {
    (void)files;
    (void)tag;
  }
  // Drops decoded sounds nothing is playing (after a scene change to
  // `sceneGeneration`).
  virtual void releaseUnusedSounds(uint64_t sceneGeneration) { (void)sceneGeneration; }
  // Back to a fresh state between tests: nothing playing.
  virtual void reset() {
    stopMusic();
    stopAllEffects();
  }
};

}  // namespace eng
