// Design size and scale factor. Every position in the screens is given in
// design points of 1024 x 768; with W x H from My_ScreenSize the factors are
// sx = W / (W < H ? 768 : 1024), sy = H / (W > H ? 768 : 1024), u = (sx + sy) / 2.
// With the fixed design size all three are 1.
#pragma once

#include "engine/core/types.h"

namespace game {

struct ScaleFactor {
  float sx = 1, sy = 1, u = 1;
};

ScaleFactor scaleFactor();
inline float SX() { return scaleFactor().sx; }
inline float SY() { return scaleFactor().sy; }
inline float U() { return scaleFactor().u; }
// A design position placed through the factors.
inline eng::Vec2 P(float x, float y) { return {x * SX(), y * SY()}; }

}  // namespace game
