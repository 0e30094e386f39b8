#include "engine/core/random.h"

namespace eng {

Random& Random::instance() {
  static Random* r = new Random();
  return *r;
}

float Random::next01() {
  // 24 random bits give every float in [0, 1) on an even grid, never 1.
  return static_cast<float>(gen_() >> 40) * (1.0f / 16777216.0f);
}

int Random::range(int lo, int hi) {
  if (hi <= lo) return lo;
  uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo) + 1;
  return static_cast<int>(lo + static_cast<int64_t>(gen_() % span));
}

}  // namespace eng
