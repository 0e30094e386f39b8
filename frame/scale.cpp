/*
 * Each call derives the factors afresh from My_ScreenSize; a square surface divides both sides by
 * 1024.
 */
#include "frame/scale.h"

#include "app/globals.h"

namespace game {

ScaleFactor scaleFactor() {
  const float w = My_ScreenSize.width, h = My_ScreenSize.height;
  ScaleFactor f;
  f.sx = w / (w < h ? 768.0f : 1024.0f);
  f.sy = h / (w > h ? 768.0f : 1024.0f);
  f.u = (f.sx + f.sy) / 2;
  return f;
}

}  // namespace game
