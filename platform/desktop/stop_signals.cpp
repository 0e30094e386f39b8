#include "platform/desktop/stop_signals.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>

namespace desktop {

namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGPIPE};

volatile std::sig_atomic_t caught = 0;
pthread_t mainThread;

// Written by the main thread with the signals blocked, read by the handler
// (which runs only on the main thread): never seen half-written.
char traceTemporary[PATH_MAX];
char traceTarget[PATH_MAX];
char temporaryFolder[PATH_MAX];

// Everything below runs inside the signal handler: system calls only.

// The directory entries as the kernel gives them (getdents64).
struct KernelDirent {
  uint64_t ino;
  int64_t off;
  unsigned short reclen;
  unsigned char type;
  char name[];
};

bool isDots(const char* n) { return n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)); }

// Removes `name` in the folder `parent`, a whole tree when it is a folder.
void removeTree(int parent, const char* name, int depth) {
  if (::unlinkat(parent, name, 0) == 0 || errno == ENOENT) return;
  if (depth > 16) return;
  const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  // Entries removed while the folder is read may hide others: read it again
  // until a pass finds nothing to remove.
  for (int pass = 0; pass < 8; ++pass) {
    bool removed = false;
    ::lseek(fd, 0, SEEK_SET);
    alignas(8) char buf[4096];
    for (long n; (n = ::syscall(SYS_getdents64, fd, buf, sizeof buf)) > 0;) {
      for (long at = 0; at < n;) {
        auto* e = reinterpret_cast<KernelDirent*>(buf + at);
        at += e->reclen;
        if (isDots(e->name)) continue;
        removeTree(fd, e->name, depth + 1);
        removed = true;
      }
    }
    if (!removed) break;
  }
  ::close(fd);
  ::unlinkat(parent, name, AT_REMOVEDIR);
}

// Cuts the trace back to its last whole line (a line being written when the
// signal came is torn) and puts it in place.
void putTraceInPlace() {
  if (!traceTemporary[0]) return;
  const int fd = ::open(traceTemporary, O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  struct stat st {};
  if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_size > 0) {
    char tail[4096];
    const off_t from = st.st_size > off_t(sizeof tail) ? st.st_size - off_t(sizeof tail) : 0;
    const ssize_t got = ::pread(fd, tail, size_t(st.st_size - from), from);
    ssize_t end = got;
    while (end > 0 && tail[end - 1] != '\n') --end;
    // No line end in the last 4 KB of a longer file: left as it is.
    const bool found = got > 0 && (end > 0 || from == 0);
    if (found && ::ftruncate(fd, from + (end > 0 ? end : 0)) != 0) {
      // Kept whole: a torn last line is better than no trace.
    }
    ::fsync(fd);
  }
  if (fd >= 0) ::close(fd);
  ::rename(traceTemporary, traceTarget);
}

void onStopSignal(int sig) {
  const int savedErrno = errno;
  if (!pthread_equal(pthread_self(), mainThread)) {
    pthread_kill(mainThread, sig);
  } else if (caught == 0) {
    caught = sig;
  } else if (sig != SIGPIPE) {
    putTraceInPlace();
    if (temporaryFolder[0]) removeTree(AT_FDCWD, temporaryFolder, 0);
    std::signal(sig, SIG_DFL);
    std::raise(sig);  // delivered as the handler returns
  }
  errno = savedErrno;
}

// Copies `text` into `to` with the signals held off.
void keep(char (&to)[PATH_MAX], const std::string& text) {
  sigset_t all, old;
  sigemptyset(&all);
  for (int sig : kStopSignals) sigaddset(&all, sig);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  if (text.size() < PATH_MAX) {
    std::memcpy(to, text.c_str(), text.size() + 1);
  } else {
    to[0] = 0;
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace

void catchStopSignals() {
  mainThread = pthread_self();
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  // While one of them is handled the others wait.
  for (int sig : kStopSignals) sigaddset(&action.sa_mask, sig);
  action.sa_flags = SA_RESTART;
  for (int sig : kStopSignals) sigaction(sig, &action, nullptr);
}

int stopSignal() { return caught; }

namespace {
// The handler may run in any directory the process is in by then.
std::string absolute(const std::string& path) {
  std::error_code ec;
  return path.empty() ? path : std::filesystem::absolute(path, ec).string();
}
}  // namespace

void tidyTraceOnSecondSignal(const std::string& temporary, const std::string& target) {
  keep(traceTemporary, "");
  keep(traceTarget, absolute(target));
  keep(traceTemporary, absolute(temporary));
}

void tidyFolderOnSecondSignal(const std::string& folder) { keep(temporaryFolder, absolute(folder)); }

}  // namespace desktop
