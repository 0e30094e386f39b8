#include "assets/generator/sounds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "assets/generator/jobs.h"

namespace assets {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Deterministic noise, seeded from the file name so every build is the same.
struct Noise {
  // Must never be zero: the shifts and xors in next would then give zero for ever.
  uint32_t s;
  explicit Noise(const std::string& seed) : s(2166136261u) {
    for (char c : seed) s = (s ^ static_cast<uint8_t>(c)) * 16777619u;
    if (s == 0) s = 1;
  }
  // A xorshift step, scaled to the range from -1 to 1. Each call advances the state, so the order
  // of the noise calls in a recipe is part of its sound.
  float next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return static_cast<float>(s) / 2147483648.0f - 1.0f;
  }
};

// Equal temperament with note 69 at 440 Hz; 12 notes more double the frequency, so 81 gives 880.
double noteHz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

struct Synth {
  Pcm pcm;
  Noise noise;
  Synth(double secs, const std::string& seed, int rate = 22050) : noise(seed) {
    pcm.rate = rate;
    pcm.samples.assign(static_cast<size_t>(std::max(0.05, secs) * pcm.rate), 0.0f);
  }
  size_t at(double t) const { return std::min(pcm.samples.size(), static_cast<size_t>(std::max(0.0, t) * pcm.rate)); }

  // A note from t0 lasting d: a few harmonics under an attack/decay envelope.
  void tone(double t0, double d, double hz, float amp, double decay = 4, int harmonics = 3) {
    for (size_t i = at(t0), e = at(t0 + d); i < e; ++i) {
      double t = static_cast<double>(i) / pcm.rate - t0;
      // A 10 ms attack and a 20 ms release avoid clicks at the ends of the note. In between, a
      // decay of 4 leaves e^-2, about 0.14, after half a second.
      double env = std::min(1.0, t / 0.01) * std::exp(-decay * t) * std::min(1.0, (d - t) / 0.02);
      double v = 0;
      for (int h = 1; h <= harmonics; ++h) v += std::sin(2 * kPi * hz * h * t) / (h * h);
      // Added to what is there, so overlapping notes mix; finish takes care of the loudness.
      pcm.samples[i] += static_cast<float>(amp * env * v);
    }
  }
  // Pitch glides from hz0 to hz1.
  void glide(double t0, double d, double hz0, double hz1, float amp) {
    double phase = 0;
    for (size_t i = at(t0), e = at(t0 + d); i < e; ++i) {
      double t = static_cast<double>(i) / pcm.rate - t0;
      // The phase is summed sample by sample because the frequency changes. Multiplying the
      // current frequency by t would bend the pitch too far.
      phase += 2 * kPi * (hz0 + (hz1 - hz0) * t / d) / pcm.rate;
      double env = std::min(1.0, t / 0.01) * std::min(1.0, (d - t) / 0.05);
      pcm.samples[i] += static_cast<float>(amp * env * (std::sin(phase) + 0.3 * std::sin(3 * phase)));
    }
  }
  void burst(double t0, double d, float amp, double decay) {
    float low = 0;
    for (size_t i = at(t0), e = at(t0 + d); i < e; ++i) {
      double t = static_cast<double>(i) / pcm.rate - t0;
      // A simple low-pass filter: each sample moves 0.3 of the way towards the new noise value,
      // which dulls the hiss. A decay of 0 keeps the loudness constant.
      low += 0.3f * (noise.next() - low);
      pcm.samples[i] += static_cast<float>(amp * std::exp(-decay * t)) * low;
    }
  }
  // Loopable ends: a few milliseconds of fade in and out.
  Pcm finish() {
    // 5 ms at each end, but at most a quarter of the buffer, so the two fades never overlap.
    const size_t fade = std::min(pcm.samples.size() / 4, static_cast<size_t>(pcm.rate / 200));
    for (size_t i = 0; i < fade; ++i) {
      float k = static_cast<float>(i) / fade;
      pcm.samples[i] *= k;
      pcm.samples[pcm.samples.size() - 1 - i] *= k;
    }
    float peak = 0;
    for (float s : pcm.samples) peak = std::max(peak, std::fabs(s));
    // Only loud sounds are scaled: a peak of 1.9 halves all samples, while one below 0.95 stays as
    // it is. The buffer is then moved out, so the Synth is spent after this call.
    if (peak > 0.95f)
      for (float& s : pcm.samples) s *= 0.95f / peak;
    return std::move(pcm);
  }
};

using SynthFn = std::function<void(Synth&, double secs, double pitch)>;

const std::vector<std::pair<std::string, SynthFn>>& synthTable() {
  static const std::vector<std::pair<std::string, SynthFn>> table = {
      // A short button tick.
      {"click",
       [](Synth& s, double secs, double pitch) {
         s.tone(0, std::min(secs, 0.12), pitch > 0 ? pitch : 1400, 0.6f, 30, 2);
         s.burst(0, 0.02, 0.4f, 200);
       }},
      // Rising sparkle: an arpeggio of bells.
      {"chime",
       [](Synth& s, double secs, double pitch) {
         // Turns the pitch into the nearest note number, so 880 Hz gives 69 + 12 = 81.
         const int base = pitch > 0 ? static_cast<int>(std::lround(69 + 12 * std::log2(pitch / 440))) : 84;
         const int steps[] = {0, 4, 7, 12, 16, 19};
         // The last bell starts at 5/8 of the length and would end at 9/8; the buffer cuts it and
         // the fade in finish softens the end.
         for (int i = 0; i < 6; ++i) s.tone(secs * i / 8, secs * 0.5, noteHz(base + steps[i]), 0.3f, 6, 2);
       }},
      // Engine hum at `pitch` Hz: rough harmonics, a throb and some rumble.
      {"engine",
       [](Synth& s, double secs, double pitch) {
         const double f = pitch > 0 ? pitch : 70;
         for (size_t i = 0; i < s.pcm.samples.size(); ++i) {
           double t = static_cast<double>(i) / s.pcm.rate;
           double v = 0;
           for (int h = 1; h <= 6; ++h) v += std::sin(2 * kPi * f * h * t + h) / h;
           double throb = 0.75 + 0.25 * std::sin(2 * kPi * f / 8 * t);
           // Assigns instead of adding, so it has to come before the burst. The throb runs at an
           // eighth of the pitch, 8.75 Hz for the default of 70.
           s.pcm.samples[i] = static_cast<float>(0.3 * v * throb);
         }
         s.burst(0, secs, 0.25f, 0);
       }},
      // Plain beep of `pitch` Hz.
      {"beep", [](Synth& s, double secs, double pitch) { s.tone(0, secs, pitch > 0 ? pitch : 880, 0.5f, 1.5, 2); }},
      // Gear change: a clunk and a short whirr.
      {"gear",
       [](Synth& s, double secs, double) {
         s.burst(0, 0.08, 0.8f, 40);
         s.tone(0, 0.1, 120, 0.6f, 30, 3);
         s.glide(0.08, secs - 0.08, 300, 180, 0.2f);
       }},
      // Celebration: a rising fanfare.
      {"fanfare",
       [](Synth& s, double secs, double) {
         const int notes[] = {72, 76, 79, 84};
         // The notes start a sixth of the length apart; the last starts at half and lasts exactly
         // to the end.
         for (int i = 0; i < 4; ++i)
           s.tone(secs * i / 6, i == 3 ? secs / 2 : secs / 5, noteHz(notes[i]), 0.35f, i == 3 ? 2 : 5, 5);
         s.burst(0, secs, 0.08f, 3);
       }},
      // Disappointment: two falling notes.
      {"sad",
       [](Synth& s, double secs, double) {
         s.glide(0, secs * 0.45, 392, 370, 0.4f);
         s.glide(secs * 0.5, secs * 0.5, 349, 262, 0.4f);
       }},
      // Air rushing past: swelling noise.
      {"whoosh",
       [](Synth& s, double secs, double) {
         float low = 0;
         for (size_t i = 0; i < s.pcm.samples.size(); ++i) {
           double t = static_cast<double>(i) / s.pcm.rate;
           low += 0.08f * (s.noise.next() - low);
           // Half a sine wave over the whole length swells and fades the noise. The strong filter
           // makes the noise quiet, hence the gain of 2.5.
           s.pcm.samples[i] = static_cast<float>(2.5 * std::sin(kPi * t / secs)) * low;
         }
       }},
      // Bus horn: two notes together.
      {"horn",
       [](Synth& s, double secs, double) {
         s.tone(0, secs, 330, 0.35f, 0.5, 6);
         s.tone(0, secs, 415, 0.3f, 0.5, 6);
       }},
      // Background music: a cheerful loop of melody and bass, 120 beats a minute.
      {"music",
       [](Synth& s, double secs, double) {
         const int melody[] = {72, 76, 79, 76, 77, 81, 79, -1, 76, 79, 84, 79, 77, 76, 74, 72};
         const int bass[] = {48, 53, 52, 55};
         const double beat = 0.5;
         // Only whole beats are played. The tune has 16 beats, or 8 seconds, so lengths that are
         // multiples of 8 loop at the end of the tune.
         const int beats = static_cast<int>(secs / beat);
         for (int b = 0; b < beats; ++b) {
           int note = melody[b % 16];
           // The -1 in the melody is a rest; the bass plays on, changing its note every 4 beats.
           if (note > 0) s.tone(b * beat, beat * 0.95, noteHz(note), 0.25f, 2.5, 4);
           s.tone(b * beat, beat * 0.9, noteHz(bass[(b / 4) % 4]), 0.22f, 3, 3);
           if (b % 2 == 1) s.burst(b * beat, 0.05, 0.15f, 80);
         }
       }},
  };
  return table;
}

// WAV numbers are little-endian; writing byte by byte makes that hold on any machine.
void put16(std::ofstream& out, uint16_t v) { out.put(static_cast<char>(v & 0xff)).put(static_cast<char>(v >> 8)); }
void put32(std::ofstream& out, uint32_t v) {
  put16(out, static_cast<uint16_t>(v & 0xffff));
  put16(out, static_cast<uint16_t>(v >> 16));
}

// A tone pattern standing in for a spoken line when espeak-ng is missing.
Pcm mumble(const Row& row, double secs) {
  Synth s(secs, row.name);
  // Four syllables a second, each 0.2 seconds long with a short gap, starting at 220, 260 and 300
  // Hz in turn and falling to 180.
  for (int i = 0; i < static_cast<int>(secs * 4); ++i) s.glide(i * 0.25, 0.2, 220 + 40 * (i % 3), 180, 0.4f);
  return s.finish();
}

// A rename cannot cross file systems, so the temporary directory must be on the same one as the
// output.
bool renameInto(const std::string& from, const std::string& to, std::string& error) {
  std::error_code ec;
  std::filesystem::rename(from, to, ec);
  if (ec) error = "cannot move " + from + " to " + to + ": " + ec.message();
  return !ec;
}

}  // namespace

const std::vector<std::string>& synthNames() {
  // Built from the table, so the list of names cannot drift from the recipes.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const auto& [name, fn] : synthTable()) out.push_back(name);
    return out;
  }();
  return names;
}

Pcm synthesise(const Row& row, std::string& error, int rate, double secs) {
  if (secs <= 0) secs = row.number("secs", 1.0);
  for (const auto& [name, fn] : synthTable()) {
    if (name != row.get("synth")) continue;
    Synth s(secs, row.name, rate);
    fn(s, secs, row.number("pitch", 0));
    return s.finish();
  }
  error = "unknown synth \"" + row.get("synth") + "\"";
  return {};
}

bool writeWav(const std::string& path, const Pcm& pcm) {
  std::ofstream out(path, std::ios::binary);
  if (!out) return false;
  const uint32_t bytes = static_cast<uint32_t>(pcm.samples.size() * 2);
  out.write("RIFF", 4);
  // The size leaves out the first 8 bytes of the file: a header of 44 bytes less 8 is 36.
  put32(out, 36 + bytes);
  out.write("WAVEfmt ", 8);
  put32(out, 16);
  put16(out, 1);  // PCM
  put16(out, 1);  // mono
  put32(out, static_cast<uint32_t>(pcm.rate));
  put32(out, static_cast<uint32_t>(pcm.rate * 2));
  put16(out, 2);
  put16(out, 16);
  out.write("data", 4);
  put32(out, bytes);
  for (float s : pcm.samples)
    put16(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767))));
  return static_cast<bool>(out);
}

// Walks the chunks up to "data" and divides its size by the byte rate from "fmt ", so 88200 bytes
// at 44100 a second last 2 seconds. Gives -1 for a file that is not a WAV or has no byte rate
// before its data.
double wavSeconds(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char head[12];
  if (!in.read(head, 12) || std::string(head, 4) != "RIFF" || std::string(head + 8, 4) != "WAVE") return -1;
  uint32_t byteRate = 0;
  char chunk[8];
  while (in.read(chunk, 8)) {
    // The top byte is widened to unsigned before the shift, since from 0x80 up it would not fit a
    // signed int.
    uint32_t size = static_cast<uint8_t>(chunk[4]) | static_cast<uint8_t>(chunk[5]) << 8 |
                    static_cast<uint8_t>(chunk[6]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(chunk[7])) << 24;
    std::string id(chunk, 4);
    if (id == "fmt " && size >= 16) {
      char fmt[16];
      in.read(fmt, 16);
      byteRate = static_cast<uint8_t>(fmt[8]) | static_cast<uint8_t>(fmt[9]) << 8 |
                 static_cast<uint8_t>(fmt[10]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(fmt[11])) << 24;
      in.seekg(size - 16, std::ios::cur);
    } else if (id == "data") {
      // espeak-ng writes to a pipe-friendly header whose data size may be unset.
      if (size == 0 || size == 0xffffffffu) {
        std::streamoff here = in.tellg();
        in.seekg(0, std::ios::end);
        size = static_cast<uint32_t>(in.tellg() - here);
      }
      return byteRate ? static_cast<double>(size) / byteRate : -1;
    } else {
      // Chunks are padded to an even length, so a size of 27 means skipping 28 bytes.
      in.seekg(size + (size & 1), std::ios::cur);
    }
  }
  return -1;
}

bool makeSound(const Row& row, const Tools& tools, const std::string& tmpDir, const std::string& outPath,
               std::string& error, const Profile& profile) {
  const std::string ext = std::filesystem::path(outPath).extension().string();
  const std::string stem = tmpDir + "/" + std::to_string(std::hash<std::string>{}(row.name));
  const std::string wav = stem + ".wav";
  const double secs = profile.seconds(row);
  std::vector<std::string> filters;

  if (row.kind == Kind::Voice && !tools.espeak.empty()) {
    std::string err;
    int rc = runProgram({tools.espeak, "-v", row.get("voice", "en-us"), "-s", row.get("speed", "165"), "-p",
                         row.get("pitch", "65"), "-w", wav, row.get("say")},
                        &err);
    if (rc != 0) {
      error = "espeak-ng failed: " + err;
      return false;
    }
    // Spoken lines are made to fit the time the game gives them.
    double spoken = wavSeconds(wav);
    if (secs > 0 && spoken > secs) filters.push_back("atempo=" + std::to_string(std::min(2.0, spoken / secs * 1.03)));
    if (secs > 0) filters.push_back("apad=whole_dur=" + std::to_string(secs));
  } else {
    Pcm pcm = row.kind == Kind::Voice ? mumble(row, secs > 0 ? secs : 1.0)
                                      : synthesise(row, error, profile.soundRate, secs);
    if (pcm.samples.empty()) return false;
    if (!writeWav(wav, pcm)) {
      error = "cannot write " + wav;
      return false;
    }
  }

  if (tools.ffmpeg.empty()) return renameInto(wav, outPath, error);
  const std::string encoded = stem + ext;
  std::vector<std::string> argv = {tools.ffmpeg, "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-i", wav};
  if (!filters.empty()) {
    std::string chain;
    for (const std::string& f : filters) chain += (chain.empty() ? "" : ",") + f;
    argv.insert(argv.end(), {"-af", chain});
  }
  argv.insert(argv.end(), {"-ac", std::to_string(profile.soundChannels), "-ar", std::to_string(profile.soundRate),
                           "-map_metadata", "-1"});
  if (ext == ".m4a")
    argv.insert(argv.end(), {"-c:a", "aac", "-b:a", profile.soundBitrate});
  else if (ext == ".mp3")
    argv.insert(argv.end(), {"-c:a", "libmp3lame", "-b:a", profile.soundBitrate});
  argv.push_back(encoded);
  std::string err;
  if (runProgram(argv, &err) != 0) {
    error = "ffmpeg failed: " + err;
    return false;
  }
  std::filesystem::remove(wav);
  return renameInto(encoded, outPath, error);
}

}  // namespace assets
