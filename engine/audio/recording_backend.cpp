/*
 * Simulates playback without sound and keeps a record of each music track or effect that was
 * started. Only a file's duration is used; the voice trackers turn it into an end as update()
 * advances the time. Records are appended to sounds_ in start order and stay there after the sound
 * ends, until reset(). music_ and effectIndex_ hold positions in that vector, so stops, finishes
 * and volume changes are written into the matching record.
 */
#include "engine/audio/recording_backend.h"

#include <algorithm>

namespace eng {

RecordingAudioBackend::RecordingAudioBackend()
    : clips_([](const std::string& path) -> std::shared_ptr<const Clip> {
        // Samples are not kept, since only the duration is needed; a failed load gives a null
        // clip, which callers treat as nothing to play.
        auto audio = loadAudioFile(path, AudioDecodeOptions{.keepPcm = false});
        return audio ? std::make_shared<const Clip>(Clip{audio->duration}) : nullptr;
      }) {}

// --- Music ------------------------------------------------------------------------

void RecordingAudioBackend::playMusic(const std::string& file, bool loop) {
  // The old track ends before the new file is loaded, so a file that fails to load leaves no
  // music.
  endMusic(RecordedSound::End::Stopped, time());
  auto clip = clips_.get(file);
  if (!clip) return;
  musicVoice_ = musicClock_.start(clip->duration, loop);
  // The size before push_back is the new record's index: with three records, music_ becomes 3. An
  // index stays valid when the vector reallocates, unlike a pointer.
  music_ = sounds_.size();
  sounds_.push_back(
      {.music = true, .file = file, .loop = loop, .duration = clip->duration, .start = time(), .volume = musicVolume_});
}

void RecordingAudioBackend::stopMusic() { endMusic(RecordedSound::End::Stopped, time()); }

bool RecordingAudioBackend::isMusicPlaying() const { return music_.has_value(); }

void RecordingAudioBackend::setMusicVolume(float v) {
  musicVolume_ = v;
  if (music_) sounds_[*music_].volume = v;
}

std::optional<RecordedSound> RecordingAudioBackend::music() const {
  if (!music_) return std::nullopt;
  return sounds_[*music_];
}

// --- Effects -----------------------------------------------------------------------

unsigned RecordingAudioBackend::playEffect(const std::string& file, bool loop, float volume) {
  auto clip = clips_.get(file);
  if (!clip) return 0;
  unsigned id = effects_.start(clip->duration, loop);
  effectIndex_[id] = sounds_.size();
  sounds_.push_back(
      {.id = id, .file = file, .loop = loop, .duration = clip->duration, .start = time(), .volume = volume});
  return id;
}

void RecordingAudioBackend::stopEffect(unsigned id) {
  // The record changes only if the tracker stopped something, so an effect that already finished
  // keeps its Finished mark and stop time.
  if (effects_.stop(id)) endEffect(id, RecordedSound::End::Stopped, time());
}

void RecordingAudioBackend::stopAllEffects() {
  for (unsigned id : effects_.stopAll()) endEffect(id, RecordedSound::End::Stopped, time());
}

void RecordingAudioBackend::setEffectsVolume(float v) {
  effectsVolume_ = v;
  // Records of ended effects keep their last volume. at() relies on playEffect having entered each
  // started id in effectIndex_.
  for (unsigned id : effects_.playing()) sounds_[effectIndex_.at(id)].volume = v;
}

bool RecordingAudioBackend::isEffectPlaying(unsigned id) const { return effects_.isPlaying(id); }

std::optional<RecordedSound> RecordingAudioBackend::effect(unsigned id) const {
  // Ended effects are found too, because their index entries stay until reset().
  auto it = effectIndex_.find(id);
  if (it == effectIndex_.end()) return std::nullopt;
  return sounds_[it->second];
}

std::vector<RecordedSound> RecordingAudioBackend::soundsOf(const std::string& file) const {
  std::vector<RecordedSound> out;
  // Matches the name exactly as it was passed to the play call, not a resolved path.
  std::copy_if(sounds_.begin(), sounds_.end(), std::back_inserter(out),
               [&](const RecordedSound& s) { return s.file == file; });
  return out;
}

// --- Time, pause, bookkeeping --------------------------------------------------------

void RecordingAudioBackend::pauseAll() {
  paused_ = true;
  effects_.pauseAll();
  musicClock_.pauseAll();
}

void RecordingAudioBackend::resumeAll() {
  paused_ = false;
  effects_.resumeAll();
  musicClock_.resumeAll();
}

void RecordingAudioBackend::update(float dt) {
  // Natural ends take their stop time from the tracker's event, while explicit stops use time().
  for (const auto& e : effects_.update(dt)) endEffect(e.id, RecordedSound::End::Finished, e.at);
  for (const auto& e : musicClock_.update(dt))
    if (e.id == musicVoice_) endMusic(RecordedSound::End::Finished, e.at);
}

std::optional<double> RecordingAudioBackend::duration(const std::string& file) {
  // Asking for a duration goes through the clip cache and adds no record.
  auto clip = clips_.get(file);
  if (!clip) return std::nullopt;
  return clip->duration;
}

void RecordingAudioBackend::end(size_t index, RecordedSound::End how, double at) {
  RecordedSound& s = sounds_[index];
  s.end = how;
  s.stop = at;
}

void RecordingAudioBackend::endEffect(unsigned id, RecordedSound::End how, double at) {
  auto it = effectIndex_.find(id);
  if (it != effectIndex_.end()) end(it->second, how, at);
}

void RecordingAudioBackend::endMusic(RecordedSound::End how, double at) {
  if (!music_) return;
  // Stopping the voice and clearing music_ together keeps the tracker and the record in step.
  musicClock_.stop(musicVoice_);
  end(*music_, how, at);
  music_.reset();
}

void RecordingAudioBackend::reset() {
  effects_ = {};
  musicClock_ = {};
  // The records and the indices into them must be cleared together, or an old id would point at a
  // wrong or absent record. Cached clips are kept.
  sounds_.clear();
  effectIndex_.clear();
  music_.reset();
  musicVoice_ = 0;
  musicVolume_ = effectsVolume_ = 1;
  paused_ = false;
}

}  // namespace eng
