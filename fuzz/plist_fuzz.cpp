// XML property lists: parsed to a tree whose every value the typed getters
// read without a crash, numbers always finite.
#include <cmath>
#include <cstdint>
#include <string>

#include "engine/formats/plist.h"
#include "fuzz/fuzz_util.h"

namespace {

void walk(const eng::plist::Value& v, int depth);

void walk(const eng::plist::Dict& d, int depth) {
  for (const auto& [key, value] : d) {
    double n = eng::plist::getNumber(d, key, 0.5);
    FUZZ_CHECK(std::isfinite(n));
    if (value.isNumber()) FUZZ_CHECK(n == std::get<double>(value.v));
    std::string s = eng::plist::getString(d, key, "-");
    if (value.isString()) FUZZ_CHECK(s == std::get<std::string>(value.v));
    bool b = eng::plist::getBool(d, key, false);
    if (value.isBool()) FUZZ_CHECK(b == std::get<bool>(value.v));
    walk(value, depth + 1);
  }
}

void walk(const eng::plist::Value& v, int depth) {
  FUZZ_CHECK(depth < 1000);
  if (v.isNumber()) FUZZ_CHECK(std::isfinite(std::get<double>(v.v)));
  if (const eng::plist::Dict* d = v.dict()) walk(*d, depth);
  if (const eng::plist::Array* a = v.array())
    for (const eng::plist::Value& item : *a) walk(item, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Limits low enough that inputs of a few kilobytes reach every one.
  static bool ready = (fuzz::quietLogs(), eng::plist::setLimitsForTesting({128, 256, 12, 1024}), true);
  (void)ready;
  std::string xml(reinterpret_cast<const char*>(data), size);
  if (auto dict = eng::plist::parseDict(xml, "fuzz.plist")) walk(*dict, 0);
  return 0;
}
