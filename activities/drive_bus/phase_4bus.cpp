// Drive Bus: the scene, the start, steering, the gear, the road animation and
// the dashboard buttons. Hurdles, stops and passengers are in
// phase_4bus_route.cpp.
#include "activities/drive_bus/phase_4bus.h"

#include <cmath>

#include "activities/drive_bus/drive_bus_layout.h"
#include "app/demo_class.h"
#include "app/globals.h"
#include "engine/actions/actions.h"
#include "engine/audio/audio_engine.h"
#include "engine/director/director.h"
#include "engine/render/texture.h"
#include "frame/leaving.h"
#include "frame/screen_registry.h"
#include "menus/setting_panel.h"

using namespace eng;
using game::P;
using namespace drive_bus;

namespace {

// Frames of the road animation, in the order played.
constexpr const char* kRoadFrames[] = {"Background2Phase4.png", "Background3Phase4.png", "Background1Phase4.png"};
// Seconds per road frame in gears 1..4.
constexpr float kRoadFrameTime[Phase_4Bus::kGears] = {0.4f, 0.3f, 0.2f, 0.1f};

// Steering steps by the distance d the finger moved since the previous event:
// rows up to `maxDistance`; a longer move does not turn the wheel.
struct SteerStep {
  // Inclusive bound, compared with a distance cut to whole points: a move of 9.8 counts as 9 and
  // stays in the first row.
  int maxDistance;
  float degrees, points;
};
// steer takes the first row that fits, so the rows must stay in rising order. A move of 25 points
// picks {29, 9, 21}: the wheel turns 9 degrees and the scene shifts 21 points sideways.
constexpr SteerStep kSteerSteps[] = {{9, 3, 7}, {19, 6, 14}, {29, 9, 21}, {39, 12, 28}};

// The three dashboard buttons on the wheel, in tag order 403..405.
struct WheelButton {
  const char* picture;
  const char* greenPicture;  // indicators only
  float x, y;                // menu position in the wheel
};
constexpr WheelButton kWheelButtons[] = {
    {.picture = "HornPhase4.png", .greenPicture = nullptr, .x = 137, .y = 145},
    {.picture = "left -arrowPhase4.png", .greenPicture = "left-arrow-greenPhase4.png", .x = 52, .y = 140},
    {.picture = "Right_ArrowPhase4.png", .greenPicture = "Right_Arrow-greenPhase4.png", .x = 220, .y = 140},
};
// The indicator's time equals its two 0.2 s scalings, so a new tap finds the animation finished.
constexpr float kHornRearm = 0.5f, kIndicatorRearm = 0.4f;

constexpr float kPulseStart = 2.0f;
// One pulse lasts 0.5 s, so the invitation to tap the wheel runs for 500 s unless the start stops
// it.
constexpr unsigned kPulseCount = 1000;
constexpr float kKnobMoveTime = 0.2f;
constexpr float kRoadRestartDelay = 0.5f;

}  // namespace

// --- Construction ------------------------------------------------------------------

bool Phase_4Bus::init() {
  if (!Screen::init()) return false;  // back key and touches off
  game::demoClass::setMultiTouchOn(true);
  game::demoClass::PavoPromotion_HideMoreButton();

  // Character1_Done outlives the scene. A value of 2 resumes with the third child waiting; 4, left
  // by a finished route, falls outside the range and starts again from none.
  passengerIndex = (Character1_Done >= 1 && Character1_Done <= 3) ? Character1_Done : 0;

  // The order matters: the knob and the seat pictures become children of the dashboard, and the
  // waiting children become children of the stop sign that buildRoute makes.
  buildCabin();
  buildRoute();
  buildGear();
  buildPassengers();

  AudioEngine::instance().playEffect("let's drive the bus.mp3");
  scheduleOnce(schedule_selector(Phase_4Bus::firstSound), 2.01f);

  setTouchEnabled(true);
  for (Menu* menu : menus_) menu->setEnabled(true);
  settingsPanel_ = SettingPanel::create();
  addChild(settingsPanel_, kSettingsZ);
  finishEntry(1.0f);
  return true;
}

void Phase_4Bus::buildCabin() {
  // A crash builds the scene anew while the drive's road frames are still
  // cached: held from here, they are not let go with the old scene and
  // decoded again on this thread when the bus next moves. (Built from the
  // map, the frames not cached yet come decoded ahead when first shown.)
  for (const char* frame : kRoadFrames)
    if (Texture2D* t = TextureCache::instance().textureForKey(frame)) roadFrames_.emplace_back(t);
  road_ = Sprite::create(kRoadFrames[2]);
  road_->setPosition(P(kRoadX, kRoadY));
  road_->setScale(game::SX(), game::SY());
  addChild(road_, kRoadZ);

  dashboard_ = Sprite::create("Inner_View-body-ipadPhase4.png");
  dashboard_->setPosition(P(512, 384));
  dashboard_->setScale(game::SX(), game::SY());
  addChild(dashboard_, kDashboardZ);

  Sprite* seats = Sprite::create("SeatsPhase4.png");
  seats->setPosition(59, 571);
  dashboard_->addChild(seats);

  buildWheel();

  touchProbe_ = Sprite::create("hidden copy.png");
  touchProbe_->setPosition(kTouchProbeStart);
  touchProbe_->setVisible(false);
  dashboard_->addChild(touchProbe_);
}

void Phase_4Bus::buildWheel() {
  wheel_ = Sprite::create("Steering_WheelPhase4.png");
  wheel_->setPosition(kWheelAt);
  dashboard_->addChild(wheel_);
  // The pulse runs on the wheel itself; the start stops it and restores scale 1.
  wheel_->runAction(Sequence::create(
      DelayTime::create(kPulseStart),
      Repeat::create(Sequence::create(ScaleTo::create(0.25f, 0.97f), ScaleTo::create(0.25f, 1.0f)), kPulseCount)));

  for (int i = 0; i < 3; ++i) {
    const WheelButton& b = kWheelButtons[i];
    MenuItemImage* item =
        MenuItemImage::create(b.picture, b.picture, this, menu_selector(Phase_4Bus::menuActionPhase4));
    // menuActionPhase4 turns the tag back into the index, 403 to 0 and 405 to 2.
    item->setTag(kHornTag + i);
    Menu* menu = Menu::create({item});
    menu->setPosition(b.x, b.y);
    wheel_->addChild(menu);
    buttons_[i] = item;
    menus_[i] = menu;
  }
  // Only the picture is made transparent; the item stays in its menu with its callback.
  buttons_[0]->setOpacity(0);  // the horn is the wheel's own centre
}

void Phase_4Bus::buildGear() {
  Sprite* box = Sprite::create("Gear_Box_Partical.png");
  box->setPosition(P(885, 570));
  box->setScale(game::SX(), game::SY());
  addChild(box, kRoadZ);

  knob_ = Sprite::create("GearPhase4.png");
  // The first slot matches the initial value of gear; knob and gear must change together.
  knob_->setPosition(kKnobX, kGearSlotY[0]);
  dashboard_->addChild(knob_);

  Sprite* gate = Sprite::create("Gear_2Phase4.png");
  gate->setPosition(860, 570);
  dashboard_->addChild(gate);
}

void Phase_4Bus::setTouchON() { setKeypadEnabled(true); }

void Phase_4Bus::firstSound(float) { AudioEngine::instance().playEffect("drive it carefully .mp3"); }

void Phase_4Bus::keyBackClicked() { game::backKeyToMap(this); }

void Phase_4Bus::navigate(float) { game::navigateToMap(this, settingsPanel_, 1.0f); }

// --- Touches -----------------------------------------------------------------------

Vec2 Phase_4Bus::touchInDashboard(const TouchSet& touches) { return touchPointIn(touches, dashboard_); }

void Phase_4Bus::ccTouchesBegan(const TouchSet& touches) {
  if (!touches.empty()) lastBeganFinger_ = touches.front()->getID();
  const Vec2 onScene = touchPoint(touches);
  const Vec2 p = touchInDashboard(touches);
  switch (stage_) {
    case Stage::kWaitingForStart:
      if (wheel_->boundingBox().containsPoint(p)) {
        enterStage(Stage::kDriving);
        return;
      }
      break;
    case Stage::kAtStop:
      armGearDrag(p);
      for (int i = 1; i <= kPassengers; ++i) {
        Sprite* picture = passengerPictures_[i - 1];
        if (picture->boundingBox().containsPoint(onScene) && passengerIndex == i && pictureShown(i) && pickupAllowed_) {
          pickUp(i);
          break;
        }
      }
      break;
    case Stage::kDriving:
    case Stage::kCrashed:
      armGearDrag(p);
      break;
    case Stage::kComplete:  // touches are off by now
      return;
  }
  touchProbe_->setPosition(p);
}

// The picture of child i is shown full size (pulsing above it) once the bus
// stands at its stop, and scaled to nothing when it is aboard.
bool Phase_4Bus::pictureShown(int i) const {
  return passengerPictures_[i - 1]->getScaleX() >= game::SX() - kScaleSlack;
}

void Phase_4Bus::armGearDrag(Vec2 p) {
  if (!knob_->boundingBox().containsPoint(p)) return;
  gearDragArmed = true;
  gearDragStart_ = p;
  gearFinger_ = lastBeganFinger_;
}

namespace {
const Touch* findFinger(const TouchSet& touches, int id) {
  for (const Touch* t : touches)
    if (t->getID() == id) return t;
  return nullptr;
}
}  // namespace

void Phase_4Bus::ccTouchesMoved(const TouchSet& touches) {
  if (touches.empty()) return;
  // With multi-touch on, the gear follows the finger that grabbed the knob
  // and the wheel any other finger (or that one, when it moves alone).
  const Touch* gearTouch = gearDragArmed ? findFinger(touches, gearFinger_) : nullptr;
  const Touch* steerTouch = touches.front();
  if (gearDragArmed)
    for (const Touch* t : touches)
      if (t->getID() != gearFinger_) {
        steerTouch = t;
        break;
      }
  auto inDashboard = [this](Vec2 view) {
    return dashboard_->convertToNodeSpace(Director::instance().convertToGL(view));
  };

  if (gearTouch) {
    const float dy = inDashboard(gearTouch->getLocationInView()).y - gearDragStart_.y;
    const float threshold = kShiftDistance * game::SY();
    if (dy > threshold && gear < kGears)
      shiftTo(gear + 1);
    else if (-dy > threshold && gear > 1)
      shiftTo(gear - 1);
    if (moving) {
      // The road picks the new frame time up when it restarts.
      road_->stopAllActions();
      scheduleOnce(schedule_selector(Phase_4Bus::roadAnimationMethod), kRoadRestartDelay);
    }
  }
  const TouchSet steering{const_cast<Touch*>(steerTouch)};
  touchPoint(steering);
  const Vec2 c = touchInDashboard(steering);
  steer(c, inDashboard(steerTouch->getPreviousLocationInView()));
  touchProbe_->setPosition(c);
}

void Phase_4Bus::ccTouchesEnded(const TouchSet& touches) {
  touchPoint(touches);
  // A drag that ended without a shift does not carry over to the next touch;
  // another finger's lift leaves it armed.
  if (findFinger(touches, gearFinger_)) gearDragArmed = false;
}

// --- Start, road and gear ---------------------------------------------------------------

void Phase_4Bus::stopBusSound(float) { moving = true; }

void Phase_4Bus::stopEngineSound() {
  // Zero stands for no engine sound, which makes repeated calls harmless.
  if (engineSoundId_) AudioEngine::instance().stopEffect(engineSoundId_);
  engineSoundId_ = 0;
}

void Phase_4Bus::roadAnimationMethod(float) {
  // One engine sound at a time, so that stopping it silences the bus.
  stopEngineSound();
  engineSoundId_ = AudioEngine::instance().playEffect("bus start.mp3");
  // The start sets moving at 0.2 s and calls this at 0.3 s; in the reverse order the sound would
  // play but the road would stand still.
  if (!moving) return;
  std::vector<std::string> frames(std::begin(kRoadFrames), std::end(kRoadFrames));
  // The three frames make a cycle of 1.2 s in gear 1 and 0.3 s in gear 4. The time is fixed when
  // the animation is made, so a new gear shows only after this method runs again.
  Animation* animation = Animation::create(frames, kRoadFrameTime[gear - 1]);
  road_->stopAllActions();
  road_->runAction(RepeatForever::create(Animate::create(animation)));
}

// newGear must be 1 to kGears, since it indexes kGearSlotY; both callers check this first. Gear 3,
// for example, sends the knob to y 600.
void Phase_4Bus::shiftTo(int newGear) {
  AudioEngine::instance().playEffect("P9_gear change.mp3");
  gear = newGear;
  knob_->stopAllActions();
  knob_->runAction(MoveTo::create(kKnobMoveTime, {knob_->getPositionX(), kGearSlotY[newGear - 1]}));
  // One drag gives one gear: the next shift needs a new touch on the knob.
  gearDragArmed = false;
}

// --- Steering -------------------------------------------------------------------------------

void Phase_4Bus::steer(Vec2 c, Vec2 previous) {
  // The probe still stands where the previous event left it.
  if (!wheel_->boundingBox().intersectsRect(touchProbe_->boundingBox())) return;
  // The whole distance, vertical part included, sets the size of the step; the direction comes
  // from x alone.
  const int d = static_cast<int>(std::hypot(c.x - previous.x, c.y - previous.y));
  const SteerStep* step = nullptr;
  for (const SteerStep& s : kSteerSteps)
    if (d <= s.maxDistance) {
      step = &s;
      break;
    }
  // A move of 40 points or more has no row, and a purely vertical one has no direction.
  if (!step || c.x == previous.x) return;
  const bool upperHalf = c.y >= wheel_->getPositionY();
  const bool right = c.x > previous.x;
  // Above the hub a move to the right turns the wheel clockwise, below it a move to the left does:
  // true when both flags agree.
  const bool clockwise = upperHalf == right;
  const float rotation = wheel_->getRotation();
  float shift = 0;
  // The limit decides whether a step may begin, not where it ends: from 57 degrees a step of 12
  // lands on 69, and after that only the other direction turns.
  if (clockwise && rotation < kWheelLimit) {
    wheel_->setRotation(rotation + step->degrees);
    shift = -step->points * game::SX();
  } else if (!clockwise && rotation > -kWheelLimit) {
    wheel_->setRotation(rotation - step->degrees);
    shift = step->points * game::SX();
  }
  if (shift == 0) return;
  // Road and hurdle layer shift together so that hurdles and the stop stay on the road. The bus
  // probe is in that layer too, so steering does not move a hurdle away from it; the wheel's angle
  // decides a hit.
  for (Node* n : {static_cast<Node*>(road_), static_cast<Node*>(hurdleLayer_)})
    n->setPositionX(n->getPositionX() + shift);
}

// --- Dashboard buttons and the sound gate ---------------------------------------------------

void Phase_4Bus::menuActionPhase4(Ref* sender) {
  auto* item = static_cast<MenuItemImage*>(sender);
  const int index = item->getTag() - kHornTag;
  if (index < 0 || index > 2 || !ready_[index]) return;
  ready_[index] = false;
  if (index == 0) {
    item->runAction(EaseElasticOut::create(
        Sequence::create(ScaleTo::create(0.2f, 1.0f), ScaleTo::create(0.1f, 1.1f), ScaleTo::create(0.1f, 1.0f))));
    scheduleOnce(schedule_selector(Phase_4Bus::schdeularForflag403), kHornRearm);
    // The horn is ready again after 0.5 s but the gate opens after 2 s, so taps in between animate
    // without a sound.
    SoundPlay4("bus horn.mp3", kGateDelay, false);
    return;
  }
  item->runAction(Sequence::create(ScaleTo::create(0.2f, 1.1f), ScaleTo::create(0.2f, 1.0f)));
  AudioEngine::instance().playEffect("put tap.mp3");
  const WheelButton& b = kWheelButtons[index];
  // The horn has no entry here, hence index - 1.
  bool& plain = indicatorPlain_[index - 1];
  item->setNormalImageFile(plain ? b.greenPicture : b.picture);
  plain = !plain;
  if (index == 1)
    scheduleOnce(schedule_selector(Phase_4Bus::schdeularForflag404), kIndicatorRearm);
  else
    scheduleOnce(schedule_selector(Phase_4Bus::schdeularForflag405), kIndicatorRearm);
}

// One method for each button, so that their waiting times run independently.
void Phase_4Bus::schdeularForflag403(float) { ready_[0] = true; }
void Phase_4Bus::schdeularForflag404(float) { ready_[1] = true; }
void Phase_4Bus::schdeularForflag405(float) { ready_[2] = true; }

// A sound that meets a shut gate is dropped, not queued. The delay counts from the start of
// playing, whatever the length of the file.
void Phase_4Bus::SoundPlay4(const char* file, float delay, bool loop) {
  if (!soundGate) return;
  soundGate = false;
  AudioEngine::instance().playEffect(file, loop);
  scheduleOnce(schedule_selector(Phase_4Bus::soundVariableManage4), delay);
}

void Phase_4Bus::soundVariableManage4(float) { soundGate = true; }

GAME_REGISTER_SCREEN(Phase_4Bus);
