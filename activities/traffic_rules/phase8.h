// Traffic Rules: a street with a traffic light, a bus and three children at
// the far kerb. A voice explains the light; the bus drives by, comes back
// and stops; the light turns red and a pointing hand shows where to tap.
// The children cross in a fixed order (Girl_1, Girl_2, boy_3), each once the
// one before has taken a few steps; each walks in two legs, is praised and
// claps. When boy_3 has crossed the light turns green, the bus drives off,
// a completion burst plays and the activity returns to the map.
#pragma once

#include "engine/scene/particle_system.h"
#include "engine/scene/sprite.h"
#include "engine/skeleton/skeleton_node.h"
#include "frame/screen.h"

class SettingPanel;

class Phase8 : public game::Screen {
 public:
  GAME_SCREEN(Phase8)

  // The children in the order they are added and hit-tested.
  enum Child { kBoy3, kGirl2, kGirl1, kChildCount };
  // Watching: the voice, the bus passing and stopping; touch is off.
  // Crossing: the light is red, the children cross one by one. Departing:
  // the last child is across, the bus drives off. Complete: the burst, then
  // the map.
  enum class Stage { kWatching, kCrossing, kDeparting, kComplete };
  // Values of crossingTurn: whose turn it is to start crossing.
  static constexpr int kTurnGirl1 = 0, kTurnGirl2 = 1, kTurnBoy3 = 2, kTurnNone = 3;

  static constexpr float kKeypadOnDelay = 1.0f;
  static constexpr float kWalkTurnInterval = 2.5f;  // the walk timer re-asserts the next turn
  static constexpr float kFirstLegTime = 10.0f, kSecondLegTime = 5.0f;
  static constexpr float kClapDelay = 15.0f;  // after the tap
  static constexpr float kChildScale = 0.35f, kWalkScale = 0.5f;
  static constexpr int kChildZ = 4, kBusZ = 5, kBusLeavingZ = 3, kHandZ = 10;
  static constexpr int kBurstZ = 100, kSettingsZ = 101;
  static constexpr float kAway = 10000;  // out of sight

  static constexpr const char* kRedOff = "Red_Led_Off.png";
  static constexpr const char* kRedOn = "Red_LedOn.png";
  static constexpr const char* kYellowOff = "Yellow_Led_Off.png";
  static constexpr const char* kGreenOff = "Green_Led_Off.png";
  static constexpr const char* kGreenOn = "Green_Led_On.png";

  bool init() override;
  // Keypad only: touch waits for the bus to stop (Touch_Enable).
  void setTouchON() override;
  // The bus has stopped: red light, the pointing hand, touch on.
  void Touch_Enable();

  // Bus.
  void YellowBusRunning();
  void BusStopAnimation();

  // Idle life. Character1 is boy_3, Character2 Girl_2, Character4 Girl_1; in
  // the random moves Character3 is Girl_1.
  void Character1_EyeBlink(float dt = 0);
  void Character2_EyeBlink(float dt = 0);
  void Character4_EyeBlink(float dt = 0);
  void Random_Character1_MoveLeftRight(float dt = 0);
  void Random_Character2_MoveLeftRight(float dt = 0);
  void Random_Character3_MoveLeftRight(float dt = 0);

  // Crossing: the walk timers hand the turn on, the idle callbacks end the
  // walk (boy_3's, the last, sends the bus off), the claps bring the idle
  // life back.
  void Character1_WalkEyeBlink(float dt = 0);
  void Character2_WalkEyeBlink(float dt = 0);
  void Character4_WalkEyeBlink(float dt = 0);
  void Character1_Idel();
  void Character2_Idel();
  void Character4_Idel();
  void Character1_Clap(float dt = 0);
  void Character2_Clap(float dt = 0);
  void Character4_Clap(float dt = 0);

  // End.
  void CompletePartical();
  void navigate();

  void ccTouchesBegan(const eng::TouchSet& touches) override;
  void ccTouchesMoved(const eng::TouchSet& touches) override;
  void ccTouchesEnded(const eng::TouchSet& touches) override;
  void keyBackClicked() override;

  // --- Read access for tests and tools -----------------------------------
  eng::SkeletonAnimation* child(Child c) const { return children_[c]; }
  eng::SkeletonAnimation* bus() const { return bus_; }
  eng::Sprite* redLamp() const { return redLamp_; }
  eng::Sprite* yellowLamp() const { return yellowLamp_; }
  eng::Sprite* greenLamp() const { return greenLamp_; }
  eng::Sprite* hand() const { return hand_; }
  eng::Sprite* stopSign() const { return stopSign_; }
  eng::Sprite* walkSign() const { return walkSign_; }
  eng::ParticleSystem* completionBurst() const { return burst_; }
  SettingPanel* settingsPanel() const { return settingsPanel_; }
  int turn() const { return crossingTurn; }
  Stage stage() const { return stage_; }

 private:
  // The one place that runs a stage's entry steps.
  void enterStage(Stage next);
  // A child walks while its crossing's actions run.
  bool isWalking(Child c) const;
  void buildStreet();
  void buildChildren();
  void buildBus();
  void startTimeline();
  void startIdleLife(Child c, bool afterClap);
  void stopIdleLife(Child c);
  void startCrossing(Child c);
  void eyeBlink(Child c);
  void happyMove(Child c);
  void walkOn(Child c);
  void clap(Child c);
  void setLamps(const char* red, const char* green);
  void depart();

  eng::Sprite* redLamp_ = nullptr;
  eng::Sprite* yellowLamp_ = nullptr;
  eng::Sprite* greenLamp_ = nullptr;
  eng::Sprite* stopSign_ = nullptr;
  eng::Sprite* walkSign_ = nullptr;
  eng::Sprite* hand_ = nullptr;
  eng::SkeletonAnimation* children_[kChildCount] = {};
  eng::SkeletonAnimation* bus_ = nullptr;
  eng::ParticleSystem* burst_ = nullptr;
  SettingPanel* settingsPanel_ = nullptr;
  Stage stage_ = Stage::kWatching;
  int crossingTurn = 0;
};
