// Host bridge: JNI calls of static Java methods when a JVM is attached, the
// recorder otherwise. Every call is recorded and reported to the observer.
#include "engine/host/host_bridge.h"

#include <jni.h>

#include <algorithm>

#include "engine/core/log.h"
#include "engine/host/jni_env.h"

namespace eng {

namespace {

// JNI type descriptor of a String; it serves both as a parameter in returnKind and as the return
// type in callStaticString.
constexpr const char* kStringType = "Ljava/lang/String;";

// Local references made for one call, released when it is done.
class LocalRefs {
 public:
  explicit LocalRefs(JNIEnv* env) : env_(env) {}
  ~LocalRefs() {
    // Runs while the thread is still attached, because the callers declare their JniEnvScope
    // before their LocalRefs and destruction goes in reverse order.
    for (jobject r : refs_) env_->DeleteLocalRef(r);
  }
  LocalRefs(const LocalRefs&) = delete;
  LocalRefs& operator=(const LocalRefs&) = delete;
  template <class T>
  T keep(T ref) {
    // Null results of failed JNI calls are passed through without being stored, so callers can
    // wrap a call first and test the result afterwards.
    if (ref) refs_.push_back(ref);
    return ref;
  }

 private:
  JNIEnv* env_ = nullptr;
  std::vector<jobject> refs_;
};

bool clearPendingException(JNIEnv* env) { return clearJavaException(env); }

// The return type's first character when the signature takes exactly
// `stringArgs` String parameters (the only arguments the bridge passes), or 0:
// a call whose arguments do not match its signature is refused rather than
// handed to the JVM.
char returnKind(const std::string& sig, size_t stringArgs) {
  // With one argument the expected prefix is "(Ljava/lang/String;)", 20 characters.
  // "(Ljava/lang/String;)V" matches it and gives character 20, 'V'; "()V" is too short and gives
  // 0. A signature that ends at the bracket, with no return type, is refused too.
  std::string expected = "(";
  for (size_t i = 0; i < stringArgs; ++i) expected += kStringType;
  expected += ")";
  if (sig.size() <= expected.size() || sig.compare(0, expected.size(), expected) != 0) return 0;
  return sig[expected.size()];
}

// Class and static method, or null (pending exceptions cleared).
jmethodID lookup(JNIEnv* env, LocalRefs& refs, const std::string& className, const std::string& method,
                 const std::string& signature, jclass& cls) {
  // The class reference is handed to the caller's LocalRefs, so it outlives this function and is
  // still valid when the method is called. cls can be set even when null is returned, so callers
  // must test the id.
  cls = refs.keep(env->FindClass(className.c_str()));
  if (!cls) {
    clearPendingException(env);
    return nullptr;
  }
  jmethodID id = env->GetStaticMethodID(cls, method.c_str(), signature.c_str());
  if (!id) clearPendingException(env);
  return id;
}

}  // namespace

HostBridge& HostBridge::instance() {
  static HostBridge bridge;
  return bridge;
}

bool HostBridge::record(HostCall call) {
  // The call is stored before the observer runs, so the observer already finds it as the last
  // entry of recordedCalls().
  recorded_.push_back(call);
  if (observer_) observer_(recorded_.back());
  return recorded_.back().found;
}

bool HostBridge::callStatic(const std::string& className, const std::string& method, const std::string& signature,
                            const std::vector<std::string>& args) {
  HostCall call;
  call.className = className;
  call.method = method;
  call.signature = signature;
  call.args = args;
  if (!vm_) {
    // Without a JVM only the method name decides: a name set missing is missing for every class
    // and signature.
    call.found = std::find(missing_.begin(), missing_.end(), method) == missing_.end();
    return record(std::move(call));
  }
  call.viaJni = true;
  const char kind = returnKind(signature, args.size());
  JniEnvScope scope(static_cast<JavaVM*>(vm_));
  JNIEnv* env = scope.env();
  // found is still false here, so a refused signature or a thread without a JNIEnv is recorded as
  // a failed call and the caller gets false.
  if (kind == 0 || !env) {
    if (kind == 0)
      logWarn("host call %s.%s: signature %s does not take %zu string arguments", className.c_str(), method.c_str(),
              signature.c_str(), args.size());
    return record(std::move(call));
  }
  {
    // The inner block releases the references before record() runs the observer.
    LocalRefs refs(env);
    jclass cls = nullptr;
    if (jmethodID id = lookup(env, refs, className, method, signature, cls)) {
      std::vector<jvalue> values(args.size());
      bool argsMade = true;
      for (size_t i = 0; i < args.size(); ++i) {
        values[i].l = refs.keep(env->NewStringUTF(args[i].c_str()));
        argsMade = argsMade && values[i].l;
      }
      if (!argsMade) {
        // Cleared here so that the check after the branches does not report a failed string
        // creation as an exception of the host method.
        clearPendingException(env);
      } else if (kind == 'V') {
        env->CallStaticVoidMethodA(cls, id, values.data());
        // Set even if the method threw: found means that it was called, not that it succeeded.
        call.found = true;
      } else if (kind == 'L' || kind == '[') {
        // Keeping the unused result lets LocalRefs release it; the returned object is a local
        // reference like the arguments.
        refs.keep(env->CallStaticObjectMethodA(cls, id, values.data()));  // result ignored
        call.found = true;
      } else {
        // Primitive results end up here: "()I" gives kind 'I', the method is not called and found
        // stays false.
        logWarn("host call %s.%s: return type of %s not supported", className.c_str(), method.c_str(),
                signature.c_str());
      }
      // An exception thrown by the host method must not stay pending.
      if (clearPendingException(env)) logWarn("host call %s.%s threw", className.c_str(), method.c_str());
    } else {
      logDebug("host lacks %s.%s%s", className.c_str(), method.c_str(), signature.c_str());
    }
  }
  return record(std::move(call));
}

std::string HostBridge::callStaticString(const std::string& className, const std::string& method,
                                         const std::string& signature) {
  HostCall call;
  call.className = className;
  call.method = method;
  call.signature = signature;
  if (!vm_) {
    // A method that is neither missing nor given an answer counts as found and returns "".
    call.found = std::find(missing_.begin(), missing_.end(), method) == missing_.end();
    if (call.found) {
      for (const auto& [name, value] : answers_)
        if (name == method) call.result = value;
    }
    record(call);
    return call.result;
  }
  call.viaJni = true;
  JniEnvScope scope(static_cast<JavaVM*>(vm_));
  JNIEnv* env = scope.env();
  // Only a String result is read as text.
  if (env && signature == std::string("()") + kStringType) {
    LocalRefs refs(env);
    jclass cls = nullptr;
    if (jmethodID id = lookup(env, refs, className, method, signature, cls)) {
      call.found = true;
      auto* text = static_cast<jstring>(refs.keep(env->CallStaticObjectMethod(cls, id)));
      // The exception is checked before the text is touched, since JNI does not allow string
      // access while one is pending. After a throw the result stays "" but found stays true.
      if (clearPendingException(env)) {
        logWarn("host call %s.%s threw", className.c_str(), method.c_str());
      } else if (text) {
        if (const char* chars = env->GetStringUTFChars(text, nullptr)) {
          // Copied into the std::string before the release, after which chars is no longer valid.
          call.result = chars;
          env->ReleaseStringUTFChars(text, chars);
        } else {
          clearPendingException(env);
        }
      }
    }
  } else if (env) {
    logWarn("host call %s.%s: %s does not return a String", className.c_str(), method.c_str(), signature.c_str());
  }
  record(call);
  return call.result;
}

void HostBridge::setRecordedAnswer(const std::string& method, const std::string& value) {
  // Replacing an existing value keeps one entry per method, so the search in callStaticString has
  // a single match.
  for (auto& [name, v] : answers_) {
    if (name == method) {
      v = value;
      return;
    }
  }
  answers_.emplace_back(method, value);
}

void HostBridge::setRecordedMissing(const std::string& method, bool missing) {
  auto it = std::find(missing_.begin(), missing_.end(), method);
  // A name is added only once, so the single erase below is enough to make the method found again.
  if (missing && it == missing_.end()) missing_.push_back(method);
  if (!missing && it != missing_.end()) missing_.erase(it);
}

void HostBridge::clearRecordedAnswers() {
  // Recorded calls and the observer are left alone; clearRecorded() empties the call list.
  answers_.clear();
  missing_.clear();
}

}  // namespace eng
