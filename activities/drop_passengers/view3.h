// Drop Passengers: the school bus stands on the left with four children and
// the driver inside while a long road scrolls past. Holding the accelerator
// pedal (bottom right) drives; each child's thought bubble shows the number of
// the stop it wants. At a wanted stop the bus stops by itself and waits until
// the child taps that passenger, who gets off and stands at the stop. After
// the fourth drop the bus drives away and the activity returns to the map.
//
// journey.cpp builds the scene and runs the driving, the scenery and the idle
// life in the bus; stops.cpp holds the destinations, the stop tick, the drops
// and the finale.
#pragma once

#include "engine/scene/layer.h"
#include "engine/scene/particle_system.h"
#include "engine/scene/sprite.h"
#include "engine/skeleton/skeleton_node.h"
#include "frame/screen.h"

class SettingPanel;

class View3 : public game::Screen {
 public:
  GAME_SCREEN(View3)

  static constexpr int kPassengers = 4;
  static constexpr int kStops = 10;
  static constexpr int kBigTrees = 5;
  static constexpr int kSmallTrees = 6;
  // Road position past which the pedal no longer drives.
  static constexpr float kRoadEnd = 14800;
  static constexpr float kTouchOnDelay = 1.0f;
  static constexpr float kStopTick = 0.1f;
  static constexpr float kNavigateDelay = 3.0f;
  static constexpr float kSadDelay = 10.0f;
  static constexpr uint8_t kPedalDimmed = 150;
  static constexpr uint8_t kPedalLit = 250;
  static constexpr int kSettingsZ = 100;

  // Seated passengers in the order their taps are tested.
  enum Passenger { kBoy2, kBoy3, kGirl1, kGirl2 };

  // Driving between stops (the pedal drives), waiting at a stop for the
  // right child's tap (the design's waitingAtStop), the finale after the
  // fourth drop.
  enum class Stage { kDriving, kAtStop, kFinale };

  bool init() override;

  // --- Journey -----------------------------------------------------------
  // The bus stands: engine, tyres, bounce and road stop; the children turn
  // sad 10 s later (animation_busStop) unless it drives on.
  void fun_backGround_Stop();
  void animation_busStop(float dt = 0);
  // Idle cycles of boy_2, boy_3, Girl_1, Girl_2 and the driver.
  void rand_animation1(float dt = 0);
  void rand_animation2(float dt = 0);
  void rand_animation3(float dt = 0);
  void rand_animation4(float dt = 0);
  void rand_animation5(float dt = 0);
  // The ends of the scenery's and the pedal's locks: the trees may be tapped
  // again (and sway anew), the sun may be tapped again, the pedal may be
  // pressed again, the next speed step may be added.
  void treeTouchFun(float dt = 0);
  void Sun_tap(float dt = 0);
  void acc_tap(float dt = 0);
  void speedmanage(float dt = 0);
  void starting_sound(float dt = 0);
  void navigate(float dt = 0);

  // --- Stops and drops ---------------------------------------------------
  void stop_automatic(float dt = 0);
  void Boy1_drop();
  void Boy2_drop();
  void Girl1_drop();
  void Girl2_drop();
  void smallParticle(int stop);
  void Particle();
  // Chains of the stop figures after their drop.
  void boy2_animation(float dt = 0);
  void boy2_animation1(float dt = 0);
  void boy2_animation2(float dt = 0);
  void boy2_animation3(float dt = 0);
  void boy2_animation4(float dt = 0);
  void girl1_animation(float dt = 0);
  void girl1_animation1(float dt = 0);
  void girl1_animation2(float dt = 0);
  void girl1_animation3(float dt = 0);
  void girl1_animation4(float dt = 0);
  void girl1_animation5(float dt = 0);
  void girl2_animation(float dt = 0);
  void girl2_animation1(float dt = 0);
  void girl2_animation2(float dt = 0);
  void girl2_animation3(float dt = 0);

  // Four different numbers 1..10, one per bubble slot; the bubbles show them.
  void setDestinations(const int (&numbers)[kPassengers]);

  void ccTouchesBegan(const eng::TouchSet& touches) override;
  void ccTouchesMoved(const eng::TouchSet& touches) override;
  void ccTouchesEnded(const eng::TouchSet& touches) override;
  void keyBackClicked() override;

  // --- Read access for tests and tools -----------------------------------
  float roadPosition() const;
  // Road position at which stop k (1..10) is reached.
  static float stopThreshold(int stop);
  eng::Layer* getWorldLayer() const { return worldLayer; }
  eng::Sprite* accelerator() const { return accelerator_; }
  eng::Sprite* bus() const { return bus_; }
  eng::Sprite* tyre(int i) const { return tyres_[i]; }
  eng::SkeletonAnimation* driver() const { return driver_; }
  eng::SkeletonAnimation* passenger(Passenger p) const { return seated_[p]; }
  eng::SkeletonAnimation* stopFigure(Passenger p) const { return figures_[p]; }
  // Bubble slot and destination of a passenger.
  int slotOf(Passenger p) const;
  int destinationOf(Passenger p) const { return destinations[slotOf(p)]; }
  eng::Sprite* bubble(int slot) const { return bubbles_[slot]; }
  int destination(int slot) const { return destinations[slot]; }
  eng::Sprite* bigTree(int i) const { return bigTrees_[i]; }
  eng::Sprite* smallTree(int i) const { return smallTrees_[i]; }
  eng::Sprite* sun() const { return sun_; }
  eng::ParticleSystem* lastBurst() const { return currentBurst; }
  SettingPanel* settingsPanel() const { return settingsPanel_; }
  bool isAcceleratorDown() const { return acceleratorDown; }
  Stage stage() const { return stage_; }
  bool isWaitingAtStop() const { return stage_ == Stage::kAtStop; }
  bool wasReleasedSinceStop() const { return releasedSinceStop; }
  bool isStopHandled(int stop) const { return stopHandled[stop - 1]; }
  int droppedCount() const { return dropCount; }
  unsigned engineSound() const { return engineSoundId; }

 private:
  void buildWorld();
  void buildBus();
  void buildCars();
  void buildBubbles(int z);
  void buildSeats(int z);
  void buildStopFigures();
  void drawDestinations();
  void pressAccelerator();
  void startDriving();
  void addSpeedStep();
  // The journey cut short at the end of the road.
  void stopEverything();
  void driveTyresAndBus();
  void idleCycle(Passenger p);
  void driverCycle();
  void tapScenery(eng::Vec2 inWorld);
  void tapPassenger(eng::Vec2 inBus);
  void arriveAt(int stop);
  void drop(Passenger p);
  void finaleOnDrop();
  void finaleOnTick();
  void startFigure(Passenger p);
  // Queues (or sets) one looping animation on a stop figure and schedules
  // the next step of its chain.
  void queueFigureAnimation(Passenger p, const char* animation, eng::SEL_SCHEDULE next, float delay,
                            bool replace = false);
  bool onAccelerator(eng::Vec2 p) const;
  // Tags as switches: the pedal's (0 at a stop and in the finale), a seated
  // child's (0 once dropped), the sun's (0 while its pulse runs).
  bool acceleratorUsable() const;
  bool isSeated(Passenger p) const;
  bool sunReady() const;
  // The one place that runs a stage's entry steps.
  void enterStage(Stage next);

  // Journey.
  eng::Layer* worldLayer = nullptr;
  eng::Sprite* accelerator_ = nullptr;
  eng::Sprite* bus_ = nullptr;
  eng::Sprite* tyres_[2] = {};  // front, rear
  eng::SkeletonAnimation* driver_ = nullptr;
  eng::Sprite* bigTrees_[kBigTrees] = {};
  eng::Sprite* smallTrees_[kSmallTrees] = {};
  eng::Sprite* sun_ = nullptr;
  unsigned engineSoundId = 0;
  bool acceleratorDown = false;
  bool acceleratorReady = true;
  bool speedStepReady = true;
  bool releasedSinceStop = false;
  bool treeLock = false;
  eng::ParticleSystem* currentBurst = nullptr;
  SettingPanel* settingsPanel_ = nullptr;
  eng::Size windowSize_;

  // Stops and drops.
  int destinations[kPassengers] = {};
  bool stopHandled[kStops] = {};
  int dropCount = 0;
  Stage stage_ = Stage::kDriving;
  bool finaleDone = false;
  eng::SkeletonAnimation* seated_[kPassengers] = {};
  eng::SkeletonAnimation* figures_[kPassengers] = {};
  eng::Sprite* bubbles_[kPassengers] = {};
};
