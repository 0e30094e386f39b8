#include "engine/core/settings.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "engine/core/log.h"
#include "engine/core/safe_file.h"

namespace eng {
namespace {

std::string trim(const std::string& s) {
  // Including '\r' lets lines that end in "\r\n" read like those ending in "\n".
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// The key and value of a "key=value" line; nothing for comments, blank lines
// and lines that are not key=value.
std::optional<std::pair<std::string, std::string>> keyValue(const std::string& line) {
  const std::string t = trim(line);
  if (t.empty() || t[0] == '#') return std::nullopt;
  const size_t eq = t.find('=');
  std::string key = eq == std::string::npos ? std::string() : trim(t.substr(0, eq));
  if (key.empty() || t.find('\0') != std::string::npos) return std::nullopt;
  return std::make_pair(std::move(key), trim(t.substr(eq + 1)));
}

}  // namespace

Settings& Settings::instance() {
  static Settings* s = new Settings();
  return *s;
}

const std::string* Settings::find(const std::string& key) const {
  auto it = values_.find(key);
  return it == values_.end() ? nullptr : &it->second;
}

// A value the store cannot use: one warning per key, the value shown as
// written (cut short when long), then the default.
template <class T>
static T unusable(const std::string& key, const std::string& value, const char* expected, const char* shownDefault,
                  T def) {
  // The prefix keeps this warning apart from the type, range and non-finite ones, so one key can
  // still log each kind once.
  logWarnOnce("settings-unusable:" + key, "settings: %s=%s is not %s; %s is used", shownText(key).c_str(),
              shownText(value).c_str(), expected, shownDefault);
  return def;
}

std::optional<SettingValue> Settings::typed(const std::string& key, SettingValue::Type type, const char* typeName,
                                            const std::string& def) const {
  SettingValue v = backend_->get(key);
  // No conversion between types: an Int 1 asked for as a float gives the default. A missing key
  // does so silently.
  if (v.type == type) return v;
  if (v.type != SettingValue::Type::Missing) {
    // Indexed by the value of SettingValue::Type, so the order must follow that enum. Other takes
    // its name from the backend instead.
    static constexpr const char* kNames[] = {"missing", "bool", "int", "float", ""};
    std::string held = v.type == SettingValue::Type::Other ? v.otherType : kNames[static_cast<int>(v.type)];
    logWarnOnce("settings-type:" + key, "settings: %s: %s value, %s expected; %s is used", key.c_str(), held.c_str(),
                typeName, def.c_str());
  }
  return std::nullopt;
}

bool Settings::getBool(const std::string& key, bool def) const {
  if (backend_) {
    auto v = typed(key, SettingValue::Type::Bool, "bool", def ? "true" : "false");
    return v ? v->b : def;
  }
  const std::string* v = find(key);
  if (!v) return def;
  // Matched exactly: "TRUE" or "yes" counts as unusable.
  if (*v == "true" || *v == "1") return true;
  if (*v == "false" || *v == "0") return false;
  return unusable(key, *v, "true, false, 1 or 0", def ? "true" : "false", def);
}

int Settings::getInt(const std::string& key, int def) const {
  if (backend_) {
    auto v = typed(key, SettingValue::Type::Int, "int", std::to_string(def));
    return v ? v->i : def;
  }
  const std::string* v = find(key);
  if (!v) return def;
  errno = 0;
  char* end = nullptr;
  long n = v->empty() ? 0 : std::strtol(v->c_str(), &end, 10);
  // The empty test comes first because `end` is still null then. "12px" stops at 'p' and is
  // refused; "3000000000" is refused by errno where long has 32 bits and by the INT32_MAX test
  // where it has 64.
  if (v->empty() || errno != 0 || *end != '\0' || n < INT32_MIN || n > INT32_MAX)
    return unusable(key, *v, "a whole number", std::to_string(def).c_str(), def);
  return static_cast<int>(n);
}

float Settings::getFloat(const std::string& key, float def) const {
  if (backend_) {
    char defText[32];
    std::snprintf(defText, sizeof defText, "%g", double(def));
    auto v = typed(key, SettingValue::Type::Float, "float", defText);
    if (!v) return def;
    if (!std::isfinite(v->f)) {
      logWarnOnce("settings-nonfinite:" + key, "settings: %s=%g is not a finite number; %g is used", key.c_str(),
                  double(v->f), double(def));
      return def;
    }
    return v->f;
  }
  const std::string* v = find(key);
  if (!v) return def;
  char* end = nullptr;
  // strtof also accepts "inf" and "nan" and turns "1e50" into infinity, so the finite test below
  // is needed besides the end test.
  float f = v->empty() ? NAN : std::strtof(v->c_str(), &end);
  if (v->empty() || *end != '\0' || !std::isfinite(f)) {
    char shown[32];
    std::snprintf(shown, sizeof shown, "%g", double(def));
    return unusable(key, *v, "a finite number", shown, def);
  }
  return f;
}

float Settings::getFloat(const std::string& key, float def, float min, float max) const {
  float f = getFloat(key, def);
  // Both bounds are allowed. `def` is not clamped: one outside the range is still returned, with
  // the warning.
  if (f >= min && f <= max) return f;
  // The value as written: "1.0000001" read as a float prints as "1".
  // A typed store holds the float itself: all its digits.
  const std::string* v = backend_ ? nullptr : find(key);
  char digits[32];
  std::snprintf(digits, sizeof digits, "%.9g", double(f));
  logWarnOnce("settings-range:" + key, "settings: %s=%s is outside %g..%g; %g is used", shownText(key).c_str(),
              v ? shownText(*v).c_str() : digits, double(min), double(max), double(def));
  return def;
}

void Settings::setString(const std::string& key, const std::string& value) { values_[key] = value; }

void Settings::setFloat(const std::string& key, float v) {
  char buf[32];
  // Nine significant digits bring back the same float when parsed: 0.1f is stored as
  // "0.100000001".
  std::snprintf(buf, sizeof buf, "%.9g", v);
  setString(key, buf);
}

bool Settings::loadFile(const std::string& path) {
  // Host and game may both ask for the same file at start-up: it is read once.
  if (path == loadedFrom_) return loadedOk_;
  loadedFrom_ = path;
  std::string error;
  std::optional<std::string> text = readRegularFile(path, limits::kSettingsBytes, error);
  loadedOk_ = text.has_value();
  if (!text) {
    logWarn("settings: %s: %s; none read", shownText(path, 200).c_str(), error.c_str());
    return false;
  }
  constexpr int kShownWarnings = 5;
  int badLines = 0, lineNo = 0;
  size_t start = 0;
  fileLines_.clear();
  while (start < text->size()) {
    size_t end = text->find('\n', start);
    if (end == std::string::npos) end = text->size();
    fileLines_.push_back(text->substr(start, end - start));
    const std::string& line = fileLines_.back();
    start = end + 1;
    ++lineNo;
    auto kv = keyValue(line);
    if (!kv) {
      const std::string t = trim(line);
      if (!t.empty() && t[0] != '#' && ++badLines <= kShownWarnings)
        logWarn("settings %s:%d: not a key=value line, skipped", path.c_str(), lineNo);
      continue;
    }
    values_[kv->first] = std::move(kv->second);
  }
  if (badLines > kShownWarnings)
    logWarn("settings %s: %d more lines that are not key=value skipped", path.c_str(), badLines - kShownWarnings);
  return true;
}

bool Settings::saveFile(const std::string& path) const {
  std::string text;
  const bool sameFile = path == loadedFrom_ && loadedOk_;
  std::map<std::string, size_t> lastLine;  // of each key in the file read; its value is the one in force
  for (size_t i = 0; sameFile && i < fileLines_.size(); ++i)
    if (auto kv = keyValue(fileLines_[i])) lastLine[kv->first] = i;
  for (size_t i = 0; sameFile && i < fileLines_.size(); ++i) {
    auto kv = keyValue(fileLines_[i]);
    auto now = kv ? values_.find(kv->first) : values_.end();
    if (kv && lastLine[kv->first] == i && now != values_.end() && now->second != kv->second)
      text += kv->first + '=' + now->second;
    else
      text += fileLines_[i];
    text += '\n';
  }
  for (const auto& [k, v] : values_)
    if (!lastLine.count(k)) text += k + '=' + v + '\n';
  std::string error;
  if (!writeFileAtomically(path, text, error, Links::Follow)) {
    logWarn("settings: %s; the old file is kept", error.c_str());
    return false;
  }
  return true;
}

}  // namespace eng
