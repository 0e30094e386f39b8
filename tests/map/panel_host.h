// A bare activity for the settings panel's tests: a background picture and
// the panel on top, with the usual entry lock.
#pragma once

#include "engine/scene/sprite.h"
#include "frame/scale.h"
#include "frame/screen.h"
#include "menus/setting_panel.h"

namespace maptest {

class PanelHost : public game::Screen {
 public:
  GAME_SCREEN(PanelHost)
  static constexpr const char* kBackground = "level_background.png";

  bool init() override {
    if (!Screen::init()) return false;
    eng::Sprite* background = eng::Sprite::create(kBackground);
    background->setPosition(game::P(512, 384));
    addChild(background, 0);
    panel = SettingPanel::create();
    addChild(panel, 100);
    finishEntry(1.0f);
    return true;
  }

  SettingPanel* panel;
};

}  // namespace maptest
