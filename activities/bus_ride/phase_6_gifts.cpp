// Bus Ride, last stage: a girl brings a toy box down the gangway; the child
// opens it and hands out the four toys in turn, seat 1 to seat 4. Then the
// bus arrives and the activity map returns.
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

// Seconds for both parts of the girl's walk. It equals kBoxStandsAt, so the box appears on the
// ground as the walk ends.
constexpr float kWalkTime = 9;
constexpr float kBoxStandsAt = 9;  // the box stands and may be opened

struct Toy {
  const char* picture;
  At inBox, target, back;  // back: where a toy dropped elsewhere flies
  bool stopPulse;          // the giraffe and the camera keep their pulse while carried
  int dragZ;
  float lock;     // no other compliment while this one may still play
  float release;  // the next toy may be taken
};
// clang-format off
constexpr Toy kToys[Phase_6_Travelling::kSeats] = {
    {.picture = "phase_6_teddy.png", .inBox = {571, 351}, .target = {79, 280}, .back = {527, 350},
     .stopPulse = true, .dragZ = 10, .lock = 3, .release = 1},
    {.picture = "phase_6_jiraf.png", .inBox = {527, 350}, .target = {240, 240}, .back = {488, 349},
     .stopPulse = true, .dragZ = 2, .lock = 1, .release = 3},
    {.picture = "phase_6_camera.png", .inBox = {519, 334}, .target = {811, 242}, .back = {571, 351},
     .stopPulse = false, .dragZ = 2, .lock = 1, .release = 3},
    {.picture = "phase_6_radio.png", .inBox = {488, 349}, .target = {977, 239}, .back = {519, 334},
     .stopPulse = true, .dragZ = 10, .lock = 3, .release = 1},
};
// clang-format on
// Drawing order inside the box, back to front.
constexpr int kToyOrder[] = {1, 3, 0, 2};
constexpr float kBoxScale = 1.1f;

constexpr const char* kCompliments[] = {"aw thay looks so happy .mp3", "wow they looks so happy .mp3",
                                        "they like it thank you so much .mp3"};

}  // namespace

// --- The stage -------------------------------------------------------------------------------

void Phase_6_Travelling::gift_view_method(float) { enterStage(Stage::kGiftGirlWalks); }

void Phase_6_Travelling::buildGiftStage() {
  gift_layer = Layer::create();
  gift_layer->setPosition(P(1200, 0));
  addChild(gift_layer);
  gift_layer->setPosition(0, 0);

  gift_girl =
      game::createCharacter("Waiter_Girl_Gift", "Simple_idle", true, 0.15f * game::SX(), 0.15f * game::SY(), 0.7f);
  gift_girl->setPosition(P(525, 236));
  gift_layer->addChild(gift_girl);
  gift_girl->stopAllActions();
  // Spawn runs the scaling and the move together. She ends at scale 0.2 and 196 design points
  // lower, which makes her seem to come nearer.
  gift_girl->runAction(Spawn::create(scaleTo(kWalkTime, 0.2f), MoveTo::create(kWalkTime, P(522, 40))));
  gift_girl->setAnimation(game::kCharacterTrack, "Walk_Step_2", true);
  // schedule repeats, unlike the scheduleOnce calls below. The first call comes after 9 s, at the
  // end of the walk, and the idle animations are queued again every 9 s until it is unscheduled.
  schedule(schedule_selector(Phase_6_Travelling::gift_girl_common), 9);
  scheduleOnce(schedule_selector(Phase_6_Travelling::surprise), 6);
  scheduleOnce(schedule_selector(Phase_6_Travelling::isgift_value), kBoxStandsAt);
  scheduleOnce(schedule_selector(Phase_6_Travelling::box_part_visible), kBoxStandsAt);
  scheduleOnce(schedule_selector(Phase_6_Travelling::tap_open_box), kBoxStandsAt);
  scheduleOnce(schedule_selector(Phase_6_Travelling::distribute_gifts), 10);

  box_back_part = sprite("phase_6_toy_box_Back_Part.png", {536, 326}, kBoxScale);
  box_back_part->setVisible(false);
  gift_layer->addChild(box_back_part);
  // The toys are added between the back part and the two later box pictures, which therefore cover
  // them. The index still names the seat, only the order of adding follows kToyOrder.
  for (int i : kToyOrder) {
    toy[i] = sprite(kToys[i].picture, kToys[i].inBox, 1);
    toy[i]->setVisible(false);
    gift_layer->addChild(toy[i]);
  }
  box_back = sprite("phase_6_toy_box_back.png", {536, 366}, kBoxScale);
  box_back->setVisible(false);
  gift_layer->addChild(box_back);
  box_front = sprite("phase_6_toy_box_front.png", {535, 375}, kBoxScale);
  box_front->setVisible(false);
  gift_layer->addChild(box_front);

  // Carried in the girl's arms, in her skeleton's own space.
  carried_box = Sprite::create("phase_6_toy_box.png");
  // Plain skeleton units without P() or the scale factors: as a child of the girl the box already
  // takes on her scale and movement.
  carried_box->setPosition(1, 350);
  carried_box->setScale(1.2f);
  gift_girl->addChild(carried_box);

  gift_hand = sprite("phase_6_hand-indication.png", {634, 313}, 0.5f);
  gift_hand->setVisible(false);
  gift_hand->runAction(swing({614, 313}, {634, 313}));
  // Showing the hand is an action of its own because the swing repeats for ever, so nothing queued
  // after it would be reached.
  gift_hand->runAction(Sequence::create(DelayTime::create(9.1f), Show::create()));
  gift_layer->addChild(gift_hand);

  for (int i = 0; i < kSeats; ++i) {
    gift_target[i] = targetCircle(kToys[i].target);
    gift_target[i]->setVisible(false);
    gift_layer->addChild(gift_target[i]);
  }
}

void Phase_6_Travelling::gift_girl_common(float) {
  game::queueAnimation(gift_girl, "Happy_Idle_EB", true, 0);
  game::queueAnimation(gift_girl, "Idle", true, 0);
}

void Phase_6_Travelling::surprise(float) { AudioEngine::instance().playEffect("open the surprise .mp3"); }

// Two timers use this: one when the box stands, one after each gift. A cleared flag means that no
// toy is in the hand and pickToy may take one.
void Phase_6_Travelling::isgift_value(float) { isgift = false; }

void Phase_6_Travelling::box_part_visible(float) { enterStage(Stage::kBoxClosed); }

void Phase_6_Travelling::tap_open_box(float) { AudioEngine::instance().playEffect("tap on the box .mp3"); }

void Phase_6_Travelling::distribute_gifts(float) {
  AudioEngine::instance().playEffect("distribute the gifts to passengers .mp3");
}

void Phase_6_Travelling::toy_put_sound(float) { AudioEngine::instance().playEffect("toy put tap.mp3"); }

void Phase_6_Travelling::gift_appreciation(float) {
  // The divisor must match the number of entries in kCompliments.
  AudioEngine::instance().playEffect(kCompliments[eng::random().next() % 3]);
}

void Phase_6_Travelling::sound_value(float) { sound_lock = 0; }

void Phase_6_Travelling::they_reached(float) {
  AudioEngine::instance().playEffect("they have reached to their destination .mp3");
}

void Phase_6_Travelling::full_screen_particles(float) {
  AudioEngine::instance().playEffect("particle 3.mp3");
  ParticleSystem* rain = ParticleSystem::create("Complete_Phase.plist");
  rain->setPosition(P(512, 800));
  rain->setScale(game::SX(), game::SY());
  addChild(rain, 10000);
  rain->resetSystem();
}

// --- Touches while giving ----------------------------------------------------------------------

void Phase_6_Travelling::pickToy() {
  for (int i = 0; i < kSeats; ++i) {
    // Only the toy whose turn it is can be taken. A touch may lie on overlapping toys, so a wrong
    // one is passed over and the search goes on. After the fourth gift current_toy is 4 and no toy
    // matches.
    if (!contains(toy[i], touch_point) || isgift || current_toy != i) continue;
    isgift = true;
    // The last gift's pending release must not drop this toy from the hand.
    unschedule(schedule_selector(Phase_6_Travelling::isgift_value));
    AudioEngine::instance().playEffect("toy tap.mp3");
    gift_target[i]->setVisible(true);
    // Where the flag is false the pulse goes on scaling the toy during the drag, and with it the
    // box that dragToy tests.
    if (kToys[i].stopPulse) toy[i]->stopAllActions();
    // Both values of dragZ lift the toy above the box pictures, which were added without a z
    // order.
    gift_layer->reorderChild(toy[i], kToys[i].dragZ);
    return;
  }
}

void Phase_6_Travelling::dragToy() {
  if (isgift) {
    const int i = current_toy;
    settings_panel->HideSettingPanel();
    const Rect circle = gift_target[i]->boundingBox();
    // The toy has to reach the middle of the circle, not just its edge, so the target is a 2 by 2
    // rectangle there. It is stored because releaseToy tests against it too.
    gift_target_rect[i] = Rect(circle.midX(), circle.midY(), 2, 2);
    toy[i]->setPosition(touch_point.x, touch_point.y + kFoodLift * game::SY());
    // The toy is handed over during the move, as soon as its own box meets the target. The finger
    // need not lift, and its position is not tested.
    if (toy[i]->boundingBox().intersectsRect(gift_target_rect[i])) giveToy(i);
  }
  // giveToy has just raised the count, so the move that gives the fourth toy also ends the stage.
  if (gifts_given == kSeats) enterStage(Stage::kArrival);
}

void Phase_6_Travelling::giveToy(int i) {
  const Toy& t = kToys[i];
  settings_panel->ShowSettingPanel();
  toy[i]->stopAllActions();
  isgift = false;

  small_particles();
  particle->setPosition(P(t.target.x, t.target.y));
  // A scheduled method gets no seat number, so each seat has its own method and this table picks
  // it.
  constexpr SEL_SCHEDULE kMoveAnims[kSeats] = {
      schedule_selector(Phase_6_Travelling::ch_1_move_anim), schedule_selector(Phase_6_Travelling::ch_2_move_anim),
      schedule_selector(Phase_6_Travelling::ch_3_move_anim), schedule_selector(Phase_6_Travelling::ch_4_move_anim)};
  scheduleOnce(kMoveAnims[i], 0.1f);
  scheduleOnce(schedule_selector(Phase_6_Travelling::toy_put_sound), 0.1f);
  toy[i]->setPosition(P(t.target.x, t.target.y));

  // Toy 0 locks compliments for 3 s. If toy 1 arrives 2 s later it gets none and does not extend
  // the lock, which still opens at 3 s.
  if (sound_lock == 0) {
    sound_lock = 1;
    scheduleOnce(schedule_selector(Phase_6_Travelling::gift_appreciation), 0.2f);
    scheduleOnce(schedule_selector(Phase_6_Travelling::sound_value), t.lock);
  }
  gift_target[i]->setPosition(kAway, kAway);
  scheduleOnce(schedule_selector(Phase_6_Travelling::isgift_value), t.release);
  // The last toy has no successor, and toy[4] would lie outside the array.
  if (i + 1 < kSeats) toy[i + 1]->runAction(nextToyPulse());
  // This becomes 4 after the last toy. dragToy and releaseToy index with it only while isgift is
  // set, and giveToy has cleared that.
  ++current_toy;
  ++gifts_given;
}

void Phase_6_Travelling::releaseToy() {
  // Nothing is held once the finger lifts: the settings button comes back.
  settings_panel->ShowSettingPanel();
  if (!isgift) return;
  const int i = current_toy;
  toy[i]->stopAllActions();
  if (toy[i]->boundingBox().intersectsRect(gift_target_rect[i])) return;
  // current_toy stays as it is, so the same toy can be taken again.
  isgift = false;
  toy[i]->runAction(Sequence::create(MoveTo::create(0.3f, P(kToys[i].back.x, kToys[i].back.y)), homePulses()));
}
