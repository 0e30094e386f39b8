// Logging. Every bad input the engine meets is reported here in one line
// (which file, what is wrong). A sink receives each line; the default sink
// writes to standard error, the desktop host also writes warnings to its trace.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace eng {

enum class LogLevel { Debug, Info, Warn, Error };

const char* logLevelName(LogLevel level);  // "debug", "info", "warn", "error"

using LogSink = std::function<void(LogLevel, std::string_view message)>;

// Sinks are called in the order they were added. Returns an id for removeLogSink.
int addLogSink(LogSink sink);
void removeLogSink(int id);
// Turns the default standard-error sink on or off (tests keep it quiet).
void setLogToStderr(bool on);
// Messages below this level are dropped (default Info).
void setLogLevel(LogLevel level);

void logMessage(LogLevel level, std::string_view message);

// printf-style helpers.
void logDebug(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void logInfo(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void logWarn(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void logError(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Logs a warning only the first time `key` is seen (for example a missing
// file name), so a file asked for every frame is reported once.
void logWarnOnce(const std::string& key, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Forgets the keys seen by logWarnOnce (between tests).
void resetLogOnce();

// Text read from a file, fit for a log line: at most `maxShown` bytes, each
// byte outside printable ASCII shown as '?'; a longer text ends in "..." and
// its length ("abc..." (1000000 bytes)), so a megabyte value never makes a
// megabyte line.
std::string shownText(std::string_view text, size_t maxShown = 60);

}  // namespace eng
