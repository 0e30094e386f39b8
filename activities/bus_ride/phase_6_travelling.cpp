// Bus Ride: the scene, the entry of every stage, the seat-belt and ticket
// stages, and the touch handlers that switch on the stage.
#include "activities/bus_ride/phase_6_travelling.h"

#include "activities/bus_ride/phase_6_shared.h"
#include "app/demo_class.h"
#include "engine/actions/actions.h"
#include "engine/audio/audio_engine.h"
#include "engine/core/random.h"
#include "frame/character.h"
#include "frame/leaving.h"
#include "frame/screen_registry.h"
#include "menus/setting_panel.h"

using namespace eng;
using namespace bus_ride;
using game::P;

namespace {

// --- Passengers and conductor ------------------------------------------------------

struct Rider {
  int seat;  // 1..4, 0 for the conductor
  const char* skeleton;
  float x, y;
  // A negative scaleX mirrors the skeleton, as for seat 3. Both scales are multiplied by
  // game::SX() and game::SY() when the character is built.
  float scaleX, scaleY;
  float timeScale;
  const char* loop;
  SEL_SCHEDULE idle;
  // Seconds between calls of idle. For passengers idleOnce skips about half of the calls, so seat
  // 4, with 2 here, moves about every 4 seconds on average.
  float every;
};
// In the order they are added: the back of the bus first.
// clang-format off
const Rider kRiders[] = {
    {.seat = 4, .skeleton = "character_3", .x = 950, .y = 25, .scaleX = 0.7f, .scaleY = 0.7f, .timeScale = 0.4f,
     .loop = "Idle", .idle = schedule_selector(Phase_6_Travelling::ch_4_idle_anim), .every = 2},
    {.seat = 3, .skeleton = "character_4", .x = 780, .y = 30, .scaleX = -0.7f, .scaleY = 0.7f, .timeScale = 0.5f,
     .loop = "Idle", .idle = schedule_selector(Phase_6_Travelling::ch_3_idle_anim), .every = 4},
    {.seat = 2, .skeleton = "character_1", .x = 250, .y = 30, .scaleX = 0.7f, .scaleY = 0.7f, .timeScale = 0.6f,
     .loop = "Idle", .idle = schedule_selector(Phase_6_Travelling::ch_2_idle_anim), .every = 5},
    {.seat = 1, .skeleton = "character_2", .x = 60, .y = 30, .scaleX = 0.7f, .scaleY = 0.7f, .timeScale = 0.7f,
     .loop = "Idle", .idle = schedule_selector(Phase_6_Travelling::ch_1_idle_anim), .every = 7},
    {.seat = 0, .skeleton = "Conductor", .x = 524, .y = 200, .scaleX = 0.8f, .scaleY = 0.8f, .timeScale = 0.7f,
     .loop = "idle_stand", .idle = schedule_selector(Phase_6_Travelling::conductor_common), .every = 3},
};
// clang-format on

// --- Seat belts ----------------------------------------------------------------------

struct Belt {
  float x, y;
  float midX, midY;  // where the bar starts growing
  // Where fastenBelt puts the star burst. It has its own point because the belt's x and y place
  // the whole strap.
  float burstX, burstY;
};
constexpr Belt kBelts[Phase_6_Travelling::kSeats] = {
    {.x = 65, .y = 210, .midX = 1, .midY = 1, .burstX = 55, .burstY = 248},
    {.x = 235, .y = 210, .midX = 1, .midY = 1, .burstX = 237, .burstY = 220},
    {.x = 800, .y = 210, .midX = 0, .midY = 0, .burstX = 809, .burstY = 206},
    {.x = 970, .y = 210, .midX = 1, .midY = 1, .burstX = 1022, .burstY = 210},
};
constexpr float kBeltTime = 0.5f;
constexpr At kHandles[] = {{159, 259}, {340, 230}, {699, 231}, {926, 233}};

// --- Conductor's walk to the front -----------------------------------------------------

constexpr float kWalkTime = 7;
constexpr At kConductorFront = {520, 77};
// Slightly longer than kWalkTime, so the conductor has stood still for 0.1 s before the bag stage
// opens. Keep it above kWalkTime if the walk changes.
constexpr float kBagReadyDelay = 7.1f;

// --- Ticket machine ----------------------------------------------------------------------

constexpr float kMachineUpX = 8, kMachineUpY = 600;  // unscaled, above the screen
constexpr float kMachineDownY = 80;
// Parking height after a ticket is printed. The first drop therefore starts at 600 and later ones
// at 1000, all ending at kMachineDownY in the same two seconds.
constexpr float kMachineAwayY = 1000;
constexpr float kMachineDropTime = 2;
constexpr At kPrintingSlotHome = {517, 549}, kPrintingTopHome = {519, 550};
constexpr At kPrintingSlotOut = {528, 468}, kPrintingTopOut = {523, 487};
// Used both for the timer that puts the machine away and for the delay that resets the draggable
// ticket, so the two must keep the same value. Dragging opens 0.2 s later, 3.4 s after the press.
constexpr float kPrintTime = 3.2f;  // button to ticket

// --- Tickets and hands -----------------------------------------------------------------

// Ticket n goes to seat 5 - n.
constexpr At kTicketTargets[Phase_6_Travelling::kSeats] = {{980, 235}, {795, 230}, {245, 240}, {80, 265}};
constexpr float kTicketScale = 0.5f;
constexpr float kTicketTilt = -30;

// The two points are handed to swing() as the ends of the hand's movement; visible is only the
// state at the start of the scene.
struct HandRow {
  At a, b;
  bool visible;
};
// Rows 0 to 3 belong to seats 1 to 4 and show at once. The last two stay hidden until the bag and
// ticket stages call for them.
constexpr HandRow kHandRows[Phase_6_Travelling::kHands] = {
    {{191, 229}, {211, 229}, true}, {{368, 201}, {388, 201}, true},  {{676, 200}, {656, 200}, true},
    {{898, 202}, {878, 202}, true}, {{476, 186}, {496, 186}, false}, {{473, 133}, {453, 133}, false},
};
constexpr int kBagHand = 4, kTicketHand = 5;  // hands 5 and 6
constexpr int kFirstMirroredHand = 2;         // the picture points left; hands 3..6 point right

}  // namespace

// --- Construction ------------------------------------------------------------------------

bool Phase_6_Travelling::init() {
  if (!Screen::init()) return false;  // back key and touches off
  game::demoClass::PavoPromotion_HideMoreButton();

  background = Sprite::create("phase_6_ipad.png");
  scaled(background, 1);
  background->setPosition(P(512, 384));
  addChild(background);

  // Children with equal z are drawn in the order they are added, so the belts must follow the
  // passengers they lie across, and the ticket and hands come last to stay above the machine.
  buildPassengers();
  buildBelts();
  for (const At& h : kHandles) {
    Sprite* handle = sprite("phase_6_handle_image.png", h, 1);
    handle->setOpacity(kInvisible);
    addChild(handle);
  }
  bag = sprite("phase_6_bag.png", {566, 293}, 1);
  bag->setVisible(false);
  addChild(bag);
  // This is the touch area for the bag: ccTouchesBegan tests the finger against it in Stage::kBag.
  // It is made transparent through its opacity and keeps its place and size for that test.
  bag_dummy = sprite("phase_6_bag_dummy.png", {570, 230}, 1);
  bag_dummy->setOpacity(kInvisible);
  addChild(bag_dummy);
  buildMachine();
  buildTicketAndHands();

  AudioEngine::instance().playEffect("tap on the passenegers to fasten the sit belt.mp3");
  settings_panel = SettingPanel::create();
  addChild(settings_panel, kSettingsZ);
  // No banner room here: the seats and the gangway need the full height.
  scheduleOnce(schedule_selector(Phase_6_Travelling::unlockEntry), 1.0f);
  return true;
}

void Phase_6_Travelling::buildPassengers() {
  // The table must hold each of seats 1 to 4 and the conductor's 0 exactly once, because later
  // code uses these pointers without a null check. Seat 4, for example, lands in passenger[3].
  for (const Rider& r : kRiders) {
    SkeletonAnimation* who =
        game::createCharacter(r.skeleton, r.loop, true, r.scaleX * game::SX(), r.scaleY * game::SY(), r.timeScale);
    who->setPosition(P(r.x, r.y));
    addChild(who);
    (r.seat ? passenger[r.seat - 1] : conductor) = who;
    schedule(r.idle, r.every);
  }
}

void Phase_6_Travelling::buildBelts() {
  for (int i = 0; i < kSeats; ++i) {
    const Belt& b = kBelts[i];
    ProgressTimer* belt = ProgressTimer::create(Sprite::create("phase_6_seat-belt.png"));
    belt->setType(ProgressTimer::Type::Bar);
    // Only the width changes with the percentage; the full height of the strap is there from the
    // start.
    belt->setBarChangeRate({1, 0});
    belt->setMidpoint({b.midX, b.midY});
    // Zero also serves as the mark of an open belt: fastenBelt accepts a seat only while its
    // percentage is 0.
    belt->setPercentage(0);
    belt->setScale(game::U());
    belt->setPosition(P(b.x, b.y));
    addChild(belt);
    belt_timer[i] = belt;
  }
}

void Phase_6_Travelling::buildMachine() {
  machine_layer = Layer::create();
  // Set without P(), unlike the sprites inside the layer. The whole machine moves by moving this
  // layer, so its parts keep their places relative to each other.
  machine_layer->setPosition(kMachineUpX, kMachineUpY);
  addChild(machine_layer);
  machine_layer->addChild(sprite("phase_6_panel.png", {512, 434}, 1));
  machine_layer->addChild(sprite("phase_6_machin.png", {515, 400}, 1));

  machine_button = MenuItemImage::create("phase_6_button.png", "phase_6_button-press.png", this,
                                         menu_selector(Phase_6_Travelling::menu_action));
  machine_button->setTag(kButtonReady);
  scaled(machine_button, 1);
  machine_button->runAction(pulse(0.95f, 0.8f, 0.2f, 1, 0.8f));
  Menu* menu = Menu::create({machine_button});
  menu->setPosition(P(513, 380));
  machine_layer->addChild(menu);

  printing_slot = sprite("phase_6_printing.png", kPrintingSlotHome, 1);
  machine_layer->addChild(printing_slot);
  printing_top = sprite("phase_6_printing1.png", kPrintingTopHome, 1);
  machine_layer->addChild(printing_top);
  // Added after the two printing sprites, so it covers them where they overlap and the paper seems
  // to come out from behind it.
  machine_layer->addChild(sprite("phase_6_flip.png", {515, 490}, 1));
  machine_ticket = sprite("Phse_6_new_bus_ticket.png", {542, 398}, 1);
  machine_ticket->setRotation(kTicketTilt);
  machine_ticket->setVisible(false);
  machine_layer->addChild(machine_ticket);
}

void Phase_6_Travelling::buildTicketAndHands() {
  // A second sprite with the same picture as machine_ticket. This one belongs to the scene, so it
  // can be dragged after the machine layer has gone, and it is reused for all four passengers.
  ticket = sprite("Phse_6_new_bus_ticket.png", {kTicketHomeX, kTicketHomeY}, kTicketScale);
  ticket->setRotation(kTicketTilt);
  ticket->setVisible(false);
  addChild(ticket);

  for (int i = 0; i < kSeats; ++i) {
    ticket_target[i] = targetCircle(kTicketTargets[i]);
    ticket_target[i]->setVisible(false);
    addChild(ticket_target[i]);
  }

  for (int i = 0; i < kHands; ++i) {
    const HandRow& h = kHandRows[i];
    // All the hands are created at the same point; what sets them apart is the pair of ends from
    // the table that goes to swing().
    hand[i] = sprite("phase_6_hand-indication.png", {211, 229}, 0.5f);
    hand[i]->setVisible(h.visible);
    hand[i]->setFlipX(i >= kFirstMirroredHand);
    hand[i]->runAction(swing(h.a, h.b));
    addChild(hand[i]);
  }
}

// --- Leaving ---------------------------------------------------------------------------

void Phase_6_Travelling::keyBackClicked() { game::backKeyToMap(this); }

void Phase_6_Travelling::Navigate(float) { game::navigateToMap(this, settings_panel); }

// --- Idle life ----------------------------------------------------------------------------

void Phase_6_Travelling::idleOnce(int seat) {
  // Half the time, so the four passengers never move in step.
  if ((eng::random().next() & 1) != 0) return;
  SkeletonAnimation* who = passenger[seat - 1];
  // The blink plays once and the loop is queued behind it. Without the queued loop the passenger
  // would stop moving when the blink ended.
  who->setAnimation(game::kCharacterTrack, "Idle_EB", false);
  game::queueAnimation(who, "Idle", true, 0);
}

// A scheduled selector receives only a float, so every seat needs its own entry to say who should
// move.
void Phase_6_Travelling::ch_1_idle_anim(float) { idleOnce(1); }
void Phase_6_Travelling::ch_2_idle_anim(float) { idleOnce(2); }
void Phase_6_Travelling::ch_3_idle_anim(float) { idleOnce(3); }
void Phase_6_Travelling::ch_4_idle_anim(float) { idleOnce(4); }

// Repeats every 3 seconds and replaces whatever is on the track, so it has to be unscheduled while
// the conductor walks. It also changes his speed from the table's 0.7 to 0.5.
void Phase_6_Travelling::conductor_common(float) {
  conductor->timeScale = 0.5f;
  conductor->setAnimation(game::kCharacterTrack, "idle_stand_with_iblink", false);
  game::queueAnimation(conductor, "idle_stand", true, 0);
}

void Phase_6_Travelling::conductor_idle(float) {
  conductor->timeScale = 0.5f;
  game::queueAnimation(conductor, "idle_stand", true, 0);
  // Brings back the blinking timer that Stage::kConductorWalks removed.
  schedule(schedule_selector(Phase_6_Travelling::conductor_common), 3);
}

void Phase_6_Travelling::moveOnce(int seat) {
  // Queued rather than set, so it does not cut off the animation that is playing. Seats 1 and 2
  // use a different animation from seats 3 and 4, and the spelling must match the skeleton data.
  game::queueAnimation(passenger[seat - 1], seat <= 2 ? "movment_1" : "movment_eyeblink", false, 0);
}

void Phase_6_Travelling::ch_1_move_anim(float) { moveOnce(1); }
void Phase_6_Travelling::ch_2_move_anim(float) { moveOnce(2); }
void Phase_6_Travelling::ch_3_move_anim(float) { moveOnce(3); }
void Phase_6_Travelling::ch_4_move_anim(float) { moveOnce(4); }

void Phase_6_Travelling::conductor_hide(float) {
  conductor->setVisible(false);
  conductor->setPosition(kAway, kAway);
}

void Phase_6_Travelling::small_particles(float) {
  AudioEngine::instance().playEffect("particle 3.mp3");
  // Each call makes a new system and points particle at it. A caller that wants the burst
  // elsewhere must move particle right after the call, as fastenBelt and deliverTicket do; timed
  // calls leave it at the centre.
  particle = ParticleSystem::create("Star_Small_Explosion_Particle.plist");
  particle->setPosition(P(512, 384));
  particle->setScale(game::SX(), game::SY());
  addChild(particle, 10000);
  particle->resetSystem();
}

// --- Voice prompts -------------------------------------------------------------------------

void Phase_6_Travelling::tap_on_the_bag(float) { AudioEngine::instance().playEffect("tap on the bag .mp3"); }
void Phase_6_Travelling::click_the_button(float) { AudioEngine::instance().playEffect("click the button .mp3"); }
void Phase_6_Travelling::paper_out_sound(float) { AudioEngine::instance().playEffect("paper out.mp3"); }
void Phase_6_Travelling::give_tickect(float) {
  // Fixed 4 s after the button: a ticket handed over meanwhile needs no prompt.
  if (ticket_count != ticketPrompted_) return;
  AudioEngine::instance().playEffect("give the tickets to the passengers .mp3");
}
void Phase_6_Travelling::snacks_time(float) { AudioEngine::instance().playEffect("it's snacks time .mp3"); }

// --- Stages ----------------------------------------------------------------------------------

void Phase_6_Travelling::enterStage(Stage next) {
  stage_ = next;
  switch (next) {
    case Stage::kBelts:
      break;  // the ride starts here: init plays the prompt and shows hands 1 to 4

    case Stage::kConductorWalks:
      unschedule(schedule_selector(Phase_6_Travelling::conductor_common));
      conductor->stopAllActions();
      conductor->runAction(Spawn::create(ScaleTo::create(kWalkTime, game::SX(), game::SY()),
                                         MoveTo::create(kWalkTime, P(kConductorFront.x, kConductorFront.y))));
      conductor->setAnimation(game::kCharacterTrack, "walk_1", true);
      scheduleOnce(schedule_selector(Phase_6_Travelling::conductor_idle), kBagReadyDelay);
      scheduleOnce(schedule_selector(Phase_6_Travelling::hand_bag_value), kBagReadyDelay);
      break;

    case Stage::kBag:
      // On the conductor's arrival the hand and the prompt come at once; after
      // a ticket they follow its star burst.
      if (ticket_count == 0) {
        hand[kBagHand]->setVisible(true);
        tap_on_the_bag();
      } else {
        hand[kBagHand]->runAction(Sequence::create(DelayTime::create(0.2f), Show::create()));
        scheduleOnce(schedule_selector(Phase_6_Travelling::tap_on_the_bag), 0.6f);
      }
      break;

    case Stage::kMachine:
      AudioEngine::instance().playEffect("other button.mp3");
      hand[kBagHand]->setVisible(false);
      // The previous visit's pulse would fight this one.
      machine_layer->stopAllActions();
      machine_layer->runAction(EaseBounceOut::create(MoveTo::create(kMachineDropTime, {kMachineUpX, kMachineDownY})));
      machine_layer->runAction(RepeatForever::create(
          Sequence::create(ScaleTo::create(2, 1.03f), DelayTime::create(0.2f), ScaleTo::create(20, 1.0f))));
      scheduleOnce(schedule_selector(Phase_6_Travelling::click_the_button), 1.5f);
      break;

    case Stage::kPrinting:
      machine_button->setTag(kButtonPrinting);
      machine_button->setEnabled(false);
      AudioEngine::instance().playEffect("machine switch tap.mp3");
      printing_top->runAction(MoveTo::create(0.8f, P(kPrintingTopOut.x, kPrintingTopOut.y)));
      printing_slot->runAction(
          Sequence::create(DelayTime::create(0.2f), MoveTo::create(0.6f, P(kPrintingSlotOut.x, kPrintingSlotOut.y))));
      machine_ticket->runAction(Sequence::create(DelayTime::create(0.5f), scaleTo(0.5f, 0.5f), DelayTime::create(0.1f),
                                                 scaleTo(0.3f, 1), Show::create()));
      scheduleOnce(schedule_selector(Phase_6_Travelling::paper_out_sound), 1);
      scheduleOnce(schedule_selector(Phase_6_Travelling::her_ticket), 3);
      scheduleOnce(schedule_selector(Phase_6_Travelling::machine_panel_hide), kPrintTime);
      ticketPrompted_ = ticket_count;
      scheduleOnce(schedule_selector(Phase_6_Travelling::give_tickect), 4);
      ticket->runAction(Sequence::create(DelayTime::create(kPrintTime), scaleTo(0, kTicketScale),
                                         Place::create(P(kTicketHomeX, kTicketHomeY))));
      break;

    case Stage::kTicket:
      break;  // the ticket follows any drag from now on

    case Stage::kConductorLeaves:
      scheduleOnce(schedule_selector(Phase_6_Travelling::small_particles), 0.3f);
      scheduleOnce(schedule_selector(Phase_6_Travelling::conductor_hide), 0.5f);
      scheduleOnce(schedule_selector(Phase_6_Travelling::Eating_layer_method), 1);
      scheduleOnce(schedule_selector(Phase_6_Travelling::snacks_time), 1.5f);
      break;

    case Stage::kWaitressWalks:
      buildSnackStage();
      break;

    case Stage::kServing:
      original_plate();
      carried_tray_layer->setPosition(kAway, kAway);
      carried_tray->setVisible(false);
      carried_tray->setPosition(kAway, kAway);
      for (Sprite* dish : carried_food) {
        dish->setVisible(false);
        dish->setPosition(kAway, kAway);
      }
      break;

    case Stage::kWaitressLeaves:
      scheduleOnce(schedule_selector(Phase_6_Travelling::small_particles), 1);
      scheduleOnce(schedule_selector(Phase_6_Travelling::waitrees_hide), 1);
      scheduleOnce(schedule_selector(Phase_6_Travelling::gift_view_method), 2);
      break;

    case Stage::kGiftGirlWalks:
      buildGiftStage();
      break;

    case Stage::kBoxClosed:
      carried_box->setVisible(false);
      carried_box->setPosition(kAway, kAway);
      for (Sprite* t : toy) t->setVisible(true);
      for (Sprite* part : {box_front, box_back_part, box_back}) part->setVisible(true);
      break;

    case Stage::kGiving:
      AudioEngine::instance().playEffect("box open pop up.mp3");
      box_front->runAction(Sequence::create(JumpTo::create(0.5f, P(850, 50), 300 * game::SY(), 1),
                                            RotateTo::create(0.2f, 60), scaleTo(0.2f, 1.1f), scaleTo(0.2f, 1),
                                            scaleTo(0.2f, 0.5f), scaleTo(0.2f, 0), Place::create({kAway, kAway})));
      gift_hand->setOpacity(0);
      gift_hand->setPosition(kAway, kAway);
      toy[0]->runAction(nextToyPulse());
      isgift = false;
      current_toy = 0;
      break;

    case Stage::kArrival:
      gifts_given = kSeats + 1;
      for (Node* n : {static_cast<Node*>(gift_girl), static_cast<Node*>(box_back_part), static_cast<Node*>(box_back)})
        n->runAction(Sequence::create(DelayTime::create(0.5f), Hide::create()));
      scheduleOnce(schedule_selector(Phase_6_Travelling::full_screen_particles), 1.5f);
      scheduleOnce(schedule_selector(Phase_6_Travelling::they_reached), 2);
      scheduleOnce(schedule_selector(Phase_6_Travelling::Navigate), 5);
      break;
  }
}

// --- Touches: what the child can do in each stage ------------------------------------------------

void Phase_6_Travelling::ccTouchesBegan(const TouchSet& touches) {
  touch_point = touchPoint(touches);
  switch (stage_) {
    case Stage::kBelts:
      fastenBelt();
      break;
    case Stage::kBag:
      if (contains(bag_dummy, touch_point)) enterStage(Stage::kMachine);
      break;
    case Stage::kTicket:
      // A drag may start anywhere.
      AudioEngine::instance().playEffect("other button.mp3");
      hand[kTicketHand]->setVisible(false);
      break;
    case Stage::kServing:
      pickDish();
      break;
    case Stage::kBoxClosed:
      // The toy under the lid waits for a touch of its own.
      if (contains(box_front, touch_point) || contains(box_back, touch_point)) enterStage(Stage::kGiving);
      break;
    case Stage::kGiving:
      pickToy();
      break;
    default:  // someone walks, the machine prints or the bus arrives; its menu takes the machine's button
      break;
  }
}

void Phase_6_Travelling::ccTouchesMoved(const TouchSet& touches) {
  touch_point = touchPoint(touches);
  switch (stage_) {
    case Stage::kTicket:
      dragTicket();
      break;
    case Stage::kServing:
      dragDish();
      break;
    case Stage::kGiving:
      dragToy();
      break;
    default:  // nothing is dragged in the other stages
      break;
  }
}

void Phase_6_Travelling::ccTouchesEnded(const TouchSet& touches) {
  touch_point = touchPoint(touches);
  switch (stage_) {
    case Stage::kBelts:
      // The conductor sets off when the finger leaves the fourth passenger.
      if (belt_count == kSeats) enterStage(Stage::kConductorWalks);
      break;
    case Stage::kTicket:
      releaseTicket();
      break;
    case Stage::kServing:
      releaseDish();
      break;
    case Stage::kGiving:
      releaseToy();
      break;
    case Stage::kGiftGirlWalks:
    case Stage::kBoxClosed:
    case Stage::kArrival:
      // Nothing is held once the finger lifts: the settings button comes back.
      settings_panel->ShowSettingPanel();
      break;
    default:  // a lift means nothing in the other stages
      break;
  }
}

// --- Seat belts ---------------------------------------------------------------------------------

void Phase_6_Travelling::fastenBelt() {
  // Passengers overlap: the first seat under the finger whose belt is open.
  for (int i = 0; i < kSeats; ++i) {
    ProgressTimer* belt = belt_timer[i];
    // A fastened belt does not end the search. Where two passengers overlap, a tap on the shared
    // area goes on to the neighbour whose belt is still open.
    if (!contains(passenger[i], touch_point) || belt->getPercentage() != 0) continue;
    AudioEngine::instance().playEffect("other button.mp3");
    belt->stopAllActions();
    hand[i]->setVisible(false);
    // Must come before the next line, because it creates the system that particle points to.
    small_particles();
    particle->setPosition(P(kBelts[i].burstX, kBelts[i].burstY));
    // Always 0 here because of the test above, so the belt fills from 0 to 100 in kBeltTime.
    const float p = belt->getPercentage();
    belt->runAction(ProgressFromTo::create(kBeltTime, p, p + 100));
    ++belt_count;
    return;
  }
}

// --- Bag and ticket machine -------------------------------------------------------------------------

void Phase_6_Travelling::hand_bag_value(float) { enterStage(Stage::kBag); }

void Phase_6_Travelling::isticketvisible_value(float) { enterStage(Stage::kTicket); }

void Phase_6_Travelling::her_ticket(float) {}

void Phase_6_Travelling::menu_action(Ref*) {
  // The button is tagged ready (101) exactly while the machine waits for it.
  if (stage_ == Stage::kMachine) enterStage(Stage::kPrinting);
}

void Phase_6_Travelling::machine_panel_hide(float) {
  machine_button->setEnabled(true);
  machine_button->setTag(kButtonReady);
  // Out of sight above the screen until the next bag tap brings it down.
  machine_layer->setVisible(false);
  machine_layer->setPosition(kMachineUpX, kMachineAwayY);
  // The next visit only moves the layer and never shows it, so it has to be made visible again
  // here, once it is parked at the upper position.
  machine_layer->runAction(Sequence::create(DelayTime::create(0.2f), Show::create()));

  // The first Show reveals the ticket, which then pulses between 0.5 and 0.6 until the first drag
  // stops it.
  ticket->runAction(RepeatForever::create(Sequence::create(Show::create(), scaleTo(1, 0.6f), scaleTo(1, 0.5f))));
  // The paper jumps back without an animation; this goes unseen because the layer was hidden just
  // above.
  printing_top->setPosition(P(kPrintingTopHome.x, kPrintingTopHome.y));
  printing_slot->setPosition(P(kPrintingSlotHome.x, kPrintingSlotHome.y));
  machine_ticket->runAction(Sequence::create(DelayTime::create(0.2f), Hide::create()));
  hand[kTicketHand]->runAction(Sequence::create(DelayTime::create(0.2f), Show::create()));
  // Dragging opens at the moment the hint hand appears.
  scheduleOnce(schedule_selector(Phase_6_Travelling::isticketvisible_value), 0.2f);
}

// --- Ticket drag and delivery ---------------------------------------------------------------------

void Phase_6_Travelling::dragTicket() {
  hand[kTicketHand]->setVisible(false);
  settings_panel->HideSettingPanel();
  // Ends the pulse, and also the glide home from an earlier release, which would otherwise pull
  // the ticket away from the finger.
  ticket->stopAllActions();
  // ticket_count stays within 0 to 3 here, because deliverTicket leaves the ticket loop for good
  // when it reaches kSeats.
  Sprite* target = ticket_target[ticket_count];
  target->runAction(Sequence::create(DelayTime::create(0.2f), Show::create()));
  // The ticket floats above the finger wherever the drag started.
  ticket->setPosition(touch_point.x, touch_point.y + kTicketLift * game::SY());
  const Rect box = ticket->boundingBox();
  // One unit at the ticket's centre: the middle of the ticket has to enter the circle's box, and
  // touching it with an edge is not enough. The test runs on every move, so no release is needed
  // to deliver.
  ticket_probe = Rect(box.midX(), box.midY(), 1, 1);
  if (ticket_probe.intersectsRect(target->boundingBox())) deliverTicket();
}

void Phase_6_Travelling::releaseTicket() {
  settings_panel->ShowSettingPanel();
  reorderChild(ticket, 1);
  // The stage does not change, so a missed ticket can be dragged again. A plain tap ends here too,
  // with the hint hand already hidden.
  ticket->runAction(MoveTo::create(0.2f, P(kTicketHomeX, kTicketHomeY)));
}

void Phase_6_Travelling::deliverTicket() {
  const At spot = kTicketTargets[ticket_count];  // ticket n goes to seat 5 - n
  // dragTicket hid the button, and releaseTicket will not run for this drag because the stage
  // changes below, so it has to be shown again here.
  settings_panel->ShowSettingPanel();
  // Moved away instead of hidden, because a delayed Show from dragTicket may still be waiting and
  // would make it visible again.
  ticket_target[ticket_count]->setPosition(kAway, kAway);

  small_particles();
  particle->setPosition(P(spot.x, spot.y));
  // In ticket order, back to front like kTicketTargets: index 0 is seat 4 and index 3 is seat 1.
  constexpr SEL_SCHEDULE kMoveAnims[kSeats] = {
      schedule_selector(Phase_6_Travelling::ch_4_move_anim), schedule_selector(Phase_6_Travelling::ch_3_move_anim),
      schedule_selector(Phase_6_Travelling::ch_2_move_anim), schedule_selector(Phase_6_Travelling::ch_1_move_anim)};
  scheduleOnce(kMoveAnims[ticket_count], 0.2f);
  ticket->setPosition(P(spot.x, spot.y));
  // Shrinks in two steps lasting 2.1 s and stays at scale 0, until the next printing restores it.
  ticket->runAction(Sequence::create(scaleTo(1, 0.2f), DelayTime::create(0.1f), scaleTo(1, 0)));

  // The next ticket starts again at the bag.
  ++ticket_count;
  // Counts 1 to 3 go back to the bag and 4 ends the loop. The increment has to come first, since
  // Stage::kBag reads ticket_count to choose between an immediate and a delayed prompt.
  enterStage(ticket_count < kSeats ? Stage::kBag : Stage::kConductorLeaves);
}

GAME_REGISTER_SCREEN(Phase_6_Travelling);
