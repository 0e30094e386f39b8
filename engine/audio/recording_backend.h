// Recording audio backend: plays nothing, remembers everything. It follows
// game time through update(dt) and knows each file's duration (decoded with
// the same FFmpeg code as the desktop backend), so a test can see which sounds
// play, at what volume, and whether a one-shot sound ended by itself or was
// cut off.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/audio/audio_engine.h"
#include "engine/audio/voice_tracker.h"

namespace eng {

struct RecordedSound {
  enum class End { Playing, Finished, Stopped };
  bool music = false;
  unsigned id = 0;  // the effect id; 0 for music
  std::string file;
  bool loop = false;
  double duration = 0;  // of the file, seconds
  double start = 0;     // game time
  double stop = -1;     // game time it ended; -1 while playing
  End end = End::Playing;
  float volume = 1;  // its current volume (the last one once it ended)

  bool playing() const { return end == End::Playing; }
};

class RecordingAudioBackend : public AudioBackend {
 public:
  RecordingAudioBackend();

  void playMusic(const std::string& file, bool loop) override;
  void stopMusic() override;
  bool isMusicPlaying() const override;
  void setMusicVolume(float v) override;
  unsigned playEffect(const std::string& file, bool loop, float volume) override;
  void stopEffect(unsigned id) override;
  void stopAllEffects() override;
  void setEffectsVolume(float v) override;
  bool isEffectPlaying(unsigned id) const override;
  void pauseAll() override;
  void resumeAll() override;
  void update(float dt) override;

  // Every sound that started, music and effects, in the order they started.
  const std::vector<RecordedSound>& sounds() const { return sounds_; }
  // The effect started under `id`, if any.
  std::optional<RecordedSound> effect(unsigned id) const;
  // The sounds started from `file`, in order.
  std::vector<RecordedSound> soundsOf(const std::string& file) const;
  std::vector<unsigned> playingEffects() const { return effects_.playing(); }
  // The music now playing, if any.
  std::optional<RecordedSound> music() const;

  double time() const { return effects_.now(); }
  float musicVolume() const { return musicVolume_; }
  float effectsVolume() const { return effectsVolume_; }
  bool paused() const { return paused_; }
  // Duration of a sound asset, or nullopt for a missing or bad file.
  std::optional<double> duration(const std::string& file);

  // Forgets everything: the log, the clock, the volumes (files stay cached).
  void reset() override;

 private:
  struct Clip {
    double duration = 0;
  };
  void end(size_t index, RecordedSound::End how, double at);
  void endEffect(unsigned id, RecordedSound::End how, double at);
  void endMusic(RecordedSound::End how, double at);

  ClipCache<Clip> clips_;
  VoiceTracker effects_, musicClock_;
  std::vector<RecordedSound> sounds_;
  std::unordered_map<unsigned, size_t> effectIndex_;  // effect id -> index in sounds_
  std::optional<size_t> music_;                       // index in sounds_ of the music playing
  unsigned musicVoice_ = 0;
  float musicVolume_ = 1, effectsVolume_ = 1;
  bool paused_ = false;
};

}  // namespace eng
