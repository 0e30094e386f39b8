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
    {535, 1400, 1450, 1190},      {2400, 3250, 3300, 3000},     {3840, 4750, 4800, 4600},
    {5501, 6400, 6450, 6250},     {7228, 8100, 8150, 7850},     {8591, 9450, 9500, 9200},
    {10181, 11050, 11100, 10800}, {11581, 12450, 12500, 12200}, {13174, 14050, 14100, 13800},
    {14595, 15450, 15500, 15200},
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
inline constexpr DropPassengerRow kPassengerRows[View3::kPassengers] = {
    {"boy_2", 170, 100, 2, 160, 300, "Happy_2", 0.4f},
    {"boy_3", 60, 80, 0, 30, 280, "clap_loop_with_iblink", 0.4f},
    {"Girl_1", 220, 70, 3, 240, 280, "clap_loop", 0.5f},
    {"Girl_2", 100, 70, 1, 110, 260, "Clap", 0.5f},
};

}  // namespace drop_passengers
