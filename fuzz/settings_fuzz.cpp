// The desktop settings file: loaded from disk, read back with the typed
// getters, saved (over itself, keeping its lines, and elsewhere) and loaded
// again with the same values.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/settings.h"
#include "fuzz/fuzz_util.h"

namespace {

// The keys of the input's first lines as the loader would read them, and a
// few the game uses.
std::vector<std::string> keysOf(std::string_view text) {
  // The five fixed keys, the empty one among them, take five of the 16 places, so at most eleven
  // come from the input. A repeated key is kept and simply read twice.
  std::vector<std::string> keys = {"music", "sound", "volume", "level", ""};
  while (!text.empty() && keys.size() < 16) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a newline leaves end at npos, where end + 1 would wrap to 0, remove
    // nothing and keep the loop from ending.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = line.substr(0, eq);
    while (!key.empty() && std::string_view(" \t\r\n").find(key.front()) != std::string_view::npos)
      key.remove_prefix(1);
    while (!key.empty() && std::string_view(" \t\r\n").find(key.back()) != std::string_view::npos) key.remove_suffix(1);
    keys.emplace_back(key);
  }
  return keys;
}

struct Reading {
  bool b;
  int i;
  float f, ranged;
  bool operator==(const Reading& o) const {
    // NaN differs from itself, so two NaN readings are accepted as the same value.
    auto same = [](float x, float y) { return x == y || (std::isnan(x) && std::isnan(y)); };
    return b == o.b && i == o.i && same(f, o.f) && same(ranged, o.ranged);
  }
};

Reading read(const eng::Settings& s, const std::string& key) {
  // A key missing from the store reads as these defaults, so a value lost in saving shows up
  // unless it equals its default.
  return {s.getBool(key, true), s.getInt(key, -7), s.getFloat(key, 0.5f), s.getFloat(key, 0.25f, 0.0f, 1.0f)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (fuzz::quietLogs(), true);
  (void)ready;
  eng::resetLogOnce();
  std::string path = fuzz::writeScratch("settings.txt", data, size);
  std::string saved = fuzz::scratchDir() + "/saved.txt";

  eng::Settings& settings = eng::Settings::instance();
  settings.clear();
  if (!settings.loadFile(path)) return 0;
  std::vector<std::string> keys = keysOf(std::string_view(reinterpret_cast<const char*>(data), size));
  std::vector<Reading> first;
  for (const std::string& key : keys) first.push_back(read(settings, key));

  // Saved over itself it keeps its own lines, and reads the same.
  FUZZ_CHECK(settings.saveFile(path));
  settings.clear();
  FUZZ_CHECK(settings.loadFile(path));
  for (size_t i = 0; i < keys.size(); ++i) FUZZ_CHECK(read(settings, keys[i]) == first[i]);

  FUZZ_CHECK(settings.saveFile(saved));
  settings.clear();
  FUZZ_CHECK(settings.loadFile(saved));
  for (size_t i = 0; i < keys.size(); ++i) FUZZ_CHECK(read(settings, keys[i]) == first[i]);
  settings.clear();
  return 0;
}
