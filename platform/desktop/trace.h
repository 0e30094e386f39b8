// The event trace: one JSON object per line, each with "t" (game seconds
// since launch) and "event". The engine's observers feed it: scene changes,
// music and effects, files written, warnings, the end; the host adds its
// own events (host calls, touches).
#pragma once

#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/core/safe_file.h"

namespace desktop {

using Json = nlohmann::ordered_json;

// Rounds to 1/10000 so traces and dumps read well (no 0.100000001).
double tidy(double v);

class Trace {
 public:
  Trace() = default;
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;
  ~Trace();

  // "-" is standard output. False with a message when the file cannot be created.
  bool open(const std::string& path, std::string& error);
  bool isOpen() const { return out_ != nullptr || file_.isOpen(); }
  // Puts a trace file in place (it is written beside it until then); false
  // with the reason when it cannot be written. Standard output needs none.
  bool close(std::string& error);
  // Source of "t"; game seconds.
  void setClock(std::function<double()> clock) { clock_ = std::move(clock); }

  // Writes {"t":…, "event":name, …fields}.
  void emit(const std::string& name, const Json& fields = Json::object());

  // Installs the observers on the director, the audio engine, the file
  // utilities and the log; detach removes them.
  void attach();
  void detach();

 private:
  std::FILE* out_ = nullptr;  // standard output
  eng::AtomicFile file_;
  std::function<double()> clock_;
  int logSink_ = -1;
};

}  // namespace desktop
