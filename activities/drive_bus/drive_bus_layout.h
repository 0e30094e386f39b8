// Where the pieces of the Drive Bus scene stand, shared by the scene's two
// source files. Design points; children of the dashboard, the wheel and the
// hurdle layer are in their parent's space.
#pragma once

#include "engine/core/types.h"

namespace drive_bus {

// Scene z-orders.
inline constexpr int kRoadZ = 0;
inline constexpr int kHurdleLayerZ = 22;
inline constexpr int kDashboardZ = 23;
inline constexpr int kPassengerPictureZ = 50;
inline constexpr int kBurstZ = 99;
inline constexpr int kSettingsZ = 100;

// The road picture stands 30 points left of the centre; its vanishing point
// is where the hurdles and stops start.
inline constexpr float kRoadX = 482, kRoadY = 384;

// Dashboard space (the dashboard covers the screen, so it equals the scene's).
inline constexpr eng::Vec2 kWheelAt{522, 218};
inline constexpr eng::Vec2 kTouchProbeStart{577, 326};
inline constexpr float kKnobX = 800;
inline constexpr float kGearSlotY[4] = {494, 545, 600, 655};

// How long the sound gate stays shut after the start's and the horn's sounds.
inline constexpr float kGateDelay = 2.0f;

// Scales grow and pulse in float steps; a picture pulsing between sx and
// 1.1 sx counts as full size all the time.
inline constexpr float kScaleSlack = 0.001f;

}  // namespace drive_bus
