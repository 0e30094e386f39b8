// Decoding sound files with FFmpeg: durations, samples, and files that must
// be refused without harm.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <random>

#include "audio_test_util.h"
#include "engine/audio/audio_decoder.h"

using namespace audio_test;

namespace {

// asset() runs first so that the file is made before it is opened.
std::vector<uint8_t> readAll(const std::string& name) {
  std::ifstream in(fullPath(asset(name)), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Frequency of the first channel from its rising zero crossings.
double frequencyOf(const eng::DecodedAudio& a) {
  // Samples are interleaved, so stepping by the channel count stays on the first channel. A sine
  // rises through zero once per cycle: 440 Hz over 1.25 s gives about 550 crossings, and 550 /
  // 1.25 is 440 again.
  int crossings = 0;
  for (size_t i = 1; i < a.frames(); ++i)
    if (a.pcm[(i - 1) * a.channels] < 0 && a.pcm[i * a.channels] >= 0) ++crossings;
  return crossings / a.duration;
}

class DecodeTone : public testing::TestWithParam<Tone> {};

TEST_P(DecodeTone, GivesTheEncodedDurationAndTone) {
  const Tone& t = GetParam();
  auto bytes = readAll(t.name);
  ASSERT_FALSE(bytes.empty());

  auto counted = eng::decodeAudio(bytes, t.name, {.keepPcm = false});
  ASSERT_TRUE(counted);
  EXPECT_NEAR(counted->duration, t.seconds, kFrame);
  EXPECT_TRUE(counted->pcm.empty());

  // To the mixer's format: stereo 44.1 kHz whatever the file holds.
  auto pcm = eng::decodeAudio(bytes, t.name, {.keepPcm = true, .sampleRate = 44100, .channels = 2});
  ASSERT_TRUE(pcm);
  EXPECT_EQ(pcm->sampleRate, 44100);
  EXPECT_EQ(pcm->channels, 2);
  EXPECT_NEAR(pcm->duration, t.seconds, kFrame);
  EXPECT_DOUBLE_EQ(pcm->duration, double(pcm->frames()) / 44100);
  // One crossing more or less matters in short files: at 0.1 s it shifts the result by 10 Hz,
  // within the 16.5 Hz that 3 % allows at 550 Hz.
  EXPECT_NEAR(frequencyOf(*pcm), t.frequency, t.frequency * 0.03);
}

INSTANTIATE_TEST_SUITE_P(Tones, DecodeTone, testing::ValuesIn(tones()), [](const auto& info) {
  std::string n = info.param.name;
  // Test names may hold only letters, digits and underscores, so "bus start.mp3" becomes
  // bus_start_mp3.
  for (char& c : n)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
});

TEST(DecodeBroken, EachBadFileIsRefusedWithItsReason) {
  struct Case {
    const char* file;
    const char* reason;
  };
  const Case cases[] = {
      {"empty.mp3", "empty"},       {"notes.mp3", "not a sound file"}, {"picture.m4a", "not a sound file"},
      {"cut off.mp3", "truncated"}, {"cut off.m4a", "truncated"},
  };
  for (const Case& c : cases) {
    std::string error;
    auto a = eng::decodeAudio(readAll(c.file), c.file, {}, &error);
    EXPECT_FALSE(a) << c.file;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.file << ": " << error;
  }
}

TEST(DecodeBroken, DamagedBytesNeverCrashOrRunAway) {
  // The fixed seed repeats the same damage on each run, so a failing variant can be replayed.
  std::mt19937 rng(7);
  for (const char* name : {"beep.mp3", "tone.m4a"}) {
    const auto good = readAll(name);
    for (int variant = 0; variant < 40; ++variant) {
      auto bytes = good;
      std::uniform_int_distribution<size_t> at(0, bytes.size() - 1);
      // Variant 0 overwrites one byte; variant 39 makes 40 writes, some perhaps to the same place.
      for (int k = 0; k < 1 + variant; ++k) bytes[at(rng)] = uint8_t(rng());
      std::string error;
      auto a = eng::decodeAudio(bytes, name, {}, &error);
      // Either outcome is accepted: damage may leave a playable file, but then its length must be
      // positive and bounded, and a refusal must give a reason.
      if (a) {
        EXPECT_GT(a->duration, 0) << name << " variant " << variant;
        EXPECT_LE(a->duration, eng::kMaxAudioSeconds);
      } else {
        EXPECT_FALSE(error.empty()) << name << " variant " << variant;
      }
    }
  }
}

TEST(LoadAudio, BadFileLogsOneLineNamingIt) {
  for (const std::string& name : brokenFiles()) {
    LogCapture log;
    std::string path = eng::findAudioAsset(asset(name));
    // An empty path skips the load, so the single line expected below must then come from the
    // lookup.
    if (!path.empty()) {
      EXPECT_FALSE(eng::loadAudioFile(path, {}));
    }
    EXPECT_EQ(log.lines().size(), 1u) << name;
    EXPECT_EQ(log.count(name), 1) << name;
  }
}

}  // namespace
