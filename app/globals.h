// Game-wide globals: the only information that passes between screens. Plain
// variables on the main thread, except the two written by the host's
// banner-room callback, which may arrive on another thread and are atomics.
#pragma once

#include <atomic>

#include "engine/core/types.h"

extern eng::Size My_ScreenSize;                                      // design size, set at launch
extern int LanguageID;                                               // index into the language table
extern int music;                                                    // 1 on, 0 off
extern int effects;                                                  // 1 on, 0 off
extern int lastPos;                                                  // map spot last chosen, 1..8
extern std::atomic<float> ScalePixels;                               // banner room, percent (sign = fixed side)
extern std::atomic<bool> IsScaleWithAnimation;                       // a banner-room change waits to be animated
extern int Character1_Done;                                          // Drive Bus: children already collected
extern int cap_temp, glass_temp, pent_temp, shirt_temp, shose_temp;  // Driver Dressup choices

// Back to the initial values of a new process (tests boot the game many times).
void resetGlobals();
