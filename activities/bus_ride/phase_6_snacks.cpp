// Bus Ride, third stage: a waitress walks down the gangway with a tray of
// four dishes, each passenger thinks of one of them, and the child drags
// every dish to the passenger who wants it.
#include <cstdio>

#include "activities/bus_ride/phase_6_shared.h"
#include "activities/bus_ride/phase_6_travelling.h"
#include "engine/actions/actions.h"
#include "engine/audio/audio_engine.h"
#include "engine/core/random.h"
#include "frame/character.h"
#include "menus/setting_panel.h"

using namespace eng;
using namespace bus_ride;
using game::P;

namespace {

constexpr int kKinds = 8;  // dish pictures 0..7
constexpr float kWalkTime = 9;
// The spoken line and the change to the serving stage both wait for this, one second after the
// walk ends.
constexpr float kServeDelay = 10;  // the table is laid
constexpr float kHandDelay = 9.1f;

// Per seat: thought bubble, its blink, the mouth that takes the dish, the
// carried dish on the tray and the dish's place on the table.
struct Seat {
  At bubble;
  // Each seat has its own rhythm, so the bubbles do not blink in step: seat 1 repeats every 1 + 1
  // = 2 s, seat 2 every 1.5 + 1.2 = 2.7 s.
  float blink, blinkWait;
  At mouth;
  float carriedX;  // skeleton units of the waitress
  float homeX;
};
// clang-format off
constexpr Seat kSeatRows[Phase_6_Travelling::kSeats] = {
    {.bubble = {188, 564}, .blink = 1.0f, .blinkWait = 1.0f, .mouth = {72, 374}, .carriedX = -350, .homeX = 430},
    {.bubble = {355, 570}, .blink = 1.5f, .blinkWait = 1.2f, .mouth = {242, 356}, .carriedX = -10, .homeX = 500},
    {.bubble = {727, 545}, .blink = 2.0f, .blinkWait = 1.4f, .mouth = {829, 361}, .carriedX = 250, .homeX = 580},
    {.bubble = {908, 534}, .blink = 2.5f, .blinkWait = 1.6f, .mouth = {993, 348}, .carriedX = 500, .homeX = 650},
};
// clang-format on
constexpr float kCarriedY = 1700, kCarriedScale = 3.8f;
constexpr float kHomeY = 370;
constexpr float kTableDishScale = 0.8f;

// Where the burst goes and where the eaten dish shrinks, per seat. Some
// corrections are unscaled points, added after the design point is placed.
struct Eaten {
  At burst;
  float burstDx;
  At placed;
  float placedDx, placedDy;
};
constexpr Eaten kEatenRows[Phase_6_Travelling::kSeats] = {
    {.burst = {72, 389}, .burstDx = 0, .placed = {73, 373}, .placedDx = 0, .placedDy = 15},
    {.burst = {242, 356}, .burstDx = 0, .placed = {245, 358}, .placedDx = 0, .placedDy = 0},
    {.burst = {800, 371}, .burstDx = 0, .placed = {790, 357}, .placedDx = 0, .placedDy = 0},
    {.burst = {993, 378}, .burstDx = -30, .placed = {988, 380}, .placedDx = -30, .placedDy = 0},
};

// Bubble pictures 2 and 3 point their tail the other way from the rest; a
// bubble is mirrored so that its tail points at its passenger.
bool mirroredBubble(int seat, int kind) {
  const bool otherWay = kind == 2 || kind == 3;
  // Seats count from 1 here, so callers add one to their index. Picture 5 stays as it is at seat 2
  // and is mirrored at seat 3; picture 2 does the opposite.
  return seat <= 2 ? otherWay : !otherWay;
}

constexpr const char* kCompliments[] = {"she is liking it thank you so much .mp3", "tasty .mp3", "yummy .mp3",
                                        "delicious .mp3"};

// The pattern must hold exactly one %d. Names longer than 63 characters are cut off. With 5,
// "phase_6_plate_item_%d.png" gives "phase_6_plate_item_5.png".
std::string numbered(const char* pattern, int n) {
  char name[64];
  std::snprintf(name, sizeof name, pattern, n);
  return name;
}

}  // namespace

// --- The stage ---------------------------------------------------------------------------

void Phase_6_Travelling::Eating_layer_method(float) { enterStage(Stage::kWaitressWalks); }

void Phase_6_Travelling::buildSnackStage() {
  eating_layer = Layer::create();
  eating_layer->setPosition(P(1200, 0));
  addChild(eating_layer);
  eating_layer->setPosition(0, 0);

  waitress = game::createCharacter("Waitress", "Idle", true, 0.15f * game::SX(), 0.15f * game::SY(), 0.7f);
  waitress->setPosition(P(525, 236));
  eating_layer->addChild(waitress);
  waitress->stopAllActions();
  waitress->runAction(Spawn::create(scaleTo(kWalkTime, 0.2f), MoveTo::create(kWalkTime, P(522, 40))));
  waitress->setAnimation(game::kCharacterTrack, "Walk_Step_2", true);
  // Repeats every 10 s until it is unscheduled, while the two calls below fire once.
  schedule(schedule_selector(Phase_6_Travelling::girl_common), 10);
  scheduleOnce(schedule_selector(Phase_6_Travelling::serving_the_food), kServeDelay);
  scheduleOnce(schedule_selector(Phase_6_Travelling::eating_hide), kServeDelay);

  // The tray she carries lives in her skeleton's own space.
  carried_tray_layer = Layer::create();
  waitress->addChild(carried_tray_layer);
  carried_tray = Sprite::create("phase_6_tray.png");
  carried_tray->setPosition(25, 1590);
  carried_tray->setScale(6.5f);
  carried_tray_layer->addChild(carried_tray);

  // The mask keeps the low three bits, giving 0 to 7, the range of the dish pictures.
  for (int i = 0; i < kSeats; ++i) food_kind[i] = static_cast<int>(eng::random().next() & 7);
  // Must come before any picture is made: bubbles, carried dishes and later the table dishes all
  // read food_kind, and equal dishes would leave two passengers wanting the same one.
  random_array_check();

  for (int i = 0; i < kSeats; ++i) {
    const Seat& s = kSeatRows[i];
    think_bubble[i] = sprite(numbered("phase_6_think_item_%d.png", food_kind[i]), s.bubble, 1);
    think_bubble[i]->setFlipX(mirroredBubble(i + 1, food_kind[i]));
    think_bubble[i]->runAction(
        RepeatForever::create(Sequence::create(Blink::create(s.blink, 1), DelayTime::create(s.blinkWait))));
    eating_layer->addChild(think_bubble[i]);
  }
  for (int i = 0; i < kSeats; ++i) {
    carried_food[i] = Sprite::create(numbered("phase_6_plate_item_%d.png", food_kind[i]));
    carried_food[i]->setPosition(kSeatRows[i].carriedX, kCarriedY);
    carried_food[i]->setScale(kCarriedScale);
    // As children of the waitress the dishes walk with her and disappear when waitrees_hide hides
    // her.
    waitress->addChild(carried_food[i]);
  }

  eating_hand = sprite("phase_6_hand-indication.png", {520, 330}, 0.5f);
  eating_hand->setVisible(false);
  eating_hand->runAction(swing({500, 330}, {520, 330}));
  eating_hand->runAction(Sequence::create(DelayTime::create(kHandDelay), Show::create()));
  // Z order 5 keeps the hand above the tray and dishes that original_plate adds later without one.
  // A dish being dragged gets 10 and passes over the hand.
  eating_layer->addChild(eating_hand, 5);

  for (int i = 0; i < kSeats; ++i) {
    food_target[i] = targetCircle(kSeatRows[i].mouth);
    // The circles serve as drop zones, not as visible marks: dragDish reads their bounding boxes.
    food_target[i]->setOpacity(kInvisible);
    addChild(food_target[i]);
  }
}

// Calls random_array_check again, so the two methods alternate until all four dishes differ. With
// eight kinds for four seats a free one always exists.
void Phase_6_Travelling::random_array_set(int j) {
  food_kind[j] = static_cast<int>(eng::random().next() & 7);
  random_array_check();
}

// With {3, 5, 3, 1} seats 1 and 3 clash and seat 3 is drawn again. If it gets 5, the new check
// finds the clash with seat 2 and draws once more.
void Phase_6_Travelling::random_array_check() {
  // The later dish of an equal pair is drawn again; that draw checks every
  // pair anew, so one pass that finds a pair is enough.
  for (int i = 0; i < kSeats; ++i)
    for (int j = i + 1; j < kSeats; ++j)
      if (food_kind[i] == food_kind[j]) {
        random_array_set(j);
        return;
      }
}

void Phase_6_Travelling::girl_common(float) {
  game::queueAnimation(waitress, "Happy_Idle_EB", false, 0);
  game::queueAnimation(waitress, "Idle", true, 0);
}

void Phase_6_Travelling::serving_the_food(float) {
  AudioEngine::instance().playEffect("serve the foods to passengers .mp3");
}

void Phase_6_Travelling::eating_hide(float) { enterStage(Stage::kServing); }

void Phase_6_Travelling::original_plate() {
  // Lets pickDish take a dish from now on.
  iseating = false;
  tray = sprite("phase_6_tray.png", {526, 350}, 1.4f);
  eating_layer->addChild(tray);
  for (int i = 0; i < kSeats; ++i) {
    // Dish i belongs to seat i. Its place is kept because releaseDish sends a dropped dish back
    // there.
    food_home[i] = P(kSeatRows[i].homeX, kHomeY);
    food[i] =
        sprite(numbered("phase_6_plate_item_%d.png", food_kind[i]), {kSeatRows[i].homeX, kHomeY}, kTableDishScale);
    eating_layer->addChild(food[i]);
  }
}

void Phase_6_Travelling::eating_parti() {
  AudioEngine::instance().playEffect("particle 3.mp3");
  eating_particle = ParticleSystem::create("EatingParticle.plist");
  eating_particle->setPosition(P(512, 384));
  eating_particle->setScale(game::SX(), game::SY());
  addChild(eating_particle, 10);
  eating_particle->resetSystem();
}

void Phase_6_Travelling::eating_sound(float) { AudioEngine::instance().playEffect("eating.mp3"); }

void Phase_6_Travelling::eatng_appreciation(float) {
  // The mask picks 0 to 3 and fits only while kCompliments has four entries.
  AudioEngine::instance().playEffect(kCompliments[eng::random().next() & 3]);
}

void Phase_6_Travelling::ch_1_eating_anim(float) { passenger[0]->setAnimation(game::kCharacterTrack, "Eating", false); }
void Phase_6_Travelling::ch_2_eating_anim(float) { passenger[1]->setAnimation(game::kCharacterTrack, "Eating", false); }
void Phase_6_Travelling::ch_3_eating_anim(float) { passenger[2]->setAnimation(game::kCharacterTrack, "Eating", false); }
void Phase_6_Travelling::ch_4_eating_anim(float) { passenger[3]->setAnimation(game::kCharacterTrack, "Eating", false); }

void Phase_6_Travelling::iseating_value(float) { iseating = false; }

void Phase_6_Travelling::enjoy_snack(float) { AudioEngine::instance().playEffect("enjoy the snacks .mp3"); }

void Phase_6_Travelling::waitrees_hide(float) {
  // The casts give both pointers one type, which the braced list needs.
  for (Node* n : {static_cast<Node*>(tray), static_cast<Node*>(waitress)}) {
    n->setVisible(false);
    n->setPosition(kAway, kAway);
  }
}

// --- Touches while serving ---------------------------------------------------------------------

void Phase_6_Travelling::pickDish() {
  for (int i = 0; i < kSeats; ++i) {
    // Dishes may be served in any order. Eaten ones are passed over, since their sprites stay in
    // the layer after shrinking to nothing.
    if (foodEaten_[i] || !contains(food[i], touch_point)) continue;
    if (iseating) return;
    AudioEngine::instance().playEffect("toy tap.mp3");
    iseating = true;
    // The last meal's pending release must not drop this dish from the hand.
    unschedule(schedule_selector(Phase_6_Travelling::iseating_value));
    current_food = i;
    // Ends a flight home that is still running, which would otherwise pull the dish away from the
    // finger.
    food[i]->stopAllActions();
    eating_layer->reorderChild(food[i], 10);
    eating_hand->setVisible(false);
    eating_hand->setPosition(kAway, kAway);
    return;
  }
}

void Phase_6_Travelling::dragDish() {
  if (iseating) {
    const int i = current_food;
    settings_panel->HideSettingPanel();
    const Rect circle = food_target[i]->boundingBox();
    // The last seat uses a fixed 5 by 5 target near the mouth. The others use 3 by 3 at the middle
    // of their circle, for the first seat 10 points higher.
    if (i == kSeats - 1)
      food_target_rect[i] = Rect(P(988, 338).x, P(988, 338).y, 5, 5);
    else
      food_target_rect[i] = Rect(circle.midX(), circle.midY() + (i == 0 ? 10 : 0), 3, 3);
    food[i]->setPosition(touch_point.x, touch_point.y + kFoodLift * game::SY());
    // Only the dish's own target is tested, so passing over another passenger has no effect.
    if (food[i]->boundingBox().intersectsRect(food_target_rect[i])) eatDish(i);
  }
  if (foods_eaten == kSeats) enterStage(Stage::kWaitressLeaves);
}

void Phase_6_Travelling::eatDish(int i) {
  const Eaten& e = kEatenRows[i];
  settings_panel->ShowSettingPanel();
  iseating = false;
  foodEaten_[i] = true;
  // Reaches 4 after the last seat, but it is used as an index only while iseating is set, and
  // pickDish sets both together.
  current_food = i + 1;
  // The blinking switches the bubble's visibility, so it has to stop before the bubble is hidden
  // or it could show it again.
  think_bubble[i]->stopAllActions();
  think_bubble[i]->setVisible(false);

  // Creates eating_particle in mid-screen, so it must run before the burst is moved to the
  // passenger below.
  eating_parti();
  const Vec2 burst = P(e.burst.x, e.burst.y);
  eating_particle->setPosition(burst.x + e.burstDx, burst.y);
  constexpr SEL_SCHEDULE kEatingAnims[kSeats] = {
      schedule_selector(Phase_6_Travelling::ch_1_eating_anim), schedule_selector(Phase_6_Travelling::ch_2_eating_anim),
      schedule_selector(Phase_6_Travelling::ch_3_eating_anim), schedule_selector(Phase_6_Travelling::ch_4_eating_anim)};
  // The reactions follow one another: chewing at 0.1 s, its sound at 0.2 s and the compliment at
  // 0.5 s.
  scheduleOnce(kEatingAnims[i], 0.1f);
  scheduleOnce(schedule_selector(Phase_6_Travelling::eating_sound), 0.2f);
  scheduleOnce(schedule_selector(Phase_6_Travelling::eatng_appreciation), 0.5f);

  const Vec2 placed = P(e.placed.x, e.placed.y);
  food[i]->setPosition(placed.x + e.placedDx, placed.y + e.placedDy);
  // Two steps of half a second, so the dish has vanished after 1 s.
  food[i]->runAction(Sequence::create(scaleTo(0.5f, 0.5f), scaleTo(0.5f, 0)));
  scheduleOnce(schedule_selector(Phase_6_Travelling::iseating_value), 1);
  ++foods_eaten;
  // The two passengers on the right are wished a good meal.
  if (i >= 2) scheduleOnce(schedule_selector(Phase_6_Travelling::enjoy_snack), 1);
}

void Phase_6_Travelling::releaseDish() {
  settings_panel->ShowSettingPanel();
  // A dish that was eaten during the drag has already cleared iseating, so lifting the finger
  // afterwards does not send it home.
  if (!iseating) return;
  const int i = current_food;
  if (food[i]->boundingBox().intersectsRect(food_target_rect[i])) return;
  iseating = false;
  food[i]->runAction(Sequence::create(MoveTo::create(0.3f, food_home[i]), homePulses()));
}
