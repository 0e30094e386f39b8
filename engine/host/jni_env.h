// The JNIEnv of the calling thread, for one call into the JVM: a thread the
// JVM does not know yet is attached for the call and detached after it.
#pragma once

#include <jni.h>

namespace eng {

class JniEnvScope {
 public:
  explicit JniEnvScope(JavaVM* vm) : vm_(vm) {
    if (!vm_) return;
    jint r = vm_->GetEnv(reinterpret_cast<void**>(&env_), JNI_VERSION_1_4);
    if (r == JNI_EDETACHED) {
      if (vm_->AttachCurrentThread(reinterpret_cast<void**>(&env_), nullptr) == JNI_OK)
        attached_ = true;
      else
        env_ = nullptr;
    } else if (r != JNI_OK) {
      env_ = nullptr;
    }
  }
  ~JniEnvScope() {
    if (attached_) vm_->DetachCurrentThread();
  }
  JniEnvScope(const JniEnvScope&) = delete;
  JniEnvScope& operator=(const JniEnvScope&) = delete;
  JNIEnv* env() const { return env_; }

 private:
  JavaVM* vm_ = nullptr;
  JNIEnv* env_ = nullptr;
  bool attached_ = false;
};

// Clears a pending exception; true when there was one.
inline bool clearJavaException(JNIEnv* env) {
  if (!env->ExceptionCheck()) return false;
  env->ExceptionClear();
  return true;
}

}  // namespace eng
