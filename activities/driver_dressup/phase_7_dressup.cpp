#include "activities/driver_dressup/phase_7_dressup.h"

#include <cstdio>
#include <string>
#include <vector>

#include "app/demo_class.h"
#include "app/globals.h"
#include "engine/actions/actions.h"
#include "engine/audio/audio_engine.h"
#include "engine/core/random.h"
#include "engine/render/texture.h"
#include "frame/leaving.h"
#include "frame/screen_registry.h"
#include "menus/setting_panel.h"

using namespace eng;
using game::P;

namespace {

using Self = Phase_7_Dressup;

// --- Categories, in the order of their panel button numbers -----------------------

struct CategoryRow {
  Vec2 button;                // "phase_7_main_%d.png" with the category number
  const char* choicePicture;  // "%d": 2..10, on the panel
  const char* wornPicture;    // "%d": 1..10, on the driver (1 the default outfit)
  int* global;                // the choice last tapped, shared with later visits
  void (Self::*chooseOp)();
};
// clang-format off
constexpr CategoryRow kCategories[Self::kCategoryCount] = {
    {.button = {76, 283}, .choicePicture = "phase_7_panel_hat%d.png", .wornPicture = "phase_7_main_hat_%d.png",
     .global = &cap_temp, .chooseOp = &Self::cap_choise},
    {.button = {78, 173}, .choicePicture = "phase_7_panel_Eyes%d.png", .wornPicture = "phase_7_main_Eyes%d.png",
     .global = &glass_temp, .chooseOp = &Self::glass_choise},
    {.button = {74, 493}, .choicePicture = "phase_7_panel_pent%d.png", .wornPicture = "phase_7_main_pent%d.png",
     .global = &pent_temp, .chooseOp = &Self::pent_choise},
    {.button = {76, 605}, .choicePicture = "phase_7_panel_shirt_%d.png", .wornPicture = "phase_7_main_shirt_%d.png",
     .global = &shirt_temp, .chooseOp = &Self::shirt_choise},
    {.button = {76, 385}, .choicePicture = "phase_7_panel_shoes_%d.png", .wornPicture = "phase_7_main_shoes_%d.png",
     .global = &shose_temp, .chooseOp = &Self::shoes_choise},
};
// clang-format on
const CategoryRow& row(int cat) { return kCategories[cat - 1]; }

// How each category sounds and shows its choices, in the same order.
struct CategoryLook {
  const char* prompt;  // spoken when the category opens; none for shirts
  const char* sparkleSound;
  float pulseLow = 0.9f, pulseHigh = 1.0f;  // the worn choice pulses between these (times u)
  float pageScale = 1.0f;                   // the choices' scale on a page (times u)
  float firstRowY = 581;                    // top row of page 1 when the category opens
  bool perAxis = false;                     // opening the category scales its choices per axis
};
// clang-format off
constexpr CategoryLook kLooks[Self::kCategoryCount] = {
    {.prompt = "it's time to choose the cap .mp3", .sparkleSound = "4. sparkle for cap.mp3"},
    {.prompt = "now choose the glares .mp3", .sparkleSound = "5. sparkle for glares.mp3"},
    {.prompt = "select the bottoms .mp3", .sparkleSound = "2.sparkle for pant.mp3",
     .pulseLow = 0.7f, .pulseHigh = 0.8f, .pageScale = 0.8f},
    {.prompt = nullptr, .sparkleSound = "1.sparkle for dress.mp3",
     .pulseLow = 0.7f, .pulseHigh = 0.8f, .pageScale = 0.8f, .firstRowY = 578},
    {.prompt = "pick 1 good pair of shoes .mp3", .sparkleSound = "3. sparkle for shoe.mp3", .perAxis = true},
};
// clang-format on
const CategoryLook& look(int cat) { return kLooks[cat - 1]; }

// Choice sprites are made in this order (the draw order on the panel).
constexpr int kChoiceBuildOrder[] = {Self::kShirt, Self::kPants, Self::kShoes, Self::kCap, Self::kGlasses};
constexpr float kPageRowY = 578;  // top row of both pages after a page change
constexpr float kShowTime = 0.2f;

// --- The driver ----------------------------------------------------------------------

struct WornRow {
  int category;
  Vec2 at;
  int z;
};
// Below the head: the shirt is drawn over everything but the face.
constexpr WornRow kBodyParts[] = {
    {Self::kShirt, {764, 373}, 3}, {Self::kShoes, {760, 88}, 0}, {Self::kPants, {760, 209}, 0}};
// Over the head.
constexpr WornRow kHeadParts[] = {{Self::kGlasses, {768, 577}, 0}, {Self::kCap, {768, 663}, 0}};

// Some pants and shirts sit a little differently; other numbers keep the last place.
struct PartMove {
  int category, number;
  Vec2 to;
};
constexpr PartMove kMoves[] = {{Self::kPants, 3, {762, 207}},
                               {Self::kPants, 7, {758, 201}},
                               {Self::kShirt, 5, {763, 381}},
                               {Self::kShirt, 10, {758, 381}}};

struct Picture {
  const char* file;
  Vec2 at;
};
constexpr float kHeadScale = 0.7f;
constexpr Picture kFaceBack[] = {
    {"phase_7_ear_L.png", {700, 564}},        {"phase_7_ear_R.png", {831, 560}},
    {"phase_7_face.png", {766, 567}},         {"phase_7_normal_eyebrow.png", {768, 605}},
    {"phase_7_hair.png", {765, 612}},         {"phase_7_white_part_R.png", {740, 577}},
    {"phase_7_white_part_L.png", {793, 573}},
};
constexpr Vec2 kPupils[2] = {{739, 581}, {793, 579}};
constexpr const char* kPupilPicture = "phase_7_eyeball.png";
struct Eyelid {
  Vec2 at;
  const char* open;
  const char* shut;
};
constexpr Eyelid kEyelids[2] = {{{740, 578}, "phase_7_eye_part_L.png", "phase_7_eb_L.png"},
                                {{795, 575}, "phase_7_eye_part_R.png", "phase_7_eb_R.png"}};
constexpr float kBlinkFrame = 0.4f, kBlinkPause = 4.0f;
constexpr Picture kMouth = {"phase_7_happy.png", {766, 515}};
constexpr float kEyeReturnTime = 0.3f;

constexpr const char* kCompliments[] = {
    "wow .mp3",       "awesome .mp3",  "fantastic .mp3", "interesting.mp3", "looking so good.mp3", "weldone .mp3",
    "great job .mp3", "nice job .mp3", "good 1.mp3",     "good .mp3",       "mind blowing .mp3",   "amazing .mp3",
};
constexpr int kComplimentCount = static_cast<int>(sizeof kCompliments / sizeof kCompliments[0]);

constexpr const char* kTapSound = "tap button.mp3";
constexpr int kEffectsZ = 10;

std::string numbered(const char* pattern, int n) {
  char name[64];
  std::snprintf(name, sizeof name, pattern, n);
  return name;
}

// Hidden nodes have scale 0 and an empty box, which must not count as hit
// even at its very point.
bool hit(const Node* node, Vec2 p) {
  if (!node) return false;
  const Rect box = node->boundingBox();
  return box.size.width > 0 && box.size.height > 0 && box.containsPoint(p);
}

Sprite* sprite(const char* picture, Vec2 at, float scale) {
  Sprite* s = Sprite::create(picture);
  s->setScale(scale * game::SX(), scale * game::SY());
  s->setPosition(P(at.x, at.y));
  return s;
}

ActionInterval* pulse(float duration, float low, float high) {
  const float u = game::U();
  return Sequence::create(ScaleTo::create(duration, low * u), ScaleTo::create(duration, high * u));
}

}  // namespace

// --- Construction -------------------------------------------------------------------

bool Phase_7_Dressup::init() {
  if (!Screen::init()) return false;  // back key and touches off
  game::demoClass::PavoPromotion_HideMoreButton();

  addChild(sprite("phase_7_I_Pad.png", {512, 384}, 1));
  AudioEngine::instance().playEffect("it's dress up time.mp3");
  buildPanel();

  buildChoices();
  buildDriver();
  buildHead();
  buildControls();

  finishEntry(1.0f);
  settings_panel = SettingPanel::create();
  addChild(settings_panel, kSettingsZ);
  return true;
}

void Phase_7_Dressup::buildPanel() {
  panel = sprite("phase_7_Panel.png", {117, 394}, 1);
  addChild(panel);
  for (int cat = 1; cat <= kCategoryCount; ++cat) {
    category_button[cat - 1] = sprite(numbered("phase_7_main_%d.png", cat).c_str(), row(cat).button, 1);
    addChild(category_button[cat - 1]);
  }
}

void Phase_7_Dressup::buildChoices() {
  for (int cat : kChoiceBuildOrder) {
    for (int n = kFirstChoice; n <= kLastChoice; ++n) {
      const bool shown = cat == kShirt && n < kFirstOnPage2;
      Sprite* s = Sprite::create(numbered(row(cat).choicePicture, n));
      if (shown) {
        s->setScale(look(cat).pageScale * game::SX(), look(cat).pageScale * game::SY());
        s->setPosition(P(kChoiceX, kPageRowY - kChoiceStep * static_cast<float>(n - kFirstChoice)));
      } else {
        s->setScale(0);
        s->setPosition(kAway, kAway);
      }
      addChild(s);
      choice[cat - 1][n - kFirstChoice] = s;
    }
  }
}

void Phase_7_Dressup::buildDriver() {
  body_ = sprite("phase_7_body.png", {711, 365}, 1);
  addChild(body_);
  for (const WornRow& w : kBodyParts) {
    worn_[w.category - 1] = sprite(numbered(row(w.category).wornPicture, kDefaultPicture).c_str(), w.at, 1);
    addChild(worn_[w.category - 1], w.z);
  }
}

void Phase_7_Dressup::buildHead() {
  head_layer = Layer::create();
  addChild(head_layer);
  for (const Picture& p : kFaceBack) head_layer->addChild(sprite(p.file, p.at, kHeadScale));
  for (int i = 0; i < 2; ++i) {
    eyeballs_[i] = sprite(kPupilPicture, kPupils[i], kHeadScale);
    head_layer->addChild(eyeballs_[i]);
  }
  for (int i = 0; i < 2; ++i) {
    const Eyelid& e = kEyelids[i];
    eyelids_[i] = sprite(e.open, e.at, kHeadScale);
    head_layer->addChild(eyelids_[i]);
  }
  head_layer->addChild(sprite(kMouth.file, kMouth.at, kHeadScale));

  for (int i = 0; i < 2; ++i) {
    const Eyelid& e = kEyelids[i];
    Animation* blink = Animation::create({e.open, e.shut, e.open}, kBlinkFrame);
    eyelids_[i]->runAction(
        RepeatForever::create(Sequence::create(Animate::create(blink), DelayTime::create(kBlinkPause))));
    eyeball_home[i] = eyeballs_[i]->getPosition();
  }

  for (const WornRow& w : kHeadParts) {
    worn_[w.category - 1] = sprite(numbered(row(w.category).wornPicture, kDefaultPicture).c_str(), w.at, 1);
    addChild(worn_[w.category - 1], w.z);
  }
}

void Phase_7_Dressup::buildControls() {
  done_button = sprite("phase_5_Done.png", {970, 615}, 1);
  done_button->setScale(0);
  addChild(done_button, kEffectsZ);
  schedule(schedule_selector(Phase_7_Dressup::pahse_compet));

  sparkle = ParticleSystem::create("ToolCompleteParticle.plist");
  sparkle->setScale(0.5f * game::U());
  sparkle->stopSystem();
  addChild(sparkle, kEffectsZ);

  next_button = Sprite::create("Next_Button.png");
  next_button->setScale(game::U());
  next_button->setPosition(P(169, 142));
  addChild(next_button, kEffectsZ);
  previous_button = Sprite::create("Previous_Button.png");
  previous_button->setScale(game::U());
  previous_button->setPosition(P(171, 637));
  previous_button->setOpacity(kInactive);
  addChild(previous_button, kEffectsZ);
}

// --- Stages ---------------------------------------------------------------------------

void Phase_7_Dressup::enterStage(Stage next) {
  stage_ = next;
  switch (next) {
    case Stage::kDressing:
      Screen::setTouchON();
      break;
    case Stage::kReady:
      unschedule(schedule_selector(Phase_7_Dressup::pahse_compet));
      done_button->setScale(game::U());
      done_button->runAction(RepeatForever::create(pulse(0.2f, 0.9f, 1.0f)));
      break;
    case Stage::kLeaving:
      done_button->stopAllActions();
      done_button->setOpacity(kInactive);
      slidePanelAway();
      phase_complitionpartical();
      break;
    case Stage::kStart:  // where init leaves the screen
      break;
  }
}

void Phase_7_Dressup::setTouchON() { enterStage(Stage::kDressing); }

// --- Locks ----------------------------------------------------------------------------

void Phase_7_Dressup::touc_on(float) { setTouchEnabled(true); }

void Phase_7_Dressup::lockTouch(float seconds) {
  setTouchEnabled(false);
  scheduleOnce(schedule_selector(Phase_7_Dressup::touc_on), seconds);
}

bool Phase_7_Dressup::takeSoundLock() {
  if (sound_lock != 0) return false;
  sound_lock = 1;
  scheduleOnce(schedule_selector(Phase_7_Dressup::sound_value), kSoundLockTime);
  return true;
}

void Phase_7_Dressup::sound_value(float) { sound_lock = 0; }

void Phase_7_Dressup::appreciation_sound(float) {
  const int n = static_cast<int>(eng::random().next() % kComplimentCount);
  AudioEngine::instance().playEffect(kCompliments[n]);
}

// --- Pages ----------------------------------------------------------------------------

void Phase_7_Dressup::img_move_wokr_scroll() {
  for (auto& list : choice) {
    for (Sprite* s : list) {
      s->setScale(0);
      s->setPosition(kAway, kAway);
    }
  }
}

void Phase_7_Dressup::all_img_move() {
  img_move_wokr_scroll();
  for (bool& page : on_second_page) page = false;
}

Vec2 Phase_7_Dressup::pageScale(int cat) const {
  const float k = look(cat).pageScale;
  return {k * game::U(), k * game::U()};
}

void Phase_7_Dressup::showPage(int first, int last, float topY, bool stopFirst, Vec2 scale) {
  for (int n = first; n <= last; ++n) {
    Sprite* s = choice[category - 1][n - kFirstChoice];
    if (stopFirst) s->stopAllActions();
    s->setPosition(P(kChoiceX, topY - kChoiceStep * static_cast<float>(n - first)));
    s->runAction(ScaleTo::create(kShowTime, scale.x, scale.y));
  }
}

void Phase_7_Dressup::tapCategory(int cat) {
  AudioEngine::instance().playEffect(kTapSound);
  all_img_move();
  category = cat;
  for (Sprite* b : category_button) b->stopAllActions();
  category_button[cat - 1]->runAction(RepeatForever::create(pulse(0.5f, 0.9f, 1.0f)));
  lockTouch(0.3f);

  const CategoryLook& r = look(cat);
  const Vec2 scale = r.perAxis ? Vec2(r.pageScale * game::SX(), r.pageScale * game::SY()) : pageScale(cat);
  showPage(kFirstChoice, kFirstOnPage2 - 1, r.firstRowY, true, scale);
  next_button->setOpacity(255);
  previous_button->setOpacity(kInactive);
  // Shirts have no prompt, so they leave the lock free for a compliment.
  if (r.prompt && takeSoundLock()) AudioEngine::instance().playEffect(r.prompt);
}

void Phase_7_Dressup::tapPrevious() {
  lockTouch(0.2f);
  previous_button->setOpacity(kInactive);
  next_button->setOpacity(255);
  if (!on_second_page[category - 1]) return;
  on_second_page[category - 1] = false;
  img_move_wokr_scroll();
  showPage(kFirstChoice, kFirstOnPage2 - 1, kPageRowY, false, pageScale(category));
}

void Phase_7_Dressup::tapNext() {
  lockTouch(0.2f);
  previous_button->setOpacity(255);
  next_button->setOpacity(kInactive);
  if (on_second_page[category - 1]) return;
  on_second_page[category - 1] = true;
  img_move_wokr_scroll();
  showPage(kFirstOnPage2, kLastChoice, kPageRowY, false, pageScale(category));
}

// --- Choosing ---------------------------------------------------------------------------

void Phase_7_Dressup::tapChoice(int n) {
  const CategoryRow& r = row(category);
  *r.global = n;
  AudioEngine::instance().playEffect(kTapSound);
  for (Sprite* s : choice[category - 1]) s->stopAllActions();
  (this->*r.chooseOp)();
}

void Phase_7_Dressup::cap_choise() { choose(kCap); }
void Phase_7_Dressup::glass_choise() { choose(kGlasses); }
void Phase_7_Dressup::pent_choise() { choose(kPants); }
void Phase_7_Dressup::shirt_choise() { choose(kShirt); }
void Phase_7_Dressup::shoes_choise() { choose(kShoes); }

void Phase_7_Dressup::choose(int cat) {
  const CategoryRow& r = row(cat);
  const CategoryLook& l = look(cat);
  const int n = *r.global;
  Sprite* part = worn_[cat - 1];
  if (n == chosen[cat - 1]) {
    // The worn choice again: take it off.
    part->setTexture(TextureCache::instance().addImage(numbered(r.wornPicture, kDefaultPicture)));
    chosen[cat - 1] = 0;
    return;
  }
  if (n < kFirstChoice || n > kLastChoice) return;

  if (takeSoundLock()) scheduleOnce(schedule_selector(Phase_7_Dressup::appreciation_sound), kComplimentDelay);
  AudioEngine::instance().playEffect(l.sparkleSound);
  category_done[cat - 1] = true;
  choice[cat - 1][n - kFirstChoice]->runAction(RepeatForever::create(pulse(0.5f, l.pulseLow, l.pulseHigh)));
  part->setTexture(TextureCache::instance().addImage(numbered(r.wornPicture, n)));
  for (const PartMove& m : kMoves)
    if (m.category == cat && m.number == n) part->setPosition(P(m.to.x, m.to.y));
  sparkle->resetSystem();
  sparkle->setPosition(part->getPosition());
  chosen[cat - 1] = n;
}

// --- Eyes -------------------------------------------------------------------------------

void Phase_7_Dressup::fun_eyeRotateStart() {
  for (int i = 0; i < 2; ++i) {
    // A return still under way would pull the pupil off the finger's line.
    eyeballs_[i]->stopAllActions();
    const Vec2 home = eyeball_home[i];
    eyeballs_[i]->setPosition(home + (touch_point - home) * kEyeFollow);
  }
}

void Phase_7_Dressup::fun_eyeRotateStop() {
  for (int i = 0; i < 2; ++i) {
    eyeballs_[i]->stopAllActions();
    eyeballs_[i]->runAction(MoveTo::create(kEyeReturnTime, eyeball_home[i]));
  }
}

// --- Completion -------------------------------------------------------------------------

void Phase_7_Dressup::pahse_compet(float) {
  for (bool done : category_done)
    if (!done) return;
  enterStage(Stage::kReady);
}

void Phase_7_Dressup::slidePanelAway() {
  // Page buttons included, so nothing of the panel is left to tap.
  std::vector<Node*> leaving = {panel, next_button, previous_button};
  for (Sprite* b : category_button) leaving.push_back(b);
  for (auto& list : choice)
    for (Sprite* s : list) leaving.push_back(s);
  for (Node* n : leaving) n->runAction(MoveBy::create(0.5f, {-kSlideOut, 0}));
}

void Phase_7_Dressup::phase_complitionpartical() {
  AudioEngine::instance().playEffect("particle 3.mp3");
  ParticleSystem* confetti = ParticleSystem::create("Vurro_end2.plist");
  confetti->setScale(game::U());
  confetti->setPosition(P(384, 1040));
  addChild(confetti, kEffectsZ);
  scheduleOnce(schedule_selector(Phase_7_Dressup::Navigate), kNavigateDelay);
}

void Phase_7_Dressup::Navigate(float) { game::navigateToMap(this, settings_panel); }

void Phase_7_Dressup::keyBackClicked() { game::backKeyToMap(this); }

// --- Touches ----------------------------------------------------------------------------

// Touch is off in the start stage. The eyes follow every touch; Done counts
// only when ready; the panel answers in every stage, while it slides away
// too.
void Phase_7_Dressup::ccTouchesBegan(const TouchSet& touches) {
  touch_point = touchPoint(touches);
  const Vec2 p = touch_point;
  if (!panel->boundingBox().containsPoint(p)) fun_eyeRotateStart();
  if (stage_ == Stage::kReady && hit(done_button, p) && doneLit()) enterStage(Stage::kLeaving);
  tapPanel(p);
}

void Phase_7_Dressup::tapPanel(Vec2 p) {
  for (int cat = 1; cat <= kCategoryCount; ++cat)
    if (hit(category_button[cat - 1], p)) tapCategory(cat);

  if (hit(previous_button, p) && previousLit())
    tapPrevious();
  else if (hit(next_button, p) && nextLit())
    tapNext();

  for (int n = kFirstChoice; n <= kLastChoice; ++n)
    if (hit(choice[category - 1][n - kFirstChoice], p)) tapChoice(n);
}

void Phase_7_Dressup::ccTouchesMoved(const TouchSet& touches) {
  touch_point = touchPoint(touches);
  if (!panel->boundingBox().containsPoint(touch_point)) fun_eyeRotateStart();
}

void Phase_7_Dressup::ccTouchesEnded(const TouchSet& touches) {
  touch_point = touchPoint(touches);
  fun_eyeRotateStop();
}

GAME_REGISTER_SCREEN(Phase_7_Dressup);
