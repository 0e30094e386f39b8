// The runner's command line: one argument per input line. A refused command
// line gives a one-line message; an accepted one has a surface size in range,
// and every --setting it takes reads back from the settings store as the
// kind of value the game asks for.
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/settings.h"
#include "fuzz/fuzz_util.h"
#include "platform/desktop/options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (fuzz::quietLogs(), true);
  (void)ready;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args;
  while (!text.empty() && args.size() < 32) {
    size_t end = text.find('\n');
    args.emplace_back(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }

  std::string code = desktop::languageFromLocale(args.empty() ? "" : args[0]);
  FUZZ_CHECK(!code.empty());
  for (char c : code) FUZZ_CHECK(!std::isupper(static_cast<unsigned char>(c)));

  desktop::Options options;
  std::string error;
  if (!desktop::parseOptions(args, options, error)) {
    FUZZ_CHECK(!error.empty());
    return 0;
  }
  FUZZ_CHECK(options.width >= 1 && options.width <= 8192 && options.height >= 1 && options.height <= 8192);
  FUZZ_CHECK(options.monkeyEvents == 0 || options.headless);

  eng::Settings& settings = eng::Settings::instance();
  for (const auto& [key, value] : options.settings) {
    const desktop::KnownSetting* known = nullptr;
    for (const desktop::KnownSetting& k : desktop::knownSettings())
      if (key == k.key) known = &k;
    FUZZ_CHECK(known);
    settings.clear();
    settings.setString(key, value);
    switch (known->type) {
      case desktop::KnownSetting::Type::Bool:
        FUZZ_CHECK(settings.getBool(key, true) == settings.getBool(key, false));
        break;
      case desktop::KnownSetting::Type::Int:
        FUZZ_CHECK(settings.getInt(key, 1) == settings.getInt(key, 2));
        break;
      case desktop::KnownSetting::Type::Ratio: {
        float ratio = settings.getFloat(key, -1.0f);
        FUZZ_CHECK(ratio > 0 && ratio <= 1);
        break;
      }
    }
  }
  settings.clear();
  return 0;
}
