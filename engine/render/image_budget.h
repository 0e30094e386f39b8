// The decoded bytes of pictures resident at once. Decoded pixels are what a
// picture costs (a 4096 x 4096 PNG of 65 KB takes 64 MB), so besides the size
// limit of one picture, all of them together stay under a budget fitted to a
// phone: whatever keeps decoded pixels holds a Charge for them, and a picture
// that would pass the budget is refused by name before it is decoded.
//
// One budget for every path a picture takes: a decode reserves its bytes
// before it decodes (on a worker decoding ahead, or on the main thread), the
// decoded pixels carry that charge, a texture takes it over and keeps it
// while the picture is on the GPU, and a texture lost with its context hands
// it to the decode that brings it back. No bytes are charged twice and none
// are decoded without a charge.
#pragma once

#include <cstddef>
#include <functional>
#include <utility>

namespace eng {

class ImageBudget {
 public:
  static constexpr size_t kDefaultBytes = size_t(256) << 20;

  static size_t limit();
  static size_t inUse();
  // Main thread, on behalf of the texture cache: the pictures nothing shows
  // are let go when a decode is short of budget. Its only caller is
  // Charge::reserve with `reclaim`; whoever walks the live textures while
  // decoding holds them first.
  static void setReclaimer(std::function<void()> reclaim);
  // Tests use a small budget; 0 restores the default.
  static void setLimitForTesting(size_t bytes);

  // Bytes charged to the budget while it lives (or until set again). Moved,
  // the bytes go with it.
  class Charge {
   public:
    Charge() = default;
    ~Charge() { set(0); }
    Charge(Charge&& other) noexcept : bytes_(std::exchange(other.bytes_, 0)) {}
    Charge& operator=(Charge&& other) noexcept {
      if (this != &other) {
        set(0);
        bytes_ = std::exchange(other.bytes_, 0);
      }
      return *this;
    }
    Charge(const Charge&) = delete;
    Charge& operator=(const Charge&) = delete;
    // Charges `bytes` whatever the budget says (pixels that are not a
    // picture file's: render targets, text, pictures drawn by code).
    void set(size_t bytes);
    // Grows the charge to `bytes` only while the budget holds it, in one
    // step that no other thread's reserve can interleave with; false (the
    // charge as it was) when it would pass. With `reclaim` (main thread
    // only) the reclaimer runs once before the answer is no.
    bool reserve(size_t bytes, bool reclaim);
    size_t bytes() const { return bytes_; }

   private:
    size_t bytes_ = 0;
  };
};

}  // namespace eng
