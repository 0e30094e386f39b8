#include "activities/traffic_rules/phase8.h"

#include <vector>

#include "app/demo_class.h"
#include "engine/actions/actions.h"
#include "engine/audio/audio_engine.h"
#include "frame/character.h"
#include "frame/leaving.h"
#include "frame/screen_registry.h"
#include "frame/shared_actions.h"
#include "menus/setting_panel.h"

using namespace eng;
using game::P;

namespace {

// --- The street and the traffic light, in the order they are added -----------------

enum class Keep { None, StopSign, RedLamp, YellowLamp, GreenLamp, WalkSign };
struct Piece {
  const char* picture;
  float x, y;
  uint8_t opacity = 255;
  bool hidden = false;
  Keep keep = Keep::None;  // which pointer of the screen holds it
};
constexpr Piece kStreet[] = {
    {.picture = "Phase8_Bg_ipad.png", .x = 512, .y = 384},
    {.picture = "Stone.png", .x = 150, .y = 35},
    {.picture = "Stone_1.png", .x = 930, .y = 35},
    {.picture = "Signal_Light_Shadow.png", .x = 545, .y = 490, .opacity = 50},
    {.picture = "Plate.png", .x = 500, .y = 640},
    {.picture = "Poll.png", .x = 500, .y = 500},
    {.picture = "Phase8_Stop.png", .x = 407, .y = 524, .hidden = true, .keep = Keep::StopSign},
    {.picture = Phase8::kRedOff, .x = 500, .y = 710, .keep = Keep::RedLamp},
    {.picture = Phase8::kYellowOff, .x = 500, .y = 640, .keep = Keep::YellowLamp},
    {.picture = Phase8::kGreenOn, .x = 500, .y = 575, .keep = Keep::GreenLamp},
    {.picture = "Phase8_walk.png", .x = 406, .y = 525, .hidden = true, .keep = Keep::WalkSign},
};

constexpr const char* kHandPicture = "Ph7_Indication_Hand.png";
constexpr float kHandX = 550, kHandY = 655, kHandPokeX = 540, kHandPokeTime = 0.2f;
constexpr float kHandStartX = 100000;  // off-screen until touch comes on

// --- Sounds ---------------------------------------------------------------------------

struct Prompt {
  const char* file;
  float seconds;
};
// One after the other from entry: the engine sound runs while the bus passes.
constexpr Prompt kOpening[] = {
    {"P8_hey the kids wants to cross the road let's help them.mp3", 2.5f},
    {"P8_observe the signal .mp3", 2.0f},
    {"P8_when the signal is red you need to stop .mp3", 2.5f},
    {" bus start.mp3", 12.0f},
    {"P8_traffic light blink.mp3", 0.5f},
};
constexpr const char* kGreenSignal = "P8_it's a green signal you can walk .mp3";
// Counted from entry, 20 s falls after the bus has jumped back (19.06 s) and before its stop sound
// (21.06 s).
constexpr float kGreenSignalDelay = 20.0f;
constexpr const char* kBusStopSound = "P8_Bus stop.mp3";
constexpr const char* kTapSound = "other button.mp3";
constexpr const char* kGoodJob = "P8_good job .mp3";
constexpr const char* kBlinkSound = "P8_traffic light blink.mp3";
constexpr const char* kEngineSound = " bus start.mp3";
constexpr const char* kBurstSound = "particle 3.mp3";
constexpr const char* kBurst = "Complete_Phase.plist";

// --- The bus ----------------------------------------------------------------------------

constexpr float kBusX = 10, kBusY = 320;
constexpr float kBusAwayX = 1500;
// From entry: 7.05 + 12.0 + 0.01 + 2.0 = 21.06 s until the stop sound. The 7.05 s start lies just
// behind the first three prompts (2.5 + 2.0 + 2.5 = 7.0 s), so the bus sets off as its engine
// sound begins.
constexpr float kBusEnterDelay = 7.05f, kBusPassTime = 12.0f, kBusJumpBack = 0.01f, kBusStandTime = 2.0f;
constexpr float kLeaveY = 259, kLeaveDelay = 0.7f, kLeaveTime = 5.0f, kBurstToMap = 2.0f;
constexpr float kShadowX = 53, kShadowY = 115;  // in the bus's own space

// --- The children -------------------------------------------------------------------------

struct ChildRow {
  const char* skeleton;
  bool idleLoops;  // the first "Idle" loops or plays once
  float x, y;
  int turn, nextTurn, walkZ;
  Vec2 firstLeg, secondLeg;   // both legs from the position at the tap
  const char* walkAnimation;  // what the walk timer sets again
};
// Indexed by Phase8::Child: boy_3, Girl_2, Girl_1.
// clang-format off
constexpr ChildRow kChildren[Phase8::kChildCount] = {
    {.skeleton = "boy_3", .idleLoops = true, .x = 730, .y = 490,
     .turn = Phase8::kTurnBoy3, .nextTurn = Phase8::kTurnNone, .walkZ = 6,
     .firstLeg = {-460, -320}, .secondLeg = {70, -340}, .walkAnimation = "Walk_"},
    {.skeleton = "Girl_2", .idleLoops = false, .x = 670, .y = 470,
     .turn = Phase8::kTurnGirl2, .nextTurn = Phase8::kTurnBoy3, .walkZ = 7,
     .firstLeg = {-440, -300}, .secondLeg = {-70, -340}, .walkAnimation = "Walk"},
    {.skeleton = "Girl_1", .idleLoops = false, .x = 610, .y = 450,
     .turn = Phase8::kTurnGirl1, .nextTurn = Phase8::kTurnGirl2, .walkZ = 8,
     .firstLeg = {-420, -320}, .secondLeg = {-200, -320}, .walkAnimation = "Walk"},
};
// clang-format on

// Each child's timers and the callbacks they run, in the same order.
struct ChildTimers {
  float blinkInterval, blinkAfterClap, moveInterval;
  SEL_SCHEDULE blink, move, walk, clap;
  SEL_CallFunc idle;  // the end of the walk
};
// clang-format off
const ChildTimers kTimers[Phase8::kChildCount] = {
    {.blinkInterval = 2.5f, .blinkAfterClap = 1.5f, .moveInterval = 8,
     .blink = schedule_selector(Phase8::Character1_EyeBlink),
     .move = schedule_selector(Phase8::Random_Character1_MoveLeftRight),
     .walk = schedule_selector(Phase8::Character1_WalkEyeBlink), .clap = schedule_selector(Phase8::Character1_Clap),
     .idle = callfunc_selector(Phase8::Character1_Idel)},
    {.blinkInterval = 3.5f, .blinkAfterClap = 2.0f, .moveInterval = 6,
     .blink = schedule_selector(Phase8::Character2_EyeBlink),
     .move = schedule_selector(Phase8::Random_Character2_MoveLeftRight),
     .walk = schedule_selector(Phase8::Character2_WalkEyeBlink), .clap = schedule_selector(Phase8::Character2_Clap),
     .idle = callfunc_selector(Phase8::Character2_Idel)},
    {.blinkInterval = 3.0f, .blinkAfterClap = 2.5f, .moveInterval = 10,
     .blink = schedule_selector(Phase8::Character4_EyeBlink),
     .move = schedule_selector(Phase8::Random_Character3_MoveLeftRight),
     .walk = schedule_selector(Phase8::Character4_WalkEyeBlink), .clap = schedule_selector(Phase8::Character4_Clap),
     .idle = callfunc_selector(Phase8::Character4_Idel)},
};
// clang-format on

constexpr int kTrack = game::kCharacterTrack;
constexpr const char* kIdleAnimation = "Idle";  // every child starts with it

}  // namespace

// --- Construction -------------------------------------------------------------------

bool Phase8::init() {
  if (!Screen::init()) return false;  // back key and touches off
  game::demoClass::PavoPromotion_HideMoreButton();
  crossingTurn = kTurnGirl1;

  // Building comes first: startTimeline runs actions on bus_ and stopSign_, and the idle timers
  // reach into children_.
  buildStreet();
  buildChildren();
  buildBus();
  startTimeline();
  for (int c = 0; c < kChildCount; ++c) startIdleLife(static_cast<Child>(c), false);

  settingsPanel_ = SettingPanel::create();
  addChild(settingsPanel_, kSettingsZ);
  finishEntry(kKeypadOnDelay);
  return true;
}

void Phase8::buildStreet() {
  for (const Piece& piece : kStreet) {
    Sprite* s = Sprite::create(piece.picture);
    s->setScale(game::SX(), game::SY());
    s->setPosition(P(piece.x, piece.y));
    s->setOpacity(piece.opacity);
    s->setVisible(!piece.hidden);
    addChild(s);
    switch (piece.keep) {
      case Keep::StopSign:
        stopSign_ = s;
        break;
      case Keep::RedLamp:
        redLamp_ = s;
        break;
      case Keep::YellowLamp:
        yellowLamp_ = s;
        break;
      case Keep::GreenLamp:
        greenLamp_ = s;
        break;
      case Keep::WalkSign:
        walkSign_ = s;
        break;
      case Keep::None:
        break;
    }
  }
  // The hand has its place from the start but stays far outside the picture; Touch_Enable brings
  // it in.
  hand_ = Sprite::create(kHandPicture);
  hand_->setScale(game::SX(), game::SY());
  hand_->setPosition(P(kHandStartX, kAway));
  hand_->setRotation(90);
  addChild(hand_, kHandZ);
}

void Phase8::buildChildren() {
  for (int c = 0; c < kChildCount; ++c) {
    const ChildRow& row = kChildren[c];
    // The girls' first "Idle" plays once; their first blink timer, at 3.5 s for Girl_2 and 3.0 s
    // for Girl_1, then queues a looping one.
    SkeletonAnimation* child =
        game::createCharacter(row.skeleton, kIdleAnimation, row.idleLoops, kChildScale * game::U(), 1.0f);
    child->setPosition(P(row.x, row.y));
    addChild(child, kChildZ);
    children_[c] = child;
  }
}

void Phase8::buildBus() {
  bus_ = game::createCharacter("bus", "Idle", true, game::U(), 1.0f);
  bus_->setPosition(P(kBusX, kBusY));
  addChild(bus_, kBusZ);
  Sprite* shadow = Sprite::create("phase_3_Bus_Shadow.png");
  // No screen factors here: as a child of the bus the shadow takes on the bus's scale and moves
  // with it.
  shadow->setPosition(kShadowX, kShadowY);
  bus_->addChild(shadow, -1);
}

void Phase8::startTimeline() {
  std::vector<FiniteTimeAction*> prompts;
  for (const Prompt& p : kOpening) prompts.push_back(game::SoundAction::create(p.file, p.seconds));
  runAction(Sequence::createWithVector(prompts));

  // The bus drives by, jumps back behind the left edge and stands at its start.
  bus_->runAction(Sequence::create(
      DelayTime::create(kBusEnterDelay), CallFunc::create(this, callfunc_selector(Phase8::YellowBusRunning)),
      MoveTo::create(kBusPassTime, P(kBusAwayX, kBusY)), Hide::create(), MoveTo::create(kBusJumpBack, P(kBusX, kBusY)),
      Show::create(), CallFunc::create(this, callfunc_selector(Phase8::BusStopAnimation)),
      MoveTo::create(kBusStandTime, P(kBusX, kBusY)), game::SoundAction::create(kBusStopSound, 1.0f),
      CallFunc::create(this, callfunc_selector(Phase8::Touch_Enable))));

  // The stop sign is only the carrier of this delay and sound, which run beside the prompt
  // sequence on the screen; the sign itself stays hidden.
  stopSign_->runAction(
      Sequence::create(DelayTime::create(kGreenSignalDelay), game::SoundAction::create(kGreenSignal, 2.5f)));
}

// Touch stays off because a tap before Touch_Enable could start a crossing while the bus is still
// driving by.
void Phase8::setTouchON() { setKeypadEnabled(true); }

// --- Stages ------------------------------------------------------------------------------

void Phase8::enterStage(Stage next) {
  stage_ = next;
  switch (next) {
    case Stage::kCrossing:
      setLamps(kRedOn, kGreenOff);
      hand_->setPosition(P(kHandX, kHandY));
      hand_->runAction(RepeatForever::create(Sequence::create(MoveTo::create(kHandPokeTime, P(kHandPokeX, kHandY)),
                                                              MoveTo::create(kHandPokeTime, P(kHandX, kHandY)))));
      setTouchEnabled(true);
      break;
    case Stage::kDeparting:
      depart();
      break;
    case Stage::kComplete:
      AudioEngine::instance().playEffect(kBurstSound);
      burst_ = ParticleSystem::create(kBurst);
      burst_->setScale(game::SX(), game::SY());
      burst_->setPosition(P(512, 384));
      addChild(burst_, kBurstZ);
      setTouchEnabled(false);
      break;
    case Stage::kWatching:  // where init leaves the screen
      break;
  }
}

// --- Bus and light -------------------------------------------------------------------

void Phase8::YellowBusRunning() { game::queueAnimation(bus_, "run", true, 0); }

void Phase8::BusStopAnimation() { game::queueAnimation(bus_, "Idle", true, 0); }

// Swaps pictures on the existing sprites. The yellow lamp takes no part and keeps the picture it
// was built with.
void Phase8::setLamps(const char* red, const char* green) {
  redLamp_->setTexture(red);
  greenLamp_->setTexture(green);
}

void Phase8::Touch_Enable() { enterStage(Stage::kCrossing); }

// --- Idle life -------------------------------------------------------------------------

void Phase8::startIdleLife(Child c, bool afterClap) {
  const ChildTimers& timers = kTimers[c];
  schedule(timers.blink, afterClap ? timers.blinkAfterClap : timers.blinkInterval);
  schedule(timers.move, timers.moveInterval);
}

void Phase8::stopIdleLife(Child c) {
  unschedule(kTimers[c].blink);
  unschedule(kTimers[c].move);
}

void Phase8::eyeBlink(Child c) {
  // The single blink is queued behind the current animation and the looping "Idle" behind the
  // blink, so the child always falls back to idling.
  game::queueAnimation(children_[c], "Idle_EB", false, 0);
  game::queueAnimation(children_[c], "Idle", true, 0);
}

void Phase8::happyMove(Child c) {
  game::queueAnimation(children_[c], "Happy", false, 0);
  game::queueAnimation(children_[c], "Idle", true, 0);
}

void Phase8::Character1_EyeBlink(float) { eyeBlink(kBoy3); }
void Phase8::Character2_EyeBlink(float) { eyeBlink(kGirl2); }
void Phase8::Character4_EyeBlink(float) { eyeBlink(kGirl1); }
void Phase8::Random_Character1_MoveLeftRight(float) { happyMove(kBoy3); }
void Phase8::Random_Character2_MoveLeftRight(float) { happyMove(kGirl2); }
void Phase8::Random_Character3_MoveLeftRight(float) { happyMove(kGirl1); }

// --- Crossing ----------------------------------------------------------------------------

// Touch comes on when the bus has stopped; a child starts crossing when it is
// its turn and it is not walking yet. Once the last child is across no one
// has the turn, and the burst turns touch off.
void Phase8::ccTouchesBegan(const TouchSet& touches) {
  const Vec2 p = touchPoint(touches);
  if (stage_ == Stage::kWatching || stage_ == Stage::kComplete) return;
  for (int c = 0; c < kChildCount; ++c) {
    const Child child = static_cast<Child>(c);
    if (!children_[c]->boundingBox().containsPoint(p)) continue;
    if (crossingTurn != kChildren[c].turn || isWalking(child)) continue;
    startCrossing(child);
    return;
  }
}

bool Phase8::isWalking(Child c) const { return children_[c]->numberOfRunningActions() != 0; }

void Phase8::ccTouchesMoved(const TouchSet& touches) { touchPoint(touches); }

void Phase8::ccTouchesEnded(const TouchSet& touches) { touchPoint(touches); }

void Phase8::startCrossing(Child c) {
  const ChildRow& row = kChildren[c];
  SkeletonAnimation* child = children_[c];
  AudioEngine::instance().playEffect(kTapSound);
  if (c == kGirl1) {
    hand_->stopAllActions();
    hand_->setPosition(kAway, kAway);
  }
  stopIdleLife(c);
  reorderChild(child, row.walkZ);
  child->stopAllActions();
  child->setAnimation(kTrack, "Walk", true);
  schedule(kTimers[c].walk, kWalkTurnInterval);

  const Vec2 at = child->getPosition();
  const float walkScale = kWalkScale * game::U();
  child->runAction(Sequence::create(
      Spawn::create(
          MoveTo::create(kFirstLegTime, {at.x + row.firstLeg.x * game::SX(), at.y + row.firstLeg.y * game::SY()}),
          ScaleTo::create(kFirstLegTime, walkScale)),
      Spawn::create(
          MoveTo::create(kSecondLegTime, {at.x + row.secondLeg.x * game::SX(), at.y + row.secondLeg.y * game::SY()}),
          ScaleTo::create(kSecondLegTime, walkScale)),
      CallFunc::create(this, kTimers[c].idle), game::SoundAction::create(kGoodJob, 1.0f)));
  scheduleOnce(kTimers[c].clap, kClapDelay);
}

void Phase8::walkOn(Child c) {
  // Runs on every tick, first 2.5 s after the tap. No nextTurn is kTurnGirl1, so once the turn has
  // left Girl_1 she cannot start again.
  crossingTurn = kChildren[c].nextTurn;
  children_[c]->setAnimation(kTrack, kChildren[c].walkAnimation, true);
}

void Phase8::Character1_WalkEyeBlink(float) { walkOn(kBoy3); }
void Phase8::Character2_WalkEyeBlink(float) { walkOn(kGirl2); }
void Phase8::Character4_WalkEyeBlink(float) { walkOn(kGirl1); }

void Phase8::Character1_Idel() { enterStage(Stage::kDeparting); }
void Phase8::Character2_Idel() { game::queueAnimation(children_[kGirl2], "Idle", true, 0); }
void Phase8::Character4_Idel() { game::queueAnimation(children_[kGirl1], "Idle", true, 0); }

void Phase8::clap(Child c) {
  unschedule(kTimers[c].walk);
  children_[c]->setAnimation(kTrack, "Claiping", true);
  startIdleLife(c, true);
}

void Phase8::Character1_Clap(float) {
  clap(kBoy3);
  setLamps(kRedOff, kGreenOn);
}
void Phase8::Character2_Clap(float) { clap(kGirl2); }
void Phase8::Character4_Clap(float) { clap(kGirl1); }

// --- Departure and completion ----------------------------------------------------------

void Phase8::depart() {
  // His clap falls on the frame his walk ends: "Idle" follows the clap
  // instead of cutting it off, so the last child claps as the others do.
  game::queueAnimation(children_[kBoy3], "Idle", true, 0);
  game::queueAnimation(bus_, "run", true, 0);
  // The engine sound starts after 0.5 + 0.2 = 0.7 s, the same moment kLeaveDelay lets the bus
  // move, and lasts its 5 s drive.
  runAction(Sequence::create(DelayTime::create(0.5f), game::SoundAction::create(kBlinkSound, 0.2f),
                             game::SoundAction::create(kEngineSound, 5.0f)));
  reorderChild(bus_, kBusLeavingZ);  // behind the children
  // The burst comes 0.7 + 5.0 = 5.7 s after boy_3's arrival and the map 2 s later, at 7.7 s.
  bus_->runAction(Sequence::create(DelayTime::create(kLeaveDelay), MoveTo::create(kLeaveTime, P(kBusAwayX, kLeaveY)),
                                   CallFunc::create(this, callfunc_selector(Phase8::CompletePartical)),
                                   DelayTime::create(kBurstToMap),
                                   CallFunc::create(this, callfunc_selector(Phase8::navigate))));
}

void Phase8::CompletePartical() { enterStage(Stage::kComplete); }

void Phase8::navigate() { game::navigateToMap(this, settingsPanel_); }

void Phase8::keyBackClicked() { game::backKeyToMap(this); }

GAME_REGISTER_SCREEN(Phase8);
