#include "engine/core/safe_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>

namespace eng {

namespace {

// Shared by all writers in the process. Zero means no injected failure; injectedAfter is how many
// bytes may still go out before writeAll returns the error.
std::atomic<int> injectedError{0};
std::atomic<size_t> injectedAfter{0};

// "a/b.txt" gives "a", "b.txt" gives "." and "/b.txt" gives "/".
std::string dirOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// write(2) until everything is out, or the errno of the failure.
int writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    size_t chunk = size;
    if (int e = injectedError.load()) {
      size_t after = injectedAfter.load();
      if (after == 0) return e;
      // With 10 bytes allowed and 25 to write, this pass is cut to 10 and the allowance drops to
      // 0; the next pass returns the error, leaving a partial file as a full disk would.
      chunk = std::min(chunk, after);
      injectedAfter = after - chunk;
    }
    ssize_t n = ::write(fd, data, chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // write(2) may take fewer bytes than asked, so the next pass continues after those it took.
    data += n;
    size -= size_t(n);
  }
  return 0;
}

// Writers of this process: a temporary is made and locked under it, and a
// sweep runs under it, so no sweep sees a temporary not locked yet.
std::mutex tempMutex;

// Removes what an earlier write of `path` killed halfway left: our own
// temporary files (".NAME.XXXXXX", regular, of this user) beside it. One a
// live write holds (locked) is left alone.
void removeStaleTemps(const std::string& dir, const std::string& base) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  const std::string prefix = "." + base + ".";
  while (dirent* e = ::readdir(d)) {
    std::string_view name(e->d_name);
    if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) continue;
    bool pattern = true;
    for (char c : name.substr(prefix.size())) pattern = pattern && std::isalnum(static_cast<unsigned char>(c));
    struct stat st {};
    if (!pattern || ::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid())
      continue;
    const int fd = ::openat(::dirfd(d), e->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) continue;
    // Unlinked while locked, so no writer can take it meanwhile.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlinkat(::dirfd(d), e->d_name, 0);
    ::close(fd);
  }
  ::closedir(d);
}

// A new temporary file beside `path`, locked until it is closed, or -1 with
// the reason.
int makeTemp(const std::string& path, std::string& temp, std::string& error) {
  std::string base = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  std::lock_guard lock(tempMutex);
  removeStaleTemps(dirOf(path), base);
  temp = dirOf(path) + "/." + base + ".XXXXXX";
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    error = "cannot create a file in " + dirOf(path) + ": " + std::strerror(errno);
    return -1;
  }
  ::flock(fd, LOCK_EX);  // a new file: nobody else holds it
  ::fchmod(fd, 0644);    // as an ordinary new file, not the private mode of a temporary one
  return fd;
}

// Syncs and renames `temp` over `path`, then closes it (the lock holds until
// the rename is done); removes `temp` on failure.
bool finish(int fd, const std::string& temp, const std::string& path, std::string& error) {
  bool ok = true;
  if (::fsync(fd) != 0 && errno != EINVAL) {
    error = "cannot sync " + path + ": " + std::strerror(errno);
    ok = false;
  }
  if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
    error = "cannot replace " + path + ": " + std::strerror(errno);
    ok = false;
  }
  if (!ok) ::unlink(temp.c_str());
  if (::close(fd) != 0 && ok) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    ok = false;
  }
  if (!ok) return false;
  // The rename itself reaches the disk with the directory.
  int dir = ::open(dirOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace

void failWritesForTesting(int error, size_t afterBytes) {
  // Stored before the error, so a writer that sees the new error also sees its allowance.
  injectedAfter = afterBytes;
  injectedError = error;
}

namespace {

// Where a symlink at `path` leads, followed link by link (a relative target
// from the link's folder); `path` itself when it is no link. Nothing, with
// the reason, for a loop.
std::optional<std::string> followLinks(const std::string& path, std::string& error) {
  std::string at = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    char target[PATH_MAX];
    const ssize_t n = ::readlink(at.c_str(), target, sizeof target);
    if (n <= 0 || size_t(n) >= sizeof target) {
      error = "cannot follow the link " + at;
      return std::nullopt;
    }
    std::string next(target, size_t(n));
    at = next[0] == '/' ? next : dirOf(at) + "/" + next;
  }
  error = path + " is a loop of symbolic links";
  return std::nullopt;
}

}  // namespace

bool somethingAt(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

bool writeFileAtomically(const std::string& linkOrPath, std::string_view data, std::string& error, Links links) {
  std::string path = linkOrPath;
  if (links == Links::Follow) {
    std::optional<std::string> target = followLinks(linkOrPath, error);
    if (!target) return false;
    path = *target;
  }
  std::string temp;
  int fd = makeTemp(path, temp, error);
  if (fd < 0) return false;
  if (int e = writeAll(fd, data.data(), data.size())) {
    error = "cannot write " + path + ": " + std::strerror(e);
    ::unlink(temp.c_str());
    ::close(fd);
    return false;
  }
  return finish(fd, temp, path, error);
}

AtomicFile::~AtomicFile() { discard(); }

bool AtomicFile::open(const std::string& path, std::string& error) {
  discard();
  fd_ = makeTemp(path, temp_, error);
  path_ = path;
  failed_ = false;
  failure_.clear();
  return fd_ >= 0;
}

bool AtomicFile::write(std::string_view data) {
  if (fd_ < 0 || failed_) return false;
  if (int e = writeAll(fd_, data.data(), data.size())) {
    // Stays set until the next open, so commit cannot put a file with a gap in place.
    failed_ = true;
    failure_ = "cannot write " + path_ + ": " + std::strerror(e);
  }
  return !failed_;
}

bool AtomicFile::commit(std::string& error) {
  if (fd_ < 0) {
    error = "nothing to write";
    return false;
  }
  if (failed_) {
    error = failure_;
    discard();
    return false;
  }
  int fd = fd_;
  // Given up before finish closes it; otherwise the destructor would close the same number again,
  // perhaps by then another file's.
  fd_ = -1;
  return finish(fd, temp_, path_, error);
}

void AtomicFile::discard() {
  if (fd_ < 0) return;
  ::unlink(temp_.c_str());
  ::close(fd_);
  fd_ = -1;
}

std::optional<std::string> readRegularFile(const std::string& path, size_t maxBytes, std::string& error) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    error = std::strerror(errno);
    return std::nullopt;
  }
  struct stat st {};
  // Asked of the descriptor, not the path, so the file checked is the file read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = "not a regular file";
    ::close(fd);
    return std::nullopt;
  }
  if (uint64_t(st.st_size) > maxBytes) {
    error = "larger than " + std::to_string(maxBytes) + " bytes";
    ::close(fd);
    return std::nullopt;
  }
  std::string data;
  data.resize(size_t(st.st_size));
  size_t got = 0;
  // The size is fixed by the fstat above: bytes appended later are not read, so `maxBytes` holds
  // for a growing file too.
  while (got < data.size()) {
    ssize_t n = ::read(fd, data.data() + got, data.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += size_t(n);
  }
  ::close(fd);
  data.resize(got);  // a file that shrank while read gives what was there
  return data;
}

}  // namespace eng
