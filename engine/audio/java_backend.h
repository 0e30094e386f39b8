// Audio backend of the Android host: every request goes to a static method of
// the engine's Java sound class, which plays it with the platform's media
// classes. Effect ids are handed out here and passed along with each call,
// so the Java side only keeps a table from these ids to its own streams.
// A one-shot effect ends by game time after its sound's length (which the
// Java side reads once per file); the Java side is told, so both forget it.
// Without a JVM (or when the class is missing) it plays nothing and still
// hands out ids.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "engine/audio/audio_engine.h"
#include "engine/audio/voice_tracker.h"

namespace eng {

class JavaAudioBackend : public AudioBackend {
 public:
  // The JNI name of the Java class with the static methods
  // playMusic(String, boolean), stopMusic(), setMusicVolume(float),
  // playEffect(int id, String, boolean loop, float volume), stopEffect(int),
  // effectEnded(int), stopAllEffects(), setEffectsVolume(float), pauseAll(),
  // resumeAll(), prefetchSounds(String[]) and int soundMillis(String).
  // Resolved once, on the calling thread (one the JVM knows the class on).
  explicit JavaAudioBackend(const std::string& className = "org/busbuddies/engine/GameSound");
  ~JavaAudioBackend() override;
  JavaAudioBackend(const JavaAudioBackend&) = delete;
  JavaAudioBackend& operator=(const JavaAudioBackend&) = delete;

  void playMusic(const std::string& file, bool loop) override;
  void stopMusic() override;
  bool isMusicPlaying() const override { return musicPlaying_; }
  void setMusicVolume(float v) override;
  // 0 for a file that is not among the assets (logged once by name).
  unsigned playEffect(const std::string& file, bool loop, float volume) override;
  void stopEffect(unsigned id) override;
  void stopAllEffects() override;
  void setEffectsVolume(float v) override;
  bool isEffectPlaying(unsigned id) const override { return effects_.isPlaying(id); }
  void pauseAll() override;
  void resumeAll() override;
  void update(float dt) override;
  // The Java side loads them ahead; missing files are left to be reported when played.
  void prefetchSounds(const std::vector<std::string>& files, uint64_t tag) override;

  bool connected() const { return class_ != nullptr; }
  // Effect ids still counted as playing (tests, diagnostics).
  size_t trackedEffects() const { return effects_.playing().size(); }

  // The length given to a sound the Java side cannot read.
  static constexpr double kUnknownLength = 10.0;

 private:
  void call(const char* method, const char* signature, ...) const;
  double lengthOf(const std::string& file);
  void* class_ = nullptr;  // global reference to the Java class
  bool musicPlaying_ = false;
  VoiceTracker effects_;
  std::unordered_map<std::string, double> lengths_;  // seconds, by file
};

}  // namespace eng
