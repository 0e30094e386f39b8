#include "engine/audio/audio_engine.h"

#include <algorithm>
#include <cmath>

#ifdef __ANDROID__
#include "engine/audio/java_backend.h"
#else
#include "engine/audio/recording_backend.h"
#endif
#include "engine/director/director.h"

namespace eng {

namespace {

// Until a host chooses: on Android the Java media classes (the desktop's
// decoder is not built there), elsewhere the recording backend.
#ifdef __ANDROID__
using DefaultBackend = JavaAudioBackend;
#else
using DefaultBackend = RecordingAudioBackend;
#endif

// NaN needs its own test because std::clamp would hand it back unchanged. Otherwise 1.7 becomes 1
// and -0.2 becomes 0.
float clampVolume(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

}  // namespace

AudioEngine& AudioEngine::instance() {
  static AudioEngine engine;
  return engine;
}

// Starts with a default backend, so backend_ can be used without a null check from the first call
// on.
AudioEngine::AudioEngine() : backend_(std::make_unique<DefaultBackend>()) {}

AudioEngine::~AudioEngine() = default;

void AudioEngine::setBackend(std::unique_ptr<AudioBackend> backend) {
  // The old backend goes first, so its sounds stop before the new one plays.
  backend_.reset();
  // Null selects the platform's default, so backend_ is set again when this returns.
  backend_ = backend ? std::move(backend) : std::make_unique<DefaultBackend>();
  // A new backend does not know the current volumes. No event is sent, as they have not changed.
  backend_->setMusicVolume(musicVolume_);
  backend_->setEffectsVolume(effectsVolume_);
}

AudioBackend& AudioEngine::backend() { return *backend_; }

// --- Music ----------------------------------------------------------------------------

void AudioEngine::playBackgroundMusic(const std::string& file, bool loop) {
  backend_->playMusic(file, loop);
  // Sent whether or not the backend could play the file; it records the request.
  notify({.kind = AudioEvent::Kind::MusicPlay, .file = file, .loop = loop});
}

void AudioEngine::stopBackgroundMusic() {
  backend_->stopMusic();
  notify({.kind = AudioEvent::Kind::MusicStop});
}

bool AudioEngine::isBackgroundMusicPlaying() const { return backend_->isMusicPlaying(); }

void AudioEngine::setBackgroundMusicVolume(float v) {
  musicVolume_ = clampVolume(v);
  backend_->setMusicVolume(musicVolume_);
  // Listeners get the clamped value, not the argument.
  notify({.kind = AudioEvent::Kind::MusicVolume, .value = musicVolume_});
}

// --- Effects --------------------------------------------------------------------------

unsigned AudioEngine::playEffect(const std::string& file, bool loop) {
  if (effectGate_ && !effectGate_()) return 0;
  unsigned id = backend_->playEffect(file, loop, effectsVolume_);
  notify({.kind = AudioEvent::Kind::EffectPlay, .file = file, .loop = loop, .id = id});
  return id;
}

void AudioEngine::stopEffect(unsigned id) {
  // Id 0 stands for no effect and is not passed to the backend, but the event is still sent.
  if (id != 0) backend_->stopEffect(id);
  notify({.kind = AudioEvent::Kind::EffectStop, .id = id});
}

void AudioEngine::stopAllEffects() {
  backend_->stopAllEffects();
  notify({.kind = AudioEvent::Kind::EffectStopAll});
}

void AudioEngine::setEffectsVolume(float v) {
  effectsVolume_ = clampVolume(v);
  backend_->setEffectsVolume(effectsVolume_);
  notify({.kind = AudioEvent::Kind::EffectsVolume, .value = effectsVolume_});
}

// Id 0 gives false without asking the backend.
bool AudioEngine::isEffectPlaying(unsigned id) const { return id != 0 && backend_->isEffectPlaying(id); }

// --- Application state ------------------------------------------------------------------

void AudioEngine::pauseAll() {
  backend_->pauseAll();
  notify({.kind = AudioEvent::Kind::PauseAll});
}

void AudioEngine::resumeAll() {
  backend_->resumeAll();
  notify({.kind = AudioEvent::Kind::ResumeAll});
}

void AudioEngine::prefetchSounds(const std::vector<std::string>& files) {
  // Tagged with the current scene generation, the same counter that update later passes to
  // releaseUnusedSounds.
  backend_->prefetchSounds(files, Director::instance().sceneGeneration());
}

void AudioEngine::update(float dt) {
  // A zero or negative step does not advance the backend, but the scene check below still runs.
  if (dt > 0) backend_->update(dt);
  // The sounds of a screen that went are decoded again when wanted.
  if (const uint64_t g = Director::instance().sceneGeneration(); g != releasedAtGeneration_) {
    // Remembered so that the release happens once per change and not on every frame.
    releasedAtGeneration_ = g;
    backend_->releaseUnusedSounds(g);
  }
}

void AudioEngine::reset() {
  backend_->reset();
  // The volumes return to full and are handed to the backend again. No events are sent for this.
  musicVolume_ = effectsVolume_ = 1;
  backend_->setMusicVolume(1);
  backend_->setEffectsVolume(1);
}

}  // namespace eng
