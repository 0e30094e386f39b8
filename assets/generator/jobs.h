// A small job pool for the generator: pictures are drawn on its threads and
// sound encoders run as child processes from them, several at once.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace assets {

// Cores this process may run on (its CPU affinity, not the machine's count).
int availableCores();
// Threads for a run: `asked` (--jobs; 0 when not given) but never more than
// the cores this process may use, since every thread may also start a child.
int jobThreads(int asked);

// Runs a program (argv[0] is its path) without a shell and waits for it.
// Returns its exit status, or -1 when it could not be started; its standard
// error is kept in `errors` when given.
int runProgram(const std::vector<std::string>& argv, std::string* errors = nullptr);

class JobPool {
 public:
  // A job returns false and sets its message when it failed.
  using Job = std::function<bool(std::string& message)>;
  void add(std::string what, Job job);
  // Runs every job on `threads` threads; returns the failures, "what: message".
  std::vector<std::string> run(int threads);

 private:
  std::vector<std::pair<std::string, Job>> jobs_;
};

}  // namespace assets
