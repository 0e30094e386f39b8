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

#include <vector>

#include "engine/core/ref.h"
#include "engine/render/texture.h"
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

  // What the child can do now. While driving, a hurdle run and the next stop's
  // approach may overlap; the route table says which comes next.
  enum class Stage {
    kWaitingForStart,  // a tap on the wheel starts the bus
    kDriving,          // hurdles and stops come down the road
    kAtStop,           // standing at a stop: the waiting child may be tapped
    kCrashed,          // a hurdle hit the bus: the scene is built anew
    kComplete,         // the fourth child is aboard: the map follows
  };
  // The two kinds of leg on the route.
  enum class Leg { kHurdle, kStop };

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
  // Despite its name: the bus counts as moving, 0.2 s after the start (the
  // engine sound is roadAnimationMethod's).
  void stopBusSound(float dt = 0);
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
  eng::Sprite* touchProbe() const { return touchProbe_; }
  eng::Layer* hurdleLayer() const { return hurdleLayer_; }
  eng::Sprite* hurdle(int kind) const { return hurdles_[kind - 1]; }
  eng::Sprite* busProbe() const { return busProbe_; }
  eng::Sprite* busStopSign() const { return stopSign_; }
  eng::SkeletonAnimation* stopPassenger(int i) const { return stopPassengers_[i - 1]; }
  eng::Sprite* passengerPicture(int i) const { return passengerPictures_[i - 1]; }
  eng::Sprite* seatPicture(int i) const { return seatPictures_[i - 1]; }
  eng::MenuItemImage* button(int tag) const { return buttons_[tag - kHornTag]; }
  eng::Menu* buttonMenu(int tag) const { return menus_[tag - kHornTag]; }
  SettingPanel* settingsPanel() const { return settingsPanel_; }
  eng::ParticleSystem* completionBurst() const { return burst_; }
  int currentGear() const { return gear; }
  bool isMoving() const { return moving; }
  bool isStartAllowed() const { return startAllowed; }
  bool isGearDragArmed() const { return gearDragArmed; }
  bool isSoundGateOpen() const { return soundGate; }
  bool isPickupAllowed() const { return pickupAllowed_; }
  int routeStep() const { return varForWhichAction; }
  int passengers() const { return passengerIndex; }
  int runningHurdle() const { return hurdleKind; }
  int hurdleTicks() const { return hurdleTick; }
  unsigned engineSoundId() const { return engineSoundId_; }
  Stage stage() const { return stage_; }

 private:
  void buildCabin();
  void buildWheel();
  void buildRoute();
  void buildGear();
  void buildPassengers();
  void shiftTo(int newGear);
  void steer(eng::Vec2 current, eng::Vec2 previous);
  void armGearDrag(eng::Vec2 p);
  void pickUp(int i);
  // The waiting child N (1..4) lifts its hand; its blink and random moves begin.
  void liftHand(int n);
  void blink(int n);
  void randomMove(int n);
  // Runs the entry steps of `next`; the stage before tells a start from a
  // departure after a pickup.
  void enterStage(Stage next);
  // The leg on the road (`varForWhichAction`) made its route step (a hurdle
  // run's first growth, a passed stop that slid away): the next leg starts.
  void routeStep(Leg finished);
  void startStopApproach();
  void stopEngineSound();
  void pulse(eng::Node* picture);
  // The child whose stop comes next (1..4); while standing at a stop, the
  // child there is passengerIndex itself.
  int nextChild() const { return passengerIndex + 1; }
  // Gates the design reads from pictures, named.
  bool pictureShown(int i) const;
  bool hurdleGrowing(const eng::Sprite* h) const;
  bool stopSignNear() const;
  bool stopSignReached() const;
  eng::Vec2 touchInDashboard(const eng::TouchSet& touches);

  // Fields named after their role in the route logic.
  int gear = 1;
  bool gearDragArmed = false;
  bool startAllowed = true;
  bool moving = false;
  bool soundGate = true;
  int hurdleKind = 1;  // drawn at random in init and for every run
  int hurdleTick = 0;
  int varForWhichAction = 0;  // index of the leg on the road in the route table
  // Children whose stop the bus has reached, the one at a stop included
  // (0..4); init takes those of an earlier scene from Character1_Done, and
  // each arrival writes it back there.
  int passengerIndex = 0;

  Stage stage_ = Stage::kWaitingForStart;
  eng::Sprite* road_ = nullptr;
  std::vector<eng::RefPtr<eng::Texture2D>> roadFrames_;  // cached at the build: kept for the road animation
  eng::Sprite* dashboard_ = nullptr;
  eng::Sprite* wheel_ = nullptr;
  eng::Sprite* knob_ = nullptr;
  eng::Sprite* touchProbe_ = nullptr;
  eng::MenuItemImage* buttons_[3] = {};  // horn, left, right
  eng::Menu* menus_[3] = {};
  bool indicatorPlain_[2] = {true, true};  // left, right: the next tap shows the green picture
  bool ready_[3] = {true, true, true};     // horn, left, right
  eng::Vec2 gearDragStart_;
  int gearFinger_ = -1;       // the finger that grabbed the knob
  int lastBeganFinger_ = -1;  // the finger of the touch being handled
  unsigned engineSoundId_ = 0;

  eng::Layer* hurdleLayer_ = nullptr;
  eng::Sprite* hurdles_[2] = {};
  bool firstGrowth_ = true;
  eng::Sprite* busProbe_ = nullptr;
  eng::Sprite* stopSign_ = nullptr;
  eng::SkeletonAnimation* stopPassengers_[kPassengers] = {};
  eng::Sprite* passengerPictures_[kPassengers] = {};
  eng::Sprite* seatPictures_[kPassengers] = {};
  bool lift_ = false;
  bool pickupAllowed_ = true;
  int passedStopTicks_ = 0;
  eng::ParticleSystem* burst_ = nullptr;
  SettingPanel* settingsPanel_ = nullptr;
};
