// Sound files a player's folder could hold that must cost nothing: a 1 GB
// file named like a game sound is refused from its size before any of it is
// read, and a WAV that says it lasts 700 s (past the 600 s limit) is refused
// before its samples are decoded. Both are sparse files: made in no time,
// holding no disk. Goal: each refusal well under 0.1 s, the resident set
// not grown by it ("rss_growth_MB" is the peak resident set after the runs
// less the one before them).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/audio/audio_decoder.h"
#include "engine/core/log.h"

namespace {

// Peak resident set of the process so far, in MB.
double peakResidentMB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

struct Scratch {
  std::string dir;
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "bb_bench_audio_XXXXXX").string();
    if (mkdtemp(pattern.data())) dir = pattern;
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string sparse(const std::string& name, uint64_t size, const std::string& head = {}) const {
    const std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary).write(head.data(), std::streamsize(head.size()));
    if (::truncate(path.c_str(), off_t(size)) != 0) std::perror(path.c_str());
    return path;
  }
};

std::string wavHeader(uint32_t seconds) {
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  const uint32_t data = seconds * 8000;
  return "RIFF" + u32(36 + data) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(8000) + u32(8000) + u16(1) + u16(8) +
         "data" + u32(data);
}

void refuse(benchmark::State& state, const std::string& path) {
  eng::setLogToStderr(false);
  const double before = peakResidentMB();
  bool refused = true;
  for (auto _ : state) {
    std::string warning;
    refused = !eng::readAudioFile(path, {.keepPcm = true, .sampleRate = 44100, .channels = 2}, warning) && refused;
  }
  state.counters["rss_growth_MB"] = peakResidentMB() - before;
  if (!refused) state.SkipWithError("the file was not refused");
}

void BM_RefuseOneGigabyteFile(benchmark::State& state) {
  Scratch s;
  refuse(state, s.sparse("bus start.mp3", 1ull << 30));
}

void BM_RefuseSoundStatedAt700Seconds(benchmark::State& state) {
  Scratch s;
  refuse(state, s.sparse("long.wav", 44 + 700ull * 8000, wavHeader(700)));
}

}  // namespace

BENCHMARK(BM_RefuseOneGigabyteFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefuseSoundStatedAt700Seconds)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
