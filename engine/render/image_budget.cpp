#include "engine/render/image_budget.h"

#include <atomic>
#include <mutex>

namespace eng {
namespace {

std::atomic<size_t> used{0};
std::atomic<size_t> budget{ImageBudget::kDefaultBytes};

// Guards the reclaimer (the function object, not its run: it is copied out
// and called without the lock). Taken by the main thread that sets it (the
// texture cache) and by any thread whose decode does not fit, the decode
// workers and the main thread. The counters are atomics and need no lock.
std::mutex& reclaimerMutex() {
  static auto* m = new std::mutex();
  return *m;
}

std::function<void()>& reclaimer() {
  static auto* r = new std::function<void()>();
  return *r;
}

}  // namespace

size_t ImageBudget::limit() { return budget.load(); }
size_t ImageBudget::inUse() { return used.load(); }

bool ImageBudget::fits(size_t bytes) {
  auto fitsNow = [&] { return bytes <= budget.load() && used.load() <= budget.load() - bytes; };
  if (fitsNow()) return true;
  std::function<void()> reclaim;
  {
    std::lock_guard lock(reclaimerMutex());
    reclaim = reclaimer();
  }
  if (reclaim) reclaim();
  return fitsNow();
}

void ImageBudget::setReclaimer(std::function<void()> reclaim) {
  std::lock_guard lock(reclaimerMutex());
  reclaimer() = std::move(reclaim);
}

void ImageBudget::setLimitForTesting(size_t bytes) { budget = bytes ? bytes : kDefaultBytes; }

void ImageBudget::Charge::set(size_t bytes) {
  used += bytes;
  used -= bytes_;
  bytes_ = bytes;
}

}  // namespace eng
