// Files written whole or not at all, and files read only when they are what
// they claim to be.
//
// Writing goes to a temporary file beside the target, which is flushed,
// synced and renamed over the old one: a full disk, a write error or a kill
// halfway leaves the old file as it was. Reading opens regular files only
// (a FIFO would block, a directory has no contents) and refuses files larger
// than the caller's limit before reading them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

// Temporary files an earlier write of the same path left behind (a kill
// halfway) are removed when the next write starts. A temporary is locked
// while its write lasts, so writes of the same file at once (threads or
// processes) never remove each other's.
//
// Replaces `path` with `data`. False with a one-line reason in `error` when
// anything fails; the old file, if any, is then untouched. With
// Links::Follow a symlink at `path` is followed and its target replaced (a
// loop is an error); otherwise the link itself is replaced.
enum class Links { Replace, Follow };
bool writeFileAtomically(const std::string& path, std::string_view data, std::string& error,
                         Links links = Links::Replace);

// Whether something is at `path`: a file, or a symlink that cannot be
// followed (a loop, a folder without permission). False when nothing is
// there, a symlink to nothing included (a write through it creates it).
bool somethingAt(const std::string& path);

// A file built up over time (a trace): written to a temporary file beside
// `path` and put in place by commit(). Dropped without commit(), the
// temporary file is removed and `path` stays as it was.
class AtomicFile {
 public:
  AtomicFile() = default;
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  bool open(const std::string& path, std::string& error);
  bool isOpen() const { return fd_ >= 0; }
  // The file being written and where it goes (empty when not open).
  const std::string& tempPath() const { return temp_; }
  const std::string& targetPath() const { return path_; }
  // Appends; after a failure every later call fails too.
  bool write(std::string_view data);
  // Flushes, syncs and renames; false with the reason in `error`.
  bool commit(std::string& error);
  void discard();

 private:
  int fd_ = -1;
  bool failed_ = false;
  std::string path_, temp_, failure_;
};

// Hooks for tests: the next write fails with this errno (ENOSPC for a full
// disk) once `afterBytes` more bytes were written. 0 turns it off.
void failWritesForTesting(int error, size_t afterBytes = 0);

// The whole file if it is a regular file of at most `maxBytes`; otherwise
// nothing, with the reason in `error` ("not a regular file", "larger than
// N bytes", or the system's word).
std::optional<std::string> readRegularFile(const std::string& path, size_t maxBytes, std::string& error);

// Size limits for the kinds of file the game reads.
namespace limits {
constexpr size_t kSettingsBytes = 1u << 20;         // settings.txt
constexpr size_t kScriptBytes = 16u << 20;          // runner scripts
constexpr size_t kTextAssetBytes = 64u << 20;       // JSON, plist, atlas
constexpr size_t kPictureBytes = 64u << 20;         // PNG and JPEG files
constexpr size_t kSoundBytes = 256u << 20;          // sound files
constexpr uint64_t kPicturePixels = 4096u * 4096u;  // decoded size budget of one picture
}  // namespace limits

}  // namespace eng
