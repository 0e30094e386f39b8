#include "menus/level_screen.h"

#include "frame/screen_registry.h"

bool Level_Screen::init() {
  if (!Screen::init()) return false;
  finishEntry();
  return true;
}

GAME_REGISTER_SCREEN(Level_Screen);
