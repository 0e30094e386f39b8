// The recording backend's log, read by screen tests, and the events the audio
// engine reports to its observer.
#include "engine/audio/recording_backend.h"

#include <gtest/gtest.h>

#include "audio_test_util.h"
#include "engine/audio/audio_engine.h"

using namespace audio_test;
using End = eng::RecordedSound::End;
using Kind = eng::AudioEvent::Kind;

namespace {

// Every test begins with a new recording backend, a reset engine and an observer that appends to
// events. The engine is one shared instance, so anything left in it would leak into the next test.
// Its clock moves only when a test calls frames(), which is why start and stop times can be
// compared with exact numbers.
class Recording : public testing::Test {
 protected:
  void SetUp() override {
    // The observer goes on last, after the backend has been replaced and the engine reset, so
    // events holds just what the test body causes.
    audio.setBackend(nullptr);  // the default: a fresh recording backend
    audio.reset();
    audio.setObserver([this](const eng::AudioEvent& e) { events.push_back(e); });
  }
  // The observer captures this, and the engine outlives the fixture. Left in place, it would push
  // into a destroyed vector.
  void TearDown() override { audio.setObserver(nullptr); }

  // The cast is unchecked: it holds only while the default backend from SetUp is installed.
  eng::RecordingAudioBackend& rec() { return static_cast<eng::RecordingAudioBackend&>(audio.backend()); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) audio.update(kFrame);
  }

  LogCapture log;
  eng::AudioEngine& audio = eng::AudioEngine::instance();
  std::vector<eng::AudioEvent> events;
};

TEST_F(Recording, LogsGameTimesAndHowEachSoundEnded) {
  const double beep = tone("beep.mp3").seconds, voice = tone("voice line.mp3").seconds;
  audio.playBackgroundMusic(asset("tone.m4a"), true);
  // No frame has run yet, so the three effects share the start time 0.
  unsigned finished = audio.playEffect(asset("beep.mp3"));
  unsigned cutOff = audio.playEffect(asset("voice line.mp3"));
  unsigned loop = audio.playEffect(asset("bus start.mp3"), true);
  frames(45);  // 0.75 s
  audio.stopEffect(cutOff);
  frames(15);
  audio.stopEffect(loop);

  struct Expect {
    unsigned id;
    double duration, stop;
    End end;
  };
  // A sound that ran out stops at its own length, a stopped one at the clock time of the call: 45
  // frames give 0.75 s, and 15 more make 60 frames, or 1.0 s.
  const Expect expected[] = {
      {finished, beep, beep, End::Finished},
      {cutOff, voice, 0.75, End::Stopped},
      {loop, tone("bus start.mp3").seconds, 1.0, End::Stopped},
  };
  for (const Expect& e : expected) {
    auto s = rec().effect(e.id);
    ASSERT_TRUE(s) << e.id;
    EXPECT_NEAR(s->duration, e.duration, kFrame) << s->file;
    EXPECT_DOUBLE_EQ(s->start, 0) << s->file;
    EXPECT_NEAR(s->stop, e.stop, 1e-4) << s->file;
    EXPECT_EQ(s->end, e.end) << s->file;
  }
  // If the voice line were shorter than 0.75 s it would have finished by itself, and the stopped
  // case would prove nothing.
  EXPECT_LT(rec().effect(cutOff)->stop, voice) << "cut off before its end";

  auto music = rec().music();
  ASSERT_TRUE(music);
  EXPECT_TRUE(music->playing());
  EXPECT_EQ(music->file, "tone.m4a");
  EXPECT_TRUE(rec().playingEffects().empty());
  EXPECT_NEAR(rec().time(), 1.0, 1e-4);
}

TEST_F(Recording, KeepsEachEffectsVolume) {
  audio.setEffectsVolume(0.5f);
  unsigned once = audio.playEffect(asset("short.m4a"));
  unsigned loop = audio.playEffect(asset("bus start.mp3"), true);
  // A volume change reaches sounds still playing, so the ended one keeps 0.5 while the loop moves
  // to 0.2.
  frames(10);  // the short one has ended
  audio.setEffectsVolume(0.2f);
  audio.setBackgroundMusicVolume(0.3f);
  audio.playBackgroundMusic(asset("beep.mp3"));

  EXPECT_FLOAT_EQ(rec().effect(once)->volume, 0.5f);
  EXPECT_FLOAT_EQ(rec().effect(loop)->volume, 0.2f);
  EXPECT_FLOAT_EQ(rec().music()->volume, 0.3f);
  EXPECT_EQ(rec().soundsOf("bus start.mp3").size(), 1u);
}

TEST_F(Recording, ObserverHearsEveryCall) {
  unsigned id = audio.playEffect(asset("beep.mp3"), true);
  // A file that cannot be played is still reported, with id 0.
  audio.playEffect(asset("missing.mp3"));
  audio.playBackgroundMusic(asset("tone.m4a"), false);
  audio.setBackgroundMusicVolume(1.5f);
  audio.setEffectsVolume(-1);
  audio.stopEffect(id);
  audio.stopAllEffects();
  audio.pauseAll();
  audio.resumeAll();
  audio.stopBackgroundMusic();

  // Members not named here keep their defaults, and the loop below compares those too.
  const eng::AudioEvent expected[] = {
      {.kind = Kind::EffectPlay, .file = "beep.mp3", .loop = true, .id = id},
      {.kind = Kind::EffectPlay, .file = "missing.mp3", .loop = false, .id = 0},
      {.kind = Kind::MusicPlay, .file = "tone.m4a", .loop = false},
      {.kind = Kind::MusicVolume, .value = 1},  // clamped to 0..1
      {.kind = Kind::EffectsVolume, .value = 0},
      {.kind = Kind::EffectStop, .id = id},
      {.kind = Kind::EffectStopAll},
      {.kind = Kind::PauseAll},
      {.kind = Kind::ResumeAll},
      {.kind = Kind::MusicStop},
  };
  // Fatal on a mismatch, because the loop indexes expected by the size of events.
  ASSERT_EQ(events.size(), std::size(expected));
  for (size_t i = 0; i < events.size(); ++i) {
    const auto &got = events[i], &want = expected[i];
    EXPECT_EQ(got.kind, want.kind) << i;
    EXPECT_EQ(got.file, want.file) << i;
    EXPECT_EQ(got.loop, want.loop) << i;
    EXPECT_EQ(got.id, want.id) << i;
    EXPECT_FLOAT_EQ(got.value, want.value) << i;
  }
  EXPECT_NE(id, 0u);
}

TEST_F(Recording, ResetForgetsTheLog) {
  audio.playEffect(asset("beep.mp3"), true);
  audio.setEffectsVolume(0);
  // Moves the clock off 0, so that the zero after the reset means something.
  frames(5);
  audio.reset();
  EXPECT_TRUE(rec().sounds().empty());
  EXPECT_EQ(rec().time(), 0);
  EXPECT_FLOAT_EQ(rec().effectsVolume(), 1);
  EXPECT_FLOAT_EQ(audio.getEffectsVolume(), 1);
}

}  // namespace
