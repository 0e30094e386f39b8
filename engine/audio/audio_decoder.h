// Sound file decoding with FFmpeg: every container and codec the assets use
// (mp3, m4a/AAC, ogg, wav, flac) to interleaved signed 16-bit PCM at the
// mixer's rate, or only the exact duration. Files are read from memory, so a
// file is always looked up through FileUtils first.
#pragma once

#include <cstddef>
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

// Decoded samples of all sounds together (clips kept for playing, sounds
// decoded ahead and not played yet) stay within one budget: about twelve
// minutes of 44.1 kHz stereo. A decode that would pass it is refused.
inline constexpr size_t kDecodedSoundBytes = 128u << 20;

// Bytes of samples charged to that budget while the charge lives. Move-only:
// whoever holds the samples holds their charge.
class SoundCharge {
 public:
  SoundCharge() = default;
  ~SoundCharge() { release(); }
  SoundCharge(SoundCharge&& o) noexcept : bytes_(o.bytes_) { o.bytes_ = 0; }
  SoundCharge& operator=(SoundCharge&& o) noexcept {
    if (this != &o) {
      release();
      bytes_ = o.bytes_;
      o.bytes_ = 0;
    }
    return *this;
  }
  SoundCharge(const SoundCharge&) = delete;
  SoundCharge& operator=(const SoundCharge&) = delete;

  // Charges or gives back the difference to `bytes`; false (nothing changed)
  // when the budget has no room for it.
  bool resize(size_t bytes);
  void release() { resize(0); }
  size_t bytes() const { return bytes_; }

 private:
  size_t bytes_ = 0;
};

// What the budget holds now, and its size (tests lower it: 0 restores it).
size_t decodedSoundBytes();
size_t decodedSoundBudget();
void setDecodedSoundBudgetForTesting(size_t bytes);

struct DecodedAudio {
  double duration = 0;  // seconds, of what actually decodes
  int sampleRate = 0;   // of `pcm` (0 when no PCM was kept)
  int channels = 0;
  std::vector<int16_t> pcm;  // interleaved
  SoundCharge charge{};      // `pcm`'s bytes in the budget of decoded sound

  size_t frames() const { return channels > 0 ? pcm.size() / size_t(channels) : 0; }
};

// Longest sound accepted; longer ones are refused so a file cannot make us
// allocate without bound. A file whose container states a longer length is
// refused before its samples are decoded.
inline constexpr double kMaxAudioSeconds = 600;

// Why a decode was refused, beside the words of `error`.
enum class AudioFailure { None, Broken, TooLarge, OverBudget };

// Decodes a whole file held in memory. `name` is the file's name, used as a
// format hint. On failure returns nullopt and sets `error` to what is wrong
// (empty, not audio, truncated, over the budget, ...); it logs nothing.
std::optional<DecodedAudio> decodeAudio(std::span<const uint8_t> data, const std::string& name,
                                        const AudioDecodeOptions& options, std::string* error = nullptr,
                                        AudioFailure* failure = nullptr);

// Full path of the sound asset `file` through FileUtils' search paths, or ""
// when it is missing (logged the first time the name is asked for).
std::string findAudioAsset(const std::string& file);

// Reads and decodes the file at `path` and logs nothing: a bad file gives
// nullopt and `warning` set to the line loadAudioFile would log. A file
// larger than limits::kSoundBytes is refused before it is read. With
// `debugLines`, FFmpeg's own messages go there instead of the debug log (a
// worker thread logs nothing).
std::optional<DecodedAudio> readAudioFile(const std::string& path, const AudioDecodeOptions& options,
                                          std::string& warning, std::vector<std::string>* debugLines = nullptr,
                                          AudioFailure* failure = nullptr);
// How many sound files this thread has read (readAudioFile): tests follow
// which thread decodes what.
uint64_t soundFilesReadOnThisThread();

// Reads and decodes the file at `path`. A bad file (empty, not audio,
// truncated, unreadable) logs one line and gives nullopt.
std::optional<DecodedAudio> loadAudioFile(const std::string& path, const AudioDecodeOptions& options);

}  // namespace eng
