// Reference counting shared by every engine object.
//
// An object starts with one reference owned by whoever created it. `create()`
// functions hand that reference to the autorelease pool, which drops it when
// it is drained once a frame; a parent node retains its children, so a node
// that was added somewhere survives the drain. RefPtr owns one reference.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace eng {

class Ref {
 public:
  Ref() = default;
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  virtual ~Ref();

  void retain() { ++refCount_; }
  void release();
  Ref* autorelease();
  uint32_t referenceCount() const { return refCount_; }

 private:
  uint32_t refCount_ = 1;
};

class AutoreleasePool {
 public:
  static AutoreleasePool& instance();
  void add(Ref* r) { objects_.push_back(r); }
  // Releases every object added since the last drain (objects added while
  // draining are released in the same drain).
  void drain();
  bool contains(const Ref* r) const;
  size_t size() const { return objects_.size(); }

 private:
  std::vector<Ref*> objects_;
};

// Owns one reference to T (retains on copy/assign, releases on destruction).
template <class T>
class RefPtr {
 public:
  RefPtr() = default;
  RefPtr(T* p) : p_(p) {
    if (p_) p_->retain();
  }  // NOLINT: implicit on purpose
  RefPtr(const RefPtr& o) : RefPtr(o.p_) {}
  RefPtr(RefPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  ~RefPtr() {
    if (p_) p_->release();
  }
  RefPtr& operator=(RefPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  void reset(T* p = nullptr) { RefPtr(p).swap(*this); }
  void swap(RefPtr& o) noexcept { std::swap(p_, o.p_); }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  bool operator==(const RefPtr& o) const { return p_ == o.p_; }

 private:
  T* p_ = nullptr;
};

// Creates an object through `new`, runs `init` on it with args (a member such
// as &T::initWithSize, or a callable taking T&) and autoreleases it; null if
// init fails.
template <class T, class Init, class... Args>
T* createAutoreleasedBy(Init&& init, Args&&... args) {
  T* obj = new T();
  if (!std::invoke(std::forward<Init>(init), *obj, std::forward<Args>(args)...)) {
    delete obj;
    return nullptr;
  }
  obj->autorelease();
  return obj;
}

// The same with its init(args...).
template <class T, class... Args>
T* createAutoreleased(Args&&... args) {
  return createAutoreleasedBy<T>([](T& obj, auto&&... a) { return obj.init(std::forward<decltype(a)>(a)...); },
                                 std::forward<Args>(args)...);
}

}  // namespace eng
