// Drop Passengers, the scene and the journey: composition, driving with the
// accelerator, the idle life of the people in the bus, taps on the trees and
// the sun, and the ways out.
#include <cstdio>
#include <iterator>

#include "activities/drop_passengers/tables.h"
#include "activities/drop_passengers/view3.h"
#include "app/demo_class.h"
#include "app/globals.h"
#include "engine/actions/actions.h"
#include "engine/audio/audio_engine.h"
#include "engine/core/random.h"
#include "engine/director/director.h"
#include "engine/scene/menu.h"
#include "frame/character.h"
#include "frame/leaving.h"
#include "frame/screen_registry.h"
#include "menus/setting_panel.h"

using namespace eng;
using namespace drop_passengers;
using game::P;

namespace {

// --- Scene layer -----------------------------------------------------------------

constexpr int kWorldZ = 10, kBusZ = 15, kCarZ = 20, kAcceleratorZ = 50;
// Started looping in pressAccelerator, with its id kept in engineSoundId, so it plays on until
// something stops that id.
constexpr const char* kEngineSound = "bus start.mp3";
// Seconds after a press during which another press is refused; acc_tap lifts the lock.
constexpr float kAcceleratorLockTime = 1.0f;

// Screen-fixed cars passing by on their own schedule.
struct PassingCar {
  // A car drives once along a straight line at height kCarY. Its start and end x are design points
  // that pass through P, while tyreX is in the body picture's own space and takes its scale from
  // the body.
  const char* body;
  const char* tyre;
  const char* shadow;  // or none
  float tyreX[2];
  float fromX, toX, time;
  bool mirrored;
};
// clang-format off
constexpr PassingCar kCars[] = {
    {.body = "VIew3_Car-1-body.png", .tyre = "VIew3_Car-1-tyre.png", .shadow = "VIew3_Car1-Shadow.png",
     .tyreX = {82, 254}, .fromX = -5587, .toX = 4000, .time = 20, .mirrored = true},
    {.body = "VIew3_Car2-body.png", .tyre = "VIew3_Car2-tyre.png", .shadow = nullptr,
     .tyreX = {77, 204}, .fromX = 13000, .toX = -1000, .time = 30, .mirrored = false},
    {.body = "VIew3_Car3-body.png", .tyre = "VIew3_Car3-tyre.png", .shadow = nullptr,
     .tyreX = {57, 164}, .fromX = 20000, .toX = -1000, .time = 50, .mirrored = false},
};
// clang-format on
constexpr float kCarY = 250, kCarTyreY = 34;
constexpr Vec2 kCarShadow{175, 73};

// --- World layer -----------------------------------------------------------------

constexpr const char* kRoadTile = "VIew3Background-Ipad.png";
// Tile widths are read from the picture when the road is laid, so the road's length follows from
// this count and the picture together.
constexpr int kRoadTiles = 17;
constexpr float kTileOverlap = 10;
constexpr float kRoadY = 384;

// Road positions in design points. The array sizes come from View3, so a longer list does not
// compile, while a shorter one is filled with zeros and puts the remaining trees at x 0.
constexpr float kBigTreeX[View3::kBigTrees] = {375, 1550, 3200, 5700, 7200};
constexpr float kSmallTreeX[View3::kSmallTrees] = {90, 500, 2500, 4000, 4900, 7300};
constexpr float kBigTreeY = 400, kSmallTreeY = 402;
constexpr float kBigTreeSwayTime = 2.0f, kSwayTime = 1.8f, kSwayAngle = 2;

struct SkyDrift {
  Vec2 from, to;
  float time;
};
constexpr SkyDrift kClouds[] = {
    {.from = {12000, 700}, .to = {-100, 700}, .time = 150}, {.from = {10000, 600}, .to = {-100, 700}, .time = 185},
    {.from = {8500, 584}, .to = {-100, 784}, .time = 170},  {.from = {6000, 754}, .to = {-100, 754}, .time = 170},
    {.from = {4000, 722}, .to = {-100, 722}, .time = 160},  {.from = {3500, 684}, .to = {-100, 684}, .time = 190},
    {.from = {2000, 584}, .to = {-100, 784}, .time = 170},  {.from = {1000, 700}, .to = {-100, 700}, .time = 175},
    {.from = {20000, 700}, .to = {-100, 700}, .time = 150}, {.from = {18000, 600}, .to = {-100, 700}, .time = 175},
    {.from = {16500, 584}, .to = {-100, 784}, .time = 140}, {.from = {15000, 754}, .to = {-100, 754}, .time = 130},
    {.from = {14000, 722}, .to = {-100, 722}, .time = 160}, {.from = {13500, 684}, .to = {-100, 684}, .time = 120},
};
constexpr SkyDrift kPlanes[] = {
    {.from = {10000, 700}, .to = {-100, 700}, .time = 90},
    {.from = {20000, 700}, .to = {-100, 700}, .time = 160},
};
constexpr float kPlaneRotation = -20;
constexpr SkyDrift kParachutes[] = {
    {.from = {4600, 800}, .to = {4700, 400}, .time = 60},
    {.from = {11000, 800}, .to = {11100, 400}, .time = 60},
};
constexpr float kParachuteRock = 30, kParachuteRockTime = 1.5f;

// The big wheel: the hub turns, the cabins turn back so they stay upright.
constexpr float kHubX = 10714, kHubY = 540, kWheelTurnTime = 10;
// Positions in the hub picture's space, so they are not passed through P. The index also picks the
// picture: entry 0 uses View3_Part2.png, and entry 3 View3_Part5.png.
constexpr Vec2 kCabins[] = {{64, 150}, {150, 76}, {66, 1}, {-12, 75}};

// --- The bus and its children (bus space) ------------------------------------------

// Children of the bus in the order added; the groups of the passengers'
// bubbles, their seats and the driver come in at their rows.
enum class BusGroup { Picture, Bubbles, Seats, Driver };
struct DropBusRow {
  BusGroup group;
  const char* picture = nullptr;
  float x = 0, y = 0;
  int z;
  bool bottomAnchor = false;
};
// clang-format off
constexpr DropBusRow kBusRows[] = {
    {.group = BusGroup::Picture, .picture = "VIew3_Bus-part.png", .x = 280, .y = 1, .z = 1, .bottomAnchor = true},
    {.group = BusGroup::Bubbles, .z = 20},
    {.group = BusGroup::Picture, .picture = "VIew3_Bus_Back.png", .x = 282, .y = 200, .z = -1},
    {.group = BusGroup::Seats, .z = -1},
    {.group = BusGroup::Driver, .x = 460, .y = 110, .z = 0},
    {.group = BusGroup::Picture, .picture = "VIew3_Shadow.png", .x = 330, .y = 90, .z = -1},
    {.group = BusGroup::Picture, .picture = "VIew3_Tyre.png", .x = 415, .y = 50, .z = 1},  // front tyre
    {.group = BusGroup::Picture, .picture = "VIew3_Tyre.png", .x = 130, .y = 50, .z = 1},  // rear tyre
    {.group = BusGroup::Picture, .picture = "bus_part.png", .x = 450, .y = 182, .z = 0},
};
// clang-format on
constexpr int kFrontTyreRow = 6, kRearTyreRow = 7;
constexpr float kDriverScale = 0.8f, kDriverTimeScale = 0.4f;
constexpr uint8_t kDriverOpacity = 150;

// --- Driving ---------------------------------------------------------------------------

constexpr float kTyreTurnTime = 0.5f;
// Factors on the normal height; the width stays fixed. One bounce takes 0.4 seconds, 0.2 up to
// 1.04 and 0.2 down to 0.99.
constexpr float kBounceTime = 0.2f, kBounceUp = 1.04f, kBounceDown = 0.99f;
constexpr float kScrollStep = 30, kScrollTime = 0.1f;    // 300 points a second
constexpr float kSpeedStep = 20, kSpeedStepTime = 0.5f;  // 40 points a second more
constexpr float kPressedScale = 0.95f, kPressTime = 0.5f, kReleaseTime = 0.2f;
constexpr float kSpeedStepWait = 0.5f, kSpeedStepLock = 1.0f;

// --- Idle life ------------------------------------------------------------------------

constexpr const char* kIdlePicks[] = {"Idle_EB", "Idle", "happy_bus_runtime"};
constexpr float kIdleCycle = 1.8f;
constexpr float kIdleStart = 1.5f, kOpeningPromptDelay = 2.0f;

// --- Scenery taps ---------------------------------------------------------------------

constexpr float kTreeWiggle = 3, kTreeWiggleTime = 0.3f, kTreeLockTime = 1.0f;
constexpr float kSunSway = 10, kSunSwayTime = 0.7f;
// The pulse takes two steps of 0.3 seconds, 0.6 in all, so at 0.7 it has finished before the sun
// accepts another tap.
constexpr float kSunPulse = 1.1f, kSunPulseTime = 0.3f, kSunLockTime = 0.7f;

// One swing to each side, meant to be repeated. The angles are absolute, so it can begin from any
// rotation: with 2 degrees and 1.8 seconds, the first leg goes from the present angle to 2, the
// next to -2, and a full cycle takes 3.6 seconds.
ActionInterval* sway(float angle, float time) {
  return Sequence::create(RotateTo::create(time, angle), RotateTo::create(time, -angle));
}

}  // namespace

// --- Construction -------------------------------------------------------------------

bool View3::init() {
  if (!Screen::init()) return false;  // back key and touches off
  game::demoClass::PavoPromotion_HideMoreButton();
  windowSize_ = My_ScreenSize;

  worldLayer = Layer::create();
  worldLayer->setPosition(0, 0);
  addChild(worldLayer, kWorldZ);
  buildWorld();

  accelerator_ = Sprite::create("Accelerator.png");
  accelerator_->setPosition(P(948, 100));
  accelerator_->setAnchorPoint({0.5f, 0});
  accelerator_->setScale(game::SX(), game::SY());
  // The tag works as the pedal's switch: 1 accepts a press, 0 refuses it. arriveAt and the finale
  // clear it, a drop sets it again.
  accelerator_->setTag(1);
  addChild(accelerator_, kAcceleratorZ);

  buildBus();
  buildCars();

  settingsPanel_ = SettingPanel::create();
  addChild(settingsPanel_, kSettingsZ);

  drawDestinations();

  // Repeats for the life of the screen. Arrivals are noticed only on this tick, so the bus may
  // roll a little past a threshold before it is stopped.
  schedule(schedule_selector(View3::stop_automatic), kStopTick);
  // These only start the idle loops; each loop then renews itself through its own delayed
  // callback.
  const SEL_SCHEDULE idle[] = {schedule_selector(View3::rand_animation1), schedule_selector(View3::rand_animation2),
                               schedule_selector(View3::rand_animation3), schedule_selector(View3::rand_animation4),
                               schedule_selector(View3::rand_animation5)};
  for (SEL_SCHEDULE s : idle) scheduleOnce(s, kIdleStart);
  scheduleOnce(schedule_selector(View3::starting_sound), kOpeningPromptDelay);
  finishEntry(kTouchOnDelay);
  return true;
}

void View3::buildWorld() {
  const float sx = game::SX(), sy = game::SY(), u = game::U();
  auto picture = [this, sx, sy](const char* file, float x, float y) {
    Sprite* s = Sprite::create(file);
    s->setScale(sx, sy);
    s->setPosition(P(x, y));
    worldLayer->addChild(s, 0);
    return s;
  };
  auto tree = [&](const char* file, float x, float y, float swayTime) {
    Sprite* t = picture(file, x, y);
    t->setAnchorPoint({0.5f, 0});
    t->runAction(RepeatForever::create(sway(kSwayAngle, swayTime)));
    return t;
  };

  // Each tile starts where the previous one ends, 10 points over it.
  float x = 0;
  for (int i = 0; i < kRoadTiles; ++i) {
    Sprite* tile = Sprite::create(kRoadTile);
    tile->setScale(sx, sy);
    tile->setPosition(x, kRoadY * sy);
    worldLayer->addChild(tile, 0);
    x += tile->boundingBox().size.width - kTileOverlap * sx;
  }

  for (int i = 0; i < kBigTrees; ++i) bigTrees_[i] = tree("VIew3_Tree1.png", kBigTreeX[i], kBigTreeY, kBigTreeSwayTime);
  sun_ = picture("VIew3Sun.png", 143, 650);
  sun_->setScale(u);
  sun_->setTag(1);
  sun_->runAction(RepeatForever::create(sway(kSunSway, kSunSwayTime)));
  for (int i = 0; i < kSmallTrees; ++i)
    smallTrees_[i] = tree("VIew3_Tree2.png", kSmallTreeX[i], kSmallTreeY, kSwayTime);
  picture("VIew3Tower.png", 852, 400);

  for (const SkyDrift& c : kClouds)
    picture("VIew3Cloud.png", c.from.x, c.from.y)->runAction(MoveTo::create(c.time, P(c.to.x, c.to.y)));
  for (const SkyDrift& p : kPlanes) {
    Sprite* plane = picture("VIew3Plane.png", p.from.x, p.from.y);
    plane->setFlipX(true);
    plane->setRotation(kPlaneRotation);
    plane->runAction(MoveTo::create(p.time, P(p.to.x, p.to.y)));
  }
  // A drift down and an endless rocking, side by side.
  for (const SkyDrift& p : kParachutes) {
    Sprite* chute = picture("VIew3Parachute.png", p.from.x, p.from.y);
    chute->runAction(MoveTo::create(p.time, P(p.to.x, p.to.y)));
    chute->runAction(RepeatForever::create(Sequence::create(RotateTo::create(kParachuteRockTime, kParachuteRock),
                                                            RotateTo::create(kParachuteRockTime, -kParachuteRock))));
  }

  // Destination pictures and stop signs are menu items used as plain
  // pictures: in no menu, with no callback.
  auto inert = [this](const char* pattern, int k, float x, float y, float scaleX, float scaleY) {
    char file[48];
    std::snprintf(file, sizeof file, pattern, k);
    MenuItemImage* item = MenuItemImage::create(file, file, nullptr, nullptr);
    item->setScale(scaleX, scaleY);
    item->setPosition(P(x, y));
    worldLayer->addChild(item, 0);
  };
  for (int k = 1; k <= kStops; ++k) inert("VIew3_Destinations%d.png", k, kStopRows[k - 1].pictureX, kPictureY, u, u);

  Sprite* hub = picture("View3_Part1.png", kHubX, kHubY);
  hub->runAction(RepeatForever::create(RotateBy::create(kWheelTurnTime, 360)));
  for (int i = 0; i < static_cast<int>(std::size(kCabins)); ++i) {
    char file[32];
    std::snprintf(file, sizeof file, "View3_Part%d.png", i + 2);
    Sprite* cabin = Sprite::create(file);
    cabin->setPosition(kCabins[i]);
    cabin->runAction(RepeatForever::create(RotateBy::create(kWheelTurnTime, -360)));
    hub->addChild(cabin);
  }

  for (int k = 1; k <= kStops; ++k) inert("VIew3_%d.png", k, kStopRows[k - 1].signX, kSignY, sx, sy);
  buildStopFigures();
}

// Builds the bus as a child of the screen, so it keeps its place while worldLayer slides beneath
// it. The rows are added in table order, and the tyres, driver, seats and bubbles are remembered
// for driving, idling and drops.
void View3::buildBus() {
  bus_ = Sprite::create("VIew3_Bus.png");
  bus_->setPosition(P(400, 230));
  // Anchored at the bottom, so the driving bounce stretches the body upwards and leaves the base
  // where it is.
  bus_->setAnchorPoint({0.5f, 0});
  bus_->setScale(game::SX(), game::SY());
  addChild(bus_, kBusZ);

  for (int row = 0; row < static_cast<int>(std::size(kBusRows)); ++row) {
    const DropBusRow& c = kBusRows[row];
    switch (c.group) {
      case BusGroup::Bubbles:
        buildBubbles(c.z);
        break;
      case BusGroup::Seats:
        buildSeats(c.z);
        break;
      case BusGroup::Driver:
        driver_ = game::createCharacter("cap_driver", "happy_bus_runtime", true, kDriverScale, kDriverTimeScale);
        driver_->setOpacity(kDriverOpacity);
        driver_->setTag(1);
        driver_->setPosition(c.x, c.y);
        bus_->addChild(driver_, c.z);
        break;
      case BusGroup::Picture: {
        Sprite* s = Sprite::create(c.picture);
        if (c.bottomAnchor) s->setAnchorPoint({0.5f, 0});
        s->setPosition(c.x, c.y);
        bus_->addChild(s, c.z);
        if (row == kFrontTyreRow) tyres_[0] = s;
        if (row == kRearTyreRow) tyres_[1] = s;
        break;
      }
    }
  }
}

// Sets every car on its way when the screen is built. Shadow and tyres are children of the body,
// so a single move carries the whole car while each tyre keeps turning on its own.
void View3::buildCars() {
  for (const PassingCar& c : kCars) {
    Sprite* car = Sprite::create(c.body);
    car->setScale(game::SX(), game::SY());
    car->setPosition(P(c.fromX, kCarY));
    car->setFlipX(c.mirrored);
    if (c.shadow) {
      Sprite* shadow = Sprite::create(c.shadow);
      shadow->setPosition(kCarShadow);
      car->addChild(shadow, -1);
    }
    for (float x : c.tyreX) {
      Sprite* tyre = Sprite::create(c.tyre);
      tyre->setPosition(x, kCarTyreY);
      tyre->runAction(RepeatForever::create(RotateBy::create(kTyreTurnTime, 360)));
      car->addChild(tyre);
    }
    car->runAction(MoveTo::create(c.time, P(c.toX, kCarY)));
    addChild(car, kCarZ);
  }
}

// Distance travelled in design points, the unit of the stop thresholds and of kRoadEnd. The layer
// moves left, hence the minus: at x -600 with SX 0.5 the road position is 1200. Without a layer it
// is 0.
float View3::roadPosition() const { return worldLayer ? -worldLayer->getPositionX() / game::SX() : 0; }

// --- Driving ---------------------------------------------------------------------------

bool View3::onAccelerator(Vec2 p) const { return accelerator_->boundingBox().containsPoint(p); }

bool View3::acceleratorUsable() const { return accelerator_->getTag() == 1; }

// Adds its actions without stopping earlier ones; ending them is left to stopEverything. The
// bounce targets are absolute scales, so a bus halted in mid-bounce finds its proper range again
// on the next drive.
void View3::driveTyresAndBus() {
  for (Sprite* tyre : tyres_) tyre->runAction(RepeatForever::create(RotateBy::create(kTyreTurnTime, 360)));
  bus_->runAction(
      RepeatForever::create(Sequence::create(ScaleTo::create(kBounceTime, game::SX(), kBounceUp * game::SY()),
                                             ScaleTo::create(kBounceTime, game::SX(), kBounceDown * game::SY()))));
}

// Expects worldLayer to have no scroll running, because a second endless move would add to the
// first. pressAccelerator clears the layer before calling this.
void View3::startDriving() {
  driveTyresAndBus();
  worldLayer->runAction(RepeatForever::create(MoveBy::create(kScrollTime, {-kScrollStep * game::SX(), 0})));
}

// Puts another endless move on top of those already running, so steps pile up: two of them bring
// 300 points a second to 380. Nothing takes back a single step; stopping the layer ends them all
// and the next press starts at 300.
void View3::addSpeedStep() {
  worldLayer->runAction(RepeatForever::create(MoveBy::create(kSpeedStepTime, {-kSpeedStep * game::SX(), 0})));
  driveTyresAndBus();
}

// Ends the sound, the tyres, the bounce and every scroll on the layer at once, speed steps
// included. The trees, clouds and bubbles run their actions on their own sprites and carry on.
void View3::stopEverything() {
  AudioEngine::instance().stopEffect(engineSoundId);
  for (Sprite* tyre : tyres_) tyre->stopAllActions();
  bus_->stopAllActions();
  worldLayer->stopAllActions();
}

// The ordinary halt, used on release and on arrival. The passengers turn sad only after kSadDelay,
// and a press within that time cancels it.
void View3::fun_backGround_Stop() {
  stopEverything();
  scheduleOnce(schedule_selector(View3::animation_busStop), kSadDelay);
}

// Starts a fresh drive at base speed, or does no more than press the pedal down when the road is
// used up. The caller has already checked the pedal's tag, the press lock and waitingAtStop.
void View3::pressAccelerator() {
  acceleratorReady = false;
  scheduleOnce(schedule_selector(View3::acc_tap), kAcceleratorLockTime);
  // Set before the road-end check, so that lifting the finger is still handled and the pedal
  // returns to full size even when the bus cannot move.
  acceleratorDown = true;
  // A release scale still running would fight this one.
  accelerator_->stopAllActions();
  accelerator_->runAction(ScaleTo::create(kPressTime, kPressedScale * game::SX(), kPressedScale * game::SY()));
  if (roadPosition() > kRoadEnd) {
    stopEverything();
    return;
  }
  // A release shortly before this press may have left the sad pose pending; without this the
  // passengers would turn sad while the bus is driving.
  unschedule(schedule_selector(View3::animation_busStop));
  worldLayer->stopAllActions();
  // Brings the four passengers back from the sad pose, which ended their idle loops. The driver is
  // not restarted, because animation_busStop never touches his loop.
  rand_animation1();
  rand_animation2();
  rand_animation3();
  rand_animation4();
  // A loop left by an earlier press (a second finger) would never be stopped.
  AudioEngine::instance().stopEffect(engineSoundId);
  engineSoundId = AudioEngine::instance().playEffect(kEngineSound, true);
  startDriving();
}

void View3::acc_tap(float) { acceleratorReady = true; }

void View3::speedmanage(float) { speedStepReady = true; }

// Trees and sun answer in every stage, and a seated child whose stop the bus
// has reached gets off. The pedal drives except while the bus waits at a stop
// (in the finale its tag keeps it off).
void View3::ccTouchesBegan(const TouchSet& touches) {
  const Vec2 inWorld = touchPointIn(touches, worldLayer);
  const Vec2 inBus = touchPointIn(touches, bus_);
  const Vec2 p = touchPoint(touches);
  tapScenery(inWorld);
  if (stage_ != Stage::kAtStop && onAccelerator(p) && acceleratorUsable() && acceleratorReady) {
    pressAccelerator();
    return;
  }
  tapPassenger(inBus);
}

void View3::ccTouchesMoved(const TouchSet& touches) {
  const Vec2 p = touchPoint(touches);
  if (!releasedSinceStop) return;
  if (onAccelerator(p) && acceleratorUsable() && acceleratorDown && stage_ != Stage::kAtStop) {
    // While the finger keeps moving, the pending wait keeps its first time:
    // one speed step about every half second.
    scheduleOnce(schedule_selector(View3::speedmanage), kSpeedStepWait);
    if (roadPosition() <= kRoadEnd) {
      if (speedStepReady) {
        speedStepReady = false;
        scheduleOnce(schedule_selector(View3::speedmanage), kSpeedStepLock);
        addSpeedStep();
      }
    } else {
      stopEverything();
    }
    return;
  }
  if (acceleratorDown) {  // the finger slid off the pedal
    AudioEngine::instance().stopEffect(engineSoundId);
    acceleratorDown = false;
    releasedSinceStop = true;
    fun_backGround_Stop();
  }
}

void View3::ccTouchesEnded(const TouchSet& touches) {
  const Vec2 p = touchPoint(touches);
  // Only the end of a press that pressAccelerator took counts. Lifting a finger after tapping a
  // tree or a passenger must not halt the bus or schedule the sad pose.
  if (!acceleratorDown) return;
  AudioEngine::instance().stopEffect(engineSoundId);
  if (onAccelerator(p)) {
    accelerator_->stopAllActions();
    accelerator_->runAction(ScaleTo::create(kReleaseTime, game::SX(), game::SY()));
    accelerator_->setTag(1);
  }
  acceleratorDown = false;
  releasedSinceStop = true;
  fun_backGround_Stop();
}

// --- Idle life in the bus ---------------------------------------------------------------

void View3::idleCycle(Passenger who) {
  SkeletonAnimation* c = seated_[who];
  c->stopAllActions();
  c->setSlotsToSetupPose();
  c->setAnimation(game::kCharacterTrack, kIdlePicks[eng::random().range(0, 2)], true);
  c->runAction(Sequence::create(DelayTime::create(kIdleCycle), CallFunc::create([this, who] { idleCycle(who); })));
}

// The driver's counterpart of idleCycle. He is not in seated_, so his loop goes on through halts
// and drops.
void View3::driverCycle() {
  driver_->stopAllActions();
  driver_->setSlotsToSetupPose();
  game::queueAnimation(driver_, kIdlePicks[eng::random().range(0, 2)], true, 0);
  driver_->runAction(Sequence::create(DelayTime::create(kIdleCycle), CallFunc::create([this] { driverCycle(); })));
}

void View3::rand_animation1(float) { idleCycle(kBoy2); }
void View3::rand_animation2(float) { idleCycle(kBoy3); }
void View3::rand_animation3(float) { idleCycle(kGirl1); }
void View3::rand_animation4(float) { idleCycle(kGirl2); }
void View3::rand_animation5(float) { driverCycle(); }

// Stopping the actions is what keeps the sad pose in place: it removes the callback that would
// pick a new idle animation. The loops return with the next press of the pedal.
void View3::animation_busStop(float) {
  for (SkeletonAnimation* c : seated_) {
    c->stopAllActions();
    game::queueAnimation(c, "sad_bus_stoptime", true, 0);
  }
}

// --- Scenery ----------------------------------------------------------------------------

void View3::tapScenery(Vec2 inWorld) {
  Sprite* touched = nullptr;
  for (Sprite* t : smallTrees_)
    if (!touched && t->boundingBox().containsPoint(inWorld)) touched = t;
  for (Sprite* t : bigTrees_)
    if (!touched && t->boundingBox().containsPoint(inWorld)) touched = t;
  if (touched && !treeLock) {
    treeLock = true;
    scheduleOnce(schedule_selector(View3::treeTouchFun), kTreeLockTime);
    touched->stopAllActions();
    touched->runAction(Sequence::create(RotateTo::create(kTreeWiggleTime, kTreeWiggle),
                                        RotateTo::create(kTreeWiggleTime, -kTreeWiggle),
                                        RotateTo::create(kTreeWiggleTime, 0)));
  }
  if (sun_->boundingBox().containsPoint(inWorld) && sunReady()) {
    sun_->setTag(0);
    sun_->runAction(Sequence::create(ScaleTo::create(kSunPulseTime, kSunPulse * game::SX(), kSunPulse * game::SY()),
                                     ScaleTo::create(kSunPulseTime, game::SX(), game::SY())));
    scheduleOnce(schedule_selector(View3::Sun_tap), kSunLockTime);
  }
}

// Which tree was tapped is not remembered, so all of them restart their sway. Their old sways must
// be stopped first, or each tap would leave another endless action on every tree.
void View3::treeTouchFun(float) {
  treeLock = false;
  for (Sprite* t : smallTrees_) {
    t->stopAllActions();
    t->runAction(RepeatForever::create(sway(kSwayAngle, kSwayTime)));
  }
  for (Sprite* t : bigTrees_) {
    t->stopAllActions();
    t->runAction(RepeatForever::create(sway(kSwayAngle, kSwayTime)));
  }
}

bool View3::sunReady() const { return sun_->getTag() == 1; }

void View3::Sun_tap(float) { sun_->setTag(1); }

void View3::starting_sound(float) { AudioEngine::instance().playEffect("it's time to drop the passengers.mp3"); }

// --- Leaving ------------------------------------------------------------------------------

void View3::navigate(float) { game::navigateToMap(this, settingsPanel_); }

void View3::keyBackClicked() { game::backKeyToMap(this); }

GAME_REGISTER_SCREEN(View3);
