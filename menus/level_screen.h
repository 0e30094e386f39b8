// The activity map: a landscape with eight activity spots along a road and a
// bus token standing at the spot last chosen (lastPos). Touching a spot's
// picture or sign celebrates it, drives the token there and starts the
// activity; the back key and the back button lead to the title screen.
#pragma once

#include "engine/actions/action.h"
#include "engine/core/ref.h"
#include "engine/scene/label.h"
#include "engine/scene/menu.h"
#include "engine/scene/particle_system.h"
#include "engine/scene/sprite.h"
#include "engine/skeleton/skeleton_node.h"
#include "frame/screen.h"
#include "frame/screen_registry.h"

class Level_Screen : public game::Screen {
 public:
  GAME_SCREEN(Level_Screen)

  static constexpr int kSpotCount = 8;
  static constexpr int kSpotTagBase = 1000;   // spot picture of index i: 1000 + i
  static constexpr int kLabelTagBase = 2000;  // sign label of index i: 2000 + i
  static constexpr int kBackTag = 10;
  static constexpr float kRedirectHere = 2.0f;    // the token already stands at the spot
  static constexpr float kRedirectMoving = 3.0f;  // the token drives there

  // The scene started for spot `index` (1..8), or null while that activity is
  // not part of the game yet.
  static game::SceneFactory activityScene(int index);

  bool init() override;
  // Starts the activity of lastPos behind a 1 s round fade.
  void level_redirect(float dt = 0);
  // Idle refresh of the characters, every 3 s.
  void Character_animation(float dt = 0);
  void ActionOnButton(eng::Ref* sender);
  void NavigationToHome(float dt = 0);

  void ccTouchesBegan(const eng::TouchSet& touches) override;
  void ccTouchesMoved(const eng::TouchSet& touches) override;
  void ccTouchesEnded(const eng::TouchSet& touches) override;
  void keyBackClicked() override;

  eng::Sprite* token() const { return token_; }
  eng::Sprite* spot(int index) const { return spots_[index - 1]; }
  eng::LabelTTF* label(int index) const { return labels_[index - 1]; }
  // The prepared route from spot `from` to the neighbouring spot `to`.
  eng::FiniteTimeAction* route(int from, int to) const;

 private:
  void buildScenery();
  void buildSpots();
  void buildSigns();
  void buildToken();
  void buildRoutes();
  void buildCharacters();
  void buildClouds();
  void buildBackButton();
  // Spot i was hit: sound, burst and pulse.
  void celebrate(int index, eng::Vec2 point);

  eng::Sprite* background_ = nullptr;
  eng::Sprite* trees_[9] = {};
  eng::Sprite* spots_[kSpotCount] = {};
  eng::Sprite* signs_[kSpotCount] = {};
  eng::LabelTTF* labels_[kSpotCount] = {};
  eng::Sprite* token_ = nullptr;
  // Forward k -> k+1 at k - 1, backward k+1 -> k at 7 + k - 1; retained for
  // the screen's lifetime.
  eng::RefPtr<eng::FiniteTimeAction> routes_[2 * (kSpotCount - 1)] = {};
  eng::SkeletonAnimation* characters_[5] = {};  // conductor, then the four girls
  eng::Sprite* clouds_[5] = {};
  eng::MenuItemImage* backItem_ = nullptr;
  eng::Menu* backMenu_ = nullptr;
  eng::ParticleSystem* lastBurst_ = nullptr;
};
