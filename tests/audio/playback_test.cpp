// What the game relies on from the audio engine, on every backend: the
// recording one, the desktop one on SDL's dummy driver, and the desktop one
// without any device (silent).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "audio_test_util.h"
#include "engine/audio/audio_decoder.h"
#include "engine/audio/audio_engine.h"
#include "engine/audio/desktop_backend.h"
#include "engine/audio/recording_backend.h"
#include "engine/audio/sound_loader.h"
#include "engine/audio/voice_tracker.h"
#include "engine/core/log.h"

using namespace audio_test;

namespace {

struct BackendCase {
  const char* name;
  const char* sdlDriver;  // SDL_AUDIODRIVER for the desktop backend
  std::function<std::unique_ptr<eng::AudioBackend>()> make;
  // The volume a playing effect is heard at, as the backend holds it; null
  // when the backend cannot tell (silent).
  std::function<float(eng::AudioBackend&, unsigned)> volumeOf;
};

void PrintTo(const BackendCase& c, std::ostream* os) { *os << c.name; }

const BackendCase kBackends[] = {
    {"Recording", nullptr, [] { return std::make_unique<eng::RecordingAudioBackend>(); },
     [](eng::AudioBackend& b, unsigned id) {
       auto s = static_cast<eng::RecordingAudioBackend&>(b).effect(id);
       return s ? s->volume : -1.0f;
     }},
    {"DesktopDummyDevice", "dummy", [] { return std::make_unique<eng::DesktopAudioBackend>(); },
     [](eng::AudioBackend& b, unsigned id) { return static_cast<eng::DesktopAudioBackend&>(b).mixerVolume(id); }},
    {"DesktopNoDevice", "no-such-driver", [] { return std::make_unique<eng::DesktopAudioBackend>(); }, nullptr},
};

class Playback : public testing::TestWithParam<BackendCase> {
 protected:
  void SetUp() override {
    if (GetParam().sdlDriver) setenv("SDL_AUDIODRIVER", GetParam().sdlDriver, 1);
    audio.setBackend(GetParam().make());
    audio.reset();
    audio.setObserver(nullptr);
  }
  void TearDown() override {
    audio.setBackend(nullptr);
    unsetenv("SDL_AUDIODRIVER");
  }

  void frames(int n) {
    for (int i = 0; i < n; ++i) audio.update(kFrame);
  }
  // Frames until the effect is no longer playing (at most `limit`).
  int framesUntilEnded(unsigned id, int limit = 600) {
    int n = 0;
    while (audio.isEffectPlaying(id) && n < limit) {
      audio.update(kFrame);
      ++n;
    }
    return n;
  }
  static int framesOf(double seconds) { return int(std::ceil(seconds * 60 - 1e-6)); }

  LogCapture log;
  eng::AudioEngine& audio = eng::AudioEngine::instance();
};

TEST_P(Playback, IdsAreUniqueAndStopOnlyTheirSound) {
  const std::string files[] = {asset("bus start.mp3"), asset("tone.m4a"), asset("bus start.mp3"), asset("click.wav")};
  std::vector<unsigned> ids;
  for (const auto& f : files) ids.push_back(audio.playEffect(f, true));
  EXPECT_EQ(std::set<unsigned>(ids.begin(), ids.end()).size(), ids.size());
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 0u), 0);

  audio.stopEffect(ids[2]);
  audio.stopEffect(ids[2]);  // again: nothing more
  audio.stopEffect(0);
  audio.stopEffect(ids.back() + 1000);  // never handed out
  for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(audio.isEffectPlaying(ids[i]), i != 2) << i;
}

TEST_P(Playback, StopAllEndsEveryEffectButNotTheMusic) {
  audio.playBackgroundMusic(asset("voice line.mp3"), true);
  std::vector<unsigned> ids = {audio.playEffect(asset("beep.mp3")), audio.playEffect(asset("tone.m4a"), true),
                               audio.playEffect(asset("bus start.mp3"), true)};
  audio.stopAllEffects();
  for (unsigned id : ids) EXPECT_FALSE(audio.isEffectPlaying(id));
  EXPECT_TRUE(audio.isBackgroundMusicPlaying());

  unsigned next = audio.playEffect(asset("beep.mp3"));
  EXPECT_TRUE(audio.isEffectPlaying(next));
  EXPECT_EQ(std::count(ids.begin(), ids.end(), next), 0) << "ids are not reused";
}

TEST_P(Playback, LoopingEffectPlaysUntilStopped) {
  unsigned id = audio.playEffect(asset("bus start.mp3"), true);  // 0.2 s
  frames(600);
  EXPECT_TRUE(audio.isEffectPlaying(id));
  audio.stopEffect(id);
  EXPECT_FALSE(audio.isEffectPlaying(id));
}

TEST_P(Playback, OneShotEffectEndsByItselfAfterItsDuration) {
  unsigned loop = audio.playEffect(asset("bus start.mp3"), true);
  for (const char* name : {"beep.mp3", "tone.m4a", "voice line.mp3", "short.m4a"}) {
    unsigned id = audio.playEffect(asset(name));
    ASSERT_NE(id, 0u) << name;
    EXPECT_NEAR(framesUntilEnded(id), framesOf(tone(name).seconds), 1) << name;
    audio.stopEffect(id);  // finished: a no-op
  }
  EXPECT_TRUE(audio.isEffectPlaying(loop));
}

TEST_P(Playback, SoundsStartAtVolumeZero) {
  audio.setEffectsVolume(0);
  audio.setBackgroundMusicVolume(0);
  unsigned id = audio.playEffect(asset("beep.mp3"));
  audio.playBackgroundMusic(asset("voice line.mp3"));
  EXPECT_NE(id, 0u);
  EXPECT_TRUE(audio.isEffectPlaying(id));
  EXPECT_TRUE(audio.isBackgroundMusicPlaying());
}

TEST_P(Playback, EffectsVolumeAppliesToPlayingAndLaterEffects) {
  if (!GetParam().volumeOf) GTEST_SKIP() << "a silent backend has no volumes to read";
  auto& backend = audio.backend();
  unsigned first = audio.playEffect(asset("bus start.mp3"), true);
  EXPECT_FLOAT_EQ(GetParam().volumeOf(backend, first), 1.0f);
  audio.setEffectsVolume(0.25f);
  EXPECT_NEAR(GetParam().volumeOf(backend, first), 0.25f, 0.01f);
  unsigned later = audio.playEffect(asset("tone.m4a"), true);
  EXPECT_NEAR(GetParam().volumeOf(backend, later), 0.25f, 0.01f);
  audio.setEffectsVolume(0);
  EXPECT_FLOAT_EQ(GetParam().volumeOf(backend, first), 0.0f);
  EXPECT_FLOAT_EQ(GetParam().volumeOf(backend, later), 0.0f);
  EXPECT_FLOAT_EQ(audio.getEffectsVolume(), 0.0f);
}

TEST_P(Playback, MusicLoopsOrPlaysOnce) {
  audio.playBackgroundMusic(asset("beep.mp3"), false);
  frames(framesOf(0.5) - 1);
  EXPECT_TRUE(audio.isBackgroundMusicPlaying());
  frames(2);
  EXPECT_FALSE(audio.isBackgroundMusicPlaying());

  audio.playBackgroundMusic(asset("beep.mp3"), true);
  frames(300);
  EXPECT_TRUE(audio.isBackgroundMusicPlaying());
  audio.stopBackgroundMusic();
  EXPECT_FALSE(audio.isBackgroundMusicPlaying());
}

TEST_P(Playback, PausedSoundsWaitForResume) {
  unsigned id = audio.playEffect(asset("beep.mp3"));  // 30 frames
  frames(10);
  audio.pauseAll();
  frames(100);
  EXPECT_TRUE(audio.isEffectPlaying(id));
  audio.resumeAll();
  EXPECT_NEAR(framesUntilEnded(id), 20, 1);
}

TEST_P(Playback, BrokenFilesPlayNothingAndLogOnce) {
  unsigned good = audio.playEffect(asset("bus start.mp3"), true);
  for (const std::string& name : brokenFiles()) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      unsigned id = audio.playEffect(asset(name), attempt == 1);
      EXPECT_EQ(id, 0u) << name;
      audio.stopEffect(id);
      EXPECT_FALSE(audio.isEffectPlaying(id));
    }
    audio.playBackgroundMusic(asset(name));
    EXPECT_FALSE(audio.isBackgroundMusicPlaying()) << name;
    EXPECT_EQ(log.count(name), 1) << name;
  }
  EXPECT_TRUE(audio.isEffectPlaying(good));
}

INSTANTIATE_TEST_SUITE_P(Backends, Playback, testing::ValuesIn(kBackends),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The desktop backend's device ---------------------------------------------------

class DesktopDevice : public testing::Test {
 protected:
  void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }
  void TearDown() override { unsetenv("SDL_AUDIODRIVER"); }
  LogCapture log;
};

TEST_F(DesktopDevice, MixerPlaysWhatTheBackendStarts) {
  eng::DesktopAudioBackend backend;
  ASSERT_TRUE(backend.hasDevice()) << "SDL's dummy audio driver should open";
  unsigned a = backend.playEffect(asset("bus start.mp3"), true, 0.5f);
  unsigned b = backend.playEffect(asset("tone.m4a"), true, 0.5f);
  EXPECT_TRUE(backend.isMixing(a));
  EXPECT_TRUE(backend.isMixing(b));
  EXPECT_NEAR(backend.mixerVolume(a), 0.5f, 0.01f);
  backend.stopEffect(a);
  EXPECT_FALSE(backend.isMixing(a));
  EXPECT_TRUE(backend.isMixing(b));
}

TEST_F(DesktopDevice, WithoutADeviceItStaysSilentAndSaysSo) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  eng::DesktopAudioBackend backend;
  EXPECT_FALSE(backend.hasDevice());
  EXPECT_EQ(log.count("silent"), 1);
  unsigned id = backend.playEffect(asset("bus start.mp3"), true, 1);
  EXPECT_TRUE(backend.isEffectPlaying(id));
  EXPECT_FALSE(backend.isMixing(id));
}

TEST_F(DesktopDevice, ManyLoopingEffectsAllKeepTheirIds) {
  eng::DesktopAudioBackend backend;
  std::vector<unsigned> ids;
  for (int i = 0; i < 300; ++i) ids.push_back(backend.playEffect(asset("bus start.mp3"), true, 1));
  EXPECT_EQ(std::set<unsigned>(ids.begin(), ids.end()).size(), ids.size());
  for (unsigned id : ids) EXPECT_TRUE(backend.isEffectPlaying(id));
  EXPECT_TRUE(backend.isMixing(ids[100])) << "channels grow past the first 32";
  backend.stopAllEffects();
  for (unsigned id : ids) EXPECT_FALSE(backend.isEffectPlaying(id));
}

// Decoded samples stay within their budget: a sound that does not fit while
// another plays is refused with a warning that says so; once nothing plays
// the other, its clip makes room, and every charge is given back at the end.
TEST_F(DesktopDevice, DecodedSoundStaysWithinItsBudget) {
  const size_t held = eng::decodedSoundBytes();
  eng::setDecodedSoundBudgetForTesting(held + 320 * 1024);  // the voice line (1.25 s) and a little
  {
    eng::DesktopAudioBackend backend;
    ASSERT_TRUE(backend.hasDevice());
    const unsigned voice = backend.playEffect(asset("voice line.mp3"), false, 1);
    ASSERT_NE(voice, 0u);
    for (int attempt = 0; attempt < 2; ++attempt) {
      EXPECT_EQ(backend.playEffect(asset("tone.m4a"), false, 1), 0u) << "does not fit beside the voice";
      EXPECT_LE(eng::decodedSoundBytes(), eng::decodedSoundBudget());
    }
    EXPECT_EQ(log.count("\"" + fullPath("tone.m4a") + "\": its samples"), 2) << "each refusal says so";
    EXPECT_EQ(log.count("budget of decoded sound"), 2);
    backend.stopEffect(voice);
    const unsigned tone = backend.playEffect(asset("tone.m4a"), false, 1);
    EXPECT_NE(tone, 0u) << "the voice's clip, played by nothing, made room";
    ASSERT_NE(backend.samplesOf(tone), nullptr);
    EXPECT_FALSE(backend.samplesOf(tone)->empty());
    EXPECT_LE(eng::decodedSoundBytes(), eng::decodedSoundBudget());
  }
  EXPECT_EQ(eng::decodedSoundBytes(), held) << "every charge given back";
  eng::setDecodedSoundBudgetForTesting(0);
}

// Sounds decoded ahead on the loader's worker, whatever their state when
// played (queued, being decoded, done), play the samples a decode on demand
// gives; a broken file is reported once, when it is played, never by the
// worker; looping music not decoded yet settles the same way. Run under
// ThreadSanitizer.
TEST_F(DesktopDevice, SoundLoaderThreadsHandOverTheSameSamplesAndWarnings) {
  std::vector<std::string> good, all;
  for (const Tone& t : tones()) good.push_back(asset(t.name));
  all = good;
  for (const std::string& name : brokenFiles()) all.push_back(asset(name));
  std::map<std::string, std::vector<int16_t>> onDemand;
  {
    eng::DesktopAudioBackend backend;
    ASSERT_TRUE(backend.hasDevice());
    for (const std::string& name : good) {
      const std::vector<int16_t>* pcm = backend.samplesOf(backend.playEffect(name, false, 1));
      ASSERT_NE(pcm, nullptr) << name;
      ASSERT_FALSE(pcm->empty()) << name;
      onDemand[name] = *pcm;
    }
  }
  eng::SoundLoader& loader = eng::SoundLoader::instance();
  uint64_t generation = 0;
  for (size_t round = 0; round < 4; ++round) {
    eng::resetLogOnce();
    const size_t logged = log.lines().size();
    std::map<std::string, int> seen;
    for (const std::string& name : brokenFiles()) seen[name] = log.count(name);
    eng::DesktopAudioBackend backend;
    backend.prefetchSounds(all, 0);
    // The first round plays what the worker finished; the others race it.
    while (round == 0 && loader.pendingCount() > 0) std::this_thread::yield();
    EXPECT_EQ(log.lines().size(), logged) << "the worker logs nothing";
    for (size_t k = 0; k < all.size(); ++k) {
      const std::string& name = all[(k * 5 + round) % all.size()];
      for (int attempt = 0; attempt < 2; ++attempt) {
        const unsigned id = backend.playEffect(name, false, 1);
        if (onDemand.count(name)) {
          ASSERT_NE(backend.samplesOf(id), nullptr) << name;
          EXPECT_EQ(*backend.samplesOf(id), onDemand[name]) << name << " round " << round;
        } else {
          EXPECT_EQ(id, 0u) << name;
        }
      }
    }
    for (const std::string& name : brokenFiles()) EXPECT_EQ(log.count(name), seen[name] + 1) << name;

    // Music asked for before its decode: it plays once ready, or not at all.
    backend.playMusic(asset("cut off.mp3"), true);  // known broken: nothing, no second line
    EXPECT_FALSE(backend.isMusicPlaying());
    backend.releaseUnusedSounds(generation += 2);  // two scene changes on: forgets the broken file too
    eng::resetLogOnce();
    const int cut = log.count("cut off.m4a");
    backend.playMusic(asset("cut off.m4a"), true);
    EXPECT_EQ(log.count("cut off.m4a"), cut) << "reported when the decode is taken";
    for (int i = 0; i < 3; ++i) backend.update(kFrame);
    EXPECT_FALSE(backend.isMusicPlaying());
    EXPECT_EQ(log.count("cut off.m4a"), cut + 1);
    backend.stopAllEffects();
    backend.releaseUnusedSounds(generation += 2);  // nothing decoded is left
    backend.playMusic(asset("voice line.mp3"), true);
    EXPECT_FALSE(backend.isMusicMixing()) << "not decoded yet";
    while (loader.pendingCount() > 0) std::this_thread::yield();
    backend.update(kFrame);
    EXPECT_TRUE(backend.isMusicMixing()) << "started by the frame after its decode";
    EXPECT_TRUE(backend.isMusicPlaying());
    EXPECT_EQ(loader.pendingCount(), 0u);
  }
}

// A screen on its way out (the outgoing side of a transition) still plays
// its sounds: a clip stays decoded until a whole scene generation has gone
// by without it being played, and a clip still playing never goes.
TEST(ClipCacheGenerations, AClipStaysUntilAGenerationPassesWithoutIt) {
  int made = 0;
  eng::ClipCache<int> cache([&made](const std::string&) { return std::make_shared<const int>(++made); });
  const std::string file = asset(tones()[0].name);
  const std::string path = eng::findAudioAsset(file);  // the cache's key
  cache.releaseUnused(1);                              // screen A runs
  cache.get(file);
  EXPECT_EQ(made, 1);
  cache.releaseUnused(2);  // its way out starts: A is still on stage
  cache.get(file);
  EXPECT_EQ(made, 1) << "played again during the way out: not decoded again";
  cache.releaseUnused(3);  // the next screen runs; A's clip was played in 2
  EXPECT_TRUE(cache.has(path));
  cache.releaseUnused(4);
  EXPECT_FALSE(cache.has(path)) << "a generation went by without it";
  std::shared_ptr<const int> playing = cache.get(file);  // a voice holds it
  EXPECT_EQ(made, 2);
  cache.releaseUnused(10);
  EXPECT_TRUE(cache.has(path)) << "still playing";
  playing.reset();
  cache.releaseUnused(11);
  EXPECT_FALSE(cache.has(path));
}

}  // namespace
