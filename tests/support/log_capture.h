// Collects the engine's log lines while alive; standard error stays quiet.
// Header-only, so engine-level tests use it without the game.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/log.h"

namespace bbtest {

class LogCapture {
 public:
  LogCapture() {
    eng::setLogToStderr(false);
    eng::resetLogOnce();
    id_ = eng::addLogSink([this](eng::LogLevel, std::string_view m) { lines.emplace_back(m); });
  }
  ~LogCapture() { eng::removeLogSink(id_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  // Lines that contain `text`.
  int count(const std::string& text) const {
    int n = 0;
    for (const auto& l : lines) n += l.find(text) != std::string::npos;
    return n;
  }
  // Every line, one a line, for failure messages.
  std::string all() const {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
  }
  std::vector<std::string> lines;

 private:
  int id_ = 0;
};

}  // namespace bbtest
