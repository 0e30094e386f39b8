#include "assets/generator/jobs.h"

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <thread>

extern char** environ;

namespace assets {

int availableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

int jobThreads(int asked) {
  const int cores = availableCores();
  return asked > 0 ? std::min(asked, cores) : cores;
}

int runProgram(const std::vector<std::string>& argv, std::string* errors) {
  if (argv.empty()) return -1;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  int pipeFd[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // Close-on-exec keeps children started at the same moment by other threads from inheriting this
  // pipe; the copy made as descriptor 2 does stay open in the child.
  if (pipe2(pipeFd, O_CLOEXEC) == 0) {
    posix_spawn_file_actions_adddup2(&actions, pipeFd[1], 2);
  } else {
    pipeFd[0] = pipeFd[1] = -1;
  }
  pid_t pid = 0;
  int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write end, or the read loop below would never see the end of the
  // stream.
  if (pipeFd[1] >= 0) close(pipeFd[1]);
  if (rc != 0) {
    if (pipeFd[0] >= 0) close(pipeFd[0]);
    return -1;
  }
  std::string err;
  // Read before waiting: a child with more messages than the pipe holds would otherwise block
  // while the parent waits for it.
  if (pipeFd[0] >= 0) {
    char buf[4096];
    ssize_t n;
    while ((n = read(pipeFd[0], buf, sizeof buf)) > 0) err.append(buf, static_cast<size_t>(n));
    close(pipeFd[0]);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (errors) *errors = err;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void JobPool::add(std::string what, Job job) { jobs_.emplace_back(std::move(what), std::move(job)); }

std::vector<std::string> JobPool::run(int threads) {
  std::vector<std::string> failures;
  std::mutex failMutex;
  std::atomic<size_t> next{0};
  auto worker = [&] {
    // The atomic counter hands each index to one thread, so only the failure list needs the lock.
    // Failures are listed in the order they happen, not the order of adding.
    for (size_t i = next++; i < jobs_.size(); i = next++) {
      std::string message;
      if (!jobs_[i].second(message)) {
        std::lock_guard<std::mutex> lock(failMutex);
        failures.push_back(jobs_[i].first + ": " + message);
      }
    }
  };
  std::vector<std::thread> pool;
  for (int t = 0; t < std::max(1, threads); ++t) pool.emplace_back(worker);
  for (std::thread& t : pool) t.join();
  jobs_.clear();
  return failures;
}

}  // namespace assets
