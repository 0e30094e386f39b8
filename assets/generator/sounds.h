// Placeholder sounds: effects and music synthesised here, voice lines spoken
// by espeak-ng; both encoded by the ffmpeg command-line tool into the format
// the file name asks for (.mp3, .m4a).
#pragma once

#include <string>
#include <vector>

#include "assets/generator/manifest.h"
#include "assets/generator/profile.h"

namespace assets {

struct Pcm {
  int rate = 22050;
  std::vector<float> samples;  // mono, -1..1
  double seconds() const { return static_cast<double>(samples.size()) / rate; }
};

// The effect or music of a sound row (synth=click, chime, engine, ...),
// `secs` long at `rate` (secs <= 0: the row's secs=).
Pcm synthesise(const Row& row, std::string& error, int rate = 22050, double secs = 0);
const std::vector<std::string>& synthNames();

bool writeWav(const std::string& path, const Pcm& pcm);
// Length in seconds of a 16-bit PCM WAV file; negative when unreadable.
double wavSeconds(const std::string& path);

struct Tools {
  std::string ffmpeg;  // "" when missing: WAV data is written under the name
  std::string espeak;  // "" when missing: voice lines become tone patterns
};

// Makes the sound file of a sound or voice row at `outPath`, using `tmpDir`
// for intermediate files, at the profile's rate, channels and length.
bool makeSound(const Row& row, const Tools& tools, const std::string& tmpDir, const std::string& outPath,
               std::string& error, const Profile& profile = {});

}  // namespace assets
