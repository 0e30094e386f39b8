/*
 * Resolves relative asset names against the search folders in order, falling back to an optional
 * asset source, and loads their contents. Names are checked before a folder or the source is
 * tried. getString goes through getData, which asks fullPathForFilename for a path first and turns
 * to the source when that comes back empty. Both record in found_ where a name was found, and
 * failures are logged once per name.
 */
#include "engine/core/file_utils.h"

#include <sys/stat.h>

#include <cstdio>

#include "engine/core/log.h"
#include "engine/core/safe_file.h"

namespace eng {
namespace {

bool isRegularFile(const std::string& path) {
  struct stat st;
  // stat follows symbolic links, so a link to a regular file passes while a folder does not.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string joinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

}  // namespace

FileUtils& FileUtils::instance() {
  static FileUtils* fu = new FileUtils();
  return *fu;
}

void FileUtils::setSearchPaths(std::vector<std::string> paths) { searchPaths_ = std::move(paths); }

void FileUtils::addSearchPath(const std::string& path, bool front) {
  if (front)
    searchPaths_.insert(searchPaths_.begin(), path);
  else
    searchPaths_.push_back(path);
}

// Compares whole components between slashes, so "a/../b" is refused at its second component while
// "a..b" passes. An embedded null is refused because c_str() would cut the path there.
bool FileUtils::isSafeRelativeName(const std::string& name) {
  if (name.empty() || name.front() == '/' || name.find('\0') != std::string::npos) return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
    start = end + 1;
  }
  return true;
}

std::string FileUtils::findInSearchPaths(const std::string& name) const {
  for (size_t i = 0; i < searchPaths_.size(); ++i) {
    std::string p = joinPath(searchPaths_[i], name);
    if (isRegularFile(p)) {
      // Overwrites an earlier entry, so the index follows the latest lookup.
      found_[name] = i;
      return p;
    }
  }
  return {};
}

std::string FileUtils::fullPathForFilename(const std::string& name) const {
  if (!isSafeRelativeName(name)) {
    logWarnOnce("unsafe:" + name, "file name refused (absolute or leaves its folder): \"%s\"",
                shownText(name, 200).c_str());
    return {};
  }
  if (std::string p = findInSearchPaths(name); !p.empty()) return p;
  if (!source_ || !source_->exists(name))
    logWarnOnce("missing:" + name, "file not found: \"%s\"", shownText(name, 200).c_str());
  return {};
}

bool FileUtils::isFileExist(const std::string& name) const {
  if (!isSafeRelativeName(name)) return false;
  for (const auto& dir : searchPaths_)
    if (isRegularFile(joinPath(dir, name))) return true;
  return source_ && source_->exists(name);
}

std::optional<std::vector<uint8_t>> FileUtils::getData(const std::string& name) const {
  std::string path = fullPathForFilename(name);
  if (path.empty()) {
    // An empty path also stands for a refused name, so the name is checked again before the source
    // sees it.
    if (!source_ || !isSafeRelativeName(name) || !source_->exists(name)) return std::nullopt;
    // Not in a folder: the host's asset source, with the same size limit.
    AssetSource::Read r = source_->read(name, limits::kTextAssetBytes);
    if (r.status == AssetSource::Read::Status::Ok) {
      // With two folders at 0 and 1, the source is recorded as 2.
      found_[name] = searchPaths_.size();
      return std::move(r.data);
    }
    // The source can still report Missing here after exists() said yes. The key is the one
    // fullPathForFilename uses, so a name is logged as missing only once.
    if (r.status == AssetSource::Read::Status::Missing)
      logWarnOnce("missing:" + name, "file not found: \"%s\"", shownText(name, 200).c_str());
    else
      logWarnOnce("unreadable:" + name, "file cannot be read: \"%s\" (%s)", shownText(name, 200).c_str(),
                  r.error.c_str());
    return std::nullopt;
  }
  std::string error;
  std::optional<std::string> text = readRegularFile(path, limits::kTextAssetBytes, error);
  if (!text) {
    logWarnOnce("unreadable:" + name, "file cannot be read: \"%s\" (%s)", shownText(path, 200).c_str(), error.c_str());
    return std::nullopt;
  }
  return std::vector<uint8_t>(text->begin(), text->end());
}

std::optional<std::string> FileUtils::getString(const std::string& name) const {
  auto data = getData(name);
  if (!data) return std::nullopt;
  return std::string(data->begin(), data->end());
}

void FileUtils::setWritablePath(const std::string& dir) { writablePath_ = dir; }

std::string FileUtils::writablePathFor(const std::string& fileName) const {
  // "saves/a.txt" gives "a.txt", while "saves/" leaves an empty base and returns "".
  size_t slash = fileName.find_last_of('/');
  std::string base = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  if (base.empty() || base == "." || base == ".." || base.find('\0') != std::string::npos) return {};
  return joinPath(writablePath_, base);
}

}  // namespace eng
