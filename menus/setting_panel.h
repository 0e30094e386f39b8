// The settings overlay every activity carries: a settings button in the
// top-right corner that unfolds a row of four buttons to its left (back to the
// map, music on/off, sound effects on/off, share a picture of the screen).
//
//   panel_ = SettingPanel::create();
//   addChild(panel_, 100);             // z-order of the activity's choice
//   panel_->HideSettingPanel();        // e.g. while a tool menu is open
//   panel_->getSettingsItem()->setEnabled(false);  // the panel cannot be opened
//
// The panel's touch callbacks only record the point; touches always pass on
// to the activity.
#pragma once

#include "engine/scene/menu.h"
#include "frame/screen.h"

class SettingPanel : public game::Screen {
 public:
  GAME_SCREEN(SettingPanel)

  static constexpr int kSettingsTag = 1000;
  static constexpr int kMapTag = 1001;
  static constexpr int kMusicTag = 1002;
  static constexpr int kEffectsTag = 1003;
  static constexpr int kShareTag = 1004;
  static constexpr int kRowCount = 4;  // map, music, effects, share
  // Where every item stands while the row is folded (design points).
  static constexpr float kHomeX = 970, kHomeY = 710;
  static constexpr float kUnfoldTime = 1.0f;
  static constexpr float kEnableDelay = 2.0f;  // the row can be pressed this long after unfolding
  static constexpr float kMapTransition = 1.5f;
  static constexpr const char* kSharedPicture = "Image_Save.png";

  // Builds the five items; touches on at once (unlike the screens).
  bool init() override;
  // Callback of all five items; dispatches on the item's tag.
  void ActionOnSettingPanel(eng::Ref* sender);
  // Row items off / on (the settings item is never disabled by the panel).
  void DisabledPanel();
  void EnabledPanel(float dt = 0);
  // All five items invisible / visible.
  void HideSettingPanel();
  void ShowSettingPanel();

  void ccTouchesBegan(const eng::TouchSet& touches) override;
  void ccTouchesMoved(const eng::TouchSet& touches) override;
  void ccTouchesEnded(const eng::TouchSet& touches) override;

  // The settings item (tag 1000), which opens and closes the row.
  eng::MenuItemImage* getSettingsItem() const { return items_[kSettingsIndex]; }
  // The item with a tag of 1000..1004, or null.
  eng::MenuItemImage* getItem(int tag) const;
  eng::Menu* getMenu() const { return menu_; }
  bool isOpen() const { return open_ != 0; }

 private:
  // Index of each item in items_: the row in its fan-out order, settings last.
  static constexpr int kSettingsIndex = kRowCount;

  void unfold();
  void fold();
  void goToMap();
  void switchMusic();
  void switchEffects();
  void share();
  // Stops the previous button sound and starts "other button.mp3".
  void buttonSound();

  eng::MenuItemImage* items_[kRowCount + 1] = {};  // map, music, effects, share, settings
  eng::Menu* menu_ = nullptr;
  int open_ = 0;
  unsigned buttonSoundId_ = 0;
};
