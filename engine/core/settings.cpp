#include "engine/core/settings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/core/log.h"

namespace eng {
namespace {

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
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

bool Settings::getBool(const std::string& key, bool def) const {
  const std::string* v = find(key);
  if (!v) return def;
  if (*v == "true" || *v == "1") return true;
  if (*v == "false" || *v == "0") return false;
  return def;
}

int Settings::getInt(const std::string& key, int def) const {
  const std::string* v = find(key);
  if (!v || v->empty()) return def;
  errno = 0;
  char* end = nullptr;
  long n = std::strtol(v->c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || n < INT32_MIN || n > INT32_MAX) return def;
  return static_cast<int>(n);
}

float Settings::getFloat(const std::string& key, float def) const {
  const std::string* v = find(key);
  if (!v || v->empty()) return def;
  char* end = nullptr;
  float f = std::strtof(v->c_str(), &end);
  if (*end != '\0') return def;
  return f;
}

void Settings::setString(const std::string& key, const std::string& value) { values_[key] = value; }

void Settings::setFloat(const std::string& key, float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.9g", v);
  setString(key, buf);
}

bool Settings::loadFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    std::string t = trim(line);
    if (t.empty() || t[0] == '#') continue;
    size_t eq = t.find('=');
    std::string key = eq == std::string::npos ? std::string() : trim(t.substr(0, eq));
    if (key.empty()) {
      logWarn("settings %s:%d: not a key=value line, skipped", path.c_str(), lineNo);
      continue;
    }
    values_[key] = trim(t.substr(eq + 1));
  }
  return true;
}

bool Settings::saveFile(const std::string& path) const {
  std::ofstream out(path, std::ios::trunc);
  if (!out) return false;
  for (const auto& [k, v] : values_) out << k << '=' << v << '\n';
  return static_cast<bool>(out);
}

}  // namespace eng
