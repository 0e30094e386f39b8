// The activity map (placeholder until the map is built).
#pragma once

#include "frame/screen.h"

class Level_Screen : public game::Screen {
 public:
  GAME_SCREEN(Level_Screen)
  bool init() override;
};
