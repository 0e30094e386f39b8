// A monkey for the headless runner: seeded random play on whatever screen is
// running, as a child who taps anything would. Each event is a short run of
// script commands (taps, drags, two-finger holds, long presses, the back key,
// background and foreground, context loss, banner-room callbacks with odd
// text, idle time); the same seed gives the same events, so a run that
// crashes replays exactly.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/desktop/script.h"

namespace eng {
class Node;
}

namespace desktop {

class Monkey {
 public:
  Monkey(uint64_t seed, int events) : random_(seed ^ 0x6d6f6e6b6579ull), left_(events) {}

  bool done() const { return left_ <= 0; }
  // The commands of the next event for the running scene `scene` (its
  // screen class, "" between screens); taps aim at the scene's pictures half
  // of the time. The back key is left out on the title screen, where it
  // would end the game.
  std::vector<Command> next(const eng::Node* scene, const std::string& screen);

 private:
  float uniform(float a, float b) { return std::uniform_real_distribution<float>(a, b)(random_); }
  int whole(int a, int b) { return std::uniform_int_distribution<int>(a, b)(random_); }
  bool chance(float p) { return uniform(0, 1) < p; }
  void point(const eng::Node* scene, float& x, float& y);

  std::mt19937_64 random_;
  int left_ = 0;
};

}  // namespace desktop
