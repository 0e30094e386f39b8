// The one random-number source of the engine and the game. Seedable, so tests
// and the headless runner replay exactly.
#pragma once

#include <cstdint>
#include <random>

namespace eng {

class Random {
 public:
  static constexpr uint64_t kDefaultSeed = 20261223;
  static Random& instance();
  void seed(uint64_t s) { gen_.seed(s); }
  uint32_t next() { return static_cast<uint32_t>(gen_()); }
  // Uniform in [0, 1).
  float next01();
  // Uniform in [-1, 1).
  float minus1to1() { return next01() * 2.0f - 1.0f; }
  // Uniform integer in [lo, hi] (inclusive); lo when hi < lo.
  int range(int lo, int hi);

 private:
  std::mt19937_64 gen_{kDefaultSeed};
};

inline Random& random() { return Random::instance(); }

}  // namespace eng
