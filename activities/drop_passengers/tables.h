// The stops along the road and the four passengers, shared by the scene's
// construction (journey.cpp) and the stop logic (stops.cpp).
#pragma once

#include "activities/drop_passengers/view3.h"

namespace drop_passengers {

// Stop k (1..10) is row k - 1. All x in world-layer design points.
struct DropStopRow {
  float reachedAt;  // road position at which the bus has reached the stop
  float dropX;      // where the stop figure stands and the small burst shows
  float signX;      // stop sign "VIew3_%d.png"
  float pictureX;   // destination picture "VIew3_Destinations%d.png"
};
inline constexpr DropStopRow kStopRows[View3::kStops] = {
    {.reachedAt = 535, .dropX = 1400, .signX = 1450, .pictureX = 1190},
    {.reachedAt = 2400, .dropX = 3250, .signX = 3300, .pictureX = 3000},
    {.reachedAt = 3840, .dropX = 4750, .signX = 4800, .pictureX = 4600},
    {.reachedAt = 5501, .dropX = 6400, .signX = 6450, .pictureX = 6250},
    {.reachedAt = 7228, .dropX = 8100, .signX = 8150, .pictureX = 7850},
    {.reachedAt = 8591, .dropX = 9450, .signX = 9500, .pictureX = 9200},
    {.reachedAt = 10181, .dropX = 11050, .signX = 11100, .pictureX = 10800},
    {.reachedAt = 11581, .dropX = 12450, .signX = 12500, .pictureX = 12200},
    {.reachedAt = 13174, .dropX = 14050, .signX = 14100, .pictureX = 13800},
    {.reachedAt = 14595, .dropX = 15450, .signX = 15500, .pictureX = 15200},
};
inline constexpr float kSignY = 448, kPictureY = 550;
inline constexpr float kFigureY = 300, kBurstY = 250;

// One row per seated passenger, in the order View3::Passenger names them
// (the order their taps are tested).
struct DropPassengerRow {
  const char* skeleton;
  float seatX, seatY;  // in bus space
  int slot;            // bubble slot
  float bubbleX, bubbleY;
  const char* figureAnimation;  // first animation of its stop figure
  float figureTimeScale;
};
// clang-format off
inline constexpr DropPassengerRow kPassengerRows[View3::kPassengers] = {
    {.skeleton = "boy_2", .seatX = 170, .seatY = 100, .slot = 2, .bubbleX = 160, .bubbleY = 300,
     .figureAnimation = "Happy_2", .figureTimeScale = 0.4f},
    {.skeleton = "boy_3", .seatX = 60, .seatY = 80, .slot = 0, .bubbleX = 30, .bubbleY = 280,
     .figureAnimation = "clap_loop_with_iblink", .figureTimeScale = 0.4f},
    {.skeleton = "Girl_1", .seatX = 220, .seatY = 70, .slot = 3, .bubbleX = 240, .bubbleY = 280,
     .figureAnimation = "clap_loop", .figureTimeScale = 0.5f},
    {.skeleton = "Girl_2", .seatX = 100, .seatY = 70, .slot = 1, .bubbleX = 110, .bubbleY = 260,
     .figureAnimation = "Clap", .figureTimeScale = 0.5f},
};
// clang-format on

}  // namespace drop_passengers
