/*
 * Forwards audio requests to static methods of a Java class through JNI and keeps only the state
 * needed to answer queries. The constructor looks the class up and holds a global reference, which
 * call() uses for each request and the destructor deletes. Playing first checks that the file
 * exists, then converts its name to a Java string. Nothing comes back from Java, so the music flag
 * and the set of effect ids record what was requested, not what is heard.
 */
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

unsigned JavaAudioBackend::playEffect(const std::string& file, bool loop, float volume) {
  if (!isPlayableAsset(file)) return 0;
  unsigned id = ++lastId_;
  // After 2147483647 the increment gives 2147483648, so both id and lastId_ go back to 1; 0 is
  // left out because it means failure.
  if (id == 0 || id > 0x7fffffffu) id = lastId_ = 1;  // Java ints stay positive
  JniEnvScope scope(javaVM());
  if (JNIEnv* env = scope.env()) {
    if (jstring name = env->NewStringUTF(file.c_str())) {
      call("playEffect", "(ILjava/lang/String;ZF)V", jint(id), name, jboolean(loop), jdouble(volume));
      env->DeleteLocalRef(name);
    } else {
      clearJavaException(env);
    }
  }
  // The id counts as playing even when no JNI environment or string was available.
  playing_.insert(id);
  return id;
}

void JavaAudioBackend::stopEffect(unsigned id) {
  if (playing_.erase(id) == 0) return;  // unknown or already stopped
  call("stopEffect", "(I)V", jint(id));
}

void JavaAudioBackend::stopAllEffects() {
  playing_.clear();
  call("stopAllEffects", "()V");
}

void JavaAudioBackend::setEffectsVolume(float v) { call("setEffectsVolume", "(F)V", jdouble(v)); }

void JavaAudioBackend::pauseAll() { call("pauseAll", "()V"); }

void JavaAudioBackend::resumeAll() { call("resumeAll", "()V"); }

}  // namespace eng
