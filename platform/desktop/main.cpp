// busbuddies: the game on a Linux desktop, in a window or headless.
#include <cstdio>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/desktop/platform.h"

int main(int argc, char** argv) {
  using namespace desktop;
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // Decoded pictures (megabytes each, most freed on a worker thread once
  // uploaded) get pages of their own that go back to the system when freed:
  // glibc's threshold otherwise rises with each such free, and later
  // pictures then come from the threads' heaps, which keep the freed
  // memory (10 MB more resident at the tour's peak).
  mallopt(M_MMAP_THRESHOLD, 256 << 10);
#endif
  Options options;
  std::string error;
  if (!parseOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
    std::fprintf(stderr, "busbuddies: %s\n", error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(usageText(), stdout);
    return 0;
  }
  // The whole script is checked before anything runs.
  Script script;
  if (!options.scriptFile.empty() && !loadScript(options.scriptFile, script, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  if (options.headless) catchStopSignals();
  Host host(options);
  if (!host.prepare(error)) {
    std::fprintf(stderr, "busbuddies: %s\n", error.c_str());
    return host.prepareFailureStatus();
  }
  const Script* toRun = options.scriptFile.empty() ? nullptr : &script;
  int status = options.headless ? runHeadless(host, toRun) : runWindow(host, toRun);
  if (!host.trace().close(error)) {
    std::fprintf(stderr, "busbuddies: %s\n", error.c_str());
    return 1;
  }
  return status;
}
