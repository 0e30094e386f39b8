#include "activities/bus_race/phase9.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "app/demo_class.h"
#include "app/globals.h"
#include "engine/actions/actions.h"
#include "engine/audio/audio_engine.h"
#include "engine/director/director.h"
#include "engine/scene/particle_system.h"
#include "frame/character.h"
#include "frame/leaving.h"
#include "frame/screen_registry.h"
#include "frame/shared_actions.h"
#include "frame/transition.h"
#include "menus/setting_panel.h"

using namespace eng;
using game::P;

namespace {

// --- The road: tiles of the scrolling road layer, left to right -------------------

constexpr const char* kMiddleTile = "Phase9_midlebg.png";
constexpr float kRoadY = 384;
constexpr float kTileWidth = 1024;
constexpr int kMiddleTiles = 13;
constexpr float kFirstMiddleX = 1324;
constexpr float kFinishGap = 400;  // the finish picture stands this far right of the last tile

// --- Controls ---------------------------------------------------------------------

constexpr const char* kPedalUp = "Phase9_gas.png";
constexpr const char* kPedalDown = "Phase_9_Accelater_down.png";
constexpr float kStickMoveTime = 0.2f;
constexpr float kTapPromptDelay = 0.5f, kTapPromptTime = 2.0f;  // after the last countdown picture
constexpr float kBlinkInterval = 3.0f;
constexpr float kPopupDelay = 1.0f;

// Stick height and tilt per gear (1..4).
struct GearPlace {
  float y, rotation;
};
// Indexed by gear - 1, like kEngineLoops: gear 1 is the lowest place at 70, gear 4 the highest at
// 276.
constexpr GearPlace kGearPlaces[Phase9::kGearCount] = {{70, -20}, {145, -10}, {226, 10}, {276, 20}};

constexpr const char* kEngineLoops[Phase9::kGearCount] = {"P9_first speed.mp3", "P9_second speed.mp3",
                                                          "P9_third speed.mp3", "P9_forth speed.mp3"};

// --- Progress display: bars and icons at the top ------------------------------------

struct ProgressRow {
  const char* picture;
  float x, y;
  int z;
  bool bar = false;   // a progress timer of the picture
  bool icon = false;  // scale 1 instead of the bars' (0.6, 1)
};
constexpr ProgressRow kProgressRows[] = {
    {.picture = "Bus_1_Progress_Back.png", .x = 342, .y = 680, .z = 40},
    {.picture = "Bus_1_Progress.png", .x = 342, .y = 680, .z = 40, .bar = true},  // pink bus
    {.picture = "Progress_Bus2.png", .x = 100, .y = 680, .z = 41, .icon = true},
    {.picture = "Bus2-Progress_back.png", .x = 342, .y = 720, .z = 40},
    {.picture = "Bus2-Progress.png", .x = 342, .y = 720, .z = 40, .bar = true},  // child's bus
    {.picture = "Progress_Bus1.png", .x = 100, .y = 720, .z = 41, .icon = true},
};
// An index into kProgressRows. Adding or moving rows above it means changing this too, or the pink
// bus's progress goes to the wrong bar.
constexpr int kPinkBarRow = 1;  // the other bar is the child's
constexpr int kBarTag = 1;
constexpr float kBarScaleX = 0.6f;

constexpr float kBusScale = 0.7f;
constexpr float kAway = 10000;  // far outside the screen

// The point must be in the space of the node's parent, as the bounding box is. A null node
// contains nothing.
bool contains(const Node* node, Vec2 p) { return node && node->boundingBox().containsPoint(p); }

}  // namespace

// --- Construction -------------------------------------------------------------------

bool Phase9::init() {
  if (!Screen::init()) return false;  // back key and touches off
  game::demoClass::PavoPromotion_HideMoreButton();
  windowSize_ = My_ScreenSize;
  game::demoClass::setMultiTouchOn(true);

  buildRoad();
  buildBuses();
  buildControls();
  scheduleUpdate();

  countdown = Sprite::create("countDown1.png");
  countdown->setScale(game::SX(), game::SY());
  countdown->setPosition(kAway, kAway);
  addChild(countdown, kCountdownZ);

  settings_panel = SettingPanel::create();
  addChild(settings_panel, kSettingsZ);

  runAction(Sequence::create(game::SoundAction::create("P9_it's a bus racing time.mp3", kIntroVoice1),
                             game::SoundAction::create("P9_let's race .mp3", kIntroVoice2),
                             CallFunc::create(this, callfunc_selector(Phase9::fun_CallCountDown_Once))));
  Complete_Popup();
  buildProgress();

  schedule(schedule_selector(Phase9::EyeBlink), kBlinkInterval);
  finishEntry(kTouchOnDelay);
  return true;
}

// --- Stages -----------------------------------------------------------------------------

void Phase9::enterStage(Stage next) {
  stage_ = next;
  switch (next) {
    case Stage::kCountdown:
      schedule(schedule_selector(Phase9::fun_CallCountDown), kCountdownInterval);
      break;
    case Stage::kRacing:
      Screen::setTouchON();
      break;
    case Stage::kWon:
      player_bus->setAnimation(game::kCharacterTrack, "Idle", true);
      celebrate();
      showResult(true);
      settings_panel->getSettingsItem()->setEnabled(false);
      break;
    case Stage::kLost:
      showResult(false);
      break;
    case Stage::kIntroduction:  // init starts it: the spoken lines run as an action
      break;
  }
}

void Phase9::buildRoad() {
  road_layer = Layer::create();
  addChild(road_layer, 0);
  auto tile = [this](const char* picture, float x) {
    Sprite* s = Sprite::create(picture);
    s->setScale(game::SX(), game::SY());
    s->setPosition(P(x, kRoadY));
    road_layer->addChild(s);
  };
  tile(kMiddleTile, -512);
  tile("Phase9_startbg.png", kStartX);
  float x = kFirstMiddleX;
  for (int i = 0; i < kMiddleTiles; ++i, x += kTileWidth) tile(kMiddleTile, x);
  // The loop leaves x one tile too far: 1324 + 13 * 1024 = 14636. The last middle tile is
  // therefore at 13612, the finish picture at 14012 and the closing tile at 15036.
  const float lastTile = x - kTileWidth;
  tile("Phase9_finishbg.png", lastTile + kFinishGap);
  tile(kMiddleTile, lastTile + kFinishGap + kTileWidth);
}

// Buses and camera target are children of the road layer, so their positions are places on the
// road and do not change when the layer scrolls.
void Phase9::buildBuses() {
  const float scale = kBusScale * game::U();
  pink_bus = game::createCharacter("bus_pink", "Idle", true, scale, 1.0f);
  pink_bus->setPosition(P(kBusStartX, kPinkY));
  road_layer->addChild(pink_bus);
  player_bus = game::createCharacter("bus", "Idle", true, scale, 1.0f);
  player_bus->setPosition(P(kBusStartX, kPlayerY));
  road_layer->addChild(player_bus);

  camera_target = Sprite::create("hidden copy.png");
  camera_target->setScale(game::SX(), game::SY());
  camera_target->setPosition(P(kBusStartX, kPlayerY));
  camera_target->setVisible(false);
  road_layer->addChild(camera_target);
  followCamera();
}

// The controls go into the scene, not the road layer, so they stay put on screen while the road
// scrolls.
void Phase9::buildControls() {
  auto control = [this](const char* picture, float x, float y) {
    Sprite* s = Sprite::create(picture);
    s->setScale(game::SX(), game::SY());
    s->setPosition(P(x, y));
    addChild(s);
    return s;
  };
  gas_pedal = control(kPedalUp, 140, 80);
  control("phase_9_Gear_Box_Partical.png", 942, 170);
  gear_stick = control("Phase9_handle.png", kStickX, kGearPlaces[0].y);
  // Anchored at the middle of its right edge, so a tilt turns the stick about that end.
  gear_stick->setAnchorPoint({1, 0.5f});
  gear_stick->setRotation(kGearPlaces[0].rotation);
  gear_box = control("Phase9_gear_box.png", 920, 170);  // drawn over the stick
}

void Phase9::buildProgress() {
  for (int row = 0; row < static_cast<int>(std::size(kProgressRows)); ++row) {
    const ProgressRow& r = kProgressRows[row];
    Node* node = nullptr;
    if (r.bar) {
      ProgressTimer* bar = ProgressTimer::create(Sprite::create(r.picture));
      bar->setType(ProgressTimer::Type::Bar);
      // The midpoint at the left edge and a change rate in x alone make the bar fill from left to
      // right.
      bar->setMidpoint({0, 0.5f});
      bar->setBarChangeRate({1, 0});
      bar->setPercentage(0);
      bar->setTag(kBarTag);
      (row == kPinkBarRow ? pink_bar : player_bar) = bar;
      node = bar;
    } else {
      node = Sprite::create(r.picture);
    }
    node->setScale((r.icon ? 1.0f : kBarScaleX) * game::SX(), game::SY());
    node->setPosition(P(r.x, r.y));
    addChild(node, r.z);
  }
}

// The popup is built complete at the start but kept out of view; PopUp_Opne only has to move the
// layer to 0, 0.
void Phase9::Complete_Popup() {
  popup_layer = Layer::create();
  popup_layer->setPosition(kPopupAwayXY, kPopupAwayXY);
  addChild(popup_layer, kPopupZ);
  for (const char* picture : {"Complete_PopupBg.png", "Pop.png"}) {
    Sprite* s = Sprite::create(picture);
    s->setScale(game::SX(), game::SY());
    s->setPosition(P(512, 384));
    popup_layer->addChild(s);
  }
  // The text is just a starting value; showResult sets the one that fits the result.
  result_label = LabelTTF::create(kWon, "Felt", 90);
  result_label->setColor({255, 0, 0});
  result_label->setScale(game::SX(), game::SY());
  result_label->setPosition(P(512, 464));
  popup_layer->addChild(result_label);

  struct Button {
    const char* picture;
    float x;
    SEL_MenuHandler handler;
  };
  const Button buttons[] = {{"Setting_menu.png", 412, menu_selector(Phase9::LevelCall)},
                            {"Setting_replay.png", 612, menu_selector(Phase9::ReplayCall)}};
  for (const Button& b : buttons) {
    MenuItemImage* item = MenuItemImage::create(b.picture, b.picture, this, b.handler);
    item->setScale(game::U());
    Menu* menu = Menu::create({item});
    menu->setPosition(P(b.x, 300));
    popup_layer->addChild(menu);
  }
}

// --- Introduction and countdown -------------------------------------------------------

void Phase9::fun_CallCountDown_Once() { enterStage(Stage::kCountdown); }

void Phase9::fun_CallCountDown(float) {
  char picture[32], sound[40];
  std::snprintf(picture, sizeof picture, "countDown%d.png", countdown_step);
  std::snprintf(sound, sizeof sound, "CountDown_SOund%d.m4a", countdown_step);
  countdown->setPosition(P(512, 384));
  countdown->setTexture(picture);
  AudioEngine::instance().playEffect(sound);
  ++countdown_step;
  if (countdown_step != kCountdownSteps + 1) return;

  runAction(Sequence::create(DelayTime::create(kTapPromptDelay),
                             game::SoundAction::create("P9_tap on the accelarator .mp3", kTapPromptTime)));
  pink_bus->setAnimation(game::kCharacterTrack, "run", true);
  unschedule(schedule_selector(Phase9::fun_CallCountDown));
  countdown->runAction(Sequence::create(DelayTime::create(kPinkStartDelay), Hide::create(),
                                        Place::create({kAway, kAway}),
                                        CallFunc::create(this, callfunc_selector(Phase9::Touch_Enable))));
}

void Phase9::setTouchON() { enterStage(Stage::kRacing); }

// Starts the pink bus: one step in every kPinkInterval, repeated until finishPinkBus stops it,
// with its bar refreshed at the same interval.
void Phase9::Touch_Enable() {
  pink_bus->runAction(RepeatForever::create(MoveBy::create(kPinkInterval, {kPinkStep * game::SX(), 0})));
  schedule(schedule_selector(Phase9::PinkBusProgress), kPinkInterval);
}

// x is a position in the road layer, and kProgressLength scaled to the screen is a full bar. Half
// that length gives 50; anything beyond it stays at 100.
float Phase9::percentOf(float x) const { return std::min(100.0f, x * 100 / (kProgressLength * game::SX())); }

void Phase9::PinkBusProgress(float) {
  pink_percent = percentOf(pink_bus->getPositionX());
  pink_bar->setPercentage(pink_percent);
}

// --- Driving -----------------------------------------------------------------------------

float Phase9::finishX() const { return windowSize_.width / 1024 * kFinishX; }

// In a window 1024 wide with the target at 300, the layer goes to 212, and the target appears at
// 300 + 212 = 512.
void Phase9::followCamera() {
  // The target stays at the horizontal centre; the road never moves vertically.
  const float centre = Director::instance().getWinSize().width / 2;
  road_layer->setPosition(centre - camera_target->getPositionX(), 0);
}

void Phase9::update(float) {
  const float finish = finishX();
  if (pedal_down && player_bus->getPositionX() < finish) {
    if (!engineLoopOn_) {
      stopsound();
      speed_loop_id[speed_sound - 1] = AudioEngine::instance().playEffect(kEngineLoops[speed_sound - 1], true);
      engineLoopOn_ = true;
    }
    const float step = windowSize_.width / 1024 * kStepPerGear * static_cast<float>(gear);
    for (Node* n : {static_cast<Node*>(camera_target), static_cast<Node*>(player_bus)})
      n->setPositionX(n->getPositionX() + step);
    player_percent = percentOf(player_bus->getPositionX());
    player_bar->setPercentage(player_percent);
  }
  followCamera();

  // Both buses past the line in the same frame count as a win for the child:
  // only a pink bus that finished in an earlier frame beats it.
  if (pedal_down && player_bus->getPositionX() >= finish && stage_ == Stage::kRacing) enterStage(Stage::kWon);

  if (pink_bus->getPositionX() > finish && !pinkFinished_) {
    finishPinkBus();
    if (player_bus->getPositionX() < finish && stage_ != Stage::kWon) enterStage(Stage::kLost);
  }
}

// Shared by both results. The pink bar freezes here, yet after a win the pink bus itself drives on
// until update sees it past the line.
void Phase9::showResult(bool childWon) {
  stopsound();
  if (childWon)
    SoundYouWon();
  else
    SoundYouLost();
  unschedule(schedule_selector(Phase9::PinkBusProgress));
  settings_panel->HideSettingPanel();
  result_label->setString(childWon ? kWon : kLost);
  setTouchEnabled(false);
}

void Phase9::finishPinkBus() {
  // Once: queuing every frame would grow the track's queue without end.
  pinkFinished_ = true;
  pink_bus->stopAllActions();
  game::queueAnimation(pink_bus, "Idle", true, 0);
}

void Phase9::celebrate() {
  AudioEngine::instance().playEffect("particle 3.mp3");
  ParticleSystem* burst = ParticleSystem::create("Complete_Phase.plist");
  burst->setScale(game::U());
  burst->setDuration(0.8f);
  burst->setPosition(P(512, 768));
  addChild(burst, kPopupZ);
}

// Repeats while the pedal is up, as run_eyeblink does while it is down. pressPedal and
// releasePedal swap the two timers so that they do not queue opposing animations.
void Phase9::EyeBlink(float) { game::queueAnimation(player_bus, "Idle", true, 0); }

void Phase9::run_eyeblink(float) { game::queueAnimation(player_bus, "run", true, 0); }

void Phase9::stopsound() {
  // An id of 0 means no loop is held for that gear, so a repeated call has nothing to stop.
  for (unsigned& id : speed_loop_id) {
    if (id) AudioEngine::instance().stopEffect(id);
    id = 0;
  }
}

// --- Result --------------------------------------------------------------------------------

void Phase9::SoundYouWon() { announce("you_won.mp3"); }

void Phase9::SoundYouLost() { announce("you_lost.mp3"); }

void Phase9::announce(const char* sound) {
  setTouchEnabled(false);
  gear = 0;
  AudioEngine::instance().playEffect(sound);
  scheduleOnce(schedule_selector(Phase9::PopUp_Opne), kPopupDelay);
}

void Phase9::PopUp_Opne(float) { popup_layer->setPosition(0, 0); }

void Phase9::LevelCall(Ref*) {
  game::leaveScreen(this, &game::mapScene, game::Arrival::RoundFade, 1.0f, [this] {
    setKeypadEnabled(false);
    AudioEngine::instance().playEffect("tap button.mp3");
  });
}

void Phase9::ReplayCall(Ref*) {
  game::leaveScreen(this, &Phase9::scene, game::Arrival::AtOnce, 0,
                    [] { AudioEngine::instance().playEffect("tap button.mp3"); });
}

void Phase9::keyBackClicked() { game::backKeyToMap(this); }

// --- Pedal and gear stick ----------------------------------------------------------------

void Phase9::pressPedal() {
  gear = 1;
  gear_stick->stopAllActions();
  gear_stick->setPosition(P(kStickX, kGearPlaces[0].y));
  gear_stick->setRotation(kGearPlaces[0].rotation);
  pedal_down = true;
  unschedule(schedule_selector(Phase9::EyeBlink));
  gas_pedal->setTexture(kPedalDown);
  game::queueAnimation(player_bus, "run", true, 0);
  schedule(schedule_selector(Phase9::run_eyeblink), kBlinkInterval);
}

void Phase9::releasePedal() {
  gas_pedal->setTexture(kPedalUp);
  gear_stick->stopAllActions();
  gear_stick->runAction(MoveTo::create(kStickMoveTime, P(kStickX, kGearPlaces[0].y)));
  gear_stick->setRotation(kGearPlaces[0].rotation);
  stopsound();
  pedal_down = false;
  game::queueAnimation(player_bus, "Idle", true, 0);
  unschedule(schedule_selector(Phase9::run_eyeblink));
  schedule(schedule_selector(Phase9::EyeBlink), kBlinkInterval);
  gear = 1;
  speed_sound = 1;
  engineLoopOn_ = false;
}

void Phase9::shiftTo(int newGear) {
  AudioEngine::instance().playEffect("P9_gear change.mp3");
  gear = newGear;
  speed_sound = newGear;
  engineLoopOn_ = false;
  const GearPlace& place = kGearPlaces[newGear - 1];
  gear_stick->stopAllActions();
  gear_stick->runAction(MoveTo::create(kStickMoveTime, {gear_stick->getPositionX(), place.y * game::SY()}));
  gear_stick->setRotation(place.rotation);
  gear_drag = false;
}

// Touch is on only while racing; the popup's menus take their own touches.
void Phase9::ccTouchesBegan(const TouchSet& touches) {
  if (stage_ != Stage::kRacing) return;
  touch_count += static_cast<int>(touches.size());
  touch_point = touchPoint(touches);
  if (contains(gas_pedal, touch_point) && !pedal_down) pressPedal();
  if (contains(gear_stick, touch_point)) {
    on_stick = true;
    gear_drag = true;
    gear_drag_start = touch_point;
    stickTouchId_ = touches.front()->getID();
  }
}

void Phase9::ccTouchesMoved(const TouchSet& touches) {
  if (stage_ != Stage::kRacing) return;
  touch_point = touchPoint(touches);
  if (gear_drag) {
    // The finger that began on the stick shifts, whichever finger the event
    // lists first (a host may report every finger down in one move event).
    auto stick =
        std::find_if(touches.begin(), touches.end(), [this](const Touch* t) { return t->getID() == stickTouchId_; });
    if (stick != touches.end()) {
      const Vec2 p = convertToNodeSpace(Director::instance().convertToGL((*stick)->getLocationInView()));
      const float dy = p.y - gear_drag_start.y;
      const float threshold = kShiftThreshold * game::SY();
      if (dy > threshold && gear >= 1 && gear < kGearCount)
        shiftTo(gear + 1);
      else if (-dy > threshold && gear > 1)
        shiftTo(gear - 1);
    }
  }
  if (pedal_down && !on_stick && touch_count != 2 && !contains(gas_pedal, touch_point)) releasePedal();
}

void Phase9::ccTouchesEnded(const TouchSet& touches) {
  if (stage_ != Stage::kRacing) return;
  // Fingers lifted in this event, never below zero.
  touch_count = std::max(0, touch_count - static_cast<int>(touches.size()));
  on_stick = false;
  touch_point = touchPoint(touches);
  if (gear_drag) {
    gear_drag = false;
    return;
  }
  if (pedal_down && contains(gas_pedal, touch_point) && touches.size() == 1) releasePedal();
}

GAME_REGISTER_SCREEN(Phase9);
