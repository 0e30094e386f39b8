#include "engine/audio/desktop_backend.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/audio/sound_loader.h"
#include "engine/core/file_utils.h"
#include "engine/core/log.h"

namespace eng {

namespace {

constexpr int kMusicChannel = 0;
constexpr int kFirstChannels = 32;
constexpr int kMaxChannels = 256;  // beyond this, effects play silently

// While SDL probes the sound drivers, the libraries under it (ALSA above all)
// print their own complaints to standard error, a line per device they try.
// Those are kept out; what matters is said in one line of ours afterwards.
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStderr() {
    std::fflush(stderr);
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

int mixVolume(float v) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME)); }

}  // namespace

// A decoded file and the mixer chunk over its samples (none when silent).
struct DesktopAudioBackend::Clip {
  DecodedAudio audio;
  Mix_Chunk* chunk = nullptr;

  Clip() = default;
  Clip(const Clip&) = delete;
  Clip& operator=(const Clip&) = delete;
  ~Clip() {
    if (chunk) Mix_FreeChunk(chunk);  // halts any channel still playing it
  }
};

// --- Device ---------------------------------------------------------------------------

DesktopAudioBackend::DesktopAudioBackend() : clips_([this](const std::string& path) { return makeClip(path); }) {
  std::string failure;
  {
    QuietStderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      failure = std::string("no audio driver (") + SDL_GetError() + ")";
    } else if (Mix_OpenAudioDevice(44100, AUDIO_S16SYS, 2, 1024, nullptr,
                                   SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE) != 0) {
      failure = std::string("cannot open an audio device (") + Mix_GetError() + ")";
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
  }
  if (!failure.empty()) {
    logWarn("audio: %s; sounds are silent", failure.c_str());
    return;
  }
  int rate = 0, channels = 0;
  Uint16 format = 0;
  Mix_QuerySpec(&rate, &format, &channels);
  if (format != AUDIO_S16SYS || rate <= 0 || channels <= 0 || channels > 8) {
    logWarn("audio: unusable device format; sounds are silent");
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  device_ = true;
  sampleRate_ = rate;
  channels_ = channels;
  channelBusy_.assign(size_t(Mix_AllocateChannels(kFirstChannels)), false);
  channelBusy_[kMusicChannel] = true;
  logInfo("audio: %s driver, %d Hz, %d channels", SDL_GetCurrentAudioDriver(), rate, channels);
}

DesktopAudioBackend::~DesktopAudioBackend() {
  if (device_) Mix_HaltChannel(-1);
  stopAllEffects();
  endMusic();
  SoundLoader::instance().dropUntaken();
  clips_.clear();
  if (device_) {
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

std::shared_ptr<const DesktopAudioBackend::Clip> DesktopAudioBackend::makeClip(const std::string& path) {
  const AudioDecodeOptions options = decodeOptions();
  std::optional<DecodedAudio> audio;
  std::string warning;
  AudioFailure failure = AudioFailure::None;
  if (std::optional<SoundLoader::Result> ahead = SoundLoader::instance().take(path, options)) {
    // Decoded on the worker: its lines are logged now, as a decode now would log them.
    for (const std::string& line : ahead->debugLines) logDebug("%s", line.c_str());
    audio = std::move(ahead->audio);
    warning = std::move(ahead->warning);
    failure = ahead->failure;
  } else {
    audio = readAudioFile(path, options, warning, nullptr, &failure);
  }
  // Out of room: the clips nothing plays go (they are decoded again when
  // played again), and the sound is decoded once more if that made room.
  if (!audio && failure == AudioFailure::OverBudget) {
    const size_t before = decodedSoundBytes();
    if (clips_.releaseIdle() > 0 && decodedSoundBytes() < before)
      audio = readAudioFile(path, options, warning, nullptr, &failure);
  }
  if (!audio) {
    refusedForBudget_ = failure == AudioFailure::OverBudget;
    logWarn("%s", warning.c_str());
    return nullptr;
  }
  auto clip = std::make_shared<Clip>();
  clip->audio = std::move(*audio);
  if (device_) {
    auto& pcm = clip->audio.pcm;
    clip->chunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(pcm.data()), Uint32(pcm.size() * sizeof(int16_t)));
    if (!clip->chunk) logWarn("audio: \"%s\": mixer refused the samples (%s)", path.c_str(), Mix_GetError());
  }
  return clip;
}

std::shared_ptr<const DesktopAudioBackend::Clip> DesktopAudioBackend::clipOf(const std::string& file) {
  refusedForBudget_ = false;
  std::shared_ptr<const Clip> clip = clips_.get(file);
  if (!clip && refusedForBudget_) clips_.forget(findAudioAsset(file));
  return clip;
}

// --- Channels --------------------------------------------------------------------------

int DesktopAudioBackend::freeEffectChannel() {
  if (!device_) return -1;
  auto it = std::find(channelBusy_.begin() + 1, channelBusy_.end(), false);
  if (it != channelBusy_.end()) return int(it - channelBusy_.begin());
  int count = int(channelBusy_.size());
  if (count >= kMaxChannels) return -1;
  int grown = Mix_AllocateChannels(std::min(count * 2, kMaxChannels));
  if (grown <= count) return -1;
  channelBusy_.resize(size_t(grown), false);
  return count;
}

// Starts the clip on `channel`; returns the channel, or -1 when it stays silent.
int DesktopAudioBackend::startOnChannel(const Clip& clip, int channel, bool loop, float volume) {
  if (channel < 0 || !clip.chunk) return -1;
  Mix_Volume(channel, mixVolume(volume));
  if (Mix_PlayChannel(channel, clip.chunk, loop ? -1 : 0) < 0) {
    logDebug("audio: mixer channel %d refused to play (%s)", channel, Mix_GetError());
    return -1;
  }
  channelBusy_[size_t(channel)] = true;
  return channel;
}

void DesktopAudioBackend::forgetPending(const Voice& v) {
  if (v.pendingPath.empty()) return;
  if (music_ && music_->pendingPath == v.pendingPath) return;
  for (const auto& [id, other] : effects_)
    if (&other != &v && other.pendingPath == v.pendingPath) return;
  SoundLoader::instance().forget(v.pendingPath);
}

void DesktopAudioBackend::release(Voice& v) {
  if (v.channel < 0) return;
  Mix_HaltChannel(v.channel);
  if (v.channel != kMusicChannel) channelBusy_[size_t(v.channel)] = false;
  v.channel = -1;
}

// --- Music -------------------------------------------------------------------------------

void DesktopAudioBackend::prefetchSounds(const std::vector<std::string>& files, uint64_t tag) {
  SoundLoader& loader = SoundLoader::instance();
  const FileUtils& fu = FileUtils::instance();
  std::vector<std::string> paths;
  for (const std::string& file : files) {
    // A missing file is left to be reported when it is played.
    if (file.empty() || !fu.isFileExist(file)) continue;
    const std::string path = fu.fullPathForFilename(file);
    if (!path.empty() && !clips_.has(path)) paths.push_back(path);
  }
  // In place of what was asked before, but what is asked again stays as it is.
  loader.dropUntaken(
      UINT64_MAX, [&paths](const std::string& p) { return std::find(paths.begin(), paths.end(), p) != paths.end(); });
  for (const std::string& path : paths) loader.prefetch(path, decodeOptions(), tag);
}

void DesktopAudioBackend::releaseUnusedSounds(uint64_t sceneGeneration) {
  clips_.releaseUnused(sceneGeneration);
  // Sounds decoded ahead for a screen that it never played go once it has
  // left the stage: named at generation g (it is built then), it comes in
  // by g + 2 and its way out ends by g + 4.
  if (sceneGeneration >= 4) SoundLoader::instance().dropUntaken(sceneGeneration - 4);
}

void DesktopAudioBackend::playMusic(const std::string& file, bool loop) {
  endMusic();
  if (loop) {
    const std::string path = findAudioAsset(file);  // a missing file is logged once
    if (path.empty()) return;
    if (!clips_.has(path)) {
      SoundLoader::instance().prefetchFirst(path, decodeOptions());
      music_ = Voice{.clip = nullptr, .channel = -1, .pendingFile = file, .pendingPath = path};
      musicVoice_ = musicClock_.start(0, true);  // a looping voice never ends by itself
      return;
    }
  }
  auto clip = clipOf(file);
  if (!clip) return;
  Voice v{clip, device_ ? kMusicChannel : -1};
  v.channel = startOnChannel(*clip, v.channel, loop, musicVolume_);
  musicVoice_ = musicClock_.start(clip->audio.duration, loop);
  music_ = std::move(v);
}

void DesktopAudioBackend::stopMusic() { endMusic(); }

void DesktopAudioBackend::settleMusic(bool wait) {
  if (!music_ || music_->pendingPath.empty()) return;
  if (!wait && !clips_.has(music_->pendingPath) && !SoundLoader::instance().isDone(music_->pendingPath)) return;
  const std::string file = std::move(music_->pendingFile);
  music_->pendingFile.clear();
  music_->pendingPath.clear();
  auto clip = clipOf(file);  // takes the worker's decode, logging what it found wrong
  if (!clip) {
    musicClock_.stop(musicVoice_);
    music_.reset();
    return;
  }
  music_->clip = clip;
  music_->channel = startOnChannel(*clip, device_ ? kMusicChannel : -1, true, musicVolume_);
  if (paused_ && music_->channel >= 0) Mix_Pause(music_->channel);
}

bool DesktopAudioBackend::isMusicPlaying() const {
  // Whether music still being decoded plays depends on what the decode
  // finds; the game itself never asks, so only tests and tools wait here.
  const_cast<DesktopAudioBackend*>(this)->settleMusic(true);
  return music_.has_value();
}

void DesktopAudioBackend::endMusic() {
  if (!music_) return;
  Voice ended = std::move(*music_);
  music_.reset();
  forgetPending(ended);
  release(ended);
  musicClock_.stop(musicVoice_);
}

void DesktopAudioBackend::setMusicVolume(float v) {
  musicVolume_ = v;
  if (device_) Mix_Volume(kMusicChannel, mixVolume(v));
}

// --- Effects -------------------------------------------------------------------------------

unsigned DesktopAudioBackend::playEffect(const std::string& file, bool loop, float volume) {
  effectsVolume_ = volume;
  if (loop) {
    // Named ahead and not decoded yet: it starts once the worker is done
    // with it, ahead of everything else queued (a looping sound is timed by
    // no one), and this frame goes on.
    SoundLoader& loader = SoundLoader::instance();
    const std::string path = findAudioAsset(file);  // a missing file is logged once
    if (path.empty()) return 0;
    if (!clips_.has(path) && loader.has(path) && !loader.isDone(path)) {
      loader.prefetchFirst(path, decodeOptions());
      const unsigned id = effectClock_.start(0, true);
      effects_.emplace(id, Voice{.clip = nullptr, .channel = -1, .pendingFile = file, .pendingPath = path});
      return id;
    }
  }
  auto clip = clipOf(file);
  if (!clip) return 0;
  Voice v{clip, -1};
  v.channel = startOnChannel(*clip, freeEffectChannel(), loop, volume);
  unsigned id = effectClock_.start(clip->audio.duration, loop);
  effects_.emplace(id, std::move(v));
  return id;
}

void DesktopAudioBackend::stopEffect(unsigned id) {
  auto it = effects_.find(id);
  if (it == effects_.end()) return;
  Voice v = std::move(it->second);
  effects_.erase(it);
  forgetPending(v);
  release(v);
  effectClock_.stop(id);
}

void DesktopAudioBackend::stopAllEffects() {
  std::unordered_map<unsigned, Voice> stopped = std::move(effects_);
  effects_.clear();
  for (auto& [id, v] : stopped) {
    forgetPending(v);
    release(v);
  }
  effectClock_.stopAll();
}

void DesktopAudioBackend::settleEffects() {
  const SoundLoader& loader = SoundLoader::instance();
  std::vector<unsigned> ready;
  for (const auto& [id, v] : effects_)
    if (!v.pendingPath.empty() && (clips_.has(v.pendingPath) || loader.isDone(v.pendingPath))) ready.push_back(id);
  for (unsigned id : ready) {
    auto it = effects_.find(id);
    if (it == effects_.end()) continue;
    const std::string file = std::move(it->second.pendingFile);
    it->second.pendingFile.clear();
    it->second.pendingPath.clear();
    auto clip = clipOf(file);  // takes the worker's decode, logging what it found wrong
    it = effects_.find(id);
    if (!clip) {
      effects_.erase(it);
      effectClock_.stop(id);
      continue;
    }
    it->second.clip = clip;
    it->second.channel = startOnChannel(*clip, freeEffectChannel(), true, effectsVolume_);
    if (paused_ && it->second.channel >= 0) Mix_Pause(it->second.channel);
  }
}

void DesktopAudioBackend::setEffectsVolume(float v) {
  effectsVolume_ = v;
  for (auto& [id, voice] : effects_)
    if (voice.channel >= 0) Mix_Volume(voice.channel, mixVolume(v));
}

bool DesktopAudioBackend::isMixing(unsigned id) const {
  auto it = effects_.find(id);
  return it != effects_.end() && it->second.channel >= 0 && Mix_Playing(it->second.channel) != 0;
}

const std::vector<int16_t>* DesktopAudioBackend::samplesOf(unsigned id) const {
  auto it = effects_.find(id);
  return it == effects_.end() || !it->second.clip ? nullptr : &it->second.clip->audio.pcm;
}

bool DesktopAudioBackend::isMusicMixing() const {
  return music_ && music_->channel >= 0 && Mix_Playing(music_->channel) != 0;
}

float DesktopAudioBackend::mixerVolume(unsigned id) const {
  auto it = effects_.find(id);
  if (it == effects_.end() || it->second.channel < 0) return -1;
  return float(Mix_Volume(it->second.channel, -1)) / MIX_MAX_VOLUME;
}

// --- Time and pause -------------------------------------------------------------------------

void DesktopAudioBackend::pauseAll() {
  paused_ = true;
  if (device_) Mix_Pause(-1);
  effectClock_.pauseAll();
  musicClock_.pauseAll();
}

void DesktopAudioBackend::resumeAll() {
  paused_ = false;
  if (device_) Mix_Resume(-1);
  effectClock_.resumeAll();
  musicClock_.resumeAll();
}

// A one-shot sound ends when game time says so; its channel is freed then,
// whatever the device has played meanwhile.
void DesktopAudioBackend::update(float dt) {
  settleMusic(false);
  settleEffects();
  for (const auto& e : effectClock_.update(dt)) {
    auto it = effects_.find(e.id);
    if (it == effects_.end()) continue;
    release(it->second);
    effects_.erase(it);
  }
  for (const auto& e : musicClock_.update(dt))
    if (music_ && e.id == musicVoice_) endMusic();
}

}  // namespace eng
