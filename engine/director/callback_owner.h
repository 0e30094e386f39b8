// The node whose callback is running: the scheduler (per-frame updates and
// selector timers), the action manager (a target's actions) and the input
// dispatch (touch layers, menus, back key) name it while they call in, so
// what the callback does can be told apart by who asked for it. Main thread
// only; scopes nest.
#pragma once

#include <cstdint>

namespace eng {

class Node;

// The innermost owner named, or null outside any engine callback.
const Node* callbackOwner();
// Tells one call-in apart from every other: each scope gets a fresh id
// (0 outside any scope).
uint64_t callbackId();

class CallbackOwnerScope {
 public:
  explicit CallbackOwnerScope(const Node* owner);
  ~CallbackOwnerScope();
  CallbackOwnerScope(const CallbackOwnerScope&) = delete;
  CallbackOwnerScope& operator=(const CallbackOwnerScope&) = delete;

 private:
  const Node* previousOwner_;
  uint64_t previousId_;
};

}  // namespace eng
