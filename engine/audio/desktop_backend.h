// Desktop audio backend: FFmpeg decodes each file to PCM once (cached), and
// SDL2_mixer mixes, loops and sets volumes. Sounds named ahead are decoded
// on the sound loader's worker and taken at their first play; looping music
// not decoded yet is decoded there too and starts once ready (nothing times
// background music), so asking for it never holds up a frame; so does a
// looping effect whose decode the worker has queued or under way. Decoded
// samples stay within the budget of decoded sound: a sound that does not fit
// first has the clips nothing plays let go, and is refused with a warning
// when it still does not fit. The music plays on mixer channel 0,
// each effect on a channel of its own. Which sounds play is kept in game time
// (update(dt) once a frame), so ids and durations are right even when there is
// no audio device: then the backend stays silent. SDL_AUDIODRIVER chooses the
// driver ("dummy" in CI). Only one desktop backend should exist at a time: the
// mixer is process-wide.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/audio/audio_engine.h"
#include "engine/audio/voice_tracker.h"

struct Mix_Chunk;

namespace eng {

class DesktopAudioBackend : public AudioBackend {
 public:
  DesktopAudioBackend();
  ~DesktopAudioBackend() override;
  DesktopAudioBackend(const DesktopAudioBackend&) = delete;
  DesktopAudioBackend& operator=(const DesktopAudioBackend&) = delete;

  // False when no audio device could be opened (the backend is silent).
  bool hasDevice() const { return device_; }

  void playMusic(const std::string& file, bool loop) override;
  void stopMusic() override;
  // Music still being decoded counts once its decode says whether it plays
  // (this waits for it).
  bool isMusicPlaying() const override;
  void setMusicVolume(float v) override;
  unsigned playEffect(const std::string& file, bool loop, float volume) override;
  void stopEffect(unsigned id) override;
  void stopAllEffects() override;
  void setEffectsVolume(float v) override;
  bool isEffectPlaying(unsigned id) const override { return effectClock_.isPlaying(id); }
  void pauseAll() override;
  void resumeAll() override;
  void update(float dt) override;
  void prefetchSounds(const std::vector<std::string>& files, uint64_t tag) override;
  void releaseUnusedSounds(uint64_t sceneGeneration) override;

  // What the mixer does with a playing effect: whether its channel is sounding
  // and the channel's volume (0..1). False and -1 for an effect not playing
  // or without a channel.
  bool isMixing(unsigned id) const;
  bool isMusicMixing() const;
  float mixerVolume(unsigned id) const;
  // The samples a playing effect was started with (null for none).
  const std::vector<int16_t>* samplesOf(unsigned id) const;

 private:
  struct Clip;
  struct Voice {
    std::shared_ptr<const Clip> clip;
    int channel = -1;  // -1: silent (no device or no free channel)
    // Music or a looping effect started before its decode finished: its
    // file and path.
    std::string pendingFile{}, pendingPath{};
  };

  std::shared_ptr<const Clip> makeClip(const std::string& path);
  // The clip of `file` from the cache; one refused for the budget is not
  // kept as bad, so it is tried again when played again.
  std::shared_ptr<const Clip> clipOf(const std::string& file);
  // Lets the worker's decode of a voice never started go (nothing else waits for it).
  void forgetPending(const Voice& v);
  // Starts the looping effects whose decode has finished.
  void settleEffects();
  int startOnChannel(const Clip& clip, int channel, bool loop, float volume);
  int freeEffectChannel();
  void release(Voice& v);
  void endMusic();
  // Starts music whose decode has finished (or, with `wait`, waits for it).
  void settleMusic(bool wait);
  AudioDecodeOptions decodeOptions() const {
    return {.keepPcm = device_, .sampleRate = sampleRate_, .channels = channels_};
  }

  bool device_ = false;
  int sampleRate_ = 44100, channels_ = 2;
  ClipCache<Clip> clips_;
  VoiceTracker effectClock_, musicClock_;
  std::unordered_map<unsigned, Voice> effects_;
  std::optional<Voice> music_;
  unsigned musicVoice_ = 0;
  float musicVolume_ = 1, effectsVolume_ = 1;
  bool paused_ = false;
  bool refusedForBudget_ = false;  // by the last makeClip
  std::vector<bool> channelBusy_;  // by mixer channel; 0 is the music's
};

}  // namespace eng
