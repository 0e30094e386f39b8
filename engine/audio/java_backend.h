// Audio backend of the Android host: every request goes to a static method of
// the engine's Java sound class, which plays it with the platform's media
// classes. Effect ids are handed out here and passed along with each call,
// so the Java side only keeps a table from these ids to its own streams.
// Without a JVM (or when the class is missing) it plays nothing and still
// hands out ids.
#pragma once

#include <set>
#include <string>

#include "engine/audio/audio_engine.h"

namespace eng {

class JavaAudioBackend : public AudioBackend {
 public:
  // The JNI name of the Java class with the static methods
  // playMusic(String, boolean), stopMusic(), setMusicVolume(float),
  // playEffect(int id, String, boolean loop, float volume), stopEffect(int),
  // stopAllEffects(), setEffectsVolume(float), pauseAll(), resumeAll().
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
  // The Java side cannot tell when a one-shot sound has ended: an effect
  // counts as playing until it is stopped.
  bool isEffectPlaying(unsigned id) const override { return playing_.count(id) != 0; }
  void pauseAll() override;
  void resumeAll() override;

  bool connected() const { return class_ != nullptr; }

 private:
  void call(const char* method, const char* signature, ...) const;
  void* class_ = nullptr;  // global reference to the Java class
  bool musicPlaying_ = false;
  unsigned lastId_ = 0;
  std::set<unsigned> playing_;
};

}  // namespace eng
