/*
 * The starting values stand twice, in the definitions and in resetGlobals, so a changed default or
 * a new variable must be entered in both places.
 */
#include "app/globals.h"

eng::Size My_ScreenSize{0, 0};
int LanguageID = 10;
int music = 1;
int effects = 1;
int lastPos = 1;
std::atomic<float> ScalePixels{100.0f};
std::atomic<bool> IsScaleWithAnimation{false};
int Character1_Done = 0;
int cap_temp = 0, glass_temp = 0, pent_temp = 0, shirt_temp = 0, shose_temp = 0;

void resetGlobals() {
  My_ScreenSize = {0, 0};
  LanguageID = 10;
  music = 1;
  effects = 1;
  lastPos = 1;
  ScalePixels = 100.0f;
  IsScaleWithAnimation = false;
  Character1_Done = 0;
  cap_temp = glass_temp = pent_temp = shirt_temp = shose_temp = 0;
}
