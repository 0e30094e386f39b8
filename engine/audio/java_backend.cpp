#include "engine/audio/java_backend.h"

#include <jni.h>

#include <cstdarg>

#include "engine/core/file_utils.h"
#include "engine/core/log.h"
#include "engine/host/host_bridge.h"
#include "engine/host/jni_env.h"

namespace eng {

namespace {

JavaVM* javaVM() { return static_cast<JavaVM*>(HostBridge::instance().javaVM()); }

// A file the host cannot play is never handed to it: the same check and the
// same warning as the desktop backend's.
bool isPlayableAsset(const std::string& file) {
  if (!file.empty() && FileUtils::instance().isFileExist(file)) return true;
  logWarnOnce("audio-missing:" + file, "audio: \"%s\": file not found", file.c_str());
  return false;
}

}  // namespace

JavaAudioBackend::JavaAudioBackend(const std::string& className) {
  JniEnvScope scope(javaVM());
  JNIEnv* env = scope.env();
  if (!env) return;
  jclass local = env->FindClass(className.c_str());
  if (!local) {
    // A failed FindClass leaves a Java exception pending, and most JNI calls are not allowed until
    // it is cleared.
    clearJavaException(env);
    logWarn("audio: no Java class %s; sounds are not played", className.c_str());
    return;
  }
  // The local reference does not outlive this native frame, so a global one is kept for later
  // calls.
  class_ = env->NewGlobalRef(local);
  env->DeleteLocalRef(local);
}

JavaAudioBackend::~JavaAudioBackend() {
  if (!class_) return;
  JniEnvScope scope(javaVM());
  if (JNIEnv* env = scope.env()) env->DeleteGlobalRef(static_cast<jobject>(class_));
}

// Calls a static void method; a missing method or an exception thrown by it
// is logged once and cleared.
void JavaAudioBackend::call(const char* method, const char* signature, ...) const {
  if (!class_) return;
  JniEnvScope scope(javaVM());
  JNIEnv* env = scope.env();
  if (!env) return;
  auto cls = static_cast<jclass>(class_);
  jmethodID id = env->GetStaticMethodID(cls, method, signature);
  if (!id) {
    clearJavaException(env);
    logWarnOnce(std::string("audio-method:") + method, "audio: the Java sound class lacks %s%s", method, signature);
    return;
  }
  // JNI does not check these arguments against the signature, so callers must match it:
  // "(ILjava/lang/String;ZF)V" needs a jint, a jstring, a jboolean and a jdouble, in that order.
  va_list args;
  va_start(args, signature);
  env->CallStaticVoidMethodV(cls, id, args);
  va_end(args);
  if (clearJavaException(env)) logWarnOnce(std::string("audio-threw:") + method, "audio: Java %s threw", method);
}

void JavaAudioBackend::playMusic(const std::string& file, bool loop) {
  musicPlaying_ = false;
  if (!isPlayableAsset(file)) {
    // A missing file still ends the previous music, as a successful request would replace it.
    stopMusic();
    return;
  }
  JniEnvScope scope(javaVM());
  JNIEnv* env = scope.env();
  if (!env) return;
  jstring name = env->NewStringUTF(file.c_str());
  if (!name) {
    clearJavaException(env);
    return;
  }
  call("playMusic", "(Ljava/lang/String;Z)V", name, jboolean(loop));
  env->DeleteLocalRef(name);
  musicPlaying_ = true;
}

void JavaAudioBackend::stopMusic() {
  call("stopMusic", "()V");
  musicPlaying_ = false;
}

// A float passed through "..." is promoted to double, and JNI reads an F argument from the va_list
// as one.
void JavaAudioBackend::setMusicVolume(float v) { call("setMusicVolume", "(F)V", jdouble(v)); }

// The sound's length in seconds, asked of the Java side until it knows it
// (once per file when it can read the file).
double JavaAudioBackend::lengthOf(const std::string& file) {
  if (auto it = lengths_.find(file); it != lengths_.end()) return it->second;
  double seconds = -1;
  if (class_) {
    JniEnvScope scope(javaVM());
    JNIEnv* env = scope.env();
    auto cls = static_cast<jclass>(class_);
    jmethodID id = env ? env->GetStaticMethodID(cls, "soundMillis", "(Ljava/lang/String;)I") : nullptr;
    if (env && !id) {
      clearJavaException(env);
      logWarnOnce("audio-method:soundMillis", "audio: the Java sound class lacks soundMillis(Ljava/lang/String;)I");
    }
    jstring name = id ? env->NewStringUTF(file.c_str()) : nullptr;
    if (name) {
      jint ms = env->CallStaticIntMethod(cls, id, name);
      env->DeleteLocalRef(name);
      if (clearJavaException(env))
        logWarnOnce("audio-threw:soundMillis", "audio: Java soundMillis threw");
      else if (ms >= 0)
        seconds = ms / 1000.0;
    } else if (env && id) {
      clearJavaException(env);
    }
  }
  if (seconds < 0) return kUnknownLength;
  lengths_.emplace(file, seconds);
  return seconds;
}

unsigned JavaAudioBackend::playEffect(const std::string& file, bool loop, float volume) {
  if (!isPlayableAsset(file)) return 0;
  const unsigned id = effects_.start(loop ? 0.0 : lengthOf(file), loop);
  JniEnvScope scope(javaVM());
  if (JNIEnv* env = scope.env(); env && class_) {
    if (jstring name = env->NewStringUTF(file.c_str())) {
      call("playEffect", "(ILjava/lang/String;ZF)V", jint(id), name, jboolean(loop), jdouble(volume));
      env->DeleteLocalRef(name);
    } else {
      clearJavaException(env);
    }
  }
  return id;
}

void JavaAudioBackend::stopEffect(unsigned id) {
  if (!effects_.stop(id)) return;  // unknown, ended or already stopped
  call("stopEffect", "(I)V", jint(id));
}

void JavaAudioBackend::stopAllEffects() {
  effects_.stopAll();
  call("stopAllEffects", "()V");
}

void JavaAudioBackend::setEffectsVolume(float v) { call("setEffectsVolume", "(F)V", jdouble(v)); }

void JavaAudioBackend::pauseAll() {
  effects_.pauseAll();
  call("pauseAll", "()V");
}

void JavaAudioBackend::resumeAll() {
  effects_.resumeAll();
  call("resumeAll", "()V");
}

// One-shots that reached their end are forgotten here and on the Java side.
void JavaAudioBackend::update(float dt) {
  for (const VoiceTracker::Ended& e : effects_.update(dt)) call("effectEnded", "(I)V", jint(e.id));
}

void JavaAudioBackend::prefetchSounds(const std::vector<std::string>& files, uint64_t) {
  if (!class_ || files.empty()) return;
  const FileUtils& fu = FileUtils::instance();
  std::vector<const std::string*> present;
  for (const std::string& f : files)
    if (!f.empty() && fu.isFileExist(f)) present.push_back(&f);
  JniEnvScope scope(javaVM());
  JNIEnv* env = scope.env();
  if (!env) return;
  jclass stringClass = env->FindClass("java/lang/String");
  jobjectArray array = stringClass ? env->NewObjectArray(jsize(present.size()), stringClass, nullptr) : nullptr;
  if (!array) {
    clearJavaException(env);
    if (stringClass) env->DeleteLocalRef(stringClass);
    return;
  }
  for (size_t i = 0; i < present.size(); ++i) {
    jstring s = env->NewStringUTF(present[i]->c_str());
    if (!s) {
      clearJavaException(env);
      continue;
    }
    env->SetObjectArrayElement(array, jsize(i), s);
    env->DeleteLocalRef(s);
  }
  call("prefetchSounds", "([Ljava/lang/String;)V", array);
  env->DeleteLocalRef(array);
  env->DeleteLocalRef(stringClass);
}

}  // namespace eng
