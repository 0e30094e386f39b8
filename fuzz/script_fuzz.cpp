// Runner scripts: parsed whole, either to commands that carry their line
// numbers and checked arguments, or to one "source:line: message" error.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_util.h"
#include "platform/desktop/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  desktop::Script script;
  std::string error;
  bool ok = desktop::parseScript(text, "fuzz.script", script, error);
  FUZZ_CHECK(script.source == "fuzz.script");
  if (!ok) {
    FUZZ_CHECK(script.commands.empty());
    FUZZ_CHECK(error.rfind("fuzz.script:", 0) == 0);
    return 0;
  }
  int lastLine = 0;
  for (const desktop::Command& c : script.commands) {
    FUZZ_CHECK(c.line > lastLine);
    lastLine = c.line;
    FUZZ_CHECK(std::isfinite(c.seconds) && c.seconds >= 0);
    FUZZ_CHECK(c.id >= 0 && c.id <= 1000);
    FUZZ_CHECK(std::isfinite(c.x) && std::isfinite(c.y));
    FUZZ_CHECK(c.text.find('\n') == std::string::npos);
    FUZZ_CHECK(desktop::where(script, c) == "fuzz.script:" + std::to_string(c.line) + ": ");
  }
  return 0;
}
