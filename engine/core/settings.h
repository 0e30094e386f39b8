// Key-value settings store. The host owns it and writes it; the game only
// reads bool, int and float values with defaults. On the desktop it is a small
// text file ("key=value" lines) in the writable directory; a host with a
// typed store of its own (Android's shared preferences) hands over a
// SettingsBackend, which then answers every read.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace eng {

// A value of a host's typed store.
struct SettingValue {
  enum class Type { Missing, Bool, Int, Float, Other };
  Type type = Type::Missing;
  bool b = false;
  int i = 0;
  float f = 0;
  std::string otherType{};  // Other: the host's name of the type, for the warning
};

class SettingsBackend {
 public:
  virtual ~SettingsBackend() = default;
  virtual SettingValue get(const std::string& key) const = 0;
};

class Settings {
 public:
  static Settings& instance();

  bool getBool(const std::string& key, bool def = false) const;
  int getInt(const std::string& key, int def = 0) const;
  // A value that is not a finite number gives `def`, with one warning per key.
  float getFloat(const std::string& key, float def = 0.0f) const;
  // The same, and `def` (one warning) outside min..max.
  float getFloat(const std::string& key, float def, float min, float max) const;

  // A host's typed store: reads go to it (null: the text store). A value of
  // another type than the one asked for reads as the default, with one
  // warning per key.
  void setBackend(std::shared_ptr<const SettingsBackend> backend) { backend_ = std::move(backend); }
  bool hasBackend() const { return backend_ != nullptr; }

  // Host side.
  void setString(const std::string& key, const std::string& value);
  void setBool(const std::string& key, bool v) { setString(key, v ? "true" : "false"); }
  void setInt(const std::string& key, int v) { setString(key, std::to_string(v)); }
  void setFloat(const std::string& key, float v);
  void clear() {
    values_.clear();
    loadedFrom_.clear();
    fileLines_.clear();
  }

  // Desktop backend: load/save the "key=value" file. Unparsable lines are
  // skipped, the first few logged. Only a regular file of at most 1 MB is
  // read, and the same file only once. Saving replaces the file whole or
  // leaves it as it was; saving the file that was read keeps its comments
  // and other lines where they were, each key=value line changed only when
  // its value did, and adds new keys after them. A settings file that is a
  // symlink is read and written through it (a loop is refused). Returns
  // false (logged) when the file cannot be read/written.
  bool loadFile(const std::string& path);
  bool saveFile(const std::string& path) const;

  static constexpr const char* kDesktopFileName = "settings.txt";

 private:
  const std::string* find(const std::string& key) const;
  // The backend's value when it has the type asked for; nothing otherwise
  // (a value of another type is logged once per key).
  std::optional<SettingValue> typed(const std::string& key, SettingValue::Type type, const char* typeName,
                                    const std::string& def) const;
  std::shared_ptr<const SettingsBackend> backend_;
  std::map<std::string, std::string> values_;
  std::string loadedFrom_;              // the file read (or tried) last, read only once
  std::vector<std::string> fileLines_;  // as read from it, for saving it again
  bool loadedOk_ = false;
};

}  // namespace eng
