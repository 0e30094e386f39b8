#include "platform/android/java_host.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/log.h"
#include "engine/host/host_bridge.h"
#include "engine/host/jni_env.h"

namespace android_host {

namespace {

JavaVM* javaVM() { return static_cast<JavaVM*>(eng::HostBridge::instance().javaVM()); }

// FindClass gives a local reference, valid only on this thread and for a limited time, so it is
// exchanged for a global one. The caller owns the result and must delete it; null means the class
// was not found.
jclass globalClass(JNIEnv* env, const char* name) {
  jclass local = env->FindClass(name);
  if (!local) {
    eng::clearJavaException(env);
    return nullptr;
  }
  auto global = static_cast<jclass>(env->NewGlobalRef(local));
  env->DeleteLocalRef(local);
  return global;
}

// A Java string argument for one call, released with the scope.
class JavaString {
 public:
  // On failure the exception is cleared and get() returns null, so callers check it before passing
  // it to Java.
  JavaString(JNIEnv* env, const std::string& s) : env_(env), s_(env->NewStringUTF(s.c_str())) {
    if (!s_) eng::clearJavaException(env);
  }
  ~JavaString() {
    if (s_) env_->DeleteLocalRef(s_);
  }
  JavaString(const JavaString&) = delete;
  JavaString& operator=(const JavaString&) = delete;
  jstring get() const { return s_; }

 private:
  JNIEnv* env_;
  jstring s_;
};

// Needs a non-null string. The characters are copied before they are released; if Java cannot
// supply them the result is empty.
std::string readString(JNIEnv* env, jstring s) {
  std::string out;
  if (const char* chars = env->GetStringUTFChars(s, nullptr)) {
    out = chars;
    env->ReleaseStringUTFChars(s, chars);
  } else {
    eng::clearJavaException(env);
  }
  return out;
}

}  // namespace

std::shared_ptr<GameHostClass> GameHostClass::resolve(JNIEnv* env, jclass cls) {
  std::shared_ptr<GameHostClass> host(new GameHostClass());
  host->cls_ = static_cast<jclass>(env->NewGlobalRef(cls));
  // Each lookup clears its own failure before the next JNI call.
  std::string missing;
  auto method = [&](const char* name, const char* signature) {
    jmethodID id = env->GetStaticMethodID(cls, name, signature);
    if (eng::clearJavaException(env) || !id) {
      missing += std::string(missing.empty() ? "" : ", ") + name + signature;
      return static_cast<jmethodID>(nullptr);
    }
    return id;
  };
  host->hasAsset = method("hasAsset", "(Ljava/lang/String;)Z");
  host->readAsset = method("readAsset", "(Ljava/lang/String;I)Ljava/lang/Object;");
  host->setting = method("setting", "(Ljava/lang/String;)Ljava/lang/String;");
  host->byteArray = globalClass(env, "[B");
  host->string = globalClass(env, "java/lang/String");
  if (!missing.empty()) {
    eng::logError("GameHost lacks %s: the package and the settings cannot be read", missing.c_str());
    return nullptr;
  }
  if (!host->byteArray || !host->string) return nullptr;
  return host;
}

// Global references can be deleted from any attached thread, so the destructor obtains its own
// env.
GameHostClass::~GameHostClass() {
  eng::JniEnvScope scope(javaVM());
  JNIEnv* env = scope.env();
  if (!env) return;
  for (jclass c : {cls_, byteArray, string})
    if (c) env->DeleteGlobalRef(c);
}

// --- Assets ------------------------------------------------------------------------

bool JavaAssetSource::exists(const std::string& name) const {
  {
    // The lock covers only the cache, not the Java call. Two threads may therefore both ask about
    // a new name, and each stores its answer.
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto it = exists_.find(name); it != exists_.end()) return it->second;
  }
  eng::JniEnvScope scope(javaVM());
  JNIEnv* env = scope.env();
  if (!env) return false;
  JavaString jname(env, name);
  if (!jname.get()) return false;
  bool found = env->CallStaticBooleanMethod(host_->cls(), host_->hasAsset, jname.get()) == JNI_TRUE;
  if (eng::clearJavaException(env)) found = false;
  std::lock_guard<std::mutex> lock(mutex_);
  exists_[name] = found;
  return found;
}

eng::AssetSource::Read JavaAssetSource::read(const std::string& name, size_t maxBytes) const {
  Read r;
  eng::JniEnvScope scope(javaVM());
  JNIEnv* env = scope.env();
  if (!env) {
    r.status = Read::Status::Unreadable;
    r.error = "no Java thread";
    return r;
  }
  JavaString jname(env, name);
  if (!jname.get()) return r;
  // A Java int is 32 bits: 1000 passes unchanged, 3000000000 becomes 2147483646.
  const jint limit = maxBytes >= size_t(INT_MAX) ? INT_MAX - 1 : jint(maxBytes);
  jobject answer = env->CallStaticObjectMethod(host_->cls(), host_->readAsset, jname.get(), limit);
  if (eng::clearJavaException(env)) {
    r.status = Read::Status::Unreadable;
    r.error = "the package reader failed";
  } else if (!answer) {
    r.status = Read::Status::Missing;
  } else if (env->IsInstanceOf(answer, host_->byteArray)) {
    auto bytes = static_cast<jbyteArray>(answer);
    const jsize n = env->GetArrayLength(bytes);
    // The length is checked here again before copying: with maxBytes 1000, an answer of 1001 bytes
    // is refused.
    if (size_t(n) > maxBytes) {
      r.status = Read::Status::Unreadable;
      r.error = "larger than " + std::to_string(maxBytes) + " bytes";
    } else {
      r.data.resize(size_t(n));
      env->GetByteArrayRegion(bytes, 0, n, reinterpret_cast<jbyte*>(r.data.data()));
      r.status = Read::Status::Ok;
    }
  } else {
    r.status = Read::Status::Unreadable;
    // A string in place of bytes is taken as the error text.
    r.error = env->IsInstanceOf(answer, host_->string) ? readString(env, static_cast<jstring>(answer))
                                                       : "the package reader gave no bytes";
  }
  if (answer) env->DeleteLocalRef(answer);
  return r;
}

// --- Settings ----------------------------------------------------------------------

eng::SettingValue JavaSettingsBackend::parse(const char* answer) {
  // The first character names the type and the rest is the value: "i42" gives Int 42, "btrue"
  // gives Bool true. A null or empty answer returns the default value.
  eng::SettingValue v;
  if (!answer || !*answer) return v;
  const char* text = answer + 1;
  char* end = nullptr;
  switch (answer[0]) {
    case 'b':
      if (std::strcmp(text, "true") == 0 || std::strcmp(text, "false") == 0) {
        v.type = eng::SettingValue::Type::Bool;
        v.b = text[0] == 't';
        return v;
      }
      break;
    case 'i': {
      // strtol reports overflow through errno and never resets it, hence the zero first. A bare
      // "i" fails on *text, "i12x" on *end, and "i3000000000" on the range.
      errno = 0;
      long n = std::strtol(text, &end, 10);
      if (*text && *end == '\0' && errno == 0 && n >= INT_MIN && n <= INT_MAX) {
        v.type = eng::SettingValue::Type::Int;
        v.i = int(n);
        return v;
      }
      break;
    }
    case 'f': {
      float f = std::strtof(text, &end);
      if (*text && *end == '\0') {
        v.type = eng::SettingValue::Type::Float;
        v.f = f;
        return v;
      }
      break;
    }
    case '?':
      v.type = eng::SettingValue::Type::Other;
      v.otherType = text;
      return v;
    default:
      break;
  }
  // Malformed values such as "bmaybe" arrive here by break and become Other, distinct from an
  // empty answer.
  v.type = eng::SettingValue::Type::Other;
  v.otherType = "unreadable value";
  return v;
}

eng::SettingValue JavaSettingsBackend::get(const std::string& key) const {
  eng::JniEnvScope scope(javaVM());
  JNIEnv* env = scope.env();
  if (!env) return {};
  JavaString jkey(env, key);
  if (!jkey.get()) return {};
  auto answer = static_cast<jstring>(env->CallStaticObjectMethod(host_->cls(), host_->setting, jkey.get()));
  if (eng::clearJavaException(env) || !answer) return {};
  std::string text = readString(env, answer);
  env->DeleteLocalRef(answer);
  return parse(text.c_str());
}

}  // namespace android_host
