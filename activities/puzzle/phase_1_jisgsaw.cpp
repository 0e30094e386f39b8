#include "activities/puzzle/phase_1_jisgsaw.h"

#include <cstdio>
#include <iterator>
#include <string_view>

#include "app/demo_class.h"
#include "engine/actions/actions.h"
#include "engine/audio/audio_engine.h"
#include "frame/leaving.h"
#include "frame/screen_registry.h"
#include "menus/setting_panel.h"

using namespace eng;
using game::P;

namespace {

// --- The workshop: pictures of the screen and of the machine layer ----------------

enum class Parent { Screen, Machine };
enum class Start { Full, Flat, FlatPole };  // Flat: (sx, 0); FlatPole: (sy, 0), grows from its foot

struct Piece {
  const char* picture;
  Parent parent;
  float x, y;
  int z = 0;
  Start start = Start::Full;
};
constexpr Piece kWorkshop[] = {
    {.picture = "phase_1_Pad.png", .parent = Parent::Screen, .x = 512, .y = 384},
    {.picture = "phase_1_Ground_Shape.png", .parent = Parent::Screen, .x = 533, .y = 160, .start = Start::Flat},
    {.picture = "phase_1_Hole.png", .parent = Parent::Screen, .x = 236, .y = 130, .start = Start::Flat},
    {.picture = "phase_1_Hole.png", .parent = Parent::Screen, .x = 774, .y = 131, .start = Start::Flat},
    {.picture = "phase_1_Poll.png", .parent = Parent::Screen, .x = 234, .y = 124, .start = Start::FlatPole},
    {.picture = "phase_1_Poll.png", .parent = Parent::Screen, .x = 773, .y = 126, .start = Start::FlatPole},
    {.picture = "phase_1_Machine_PArtical_1.png", .parent = Parent::Machine, .x = 541, .y = 232, .z = 3},
    {.picture = "pahse_1_Big_Button.png", .parent = Parent::Screen, .x = 50, .y = 378},
    {.picture = "pahse_1_Iron_POll.png", .parent = Parent::Screen, .x = 53, .y = 695},
    {.picture = "pahse_1_Up_Button.png", .parent = Parent::Screen, .x = 57, .y = 431},
    {.picture = "pahse_1_Down_Button.png", .parent = Parent::Screen, .x = 57, .y = 333},
    {.picture = "main_Bus_Undone.png", .parent = Parent::Machine, .x = 532, .y = 470, .z = 5},
};
enum WorkshopRow { kGround = 1, kHole1, kHole2, kPole1, kPole2, kUp = 9, kDown };
// These checks tie the row numbers to the table. The enum gives kPole2 = 5 and kDown = 10, so a
// row inserted above the down button shifts it to 11 and the build fails. string_view is used to
// compare the text, not the pointers.
static_assert(std::string_view(kWorkshop[kGround].picture) == "phase_1_Ground_Shape.png");
static_assert(std::string_view(kWorkshop[kPole2].picture) == "phase_1_Poll.png");
static_assert(std::string_view(kWorkshop[kDown].picture) == "pahse_1_Down_Button.png");

// Heights of the machine layer: at the start, after the up button, and after the down button,
// which ends 20 points below the start.
constexpr float kMachineLowY = -60, kMachineHighY = -10, kMachineDownY = -80;

// Places of the parts in the machine layer, part 1 first.
constexpr Vec2 kPlaces[phase_1_jisgsaw::kPartCount] = {
    {734, 313}, {304, 328}, {531, 501}, {571, 493}, {889, 358}, {874, 615}, {216, 678},
    {711, 689}, {735, 295}, {307, 292}, {404, 563}, {229, 564}, {572, 563}, {776, 574},
};
// An unfilled place is hidden at a tenth of its size, and trySnap tests against that small box. A
// piece therefore has to reach a small target at the place, not just the edge of its full outline.
constexpr float kPlaceStartScale = 0.1f;

constexpr const char* kButtonSound = "other button.mp3";
constexpr const char* kPickSound = "zbr_main_screen_tap button.mp3";
constexpr const char* kPutSound = "zbr_main_screen_put tap.mp3";
constexpr const char* kSparkleSound = "particle.mp3";

// Forever: 0.9 and back in 0.5 s each; the tray pieces and both buttons.
Action* pulse() {
  // The scales are absolute, so a running pulse overwrites whatever scale was set by hand. Stop it
  // before scaling a sprite to zero.
  return RepeatForever::create(Sequence::create(ScaleTo::create(0.5f, 0.9f * game::SX(), 0.9f * game::SY()),
                                                ScaleTo::create(0.5f, game::SX(), game::SY())));
}

FiniteTimeAction* after(float delay, FiniteTimeAction* action) {
  return Sequence::create(DelayTime::create(delay), action);
}

// The point must be in the space of the node's parent. The buttons and tray pieces tested here are
// children of the screen. A null node contains nothing.
bool contains(const Node* node, Vec2 p) { return node && node->boundingBox().containsPoint(p); }

// Both boxes as each reports it in its own parent's space: the piece lives in
// the screen, the place in the machine layer.
bool overlaps(const Node* piece, const Node* place) {
  return piece->boundingBox().intersectsRect(place->boundingBox());
}

}  // namespace

// Takes n from 1 to 14 without a range check and returns raw design points, before P() is applied.
Vec2 phase_1_jisgsaw::placeOf(int n) { return kPlaces[n - 1]; }

// --- Construction -------------------------------------------------------------------

bool phase_1_jisgsaw::init() {
  if (!Screen::init()) return false;  // back key and touches off
  game::demoClass::PavoPromotion_HideMoreButton();
  buildWorkshop();
  buildParts();
  schedule(schedule_selector(phase_1_jisgsaw::ScaleMyView));
  ScaleMyView_Init();
  scheduleOnce(schedule_selector(phase_1_jisgsaw::touch_on), 1.0f);
  settingsPanel_ = SettingPanel::create();
  addChild(settingsPanel_, kSettingsZ);
  return true;
}

// The machine layer has to exist before the loop, because some rows are added to it. built keeps
// the sprites by row number so that the enum can pick out the ones that move or react later.
void phase_1_jisgsaw::buildWorkshop() {
  machineLayer_ = Layer::create();
  addChild(machineLayer_, 10);
  machineLayer_->setPosition(P(0, kMachineLowY));

  Sprite* built[std::size(kWorkshop)];
  for (size_t i = 0; i < std::size(kWorkshop); ++i) {
    const Piece& row = kWorkshop[i];
    Sprite* s = Sprite::create(row.picture);
    s->setScale(game::SX(), game::SY());
    if (row.start == Start::Flat) s->setScale(game::SX(), 0);
    if (row.start == Start::FlatPole) {
      // With the anchor at the foot, the later change of height extends the pole upwards. Its
      // width already uses SY, so the uniform ScaleTo in pressUp leaves the width alone.
      s->setAnchorPoint({0.5f, 0});
      s->setScale(game::SY(), 0);
    }
    s->setPosition(P(row.x, row.y));
    (row.parent == Parent::Machine ? static_cast<Node*>(machineLayer_) : this)->addChild(s, row.z);
    built[i] = s;
  }
  groundPlate_ = built[kGround];
  holes_[0] = built[kHole1];
  holes_[1] = built[kHole2];
  poles_[0] = built[kPole1];
  poles_[1] = built[kPole2];
  upButton_ = built[kUp];
  downButton_ = built[kDown];
  upButton_->setOpacity(kActive);
  upButton_->runAction(pulse());
  downButton_->setOpacity(kInactive);
}

// Makes two sprites per part: the hidden place in the machine layer, and the piece that is
// dragged, parked off screen until move_part sends it in.
void phase_1_jisgsaw::buildParts() {
  char name[32];
  for (int n = 1; n <= kPartCount; ++n) {
    std::snprintf(name, sizeof name, "main_part_%d.png", n);
    Sprite* place = Sprite::create(name);
    place->setScale(kPlaceStartScale * game::SX(), kPlaceStartScale * game::SY());
    place->setPosition(P(kPlaces[n - 1].x, kPlaces[n - 1].y));
    place->setVisible(false);
    machineLayer_->addChild(place, 5);
    places_[n - 1] = place;

    std::snprintf(name, sizeof name, "panel_part_%d.png", n);
    Sprite* piece = Sprite::create(name);
    piece->setScale(game::SX(), game::SY());
    piece->setPosition(P(kWaitX, kWaitY));
    addChild(piece, kTrayZ);
    trayPieces_[n - 1] = piece;
  }
  for (int n : {3, 4}) {
    std::snprintf(name, sizeof name, "main_part_%d.png", n);
    Sprite* large = Sprite::create(name);
    large->setScale(game::SX(), game::SY());
    large->setVisible(false);
    addChild(large, kHeldZ);
    (n == 3 ? large3_ : large4_) = large;
  }
  sparkle_ = ParticleSystem::create("ToolCompleteParticle.plist");
  sparkle_->setScale(0.5f * game::U());
  addChild(sparkle_, 10);
  // Keeps the sparkle quiet until fillPlace restarts it; the same system serves all the snaps.
  sparkle_->stopSystem();
}

// --- Timers -------------------------------------------------------------------------

void phase_1_jisgsaw::touch_on(float) { setTouchON(); }

// --- Stages -------------------------------------------------------------------------

void phase_1_jisgsaw::enterStage(Stage next) {
  stage_ = next;
  switch (next) {
    case Stage::kBuilding:
      pressUp();
      break;
    case Stage::kLower:
      upButton_->setOpacity(kInactive);
      downButton_->setOpacity(kActive);
      downButton_->runAction(pulse());
      break;
    case Stage::kDone:
      pressDown();
      break;
    case Stage::kLift:  // where init leaves the screen
      break;
  }
}

void phase_1_jisgsaw::move_part(float) {
  const int c = ++handedOut_;
  if (c <= kPartCount) {
    Sprite* piece = trayPieces_[c - 1];
    piece->runAction(after(0.5f, MoveTo::create(1.0f, P(kTrayX, kTrayY))));
    piece->runAction(pulse());
    char voice[24];
    std::snprintf(voice, sizeof voice, "sound%d.mp3", c);
    AudioEngine::instance().playEffect(voice);
    return;
  }
  enterStage(Stage::kLower);
}

void phase_1_jisgsaw::phase_complitionpartical() {
  AudioEngine::instance().playEffect(kSparkleSound);
  ParticleSystem* rain = ParticleSystem::create("Vurro_end2.plist");
  rain->setPosition(P(384, 1040));
  addChild(rain, 10);
  scheduleOnce(schedule_selector(phase_1_jisgsaw::navigate), 1.0f);
}

void phase_1_jisgsaw::navigate(float) { game::navigateToMap(this, settingsPanel_); }

void phase_1_jisgsaw::keyBackClicked() { game::backKeyToMap(this); }

// --- The machine --------------------------------------------------------------------

void phase_1_jisgsaw::pressUp() {
  AudioEngine::instance().playEffect(kButtonSound);
  upButton_->setOpacity(kInactive);
  downButton_->setOpacity(kActive);
  setTouchEnabled(false);
  scheduleOnce(schedule_selector(phase_1_jisgsaw::touch_on), 2.0f);

  for (Sprite* pole : poles_) pole->runAction(after(0.3f, ScaleTo::create(0.9f, game::SY())));
  machineLayer_->runAction(after(0.5f, MoveTo::create(1.0f, P(0, kMachineHighY))));
  for (Sprite* hole : holes_) hole->runAction(after(0.5f, ScaleTo::create(1.0f, game::U())));
  groundPlate_->runAction(after(0.2f, ScaleTo::create(1.0f, game::U())));

  // The machine goes up once: the first part is handed out, both buttons rest.
  upButton_->stopAllActions();
  move_part();
  upButton_->setOpacity(kInactive);
  downButton_->setOpacity(kInactive);
}

void phase_1_jisgsaw::pressDown() {
  AudioEngine::instance().playEffect(kButtonSound);
  downButton_->setOpacity(kInactive);
  upButton_->setOpacity(kInactive);
  downButton_->stopAllActions();
  setTouchEnabled(false);
  // This is later than the 1 s after which phase_complitionpartical calls navigate, so touches are
  // still off when the screen is asked to leave.
  scheduleOnce(schedule_selector(phase_1_jisgsaw::touch_on), 2.5f);

  for (Sprite* pole : poles_) pole->runAction(after(0.5f, ScaleTo::create(0.9f, game::SY(), 0)));
  machineLayer_->runAction(after(0.5f, MoveTo::create(0.9f, P(0, kMachineDownY))));
  holes_[0]->runAction(after(0.5f, ScaleTo::create(1.0f, game::SX(), 0)));
  holes_[1]->runAction(after(0.5f, ScaleTo::create(1.1f, game::SX(), 0)));
  groundPlate_->runAction(after(0.2f, ScaleTo::create(1.1f, game::SX(), 0)));
  phase_complitionpartical();
}

// --- Touches ------------------------------------------------------------------------

// The up button works in the first stage, the down button after the last
// part. A part is picked up in any stage: before the lift the parts wait off
// screen, and once placed a part is never picked again.
void phase_1_jisgsaw::ccTouchesBegan(const TouchSet& touches) {
  touchPoint_ = touchPoint(touches);
  if (stage_ == Stage::kLift && contains(upButton_, touchPoint_) && upButtonLit())
    enterStage(Stage::kBuilding);
  else if (stage_ == Stage::kLower && contains(downButton_, touchPoint_) && downButtonLit())
    enterStage(Stage::kDone);
  pickUp(touchPoint_);
}

void phase_1_jisgsaw::pickUp(Vec2 p) {
  for (int n = 1; n <= kPartCount; ++n) {
    Sprite* piece = trayPieces_[n - 1];
    if (isPlaced(n) || !contains(piece, p)) continue;
    piece->stopAllActions();
    reorderChild(piece, kHeldZ);
    dragging_ = true;
    heldPart_ = n;
    AudioEngine::instance().playEffect(kPickSound);
    return;
  }
}

// Snapping is tested here, during the move, and not on release.
void phase_1_jisgsaw::ccTouchesMoved(const TouchSet& touches) {
  touchPoint_ = touchPoint(touches);
  if (!dragging_) return;
  settingsPanel_->setVisible(false);

  const Vec2 held(touchPoint_.x, touchPoint_.y + kHoldOffset * game::SY());
  Sprite* piece = heldPiece();
  if (Sprite* large = largePiece(heldPart_)) {
    // Parts 3 and 4 are shown at full size under the finger; part 4 right at it.
    const Vec2 at = heldPart_ == 4 ? touchPoint_ : held;
    large->setVisible(true);
    large->setPosition(at);
    // The small piece follows along although it is hidden, because trySnap measures its box and
    // not the large picture's.
    piece->setPosition(at);
    piece->setVisible(false);
    reorderChild(piece, kHeldZ);
  } else {
    piece->stopAllActions();
    piece->setPosition(held);
  }
  trySnap();
}

// Parts 1 and 2, and 9 and 10, may go into either place of their pair, and the next part comes at
// once. Other parts fit only their own place, and the next one follows after kNextPartDelay.
void phase_1_jisgsaw::trySnap() {
  const int n = heldPart_;
  if (n == 1 || n == 2 || n == 9 || n == 10) {
    const int k = freePairPlaceFor(n);
    if (!k) return;
    fillPlace(k);
    move_part();
    filled_[flagIndex(k)] = kTaken;
    dragging_ = false;
    return;
  }
  if (!overlaps(heldPiece(), places_[n - 1])) return;
  // ccTouchesEnded returns early after a snap and will not hide the large picture, so it is scaled
  // away here.
  if (Sprite* large = largePiece(n)) large->setScale(0);
  fillPlace(n);
  scheduleOnce(schedule_selector(phase_1_jisgsaw::move_part), kNextPartDelay);
  // Ends the drag while the finger is still down, so further moves are ignored and the release
  // does not send the piece back to the tray.
  dragging_ = false;
}

// For part 2, first is 1, so place 2 is tried and then place 1. If part 1 went into place 2, that
// place is skipped as taken and part 2 can only fill place 1.
int phase_1_jisgsaw::freePairPlaceFor(int n) {
  const int first = n <= 2 ? 1 : 9;
  const int own = n, other = n == first ? first + 1 : first;
  for (int k : {own, other})
    if (!pairPlaceTaken(k) && overlaps(heldPiece(), places_[k - 1])) return k;
  return 0;
}

// k can differ from heldPart_ for a pair: the held piece vanishes, but place k appears. The pulse
// must stop before the scale is set to zero, or it would bring the piece back and pickUp would
// find it again.
void phase_1_jisgsaw::fillPlace(int k) {
  settingsPanel_->setVisible(true);
  Sprite* piece = heldPiece();
  piece->stopAllActions();
  piece->setScale(0);
  Sprite* place = places_[k - 1];
  place->setScale(game::SX(), game::SY());
  place->setVisible(true);
  sparkle_->setPosition(place->getPosition());
  sparkle_->resetSystem();
  AudioEngine::instance().playEffect(kSparkleSound);
  AudioEngine::instance().playEffect(kPutSound);
}

// Maps 1, 2, 9, 10 to 0, 1, 2, 3. Other values give a wrong or out-of-range index.
int phase_1_jisgsaw::flagIndex(int k) { return k <= 2 ? k - 1 : k - 7; }

bool phase_1_jisgsaw::pairPlaceTaken(int k) const { return filled_[flagIndex(k)] == kTaken; }

// Reached with dragging_ still set only if nothing snapped. The piece jumps to the tray, even if
// it was caught mid-slide, and regains the pulse and z that pickUp took away.
void phase_1_jisgsaw::ccTouchesEnded(const TouchSet& touches) {
  touchPoint_ = touchPoint(touches);
  if (!dragging_) return;
  settingsPanel_->setVisible(true);
  Sprite* piece = heldPiece();
  const Vec2 tray = P(kTrayX, kTrayY);
  if (Sprite* large = largePiece(heldPart_)) {
    large->setVisible(false);
    piece->stopAllActions();
    piece->setPosition(tray);
    piece->setVisible(true);
    large->setPosition(tray);
  }
  piece->setPosition(tray);
  piece->runAction(pulse());
  reorderChild(piece, kTrayZ);
  dragging_ = false;
}

GAME_REGISTER_SCREEN(phase_1_jisgsaw);
