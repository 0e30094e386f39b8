// Drive Bus: the child sits in the driver's seat. The dashboard frames the
// windscreen, through which an animated road picture shows the bus moving;
// the steering wheel carries the horn and two indicators, a gear knob moves
// through four slots, and a column of four seats shows who is aboard.
//
// A tap on the wheel starts the bus. Hurdles come down the road towards the
// bus and are avoided by keeping the wheel turned more than 20 degrees to the
// left; bus stops come the same way, the bus stops at them by itself and the
// waiting child is picked up by tapping its picture. Hitting a hurdle builds
// the scene anew 4 s later; Character1_Done keeps the children reached, so
// the route goes on with the next child. After the fourth child the activity
// celebrates and returns to the map.
#pragma once

#include "engine/scene/layer.h"
#include "engine/scene/menu.h"
#include "engine/scene/particle_system.h"
#include "engine/scene/sprite.h"
#include "engine/skeleton/skeleton_node.h"
#include "frame/screen.h"

class SettingPanel;

class Phase_4Bus : public game::Screen {
 public:
  GAME_SCREEN(Phase_4Bus)

  static constexpr int kPassengers = 4;
  static constexpr int kGears = 4;
  static constexpr int kHornTag = 403;
  static constexpr int kLeftTag = 404;
  static constexpr int kRightTag = 405;
  static constexpr float kWheelLimit = 60;     // degrees either way
  static constexpr float kAvoidAngle = -20;    // a hurdle passes with the wheel below this
  static constexpr float kShiftDistance = 20;  // drag on the knob for one gear, design points
  static constexpr float kCrashRestart = 4.0f;
  static constexpr float kPickupWait = 2.0f;

  bool init() override;
  // Keypad only: touches are on from the start.
  void setTouchON() override;
  void keyBackClicked() override;
  void navigate(float dt = 0);

  void ccTouchesBegan(const eng::TouchSet& touches) override;
  void ccTouchesMoved(const eng::TouchSet& touches) override;
  void ccTouchesEnded(const eng::TouchSet& touches) override;

  // Dashboard buttons (horn, left and right indicator), by tag.
  void menuActionPhase4(eng::Ref* sender);
  void schdeularForflag403(float dt = 0);
  void schdeularForflag404(float dt = 0);
  void schdeularForflag405(float dt = 0);

  // Driving.
  void firstSound(float dt = 0);
  void stopBusSound(float dt = 0);  // the bus is moving
  void roadAnimationMethod(float dt = 0);
  // Plays `file` unless another gated sound played less than its delay ago.
  void SoundPlay4(const char* file, float delay, bool loop);
  void soundVariableManage4(float dt = 0);

  // Hurdles.
  void methodForHurdlesCall(float dt = 0);
  void methodForHurdles(float dt = 0);

  // Bus stops and passengers.
  void busStop(float dt = 0);
  void stopActions();
  void methodForImgBusStopMove(float dt = 0);
  void Character1_StopTheBus();
  void Character2_StopTheBus();
  void Character3_StopTheBus();
  void Character4_StopTheBus();
  void Character1_EyeBlink(float dt = 0);
  void Character2_EyeBlink(float dt = 0);
  void Character3_EyeBlink(float dt = 0);
  void Character4_EyeBlink(float dt = 0);
  void Character1_Random(float dt = 0);
  void Character2_Random(float dt = 0);
  void Character3_Random(float dt = 0);
  void Character4_Random(float dt = 0);
  void tapOnPassanger(float dt = 0);
  void schdeularForFlagWait(float dt = 0);

  // Crash and restart.
  void stopActions1();
  void schdeularForSceneChange(float dt = 0);

  // --- Read access for tests and tools -----------------------------------
  eng::Sprite* road() const { return road_; }
  eng::Sprite* dashboard() const { return dashboard_; }
  eng::Sprite* wheel() const { return wheel_; }
  eng::Sprite* gearKnob() const { return knob_; }
  eng::Sprite* touchProbe() const { return touch_probe_; }
  eng::Layer* hurdleLayer() const { return hurdle_layer_; }
  eng::Sprite* hurdle(int kind) const { return hurdles_[kind - 1]; }
  eng::Sprite* busProbe() const { return bus_probe_; }
  eng::Sprite* busStopSign() const { return bus_stop_; }
  eng::SkeletonAnimation* stopPassenger(int i) const { return stop_passengers_[i - 1]; }
  eng::Sprite* passengerPicture(int i) const { return passenger_pictures_[i - 1]; }
  eng::Sprite* seatPicture(int i) const { return seat_pictures_[i - 1]; }
  eng::MenuItemImage* button(int tag) const { return buttons_[tag - kHornTag]; }
  eng::Menu* buttonMenu(int tag) const { return menus_[tag - kHornTag]; }
  SettingPanel* settingsPanel() const { return settings_panel_; }
  eng::ParticleSystem* completionBurst() const { return burst_; }
  int currentGear() const { return gear; }
  bool isMoving() const { return moving; }
  bool isStartAllowed() const { return startAllowed; }
  bool isGearDragArmed() const { return gearDragArmed; }
  bool isSoundGateOpen() const { return soundGate; }
  bool isPickupAllowed() const { return pickup_allowed_; }
  int routeStep() const { return varForWhichAction; }
  int passengers() const { return passengerIndex; }
  int runningHurdle() const { return hurdleKind; }
  int hurdleTicks() const { return hurdleTick; }
  unsigned engineSoundId() const { return engine_sound_id_; }

 private:
  void buildCabin();
  void buildWheel();
  void buildRoute();
  void buildGear();
  void buildPassengers();
  void startDriving();
  void shiftTo(int newGear);
  void steer(eng::Vec2 current, eng::Vec2 previous);
  void pickUp(int i);
  void complete();
  // The waiting child N (1..4) lifts its hand; its blink and random moves begin.
  void liftHand(int n);
  void blink(int n);
  void randomMove(int n);
  // After a hurdle run's first growth or a stop has slid away.
  void routeStepAfterHurdle();
  void routeStepAfterStop();
  void startStopApproach();
  void stopEngineSound();
  void pulse(eng::Node* picture);
  eng::Vec2 touchInDashboard(const eng::TouchSet& touches);

  // Fields named after their role in the route logic.
  int gear;
  bool gearDragArmed;
  bool startAllowed;
  bool moving;
  bool soundGate;
  int hurdleKind;
  int hurdleTick;
  int varForWhichAction;
  int passengerIndex;

  eng::Sprite* road_;
  eng::Sprite* dashboard_;
  eng::Sprite* wheel_;
  eng::Sprite* knob_;
  eng::Sprite* touch_probe_;
  eng::MenuItemImage* buttons_[3];  // horn, left, right
  eng::Menu* menus_[3];
  bool indicator_plain_[2];  // left, right: the next tap shows the green picture
  bool ready_[3];            // horn, left, right
  eng::Vec2 gear_drag_start_;
  unsigned engine_sound_id_;

  eng::Layer* hurdle_layer_;
  eng::Sprite* hurdles_[2];
  bool first_growth_;
  eng::Sprite* bus_probe_;
  eng::Sprite* bus_stop_;
  eng::SkeletonAnimation* stop_passengers_[kPassengers];
  eng::Sprite* passenger_pictures_[kPassengers];
  eng::Sprite* seat_pictures_[kPassengers];
  bool lift_;
  bool pickup_allowed_;
  int passed_stop_ticks_;
  eng::ParticleSystem* burst_;
  SettingPanel* settings_panel_;
};
