// Sound file decoding with FFmpeg: every container and codec the assets use
// (mp3, m4a/AAC, ogg, wav, flac) to interleaved signed 16-bit PCM at the
// mixer's rate, or only the exact duration. Files are read from memory, so a
// file is always looked up through FileUtils first.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace eng {

struct AudioDecodeOptions {
  bool keepPcm = true;  // false: count the samples, keep nothing
  int sampleRate = 44100;
  int channels = 2;

  bool operator==(const AudioDecodeOptions&) const = default;
};

struct DecodedAudio {
  double duration = 0;  // seconds, of what actually decodes
  int sampleRate = 0;   // of `pcm` (0 when no PCM was kept)
  int channels = 0;
  std::vector<int16_t> pcm;  // interleaved

  size_t frames() const { return channels > 0 ? pcm.size() / size_t(channels) : 0; }
};

// Longest sound accepted; longer ones are refused so a file cannot make us
// allocate without bound.
inline constexpr double kMaxAudioSeconds = 600;

// Decodes a whole file held in memory. `name` is the file's name, used as a
// format hint. On failure returns nullopt and sets `error` to what is wrong
// (empty, not audio, truncated, ...); it logs nothing.
std::optional<DecodedAudio> decodeAudio(std::span<const uint8_t> data, const std::string& name,
                                        const AudioDecodeOptions& options, std::string* error = nullptr);

// Full path of the sound asset `file` through FileUtils' search paths, or ""
// when it is missing (logged the first time the name is asked for).
std::string findAudioAsset(const std::string& file);

// Reads and decodes the file at `path` and logs nothing: a bad file gives
// nullopt and `warning` set to the line loadAudioFile would log. With
// `debugLines`, FFmpeg's own messages go there instead of the debug log (a
// worker thread logs nothing).
std::optional<DecodedAudio> readAudioFile(const std::string& path, const AudioDecodeOptions& options,
                                          std::string& warning, std::vector<std::string>* debugLines = nullptr);

// Reads and decodes the file at `path`. A bad file (empty, not audio,
// truncated, unreadable) logs one line and gives nullopt.
std::optional<DecodedAudio> loadAudioFile(const std::string& path, const AudioDecodeOptions& options);

}  // namespace eng
