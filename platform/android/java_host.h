// What the engine's Java half hands over at start: the application package's
// assets and the shared-preferences settings store, both read through static
// methods of org.busbuddies.engine.GameHost.
#pragma once

#include <jni.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "engine/core/file_utils.h"
#include "engine/core/settings.h"

namespace android_host {

// The static methods of GameHost, resolved once on a thread that knows the
// class (the one that calls GameHost.nativeStart).
class GameHostClass {
 public:
  static std::shared_ptr<GameHostClass> resolve(JNIEnv* env, jclass cls);
  ~GameHostClass();

  jclass cls() const { return cls_; }
  jmethodID hasAsset = nullptr, readAsset = nullptr, setting = nullptr;
  jclass byteArray = nullptr, string = nullptr;

 private:
  GameHostClass() = default;
  jclass cls_ = nullptr;
};

// Assets from the package. Which names exist is asked once each: the
// package does not change while the game runs.
class JavaAssetSource : public eng::AssetSource {
 public:
  explicit JavaAssetSource(std::shared_ptr<GameHostClass> host) : host_(std::move(host)) {}
  bool exists(const std::string& name) const override;
  Read read(const std::string& name, size_t maxBytes) const override;

 private:
  std::shared_ptr<GameHostClass> host_;
  // Guards `exists_` alone, the answers so far; the JNI call runs outside it.
  // Taken by every thread that looks a file up: the main (GL) thread and the
  // decode-ahead workers.
  mutable std::mutex mutex_;
  mutable std::map<std::string, bool> exists_;
};

// Typed values of the shared preferences: GameHost.setting(key) answers null
// for a missing key, else the type's letter and the value ("btrue", "i26",
// "f0.8") or "?" and the name of another type ("?String").
class JavaSettingsBackend : public eng::SettingsBackend {
 public:
  explicit JavaSettingsBackend(std::shared_ptr<GameHostClass> host) : host_(std::move(host)) {}
  eng::SettingValue get(const std::string& key) const override;

  // The answer of GameHost.setting read as a value (also used by tests).
  static eng::SettingValue parse(const char* answer);

 private:
  std::shared_ptr<GameHostClass> host_;
};

}  // namespace android_host
