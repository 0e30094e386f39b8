// Drive Bus: the route of hurdles and bus stops, the waiting children, the
// pickups, the crash that restarts the scene and the completion.
#include <cstdio>
#include <iterator>

#include "activities/drive_bus/drive_bus_layout.h"
#include "activities/drive_bus/phase_4bus.h"
#include "app/globals.h"
#include "engine/actions/actions.h"
#include "engine/audio/audio_engine.h"
#include "engine/core/random.h"
#include "engine/director/director.h"
#include "frame/character.h"
#include "frame/leaving.h"
#include "menus/setting_panel.h"

using namespace eng;
using game::P;
using namespace drive_bus;

namespace {

// The route, leg by leg; varForWhichAction is the index of the leg on the
// road. Each leg's route step (a hurdle run's first growth, a passed stop
// that has slid away) starts the next one; a restart begins at leg 0.
using Leg = Phase_4Bus::Leg;
// There are as many stops as children, so a route without a crash meets all four. After a crash
// with two children kept, the route starts at leg 0 again, the stop at leg 3 serves the third
// child and the one at leg 4 the fourth, where the activity completes.
constexpr Leg kRoute[] = {Leg::kHurdle, Leg::kHurdle, Leg::kHurdle, Leg::kStop,
                          Leg::kStop,   Leg::kHurdle, Leg::kStop,   Leg::kStop};

// Hurdles start small at the vanishing point of the road.
constexpr float kVanishX = -30, kVanishY = 44;
constexpr float kHurdleTick = 0.01f;
constexpr unsigned kHurdleRepeat = 500;
constexpr float kHurdleDelay = 3.0f;
// From 0 a hurdle reaches full size in about 20 ticks; for the rest of the run it only moves,
// faster with each tick.
constexpr float kHurdleGrowth = 0.05f;
struct HurdleRow {
  const char* picture;
  float speedUp;    // k: the n-th tick moves by (k n + 5, -(k n + 1))
  float nextRunIn;  // seconds from its first growth to the next run on the first route steps
};
// Row 0 is hurdle kind 1. At the 10th tick, before screen scaling, kind 1 moves by (6, -2) and
// kind 2 by (8, -4).
constexpr HurdleRow kHurdles[] = {{"Hurdle1Phase4.png", 0.1f, 3.0f}, {"Hurdle2Phase4.png", 0.3f, 7.0f}};

// The bus reaches whatever box contains this point of the hurdle layer.
constexpr float kBusProbeX = 156, kBusProbeY = -81, kBusProbeScale = 2;

// The stop comes down the road as a sign standing on its bottom-right corner.
constexpr float kStopX = 42, kStopY = 40;
constexpr float kStopTick = 0.04f;
constexpr unsigned kStopRepeat = 500;
constexpr float kStopDelay = 3.0f;
constexpr float kStopStepX = 6, kStopStepY = -2;
// With a scale factor of 1, the sign passes 0.3 on the 10th tick and is found at full size on the
// 30th, about 1.2 s after it first moves. The repeat count is therefore only an upper bound.
constexpr float kStopGrowth = 0.035f;
constexpr float kLiftAtScale = 0.3f;
// 60 ticks of 0.04 s take 2.4 s and carry the sign 360 points right and 120 down, before screen
// scaling.
constexpr int kStopSlideTicks = 60;
constexpr float kDepartureDelay = 1.0f;
constexpr float kHurdleAfterStop = 2.0f;

// The four children, in route order.
struct PassengerRow {
  const char* skeleton;
  const char* animation;  // first animation, looping
  // Zero keeps a child unseen until its turn. The children share one place on the sign, so their
  // scale decides which of them shows.
  float waitingScale;     // at the stop before the bus comes
  float seatY;            // seat picture, x 57 on the dashboard
  const char* prompt;     // spoken on arrival
};
// clang-format off
constexpr PassengerRow kPassengerRows[Phase_4Bus::kPassengers] = {
    {.skeleton = "Girl_1", .animation = "idle_stand", .waitingScale = 0.1f, .seatY = 470,
     .prompt = "hey there is a passenger .mp3"},
    {.skeleton = "boy_2", .animation = "idle_stand", .waitingScale = 0, .seatY = 540,
     .prompt = "pick the passenger .mp3"},
    {.skeleton = "Girl_2", .animation = "Ideal", .waitingScale = 0, .seatY = 611,
     .prompt = "hey there is a passenger .mp3"},
    {.skeleton = "boy_3", .animation = "Ideal", .waitingScale = 0, .seatY = 680,
     .prompt = "pick the passenger .mp3"},
};
// clang-format on
constexpr float kStopPassengerX = 43, kStopPassengerY = -6;
constexpr float kLiftedScale = 0.2f;
constexpr float kNextWaitingScale = 0.1f;
constexpr float kSeatX = 57, kSeatedScale = 0.2f;
constexpr float kPictureX = 510, kPictureY = 525;
constexpr float kPulseScale = 1.1f, kPulseHalf = 0.2f;
constexpr float kBlinkEvery = 6, kBlinkFirst = 3, kRandomEvery = 6, kRandomFirst = 8;
constexpr float kTapPromptDelay = 2.1f;
constexpr float kNavigateDelay = 2.0f;

// Kept in tables so that pickUp can unschedule exactly the selectors that liftHand scheduled.
const SEL_SCHEDULE kBlinks[Phase_4Bus::kPassengers] = {
    schedule_selector(Phase_4Bus::Character1_EyeBlink), schedule_selector(Phase_4Bus::Character2_EyeBlink),
    schedule_selector(Phase_4Bus::Character3_EyeBlink), schedule_selector(Phase_4Bus::Character4_EyeBlink)};
const SEL_SCHEDULE kRandoms[Phase_4Bus::kPassengers] = {
    schedule_selector(Phase_4Bus::Character1_Random), schedule_selector(Phase_4Bus::Character2_Random),
    schedule_selector(Phase_4Bus::Character3_Random), schedule_selector(Phase_4Bus::Character4_Random)};

using Lift = void (Phase_4Bus::*)();
// Indexed by passengerIndex before it is raised: with no child reached, entry 0 lifts the first
// child's hand.
constexpr Lift kLifts[Phase_4Bus::kPassengers] = {
    &Phase_4Bus::Character1_StopTheBus, &Phase_4Bus::Character2_StopTheBus, &Phase_4Bus::Character3_StopTheBus,
    &Phase_4Bus::Character4_StopTheBus};

}  // namespace

// --- Construction --------------------------------------------------------------------

void Phase_4Bus::buildRoute() {
  // The layer is placed at the screen centre, so positions inside it are offsets from there.
  // Steering moves the whole layer.
  hurdleLayer_ = Layer::create();
  hurdleLayer_->setPosition(P(512, 384));
  addChild(hurdleLayer_, kHurdleLayerZ);

  for (int i = 0; i < 2; ++i) {
    hurdles_[i] = Sprite::create(kHurdles[i].picture);
    hurdles_[i]->setPosition(P(kVanishX, kVanishY));
    hurdles_[i]->setScale(0);
    hurdleLayer_->addChild(hurdles_[i]);
  }
  hurdleKind = eng::random().range(1, 2);

  // An invisible marker: the hit test reads only its position.
  busProbe_ = Sprite::create("hidden copy.png");
  busProbe_->setPosition(P(kBusProbeX, kBusProbeY));
  busProbe_->setScale(kBusProbeScale);
  busProbe_->setVisible(false);
  hurdleLayer_->addChild(busProbe_);

  stopSign_ = Sprite::create("Bus_StopPhase4.png");
  // Anchored at its bottom-right corner, the sign grows up and to the left while its foot follows
  // the road.
  stopSign_->setAnchorPoint({1, 0});
  stopSign_->setPosition(P(kStopX, kStopY));
  stopSign_->setScale(0);
  hurdleLayer_->addChild(stopSign_);
}

void Phase_4Bus::buildPassengers() {
  const int kept = passengerIndex;  // reached in an earlier scene: already aboard
  for (int i = 0; i < kPassengers; ++i) {
    const PassengerRow& row = kPassengerRows[i];
    SkeletonAnimation* child = game::createCharacter(row.skeleton, row.animation, true, row.waitingScale, 1.0f);
    child->setPosition(kStopPassengerX, kStopPassengerY);
    if (i < kept) child->setScale(0);
    stopSign_->addChild(child);
    stopPassengers_[i] = child;

    char file[48];
    std::snprintf(file, sizeof file, "characters (%d)Phase4.png", i + 1);
    passengerPictures_[i] = Sprite::create(file);
    passengerPictures_[i]->setPosition(P(kPictureX, kPictureY));
    passengerPictures_[i]->setScale(0);
    addChild(passengerPictures_[i], kPassengerPictureZ);

    std::snprintf(file, sizeof file, "characters (%d)Phase4_small.png", i + 1);
    seatPictures_[i] = Sprite::create(file);
    seatPictures_[i]->setPosition(kSeatX, row.seatY);
    seatPictures_[i]->setScale(i < kept ? kSeatedScale : 0);
    dashboard_->addChild(seatPictures_[i], kPassengerPictureZ);
  }
}

// --- Stages --------------------------------------------------------------------------------

void Phase_4Bus::enterStage(Stage next) {
  const Stage before = stage_;
  stage_ = next;
  switch (next) {
    case Stage::kWaitingForStart:
      break;

    case Stage::kDriving:
      if (before == Stage::kWaitingForStart) {
        // The first tap on the wheel: the engine idles, then the bus moves
        // and the first hurdle comes.
        startAllowed = false;
        wheel_->stopAllActions();
        wheel_->setScale(1);
        SoundPlay4("bus idle.mp3", kGateDelay, false);
        scheduleOnce(schedule_selector(Phase_4Bus::stopBusSound), 0.2f);
        scheduleOnce(schedule_selector(Phase_4Bus::methodForHurdlesCall), 2.0f);
        unschedule(schedule_selector(Phase_4Bus::roadAnimationMethod));
        scheduleOnce(schedule_selector(Phase_4Bus::roadAnimationMethod), 0.3f);
      } else {
        // A child was picked up: the stop slides away and the bus drives on.
        lift_ = false;
        AudioEngine::instance().playEffect("character tap.mp3");
        schedule(schedule_selector(Phase_4Bus::methodForImgBusStopMove), kStopTick, kRepeatForever, kDepartureDelay);
        scheduleOnce(schedule_selector(Phase_4Bus::roadAnimationMethod), 0.3f);
      }
      break;

    case Stage::kAtStop: {
      moving = false;
      pickupAllowed_ = false;
      scheduleOnce(schedule_selector(Phase_4Bus::schdeularForFlagWait), kPickupWait);

      unschedule(schedule_selector(Phase_4Bus::busStop));
      unschedule(schedule_selector(Phase_4Bus::methodForHurdles));
      stopEngineSound();
      for (Node* n : {static_cast<Node*>(hurdleLayer_), static_cast<Node*>(hurdles_[0]),
                      static_cast<Node*>(hurdles_[1]), static_cast<Node*>(road_)})
        n->stopAllActions();

      if (passengerIndex >= kPassengers) return;
      const int i = nextChild();
      AudioEngine::instance().playEffect(kPassengerRows[i - 1].prompt);
      if (eng::random().next01() < 0.5f) scheduleOnce(schedule_selector(Phase_4Bus::tapOnPassanger), kTapPromptDelay);
      Sprite* picture = passengerPictures_[i - 1];
      picture->setScale(game::SX(), game::SY());
      pulse(picture);
      passengerIndex = i;
      Character1_Done = i;
      break;
    }

    case Stage::kCrashed: {
      moving = false;
      AudioEngine::instance().playEffect("bus break stop.mp3");
      unschedule(schedule_selector(Phase_4Bus::methodForHurdles));
      unschedule(schedule_selector(Phase_4Bus::busStop));
      // The hurdle stays where it hit the bus until the scene is built anew.
      unschedule(schedule_selector(Phase_4Bus::methodForHurdlesCall));
      stopEngineSound();
      road_->stopAllActions();
      scheduleOnce(schedule_selector(Phase_4Bus::schdeularForSceneChange), kCrashRestart);
      auto* shake = Sequence::create(RotateBy::create(0.05f, 1), RotateBy::create(0.05f, 0),
                                     RotateBy::create(0.05f, -1), RotateBy::create(0.05f, 0));
      dashboard_->runAction(Repeat::create(shake, 2));
      break;
    }

    case Stage::kComplete:
      AudioEngine::instance().stopAllEffects();
      engineSoundId_ = 0;
      unschedule(schedule_selector(Phase_4Bus::tapOnPassanger));
      road_->stopAllActions();
      moving = false;
      AudioEngine::instance().playEffect("particle 3.mp3");
      burst_ = ParticleSystem::create("Complete_Phase.plist");
      burst_->setPosition(P(512, 384));
      burst_->setScale(game::SX(), game::SY());
      addChild(burst_, kBurstZ);
      setTouchEnabled(false);
      for (Menu* menu : menus_) menu->setEnabled(false);
      // Nothing else may lead away before the map does.
      settingsPanel_->HideSettingPanel();
      settingsPanel_->getSettingsItem()->setEnabled(false);
      scheduleOnce(schedule_selector(Phase_4Bus::navigate), kNavigateDelay);
      break;
  }
}

// --- The route ---------------------------------------------------------------------------

void Phase_4Bus::routeStep(Leg finished) {
  const auto next = static_cast<std::size_t>(varForWhichAction) + 1;
  // Ignores a step that does not belong to the leg on the road, and ends the route after the last
  // one: at index 7 next is 8, which is past the table.
  if (varForWhichAction < 0 || next >= std::size(kRoute) || kRoute[varForWhichAction] != finished) return;
  // A stop's approach is scheduled at once and brings its own delay of 3 s. For a hurdle after a
  // hurdle, hurdleKind still names the run that has just begun: kind 2 puts 7 s before the next
  // call.
  if (kRoute[next] == Leg::kStop)
    startStopApproach();
  else
    // A hurdle follows a hurdle once that one has come close, a stop after 2 s.
    scheduleOnce(schedule_selector(Phase_4Bus::methodForHurdlesCall),
                 finished == Leg::kHurdle ? kHurdles[hurdleKind - 1].nextRunIn : kHurdleAfterStop);
  // The index moves on as soon as the next leg is scheduled, before that leg can be seen.
  varForWhichAction = static_cast<int>(next);
}

void Phase_4Bus::startStopApproach() {
  schedule(schedule_selector(Phase_4Bus::busStop), kStopTick, kStopRepeat, kStopDelay);
}

// --- Hurdles --------------------------------------------------------------------------------

void Phase_4Bus::methodForHurdlesCall(float) {
  // Both pictures are reset, because the kind drawn next may differ from the one still on the
  // road.
  for (Sprite* h : hurdles_) {
    h->stopAllActions();
    h->setPosition(P(kVanishX, kVanishY));
    h->setScale(0);
  }
  // The tick number drives the speed, so each run must begin again from zero.
  hurdleTick = 0;
  firstGrowth_ = true;
  hurdleKind = eng::random().range(1, 2);
  // The next call can come 3 s after a run's first growth, while that run's ticks would last about
  // 5 s; the old schedule has to go first.
  unschedule(schedule_selector(Phase_4Bus::methodForHurdles));
  schedule(schedule_selector(Phase_4Bus::methodForHurdles), kHurdleTick, kHurdleRepeat, kHurdleDelay);
}

bool Phase_4Bus::hurdleGrowing(const Sprite* h) const {
  // Hurdle 1 grows to scale 1, hurdle 2 to the width factor (the same with the design size).
  return hurdleKind == 1 ? h->getScaleX() <= 1 : h->getScale() <= game::SX();
}

void Phase_4Bus::methodForHurdles(float) {
  Sprite* h = hurdles_[hurdleKind - 1];
  const float k = kHurdles[hurdleKind - 1].speedUp;
  const float n = static_cast<float>(++hurdleTick);
  h->setPosition(h->getPosition() + Vec2((k * n + 5) * game::SX(), -(k * n + 1) * game::SY()));

  if (hurdleGrowing(h)) {
    if (firstGrowth_) {
      firstGrowth_ = false;
      routeStep(Leg::kHurdle);
    }
    h->setScale(h->getScaleX() + kHurdleGrowth * game::SX(), h->getScaleY() + kHurdleGrowth * game::SY());
  }

  if (h->boundingBox().containsPoint(busProbe_->getPosition()) && wheel_->getRotation() >= kAvoidAngle) stopActions1();
}

// --- Bus stops ------------------------------------------------------------------------------

void Phase_4Bus::busStop(float) {
  stopSign_->setPosition(stopSign_->getPosition() + Vec2(kStopStepX * game::SX(), kStopStepY * game::SY()));
  if (stopSignReached()) {
    AudioEngine::instance().playEffect("bus break stop.mp3");
    stopActions();
    return;
  }
  if (stopSignNear() && !lift_) {
    lift_ = true;
    if (passengerIndex >= 0 && passengerIndex < kPassengers) {
      const Lift lift = kLifts[nextChild() - 1];
      (this->*lift)();
    }
  }
  const float scale = stopSign_->getScaleX();
  stopSign_->setScale(scale + kStopGrowth * game::SX(), stopSign_->getScaleY() + kStopGrowth * game::SY());
}

// The sign grows as the stop comes closer: the waiting child lifts its hand
// when it is near, the bus stops when it is full size.
bool Phase_4Bus::stopSignNear() const { return stopSign_->getScaleX() >= kLiftAtScale * game::SX(); }

bool Phase_4Bus::stopSignReached() const { return stopSign_->getScaleX() >= game::SX(); }

void Phase_4Bus::Character1_StopTheBus() { liftHand(1); }
void Phase_4Bus::Character2_StopTheBus() { liftHand(2); }
void Phase_4Bus::Character3_StopTheBus() { liftHand(3); }
void Phase_4Bus::Character4_StopTheBus() { liftHand(4); }

// Called while the sign is still growing. The engine falls silent here, but the bus counts as
// moving until the sign reaches full size.
void Phase_4Bus::liftHand(int n) {
  stopEngineSound();
  SkeletonAnimation* child = stopPassengers_[n - 1];
  child->setScale(kLiftedScale);
  child->setVisible(true);
  // The order of the queue matters: one lift, then the looping idle. Without the second entry
  // nothing would follow the lift.
  game::queueAnimation(child, "Lift", false, 0);
  game::queueAnimation(child, "Idle", true, 0);
  // Blinks come at 3, 9 and 15 s and random moves at 8, 14 and 20 s, so the two do not fall
  // together.
  schedule(kBlinks[n - 1], kBlinkEvery, kRepeatForever, kBlinkFirst);
  schedule(kRandoms[n - 1], kRandomEvery, kRepeatForever, kRandomFirst);
}

// Plays one blink and returns to the idle loop; randomMove works the same way.
void Phase_4Bus::blink(int n) {
  game::queueAnimation(stopPassengers_[n - 1], "Idle_EB", false, 0);
  game::queueAnimation(stopPassengers_[n - 1], "Idle", true, 0);
}

void Phase_4Bus::randomMove(int n) {
  game::queueAnimation(stopPassengers_[n - 1], eng::random().next01() < 0.5f ? "Left" : "Happy", false, 0);
  game::queueAnimation(stopPassengers_[n - 1], "Idle", true, 0);
}

// The scheduler passes only the elapsed time, so each child needs its own method to supply its
// number.
void Phase_4Bus::Character1_EyeBlink(float) { blink(1); }
void Phase_4Bus::Character2_EyeBlink(float) { blink(2); }
void Phase_4Bus::Character3_EyeBlink(float) { blink(3); }
void Phase_4Bus::Character4_EyeBlink(float) { blink(4); }
void Phase_4Bus::Character1_Random(float) { randomMove(1); }
void Phase_4Bus::Character2_Random(float) { randomMove(2); }
void Phase_4Bus::Character3_Random(float) { randomMove(3); }
void Phase_4Bus::Character4_Random(float) { randomMove(4); }

void Phase_4Bus::stopActions() { enterStage(Stage::kAtStop); }

void Phase_4Bus::pulse(Node* picture) {
  picture->runAction(RepeatForever::create(
      Sequence::create(ScaleTo::create(kPulseHalf, kPulseScale * game::SX(), kPulseScale * game::SY()),
                       ScaleTo::create(kPulseHalf, game::SX(), game::SY()))));
}

void Phase_4Bus::tapOnPassanger(float) { AudioEngine::instance().playEffect("tap on the passenger.mp3"); }

void Phase_4Bus::schdeularForFlagWait(float) { pickupAllowed_ = true; }

// --- Pickup, departure and completion ---------------------------------------------------------

void Phase_4Bus::pickUp(int i) {
  knob_->stopAllActions();
  // Whatever gear was used before the stop, the knob returns to the first slot.
  knob_->runAction(MoveTo::create(0.2f, {knob_->getPositionX(), kGearSlotY[0]}));
  // The knob and the road speed agree: the road restarts with gear 1's frame time.
  gear = 1;
  // Must be set before enterStage, whose road restart depends on it; completion clears it again.
  moving = true;
  // Otherwise the timers would go on queueing animations for a child that is no longer at the
  // stop.
  unschedule(kBlinks[i - 1]);
  unschedule(kRandoms[i - 1]);

  Sprite* picture = passengerPictures_[i - 1];
  // The endless pulse has to stop first, or it would scale the picture up again.
  picture->stopAllActions();
  picture->setScale(0);
  seatPictures_[i - 1]->setScale(kSeatedScale);
  stopPassengers_[i - 1]->setScale(0);
  enterStage(i == kPassengers ? Stage::kComplete : Stage::kDriving);
}

void Phase_4Bus::methodForImgBusStopMove(float) {
  stopSign_->setPosition(stopSign_->getPosition() + Vec2(kStopStepX * game::SX(), kStopStepY * game::SY()));
  if (++passedStopTicks_ != kStopSlideTicks || passengerIndex > 3) return;
  unschedule(schedule_selector(Phase_4Bus::methodForImgBusStopMove));
  stopSign_->setPosition(P(kStopX, kStopY));
  stopSign_->setScale(0);
  passedStopTicks_ = 0;
  stopPassengers_[nextChild() - 1]->setScale(kNextWaitingScale);
  routeStep(Leg::kStop);
}

// --- Crash -------------------------------------------------------------------------------------

void Phase_4Bus::stopActions1() { enterStage(Stage::kCrashed); }

void Phase_4Bus::schdeularForSceneChange(float) {
  // The restart is one more way out: a back key or the panel during the wait wins.
  game::leaveScreen(this, &Phase_4Bus::scene, game::Arrival::AtOnce, 0);
}
