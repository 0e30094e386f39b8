#include "engine/core/log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <set>
#include <vector>

namespace eng {
namespace {

struct LogState {
  // Guards `sinks`, `nextId` and `onceKeys`, and keeps the lines written to
  // standard error whole. Taken by every thread that logs (the main thread,
  // the decode workers, the picture writer) and by whoever adds or removes a
  // sink; never held while a sink runs. `toStderr` and `level` are set
  // at start-up, before the workers run, and read without it.
  std::mutex mutex;
  std::vector<std::pair<int, LogSink>> sinks;
  int nextId = 1;
  bool toStderr = true;
  LogLevel level = LogLevel::Info;
  std::set<std::string> onceKeys;
};

LogState& state() {
  // Allocated and never deleted, so logging still works from destructors that run at exit.
  static LogState* s = new LogState();
  return *s;
}

std::string format(const char* fmt, va_list args) {
  va_list copy;
  // The measuring pass uses up a va_list, so it gets a copy and args stays usable for the writing
  // pass.
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  // The extra byte is the terminator, which lands on the string's own null.
  std::vsnprintf(out.data(), out.size() + 1, fmt, args);
  return out;
}

}  // namespace

const char* logLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Debug:
      return "debug";
    case LogLevel::Info:
      return "info";
    case LogLevel::Warn:
      return "warn";
    case LogLevel::Error:
      return "error";
  }
  return "info";
}

int addLogSink(LogSink sink) {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  s.sinks.emplace_back(s.nextId, std::move(sink));
  return s.nextId++;
}

void removeLogSink(int id) {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  std::erase_if(s.sinks, [id](const auto& e) { return e.first == id; });
}

void setLogToStderr(bool on) { state().toStderr = on; }
void setLogLevel(LogLevel level) { state().level = level; }

void logMessage(LogLevel level, std::string_view message) {
  LogState& s = state();
  if (level < s.level) return;
  std::vector<LogSink> sinks;
  {
    std::lock_guard lock(s.mutex);
    if (s.toStderr) std::fprintf(stderr, "[%s] %.*s\n", logLevelName(level), int(message.size()), message.data());
    for (auto& e : s.sinks) sinks.push_back(e.second);
  }
  // Called outside the lock so a sink may log or remove itself.
  for (auto& sink : sinks) sink(level, message);
}

#define ENG_LOG_BODY(level)            \
  va_list args;                        \
  va_start(args, fmt);                 \
  std::string msg = format(fmt, args); \
  va_end(args);                        \
  logMessage(level, msg);

void logDebug(const char* fmt, ...) { ENG_LOG_BODY(LogLevel::Debug) }
void logInfo(const char* fmt, ...) { ENG_LOG_BODY(LogLevel::Info) }
void logWarn(const char* fmt, ...) { ENG_LOG_BODY(LogLevel::Warn) }
void logError(const char* fmt, ...) { ENG_LOG_BODY(LogLevel::Error) }
#undef ENG_LOG_BODY

void logWarnOnce(const std::string& key, const char* fmt, ...) {
  {
    // The mutex is not recursive, so this block must release it before logMessage locks it.
    LogState& s = state();
    std::lock_guard lock(s.mutex);
    // The key is spent before logMessage checks the level, so a warning filtered out now stays
    // silent until resetLogOnce.
    if (!s.onceKeys.insert(key).second) return;
  }
  va_list args;
  va_start(args, fmt);
  std::string msg = format(fmt, args);
  va_end(args);
  logMessage(LogLevel::Warn, msg);
}

// Works per byte: a two-byte UTF-8 character becomes two question marks. With a limit of 200, a
// 250-byte text shows 200 characters and then "... (250 bytes)".
std::string shownText(std::string_view text, size_t maxShown) {
  std::string out;
  for (char c : text.substr(0, maxShown)) out += (c >= 32 && c < 127) ? c : '?';
  if (text.size() > maxShown) out += "... (" + std::to_string(text.size()) + " bytes)";
  return out;
}

void resetLogOnce() {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  s.onceKeys.clear();
}

}  // namespace eng
