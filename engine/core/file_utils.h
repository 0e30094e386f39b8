// File lookup: asset search paths tried in order, and the writable directory.
//
// Asset names come from the game (and from files such as atlases and
// plists); a name may contain sub-folders but never leaves the search path it
// is resolved in ("..", absolute paths are refused). Files written by the game
// go to the writable directory under their base name only.
//
// A host whose assets are not files in a folder (the application package on
// Android) hands over an AssetSource; it is tried after the search paths.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace eng {

// Assets read by name from somewhere other than a folder.
class AssetSource {
 public:
  struct Read {
    enum class Status { Ok, Missing, Unreadable };
    Status status = Status::Missing;
    std::vector<uint8_t> data;  // Ok: the whole file
    std::string error;          // Unreadable: a one-line reason
  };
  virtual ~AssetSource() = default;
  virtual bool exists(const std::string& name) const = 0;
  // The whole asset, or Unreadable when it cannot be read in full or holds
  // more than maxBytes (then nothing of it is kept).
  virtual Read read(const std::string& name, size_t maxBytes) const = 0;
};

class FileUtils {
 public:
  static FileUtils& instance();

  void setSearchPaths(std::vector<std::string> paths);
  void addSearchPath(const std::string& path, bool front = false);
  const std::vector<std::string>& searchPaths() const { return searchPaths_; }

  // The host's asset reader, tried after the search paths (null: none).
  void setAssetSource(std::shared_ptr<const AssetSource> source) { source_ = std::move(source); }
  const AssetSource* assetSource() const { return source_.get(); }

  // Full path of the first existing match in a search path, or "" (a file
  // in neither the search paths nor the asset source is logged once by name;
  // one only in the asset source has no path and gives "" silently).
  std::string fullPathForFilename(const std::string& name) const;
  bool isFileExist(const std::string& name) const;  // no log; search paths and asset source
  // The names found so far, each with the index of the search path it came
  // from (the asset source counts as the one after the last search path),
  // for a summary of where the assets came from.
  const std::map<std::string, size_t>& foundFiles() const { return found_; }
  // Whole file contents, or nullopt when missing or unreadable (logged).
  std::optional<std::vector<uint8_t>> getData(const std::string& name) const;
  std::optional<std::string> getString(const std::string& name) const;

  void setWritablePath(const std::string& dir);
  const std::string& getWritablePath() const { return writablePath_; }
  // Path inside the writable directory for `fileName`; only the base name of
  // fileName is used, so the result never leaves the directory. "" when the
  // name has no usable base name.
  std::string writablePathFor(const std::string& fileName) const;

  // Called with the full path of every file the engine writes for the game.
  void setFileWrittenObserver(std::function<void(const std::string&)> fn) { onWritten_ = std::move(fn); }
  void notifyFileWritten(const std::string& path) const {
    if (onWritten_) onWritten_(path);
  }

  // True if `name` is a relative path without "..", usable inside a search path.
  static bool isSafeRelativeName(const std::string& name);

 private:
  std::string findInSearchPaths(const std::string& name) const;  // no log
  mutable std::map<std::string, size_t> found_;
  std::vector<std::string> searchPaths_;
  std::shared_ptr<const AssetSource> source_;
  std::string writablePath_;
  std::function<void(const std::string&)> onWritten_;
};

}  // namespace eng
