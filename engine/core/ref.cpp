#include "engine/core/ref.h"

#include <algorithm>
#include <cassert>

namespace eng {

Ref::~Ref() = default;

void Ref::release() {
  assert(refCount_ > 0);
  if (--refCount_ == 0) delete this;
}

Ref* Ref::autorelease() {
  AutoreleasePool::instance().add(this);
  return this;
}

AutoreleasePool& AutoreleasePool::instance() {
  // Never destroyed: objects may still be released while other statics go away.
  static AutoreleasePool* pool = new AutoreleasePool();
  return *pool;
}

void AutoreleasePool::drain() {
  // Releasing may autorelease more objects; those go in this drain too.
  size_t i = 0;
  while (i < objects_.size()) {
    Ref* r = objects_[i++];
    r->release();
  }
  objects_.clear();
}

bool AutoreleasePool::contains(const Ref* r) const {
  return std::find(objects_.begin(), objects_.end(), r) != objects_.end();
}

}  // namespace eng
