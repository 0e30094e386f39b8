// Drop Passengers, the teaching core: four children each want a different
// stop 1..10, shown in their thought bubbles. The stop tick stops the bus at
// every wanted stop in road order; tapping the right child lets it off, and
// a standing copy of it, the stop figure, cheers at the stop. After the
// fourth drop the bus drives away and the map follows.
#include <algorithm>
#include <cstdio>
#include <iterator>

#include "activities/drop_passengers/tables.h"
#include "activities/drop_passengers/view3.h"
#include "engine/actions/actions.h"
#include "engine/audio/audio_engine.h"
#include "engine/core/random.h"
#include "frame/character.h"

using namespace eng;
using namespace drop_passengers;
using game::P;

namespace {

constexpr const char* kEmptyBubble = "VIew3_thinkingbubbleThinking_Bubble_Empty.png";
constexpr const char* kSeatAnimation = "Happy";
// The seats hang in the bus and inherit its scale, so this factor is used as it is; the stop
// figures stand in worldLayer and have to multiply theirs by U.
constexpr float kSeatScale = 0.25f, kSeatTimeScale = 0.4f;
constexpr float kFigureScale = 0.25f;
// All figures are built with the world and wait here, so a drop has only to move one into place.
constexpr float kFigureAwayX = -1200;  // far left of the road until the drop
// Marks a passenger as still aboard. drop sets the tag to 0, after which taps pass that seat over.
constexpr int kSeatTag = 1;
// Seated passengers join the bus in this order (later ones draw on top).
constexpr View3::Passenger kSeatOrder[] = {View3::kGirl1, View3::kGirl2, View3::kBoy2, View3::kBoy3};

// The waiting passenger's bubble pulses; the last slot's a little larger.
constexpr float kPulseTime = 0.2f, kPulseSmall = 0.7f, kPulseLargeSlot3 = 0.9f, kPulseRest = 0.8f;
constexpr const char* kStopPrompts[] = {"tap on the same numbers which is there on the board .mp3",
                                        "tap on the  passenger.mp3"};

constexpr int kBurstZ = 99;
// Distances in design points: 200 in two seconds is 100 a second, and 70 is 35 a second.
constexpr float kFinaleDriveTime = 2.0f, kFinaleFirstMove = 200, kFinaleSecondMove = 70;
constexpr float kBusLeaveTime = 5.0f;

// Stop figures' chains.
constexpr float kFigureFirstStep = 0.5f, kFigureIdleStart = 1.5f, kFigureStep = 3.0f;

}  // namespace

// Stops are numbered from 1 and the table from 0, so stop 1 reads row 0. A stop outside 1 to
// kStops would read beyond the table.
float View3::stopThreshold(int stop) { return kStopRows[stop - 1].reachedAt; }

// Passengers and slots are numbered separately. seated_ and figures_ go by passenger, bubbles_ and
// destinations by slot, and this is the way from the first to the second.
int View3::slotOf(Passenger p) const { return kPassengerRows[p].slot; }

// --- Construction -------------------------------------------------------------------

void View3::buildBubbles(int z) {
  for (int slot = 0; slot < kPassengers; ++slot) {
    const DropPassengerRow* row = std::find_if(std::begin(kPassengerRows), std::end(kPassengerRows),
                                               [slot](const DropPassengerRow& r) { return r.slot == slot; });
    Sprite* bubble = Sprite::create(kEmptyBubble);
    bubble->setPosition(row->bubbleX, row->bubbleY);
    bus_->addChild(bubble, z);
    bubbles_[slot] = bubble;
  }
}

// Filled in drawing order but stored by passenger, so changing kSeatOrder alters only who covers
// whom.
void View3::buildSeats(int z) {
  for (Passenger p : kSeatOrder) {
    const DropPassengerRow& row = kPassengerRows[p];
    SkeletonAnimation* c = game::createCharacter(row.skeleton, kSeatAnimation, true, kSeatScale, kSeatTimeScale);
    c->setPosition(row.seatX, row.seatY);
    c->setTag(kSeatTag);
    bus_->addChild(c, z);
    seated_[p] = c;
  }
}

void View3::buildStopFigures() {
  const float scale = game::U() * kFigureScale;
  for (int p = 0; p < kPassengers; ++p) {
    const DropPassengerRow& row = kPassengerRows[p];
    SkeletonAnimation* figure =
        game::createCharacter(row.skeleton, row.figureAnimation, true, scale, row.figureTimeScale);
    figure->setPosition(P(kFigureAwayX, kFigureY));
    worldLayer->addChild(figure, 0);
    figures_[p] = figure;
  }
}

// Draws until kPassengers different numbers are found: after 7 and 3, another 7 is refused and
// drawn again. The zeros in the unfilled places match nothing, since draws start at 1. There must
// be at least as many stops as passengers, or the loop would not end.
void View3::drawDestinations() {
  int drawn[kPassengers] = {};
  int placed = 0;
  while (placed < kPassengers) {
    const int r = static_cast<int>(eng::random().next() % kStops) + 1;
    if (std::find(std::begin(drawn), std::end(drawn), r) != std::end(drawn)) continue;
    drawn[placed++] = r;
  }
  setDestinations(drawn);
}

// Numbers are given by slot, must lie in 1 to kStops and must differ, because arriveAt looks up a
// single slot for a stop. The bubbles must already exist.
void View3::setDestinations(const int (&numbers)[kPassengers]) {
  for (int slot = 0; slot < kPassengers; ++slot) {
    destinations[slot] = numbers[slot];
    char file[48];
    std::snprintf(file, sizeof file, "VIew3_thinkingbubble%d.png", numbers[slot]);
    bubbles_[slot]->setTexture(file);
  }
}

// --- The stop tick ------------------------------------------------------------------

void View3::stop_automatic(float) {
  if (stage_ == Stage::kFinale && !finaleDone) {
    finaleOnTick();
    return;
  }
  const float p = roadPosition();
  for (int k = 1; k <= kStops; ++k) {
    const bool wanted = std::find(std::begin(destinations), std::end(destinations), k) != std::end(destinations);
    if (wanted && !stopHandled[k - 1] && p >= stopThreshold(k)) {
      arriveAt(k);
      return;
    }
  }
}

void View3::arriveAt(int stop) {
  const int slot =
      static_cast<int>(std::find(std::begin(destinations), std::end(destinations), stop) - std::begin(destinations));
  const float large = slot == kPassengers - 1 ? kPulseLargeSlot3 : kPulseSmall;
  bubbles_[slot]->runAction(RepeatForever::create(
      Sequence::create(ScaleTo::create(kPulseTime, large), ScaleTo::create(kPulseTime, kPulseRest))));
  stopHandled[stop - 1] = true;
  enterStage(Stage::kAtStop);
}

// --- Stages ---------------------------------------------------------------------------

void View3::enterStage(Stage next) {
  stage_ = next;
  switch (next) {
    case Stage::kAtStop:
      // The bus waits with the pedal off until the right child is tapped.
      AudioEngine::instance().playEffect(kStopPrompts[eng::random().range(0, 1)]);
      releasedSinceStop = false;
      accelerator_->setTag(0);
      fun_backGround_Stop();
      accelerator_->setOpacity(kPedalDimmed);
      break;
    case Stage::kFinale:
      finaleOnDrop();
      break;
    case Stage::kDriving:  // the pedal drives again
      break;
  }
}

// --- Drops ----------------------------------------------------------------------------

void View3::tapPassenger(Vec2 inBus) {
  for (int p = 0; p < kPassengers; ++p) {
    SkeletonAnimation* c = seated_[p];
    if (!isSeated(static_cast<Passenger>(p)) || !c->boundingBox().containsPoint(inBus)) continue;
    drop(static_cast<Passenger>(p));
    return;
  }
}

// The names run one behind the passengers for the boys: Boy1_drop lets off kBoy2, and Boy2_drop
// lets off kBoy3.
void View3::Boy1_drop() { drop(kBoy2); }
void View3::Boy2_drop() { drop(kBoy3); }
void View3::Girl1_drop() { drop(kGirl1); }
void View3::Girl2_drop() { drop(kGirl2); }

bool View3::isSeated(Passenger p) const { return seated_[p]->getTag() == kSeatTag; }

void View3::drop(Passenger who) {
  const int slot = slotOf(who);
  const int stop = destinations[slot];
  // Only a passenger whose stop the bus has reached gets off.
  if (roadPosition() < stopThreshold(stop)) return;

  accelerator_->setOpacity(kPedalLit);
  // Dropped between reaching the stop and the next tick: the bus must not
  // then stop there for a passenger who is gone.
  stopHandled[stop - 1] = true;
  smallParticle(stop);
  AudioEngine::instance().playEffect("tap on numbers charactor.mp3");
  AudioEngine::instance().playEffect("good going .mp3");
  seated_[who]->setTag(0);
  accelerator_->setTag(1);
  ++dropCount;
  figures_[who]->setPosition(P(kStopRows[stop - 1].dropX, kFigureY));
  seated_[who]->setVisible(false);
  bubbles_[slot]->setVisible(false);
  startFigure(who);
  enterStage(dropCount == kPassengers ? Stage::kFinale : Stage::kDriving);
}

// The burst goes into worldLayer, so it stays with its stop when the road moves on.
void View3::smallParticle(int stop) {
  ParticleSystem* burst = ParticleSystem::create("Vurro_star.plist");
  burst->setScale(game::SX(), game::SY());
  burst->setPosition(P(kStopRows[stop - 1].dropX, kBurstY));
  worldLayer->addChild(burst, kBurstZ);
  currentBurst = burst;
  AudioEngine::instance().playEffect("particle.mp3");
}

// Unlike smallParticle, this burst belongs to the screen and keeps its place while the world
// scrolls.
void View3::Particle() {
  ParticleSystem* burst = ParticleSystem::create("Vurro_end2.plist");
  burst->setScale(game::SX(), game::SY());
  burst->setPosition(P(512, 800));
  addChild(burst, kBurstZ);
  currentBurst = burst;
  AudioEngine::instance().playEffect("particle 3.mp3");
}

// --- Stop figures ---------------------------------------------------------------------

void View3::queueFigureAnimation(Passenger p, const char* animation, SEL_SCHEDULE next, float delay, bool replace) {
  SkeletonAnimation* figure = figures_[p];
  if (replace)
    figure->setAnimation(game::kCharacterTrack, animation, true);
  else
    game::queueAnimation(figure, animation, true, 0);
  if (next) scheduleOnce(next, delay);
}

// kBoy2 claps from the moment of the drop and has no further steps. The others enter their chains
// half a second later.
void View3::startFigure(Passenger p) {
  switch (p) {
    case kBoy2:
      queueFigureAnimation(kBoy2, "Claiping", nullptr, 0);
      break;
    case kBoy3:
      scheduleOnce(schedule_selector(View3::boy2_animation), kFigureFirstStep);
      break;
    case kGirl1:
      scheduleOnce(schedule_selector(View3::girl1_animation), kFigureFirstStep);
      break;
    case kGirl2:
      scheduleOnce(schedule_selector(View3::girl2_animation), kFigureFirstStep);
      break;
  }
}

// boy_3: a clap, then four idle poses round and round.
void View3::boy2_animation(float) {
  queueFigureAnimation(kBoy3, "Claiping", schedule_selector(View3::boy2_animation1), kFigureIdleStart);
}
void View3::boy2_animation1(float) {
  queueFigureAnimation(kBoy3, "idle_stand", schedule_selector(View3::boy2_animation2), kFigureStep);
}
void View3::boy2_animation2(float) {
  queueFigureAnimation(kBoy3, "idle_stand_looking_right_with_iblink", schedule_selector(View3::boy2_animation3),
                       kFigureStep);
}
void View3::boy2_animation3(float) {
  queueFigureAnimation(kBoy3, "idle_stand", schedule_selector(View3::boy2_animation4), kFigureStep);
}
// Leads back to boy2_animation1, not to the clap, so the clap comes once and a round of four poses
// takes 12 seconds.
void View3::boy2_animation4(float) {
  queueFigureAnimation(kBoy3, "idle_stand_looking_left_with_iblink", schedule_selector(View3::boy2_animation1),
                       kFigureStep);
}

// Girl_1: a clap, then five idle poses round and round.
void View3::girl1_animation(float) {
  queueFigureAnimation(kGirl1, "Claiping", schedule_selector(View3::girl1_animation1), kFigureIdleStart);
}
void View3::girl1_animation1(float) {
  queueFigureAnimation(kGirl1, "Idle", schedule_selector(View3::girl1_animation2), kFigureStep);
}
void View3::girl1_animation2(float) {
  queueFigureAnimation(kGirl1, "idle_stand_looking_right_with_iblink", schedule_selector(View3::girl1_animation3),
                       kFigureStep);
}
void View3::girl1_animation3(float) {
  queueFigureAnimation(kGirl1, "idle_stand", schedule_selector(View3::girl1_animation4), kFigureStep);
}
void View3::girl1_animation4(float) {
  queueFigureAnimation(kGirl1, "idle_stand_looking_left_with_iblink", schedule_selector(View3::girl1_animation5),
                       kFigureStep);
}
// Closes the round at girl1_animation1; five poses of 3 seconds make 15 seconds a round.
void View3::girl1_animation5(float) {
  queueFigureAnimation(kGirl1, "idle_stand", schedule_selector(View3::girl1_animation1), kFigureStep);
}

// Girl_2: idle at once, one look to the left, then idle and right in turn.
void View3::girl2_animation(float) {
  queueFigureAnimation(kGirl2, "Idle", schedule_selector(View3::girl2_animation1), kFigureStep, true);
}
void View3::girl2_animation1(float) {
  queueFigureAnimation(kGirl2, "Ideal_leftside", schedule_selector(View3::girl2_animation2), kFigureStep);
}
void View3::girl2_animation2(float) {
  queueFigureAnimation(kGirl2, "Idle", schedule_selector(View3::girl2_animation3), kFigureStep);
}
// Returns to girl2_animation2, which leaves the look to the left out of the round: idle and right
// alternate every 3 seconds.
void View3::girl2_animation3(float) {
  queueFigureAnimation(kGirl2, "Ideal_rightside", schedule_selector(View3::girl2_animation2), kFigureStep);
}

// --- Finale ---------------------------------------------------------------------------

void View3::finaleOnDrop() {
  Particle();
  AudioEngine::instance().stopAllEffects();
  driveTyresAndBus();
  accelerator_->setTag(0);
  // Removes any scroll still running, so that only the finale's short move carries the road.
  worldLayer->stopAllActions();
  worldLayer->runAction(MoveBy::create(kFinaleDriveTime, {-kFinaleFirstMove * game::SX(), 0}));
  // Runs beside the bounce just started: from x 400 to 2000 in 5 seconds is 320 points a second.
  bus_->runAction(MoveTo::create(kBusLeaveTime, P(2000, 100)));
  scheduleOnce(schedule_selector(View3::navigate), kNavigateDelay);
}

// The second half, on the first stop tick after the last drop. It cuts the first move short
// wherever it has got to: half a second in, the road has gone 50 points and then goes 70 more. The
// bus keeps its own move, as its actions are not stopped here.
void View3::finaleOnTick() {
  Particle();
  // Lets this run once only; otherwise every later tick would start the finale again.
  finaleDone = true;
  driveTyresAndBus();
  accelerator_->setTag(0);
  worldLayer->stopAllActions();
  worldLayer->runAction(MoveBy::create(kFinaleDriveTime, {-kFinaleSecondMove * game::SX(), 0}));
}
