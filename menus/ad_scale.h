// The vertical scale the settings panel gives the running scene after a share
// while an advertisement is loaded ("AdScaleRatio" in the settings store):
// values outside this range leave the scene at full height. Hosts that write
// the key check against the same range.
#pragma once

namespace game {

inline constexpr float kAdScaleRatioMin = 0.01f;
inline constexpr float kAdScaleRatioMax = 1.0f;

}  // namespace game
