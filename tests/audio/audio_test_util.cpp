/*
 * Makes the audio tests' sound files on demand and records the engine's warnings. asset() is the
 * usual entry: it points the search path at one shared temporary folder, returns at once if the
 * file is already there, and otherwise encodes a sine tone with ffmpeg, writes fixed bytes or cuts
 * a good file short. A file made once serves the rest of the program, and the folder goes when the
 * static holding it is destroyed. LogCapture works apart from this, filling its list from a log
 * sink.
 */
#include "audio_test_util.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "engine/core/file_utils.h"
#include "engine/core/log.h"

namespace fs = std::filesystem;

namespace audio_test {

namespace {

// The temporary folder, removed when the test program ends.
struct TestDir {
  fs::path path;
  TestDir() {
    std::string pattern = (fs::temp_directory_path() / "bb_audio_XXXXXX").string();
    // mkdtemp fills in the X's inside the string itself. On failure path stays empty, which tells
    // the destructor to delete nothing.
    if (mkdtemp(pattern.data())) path = pattern;
  }
  ~TestDir() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

const fs::path& dir() {
  static TestDir d;
  return d.path;
}

bool encode(const Tone& t, const fs::path& out) {
  std::string ext = fs::path(t.name).extension().string();
  std::string codec = ext == ".mp3"   ? "-c:a libmp3lame -b:a 96k"
                      : ext == ".m4a" ? "-c:a aac -b:a 96k -movflags +faststart"
                                      : "-c:a pcm_s16le";
  // Encodes under a temporary name and renames on success, because asset() takes an existing file
  // for a finished one. The extension is kept since ffmpeg picks the container from it.
  fs::path tmp = dir() / ("encoding" + ext);
  std::string cmd =
      "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i \"sine=frequency=" + std::to_string(t.frequency) +
      ":sample_rate=" + std::to_string(t.sampleRate) + ":duration=" + std::to_string(t.seconds) + "\" -ac " +
      std::to_string(t.channels) + " " + codec + " '" + tmp.string() + "'";
  if (std::system(cmd.c_str()) != 0) return false;
  fs::rename(tmp, out);
  return true;
}

std::vector<char> bytesOf(const std::string& name) {
  std::ifstream in(fullPath(name), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write(const fs::path& out, const char* data, size_t size) {
  std::ofstream(out, std::ios::binary).write(data, std::streamsize(size));
}

// The first 40 % of a good file.
void writeCut(const std::string& from, const fs::path& out) {
  // asset() makes the source first, so a cut file can be asked for before its tone. The size is
  // multiplied before the integer division: 1001 bytes give 400.
  auto bytes = bytesOf(asset(from));
  write(out, bytes.data(), bytes.size() * 2 / 5);
}

}  // namespace

const std::vector<Tone>& tones() {
  static const std::vector<Tone> list = {
      {"beep.mp3", 0.5, 44100, 2, 880},  {"bus start.mp3", 0.2, 44100, 1, 330}, {"voice line.mp3", 1.25, 22050, 1, 440},
      {"tone.m4a", 0.75, 44100, 2, 660}, {"short.m4a", 0.1, 22050, 1, 550},     {"click.wav", 0.3, 48000, 1, 1000},
  };
  return list;
}

const Tone& tone(const std::string& name) {
  auto it = std::find_if(tones().begin(), tones().end(), [&](const Tone& t) { return name == t.name; });
  if (it == tones().end()) throw std::runtime_error("no test tone " + name);
  return *it;
}

const std::vector<std::string>& brokenFiles() {
  static const std::vector<std::string> list = {"missing.mp3", "empty.mp3",   "notes.mp3",
                                                "picture.m4a", "cut off.mp3", "cut off.m4a"};
  return list;
}

std::string fullPath(const std::string& name) { return (dir() / name).string(); }

std::string asset(const std::string& name) {
  eng::FileUtils::instance().setSearchPaths({dir().string()});
  fs::path out = dir() / name;
  if (name == "missing.mp3" || fs::exists(out)) return name;
  if (name == "empty.mp3") {
    write(out, "", 0);
  } else if (name == "notes.mp3") {
    const char text[] = "These are not the sounds you are looking for.\n";
    write(out, text, sizeof text - 1);
  } else if (name == "picture.m4a") {
    // An array, not a pointer, so that sizeof counts past the embedded zero bytes; the 1 taken off
    // below is the literal's own terminator.
    const char png[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x08\0\0\0\x08\x08\x06\0\0\0";
    write(out, png, sizeof png - 1);
  } else if (name == "cut off.mp3") {
    writeCut("voice line.mp3", out);
  } else if (name == "cut off.m4a") {
    writeCut("tone.m4a", out);
  } else {
    EXPECT_TRUE(encode(tone(name), out)) << "ffmpeg could not make " << name;
  }
  return name;
}

LogCapture::LogCapture() {
  eng::setLogToStderr(false);
  eng::resetLogOnce();
  sink_ = eng::addLogSink([this](eng::LogLevel level, std::string_view message) {
    if (level >= eng::LogLevel::Warn) lines_.emplace_back(message);
  });
}

LogCapture::~LogCapture() {
  // The sink holds this object's address, so it must be gone before lines_ is destroyed.
  eng::removeLogSink(sink_);
  eng::setLogToStderr(true);
}

int LogCapture::count(const std::string& text) const {
  return int(std::count_if(lines_.begin(), lines_.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

}  // namespace audio_test
