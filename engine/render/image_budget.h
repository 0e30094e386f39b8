// The decoded bytes of pictures resident at once. Decoded pixels are what a
// picture costs (a 4096 x 4096 PNG of 65 KB takes 64 MB), so besides the size
// limit of one picture, all of them together stay under a budget fitted to a
// phone: whatever keeps decoded pixels holds a Charge for them, and a picture
// that would pass the budget is refused by name before it is decoded.
#pragma once

#include <cstddef>
#include <functional>

namespace eng {

class ImageBudget {
 public:
  static constexpr size_t kDefaultBytes = size_t(256) << 20;

  static size_t limit();
  static size_t inUse();
  // May `bytes` more be decoded? When not, the reclaimer (the texture cache
  // letting go of pictures nothing shows) runs once and the answer is asked
  // again.
  static bool fits(size_t bytes);
  static void setReclaimer(std::function<void()> reclaim);
  // Tests use a small budget; 0 restores the default.
  static void setLimitForTesting(size_t bytes);

  // Bytes charged to the budget while it lives (or until set again).
  class Charge {
   public:
    Charge() = default;
    ~Charge() { set(0); }
    Charge(const Charge&) = delete;
    Charge& operator=(const Charge&) = delete;
    void set(size_t bytes);
    size_t bytes() const { return bytes_; }

   private:
    size_t bytes_ = 0;
  };
};

}  // namespace eng
