#include "engine/core/worker_threads.h"

#include <algorithm>
#include <cerrno>
#include <thread>

#ifdef __linux__
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace eng {

int usableCpuCount() {
#ifdef __linux__
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
#endif
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? static_cast<int>(cores) : 1;
}

int workerCountBesideMainThread(int most) {
  const int cpus = usableCpuCount();
  return std::clamp(cpus - 1, 1, std::max(1, most));
}

void lowerThisThreadPriority() {
#ifdef __linux__
  // On Linux a thread's nice value is its own (setpriority on its thread id).
  constexpr int kBelowMain = 10;
  const auto tid = static_cast<id_t>(syscall(SYS_gettid));
  errno = 0;
  const int now = getpriority(PRIO_PROCESS, tid);
  if (errno == 0) setpriority(PRIO_PROCESS, tid, std::min(19, now + kBelowMain));
#endif
}

}  // namespace eng
