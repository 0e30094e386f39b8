// The title screen: a bus full of children drives in, the title drops with a
// bounce, and the music switch and Play appear. Play leads to the activity
// map; the back key quits.
#pragma once

#include "engine/scene/label.h"
#include "engine/scene/menu.h"
#include "engine/scene/sprite.h"
#include "engine/skeleton/skeleton_node.h"
#include "frame/screen.h"

class Main_Screen : public game::Screen {
 public:
  GAME_SCREEN(Main_Screen)

  static constexpr int kSoundTag = 103;
  static constexpr int kPlayTag = 104;
  static constexpr int kPlayPressedTag = 111;  // a second Play press matches nothing
  static constexpr int kPassengerTag = 1;
  // Title lines of the languages without a title picture.
  static constexpr const char* kTitleLine1 = "Bus";
  static constexpr const char* kTitleLine2 = "Buddies";
  static constexpr const char* kTitleFont1 = "Marker Felt";
  static constexpr const char* kTitleFont2 = "Arial Rounded MT Bold";

  // Before the title is built (the launch, ahead of the game's first frame):
  // its pictures and sounds, with the launch's music, decoded on worker threads.
  static void decodeAhead();

  bool init() override;
  // Stops the looping bus sound; back key and touches on.
  void setTouchON() override;
  void Bus_Entery_Effect();
  // The title drops into place and the buttons move in; releases the entry lock.
  void Title_Entery_Effect(float dt = 0);
  void ActionOnButton(eng::Ref* sender);
  void level_Redirect(float dt = 0);

  void ccTouchesBegan(const eng::TouchSet& touches) override;
  void ccTouchesMoved(const eng::TouchSet& touches) override;
  void ccTouchesEnded(const eng::TouchSet& touches) override;
  void keyBackClicked() override;

  eng::Sprite* title() const { return title_; }
  eng::Sprite* bus() const { return bus_; }

 private:
  void buildBus();
  void buildButtons();
  void buildTitle();

  eng::Sprite* background_ = nullptr;
  eng::Sprite* bus_ = nullptr;
  eng::Sprite* frontTyre_ = nullptr;
  eng::Sprite* rearTyre_ = nullptr;
  eng::SkeletonAnimation* characters_[5] = {};  // four passengers and the driver
  eng::MenuItemImage* soundItem_ = nullptr;
  eng::MenuItemImage* playItem_ = nullptr;
  eng::Menu* soundMenu_ = nullptr;
  eng::Menu* playMenu_ = nullptr;
  eng::Sprite* title_ = nullptr;
  eng::LabelTTF* titleLabels_[6] = {};
  unsigned busSoundId_ = 0;
};
