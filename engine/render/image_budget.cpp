#include "engine/render/image_budget.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <atomic>
#include <mutex>

namespace eng {
namespace {

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Decoded pixels are megabytes a picture and come and go with the screens.
// glibc raises its threshold for mapping blocks of their own to the largest
// block freed (up to 32 MB), after which pictures come from the heap's
// arenas, where what they leave behind stays resident: hundreds of megabytes
// past the budget over a tour of tablet-sized pictures. A fixed threshold
// keeps every block this large mapped on its own and handed back when freed.
// (The sanitizers bring allocators of their own.)
constexpr int kMappedBlockBytes = 2 << 20;
[[maybe_unused]] const bool kLargeBlocksMapped = mallopt(M_MMAP_THRESHOLD, kMappedBlockBytes) == 1;
#endif

// Bytes charged now; every thread charges and frees through it atomically.
std::atomic<size_t> used{0};
std::atomic<size_t> budget{ImageBudget::kDefaultBytes};

// Guards the reclaimer (the function object, not its run: it is copied out
// and called without the lock). Taken by the main thread that sets it (the
// texture cache) and by the main thread's decodes that do not fit (workers
// never reclaim: they leave the picture for later). The counters are atomics
// and need no lock.
std::mutex& reclaimerMutex() {
  static auto* m = new std::mutex();
  return *m;
}

std::function<void()>& reclaimer() {
  static auto* r = new std::function<void()>();
  return *r;
}

// Adds `extra` to what is used when it stays within the budget.
bool tryAdd(size_t extra) {
  size_t now = used.load();
  for (;;) {
    const size_t limit = budget.load();
    if (extra > limit || now > limit - extra) return false;
    if (used.compare_exchange_weak(now, now + extra)) return true;
  }
}

}  // namespace

size_t ImageBudget::limit() { return budget.load(); }
size_t ImageBudget::inUse() { return used.load(); }

void ImageBudget::setReclaimer(std::function<void()> reclaim) {
  std::lock_guard lock(reclaimerMutex());
  reclaimer() = std::move(reclaim);
}

void ImageBudget::setLimitForTesting(size_t bytes) { budget = bytes ? bytes : kDefaultBytes; }

void ImageBudget::Charge::set(size_t bytes) {
  // Adds before subtracting, so the count never dips below what is held.
  used += bytes;
  used -= bytes_;
  bytes_ = bytes;
}

bool ImageBudget::Charge::reserve(size_t bytes, bool reclaim) {
  if (bytes <= bytes_) return true;
  if (tryAdd(bytes - bytes_)) {
    bytes_ = bytes;
    return true;
  }
  if (!reclaim) return false;
  std::function<void()> reclaimNow;
  {
    std::lock_guard lock(reclaimerMutex());
    reclaimNow = reclaimer();
  }
  if (reclaimNow) reclaimNow();
  if (!tryAdd(bytes - bytes_)) return false;
  bytes_ = bytes;
  return true;
}

}  // namespace eng
