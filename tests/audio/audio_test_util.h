// Sound files for the audio tests, made on first use with the ffmpeg command
// line into a temporary folder that is the only asset search path, and a
// capture of the engine's log lines.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace audio_test {

constexpr float kFrame = 1.0f / 60;

// A sine tone the tests encode, and how long it lasts.
struct Tone {
  const char* name;
  double seconds;
  int sampleRate;
  int channels;
  int frequency;
};
inline void PrintTo(const Tone& t, std::ostream* os) { *os << t.name; }
const std::vector<Tone>& tones();
const Tone& tone(const std::string& name);

// Files that must play nothing: missing, empty, not audio, cut short.
const std::vector<std::string>& brokenFiles();

// Makes the named test file (a tone or a broken file; a missing one stays
// missing), points the asset search path at the test folder and returns the
// name to play it by.
std::string asset(const std::string& name);
std::string fullPath(const std::string& name);

// Collects warnings and errors while it lives; keeps them off stderr.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  // Lines that mention `text`.
  int count(const std::string& text) const;
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  int sink_;
  std::vector<std::string> lines_;
};

}  // namespace audio_test
