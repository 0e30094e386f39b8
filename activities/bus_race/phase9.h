// Bus Race: the child's bus races a pink bus along a long scrolling road.
// After a spoken introduction and a four-step countdown the pink bus drives
// off at a constant speed; the child holds the accelerator pedal (bottom left)
// and pushes the gear stick (bottom right) through four gears. The first bus
// past the finish line decides the result popup, which offers the map or a
// replay. Pedal and stick are worked with two fingers at once.
#pragma once

#include "engine/scene/label.h"
#include "engine/scene/menu.h"
#include "engine/scene/progress_timer.h"
#include "engine/scene/sprite.h"
#include "engine/skeleton/skeleton_node.h"
#include "frame/screen.h"

class SettingPanel;

class Phase9 : public game::Screen {
 public:
  GAME_SCREEN(Phase9)

  // Race geometry, in road-layer design points.
  static constexpr float kStartX = 300;
  static constexpr float kFinishX = 13984;
  static constexpr float kProgressLength = 13384;
  static constexpr float kBusStartX = 301;
  static constexpr float kPlayerY = 248, kPinkY = 394;
  static constexpr float kStepPerGear = 10;  // points per frame and gear
  static constexpr float kPinkStep = 175;    // points every kPinkInterval
  static constexpr float kPinkInterval = 0.5f;
  static constexpr float kShiftThreshold = 20;  // drag distance for one shift
  static constexpr float kStickX = 925;
  static constexpr int kGearCount = 4;

  // The timeline from init: two spoken lines, then four countdown pictures a
  // second apart; touch comes on with the last one, the pink bus a second
  // later.
  static constexpr float kIntroVoice1 = 2.5f, kIntroVoice2 = 1.0f;
  static constexpr float kCountdownStart = kIntroVoice1 + kIntroVoice2;
  static constexpr float kCountdownInterval = 1.0f;
  static constexpr int kCountdownSteps = 4;
  static constexpr float kTouchOnDelay = kCountdownStart + kCountdownSteps * kCountdownInterval;
  static constexpr float kPinkStartDelay = 1.0f;  // from the last countdown picture
  static constexpr float kPinkStart = kTouchOnDelay + kPinkStartDelay;
  static constexpr int kSettingsZ = 50;
  static constexpr int kCountdownZ = 125;
  static constexpr int kPopupZ = 150;
  static constexpr float kPopupAwayXY = 11000000;
  static constexpr const char* kWon = "You Won";
  static constexpr const char* kLost = "You Lost";

  // What the child can do: nothing during the introduction and countdown,
  // race from the moment touch comes on, nothing once the result is known
  // (the popup's menus handle their own touches).
  enum class Stage { kIntroduction, kCountdown, kRacing, kWon, kLost };

  bool init() override;

  // Introduction, countdown and start of the pink bus.
  void fun_CallCountDown_Once();
  void fun_CallCountDown(float dt = 0);
  // Touch and the back key on (kTouchOnDelay after init): the race begins.
  void setTouchON() override;
  // Starts the pink bus (touch came on with the last countdown picture).
  void Touch_Enable();
  void PinkBusProgress(float dt = 0);

  // Camera, driving and the finish test.
  void update(float dt) override;
  void EyeBlink(float dt = 0);
  void run_eyeblink(float dt = 0);
  // Stops the four engine loops by their ids.
  void stopsound();

  // Result: each plays its sound and opens the popup a second later.
  void SoundYouWon();
  void SoundYouLost();
  void PopUp_Opne(float dt = 0);
  void Complete_Popup();
  void LevelCall(eng::Ref* sender);
  void ReplayCall(eng::Ref* sender);

  void ccTouchesBegan(const eng::TouchSet& touches) override;
  void ccTouchesMoved(const eng::TouchSet& touches) override;
  void ccTouchesEnded(const eng::TouchSet& touches) override;
  void keyBackClicked() override;

  // --- Read access for tests and tools -----------------------------------
  eng::Layer* roadLayer() const { return road_layer; }
  eng::Sprite* cameraTarget() const { return camera_target; }
  eng::SkeletonAnimation* playerBus() const { return player_bus; }
  eng::SkeletonAnimation* pinkBus() const { return pink_bus; }
  eng::Sprite* gasPedal() const { return gas_pedal; }
  eng::Sprite* gearBox() const { return gear_box; }
  eng::Sprite* gearStick() const { return gear_stick; }
  eng::Sprite* countdownPicture() const { return countdown; }
  eng::ProgressTimer* pinkBar() const { return pink_bar; }
  eng::ProgressTimer* playerBar() const { return player_bar; }
  eng::Layer* popupLayer() const { return popup_layer; }
  eng::LabelTTF* resultLabel() const { return result_label; }
  SettingPanel* settingsPanel() const { return settings_panel; }
  Stage stage() const { return stage_; }
  bool pedalDown() const { return pedal_down; }
  int currentGear() const { return gear; }
  int speedSound() const { return speed_sound; }
  bool engineLoopOn() const { return engineLoopOn_; }
  int touchCount() const { return touch_count; }
  bool onStick() const { return on_stick; }
  bool gearDrag() const { return gear_drag; }
  bool hasWon() const { return stage_ == Stage::kWon; }
  bool hasLost() const { return stage_ == Stage::kLost; }
  float playerPercent() const { return player_percent; }
  float pinkPercent() const { return pink_percent; }

 private:
  // The one place that runs a stage's entry steps.
  void enterStage(Stage next);
  void buildRoad();
  void buildBuses();
  void buildControls();
  void buildProgress();
  void followCamera();
  void pressPedal();
  void releasePedal();
  void shiftTo(int newGear);
  void finishPinkBus();
  // The closing steps of a win and a loss: engine off, the result spoken,
  // the pink bus's timer stopped, the settings panel hidden, the result
  // label's text, touch off.
  void showResult(bool childWon);
  // SoundYouWon and SoundYouLost: touch off, gear 0, the sound, the popup.
  void announce(const char* sound);
  void celebrate();
  float finishX() const;
  float percentOf(float x) const;

  eng::Layer* road_layer = nullptr;
  eng::Sprite* camera_target = nullptr;
  eng::SkeletonAnimation* player_bus = nullptr;
  eng::SkeletonAnimation* pink_bus = nullptr;
  eng::Sprite* gas_pedal = nullptr;
  eng::Sprite* gear_box = nullptr;
  eng::Sprite* gear_stick = nullptr;
  Stage stage_ = Stage::kIntroduction;
  bool pedal_down = false;
  int gear = 1;
  int speed_sound = 1;         // the gear whose engine loop plays, or starts with the next frame driven
  bool engineLoopOn_ = false;  // it plays; after a shift or the pedal's release it is due again
  unsigned speed_loop_id[kGearCount] = {};
  bool gear_drag = false;
  eng::Vec2 gear_drag_start;
  bool on_stick = false;
  int stickTouchId_ = -1;  // the finger that began on the stick works the shift
  int touch_count = 0;
  eng::Sprite* countdown = nullptr;
  int countdown_step = 1;
  eng::ProgressTimer* pink_bar = nullptr;
  eng::ProgressTimer* player_bar = nullptr;
  float pink_percent = 0;
  float player_percent = 0;
  eng::Layer* popup_layer = nullptr;
  eng::LabelTTF* result_label = nullptr;
  bool pinkFinished_ = false;
  SettingPanel* settings_panel = nullptr;
  eng::Vec2 touch_point;
  eng::Size windowSize_;
};
