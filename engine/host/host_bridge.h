// Calls to static Java methods of the host. With a JVM attached the call goes
// through JNI: the method is looked up by class, name and signature; when the
// lookup fails nothing happens (a pending exception is cleared). Without a JVM
// (the desktop) every call goes to a recorder that logs it.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace eng {

struct HostCall {
  std::string className;  // e.g. "org/busbuddies/app/BusBuddiesActivity"
  std::string method;
  std::string signature;
  std::vector<std::string> args;  // string arguments only
  bool viaJni = false;            // went to a JVM (false: the recorder took it)
  bool found = false;             // the method was found and called (the recorder finds every method not set missing)
  std::string result;             // the answer of a string call
};

class HostBridge {
 public:
  static HostBridge& instance();

  // Calls a static void (or object-returning, result ignored) method with
  // string arguments. Returns true if the method was found and called.
  bool callStatic(const std::string& className, const std::string& method, const std::string& signature,
                  const std::vector<std::string>& args = {});

  // Calls a static method returning a String (e.g. the device language).
  // Without a JVM the answer set with setRecordedAnswer(method, …) is returned;
  // "" when the method is missing.
  std::string callStaticString(const std::string& className, const std::string& method, const std::string& signature);
  void setRecordedAnswer(const std::string& method, const std::string& value);
  // Recorder only: calls of this method count as not found (a host lacking it).
  void setRecordedMissing(const std::string& method, bool missing = true);
  // Forgets answers and missing methods (between tests).
  void clearRecordedAnswers();

  // JNI: the VM handed over at library load (JavaVM*), or null.
  void setJavaVM(void* vm) { vm_ = vm; }
  void* javaVM() const { return vm_; }
  // Called for every call made, whether JNI or recorded (traces, tests).
  void setObserver(std::function<void(const HostCall&)> fn) { observer_ = std::move(fn); }
  const std::vector<HostCall>& recordedCalls() const { return recorded_; }
  void clearRecorded() { recorded_.clear(); }

 private:
  void* vm_ = nullptr;
  std::function<void(const HostCall&)> observer_;
  std::vector<HostCall> recorded_;
  bool record(HostCall call);
  std::vector<std::pair<std::string, std::string>> answers_;
  std::vector<std::string> missing_;
};

}  // namespace eng
