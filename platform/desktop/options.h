// Command-line options of the busbuddies executable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace desktop {

struct Options {
  bool headless = false;
  std::string scriptFile;                                     // --script
  std::string traceFile;                                      // --trace ("-" for standard output)
  std::string assetsDir;                                      // --assets: searched before the generated pack
  std::string writableDir;                                    // --writable-dir
  std::string language;                                       // --language: device language code ("" = from LANG)
  std::vector<std::pair<std::string, std::string>> settings;  // --setting KEY=VALUE, in order
  std::optional<uint64_t> seed;                               // --seed
  int width = 1024, height = 768;                             // --size WxH, surface pixels
  std::string scene;                                          // --scene: first screen class
  int monkeyEvents = 0;                                       // --monkey N: seeded random events (headless)
  std::string recordFile;                                     // --record FILE: the input as a script
  std::string statsFile;                                      // --stats FILE: per-frame figures (headless)
  bool paced = false;                                         // --paced: headless frames at 60 Hz of wall time
  bool help = false;
};

// Parses the arguments after the program name. Accepts "--name value" and
// "--name=value". On failure returns false with a one-line message.
bool parseOptions(const std::vector<std::string>& args, Options& out, std::string& error);

// Device language code from a locale such as "fr_FR.UTF-8" ("fr"); "en" when
// the locale is empty, "C" or "POSIX".
std::string languageFromLocale(std::string_view locale);

// The settings-store keys --setting may write, with the values each takes.
struct KnownSetting {
  enum class Type { Bool, Int, Ratio };
  const char* key = "";
  Type type = Type::Bool;
  const char* expects = "";  // for the error message
};
const std::vector<KnownSetting>& knownSettings();

// The --help text.
const char* usageText();

}  // namespace desktop
