#include "engine/director/callback_owner.h"

namespace eng {

namespace {
const Node* currentOwner = nullptr;
uint64_t currentId = 0;
uint64_t lastId = 0;
}  // namespace

const Node* callbackOwner() { return currentOwner; }

uint64_t callbackId() { return currentId; }

CallbackOwnerScope::CallbackOwnerScope(const Node* owner) : previousOwner_(currentOwner), previousId_(currentId) {
  currentOwner = owner;
  currentId = ++lastId;
}

CallbackOwnerScope::~CallbackOwnerScope() {
  currentOwner = previousOwner_;
  currentId = previousId_;
}

}  // namespace eng
