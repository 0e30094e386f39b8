// Bus Ride: inside the bus on a trip. Four passengers sit in their seats and
// the child looks after them, one stage after another, each announced by a
// voice prompt and pointed at by a swinging hand:
//   1. seat belts: tap each passenger and a belt slides across the seat;
//   2. tickets, four times: tap the conductor's bag, press the button of the
//      ticket machine that drops in, drag the printed ticket to the passenger
//      marked by a pulsing circle (seats 4, 3, 2, 1);
//   3. snacks: a waitress brings four dishes; drag each to the passenger whose
//      thought bubble shows it;
//   4. gifts: a girl brings a toy box; open it and hand out the four toys in
//      turn (seats 1 to 4); then the bus arrives and the map returns.
//
// The ride is always in one Stage. enterStage is the one place a stage
// begins and runs its entry steps; the touch handlers switch on the stage, so
// what the child can do at any moment reads from the enum and its switches.
// Within a stage a held dish or toy is the flag `iseating` or `isgift`.
//
// The stages live in three files: phase_6_travelling.cpp (scene, stage
// entries, belts, tickets and the touch handlers), phase_6_snacks.cpp and
// phase_6_gifts.cpp. Unlike the other screens this one keeps its full height
// when the host asks for banner room.
#pragma once

#include "engine/core/types.h"
#include "engine/scene/layer.h"
#include "engine/scene/menu.h"
#include "engine/scene/particle_system.h"
#include "engine/scene/progress_timer.h"
#include "engine/scene/sprite.h"
#include "engine/skeleton/skeleton_node.h"
#include "frame/screen.h"

class SettingPanel;

class Phase_6_Travelling : public game::Screen {
 public:
  GAME_SCREEN(Phase_6_Travelling)

  // The stages in the order the ride walks through them.
  enum class Stage {
    kBelts,            // tap each passenger: a belt slides across the seat
    kConductorWalks,   // the conductor walks to the front with his bag
    kBag,              // tap the bag: the ticket machine drops in
    kMachine,          // press the machine's button
    kPrinting,         // the machine prints; the ticket comes out
    kTicket,           // drag the ticket to the passenger marked by the circle
    kConductorLeaves,  // all four tickets given; the waitress is on her way
    kWaitressWalks,    // she brings the dishes down the gangway
    kServing,          // drag each dish to the passenger who thinks of it
    kWaitressLeaves,   // all four dishes eaten; the gift girl is on her way
    kGiftGirlWalks,    // she brings the toy box down the gangway
    kBoxClosed,        // tap the box to open it
    kGiving,           // hand out the toys in turn, seat 1 to seat 4
    kArrival,          // the bus arrives; the map follows
  };

  static constexpr int kSeats = 4;
  static constexpr int kHands = 6;  // 1..4 the seats, 5 the bag, 6 the printed ticket
  static constexpr int kButtonReady = 101;
  static constexpr int kButtonPrinting = 102;
  static constexpr float kAway = 10000;  // moved-away nodes stand here, unscaled
  static constexpr int kSettingsZ = 100;
  static constexpr float kTicketLift = 80;  // the dragged ticket floats this far above the finger
  static constexpr float kFoodLift = 90;    // dishes and toys likewise
  static constexpr float kTicketHomeX = 530, kTicketHomeY = 199;

  bool init() override;
  void keyBackClicked() override;
  void ccTouchesBegan(const eng::TouchSet& touches) override;
  void ccTouchesMoved(const eng::TouchSet& touches) override;
  void ccTouchesEnded(const eng::TouchSet& touches) override;

  // --- Scene, belts and tickets ----------------------------------------------
  void ch_1_idle_anim(float dt = 0);
  void ch_2_idle_anim(float dt = 0);
  void ch_3_idle_anim(float dt = 0);
  void ch_4_idle_anim(float dt = 0);
  void conductor_common(float dt = 0);
  void conductor_idle(float dt = 0);
  void hand_bag_value(float dt = 0);         // enters kBag
  void isticketvisible_value(float dt = 0);  // enters kTicket
  void menu_action(eng::Ref* sender);        // the machine's button: enters kPrinting
  void machine_panel_hide(float dt = 0);
  void her_ticket(float dt = 0);  // does nothing: the design schedules it 3 s after the button
  void small_particles(float dt = 0);
  void ch_1_move_anim(float dt = 0);
  void ch_2_move_anim(float dt = 0);
  void ch_3_move_anim(float dt = 0);
  void ch_4_move_anim(float dt = 0);
  void conductor_hide(float dt = 0);
  void tap_on_the_bag(float dt = 0);
  void click_the_button(float dt = 0);
  void paper_out_sound(float dt = 0);
  void give_tickect(float dt = 0);
  void snacks_time(float dt = 0);

  // --- Snacks -------------------------------------------------------------------
  void Eating_layer_method(float dt = 0);  // enters kWaitressWalks
  void random_array_set(int j);
  void random_array_check();
  void girl_common(float dt = 0);
  void serving_the_food(float dt = 0);
  void eating_hide(float dt = 0);  // enters kServing
  void original_plate();
  void eating_parti();
  void eating_sound(float dt = 0);
  void eatng_appreciation(float dt = 0);
  void ch_1_eating_anim(float dt = 0);
  void ch_2_eating_anim(float dt = 0);
  void ch_3_eating_anim(float dt = 0);
  void ch_4_eating_anim(float dt = 0);
  void iseating_value(float dt = 0);
  void enjoy_snack(float dt = 0);
  void waitrees_hide(float dt = 0);

  // --- Gifts and arrival ------------------------------------------------------------
  void gift_view_method(float dt = 0);  // enters kGiftGirlWalks
  void gift_girl_common(float dt = 0);
  void surprise(float dt = 0);
  void isgift_value(float dt = 0);
  void box_part_visible(float dt = 0);  // enters kBoxClosed
  void tap_open_box(float dt = 0);
  void distribute_gifts(float dt = 0);
  void toy_put_sound(float dt = 0);
  void gift_appreciation(float dt = 0);
  void sound_value(float dt = 0);
  void they_reached(float dt = 0);
  void full_screen_particles(float dt = 0);
  void Navigate(float dt = 0);

  // --- Read access for tests and tools (seat and dish indexes from 0) ----------
  eng::SkeletonAnimation* passengerAt(int i) const { return passenger[i]; }
  eng::SkeletonAnimation* conductorNode() const { return conductor; }
  eng::ProgressTimer* beltAt(int i) const { return belt_timer[i]; }
  eng::Sprite* handAt(int i) const { return hand[i]; }  // 0..5 for hands 1..6
  eng::Sprite* bagHitArea() const { return bag_dummy; }
  eng::Layer* machineLayer() const { return machine_layer; }
  eng::MenuItemImage* machineButton() const { return machine_button; }
  eng::Sprite* ticketSprite() const { return ticket; }
  eng::Sprite* ticketTargetAt(int i) const { return ticket_target[i]; }
  SettingPanel* settingsPanel() const { return settings_panel; }
  eng::Sprite* foodAt(int i) const { return food[i]; }
  eng::Sprite* thinkBubbleAt(int i) const { return think_bubble[i]; }
  eng::Sprite* carriedFoodAt(int i) const { return carried_food[i]; }
  eng::Sprite* foodTargetAt(int i) const { return food_target[i]; }
  int foodKind(int i) const { return food_kind[i]; }
  eng::SkeletonAnimation* waitressNode() const { return waitress; }
  eng::SkeletonAnimation* giftGirl() const { return gift_girl; }
  eng::Sprite* boxFront() const { return box_front; }
  eng::Sprite* boxBack() const { return box_back; }
  eng::Sprite* toyAt(int i) const { return toy[i]; }
  eng::Sprite* giftTargetAt(int i) const { return gift_target[i]; }
  Stage stage() const { return stage_; }
  int beltCount() const { return belt_count; }
  bool beltStage() const { return stage_ == Stage::kBelts; }  // seat-belt taps are taken
  bool handBag() const { return stage_ == Stage::kBag; }      // a bag tap is taken
  int ticketCount() const { return ticket_count; }
  bool isTicketVisible() const { return stage_ == Stage::kTicket; }  // the ticket can be dragged
  bool eatingStage() const { return stage_ == Stage::kServing; }
  bool isEating() const { return iseating; }
  int foodsEaten() const { return foods_eaten; }
  bool giftStage() const { return stage_ >= Stage::kGiftGirlWalks; }
  bool isGift() const { return isgift; }
  int currentToy() const { return current_toy; }
  int giftsGiven() const { return gifts_given; }
  int soundLock() const { return sound_lock; }

 private:
  // Begins a stage: its entry steps, in the order they run.
  void enterStage(Stage next);

  // Scene, belts and tickets (phase_6_travelling.cpp).
  void buildPassengers();
  void buildBelts();
  void buildMachine();
  void buildTicketAndHands();
  void idleOnce(int seat);
  void moveOnce(int seat);
  void fastenBelt();
  void dragTicket();
  void releaseTicket();
  void deliverTicket();
  // Snacks (phase_6_snacks.cpp).
  void buildSnackStage();
  void pickDish();
  void dragDish();
  void releaseDish();
  void eatDish(int i);
  // Gifts (phase_6_gifts.cpp).
  void buildGiftStage();
  void pickToy();
  void dragToy();
  void releaseToy();
  void giveToy(int i);

  Stage stage_ = Stage::kBelts;

  // Scene, belts, tickets.
  eng::Sprite* background = nullptr;
  eng::SkeletonAnimation* passenger[kSeats] = {};
  eng::SkeletonAnimation* conductor = nullptr;
  eng::ProgressTimer* belt_timer[kSeats] = {};
  int belt_count = 0;
  eng::Sprite* hand[kHands] = {};
  eng::Sprite* bag_dummy = nullptr;
  eng::Sprite* bag = nullptr;
  eng::Layer* machine_layer = nullptr;
  eng::MenuItemImage* machine_button = nullptr;
  eng::Sprite* printing_top = nullptr;
  eng::Sprite* printing_slot = nullptr;
  eng::Sprite* machine_ticket = nullptr;
  eng::Sprite* ticket = nullptr;
  eng::Sprite* ticket_target[kSeats] = {};
  eng::Rect ticket_probe;
  int ticket_count = 0;
  int ticketPrompted_ = 0;  // the ticket the pending "give the tickets" prompt is for
  SettingPanel* settings_panel = nullptr;
  eng::ParticleSystem* particle = nullptr;
  eng::Vec2 touch_point;

  // Snacks.
  eng::Layer* eating_layer = nullptr;
  eng::SkeletonAnimation* waitress = nullptr;
  eng::Layer* carried_tray_layer = nullptr;
  eng::Sprite* carried_tray = nullptr;
  eng::Sprite* carried_food[kSeats] = {};
  int food_kind[kSeats] = {};
  eng::Sprite* think_bubble[kSeats] = {};
  eng::Sprite* food_target[kSeats] = {};
  eng::Rect food_target_rect[kSeats];
  eng::Sprite* tray = nullptr;
  eng::Sprite* food[kSeats] = {};
  eng::Vec2 food_home[kSeats];
  bool foodEaten_[kSeats] = {};  // an eaten dish shrinking at its seat cannot be taken again
  eng::Sprite* eating_hand = nullptr;
  eng::ParticleSystem* eating_particle = nullptr;
  int current_food = 0;
  int foods_eaten = 0;
  bool iseating = true;  // a dish is held; before the table is laid nothing can be

  // Gifts and arrival.
  eng::Layer* gift_layer = nullptr;
  eng::SkeletonAnimation* gift_girl = nullptr;
  eng::Sprite* carried_box = nullptr;
  eng::Sprite* box_back_part = nullptr;
  eng::Sprite* box_back = nullptr;
  eng::Sprite* box_front = nullptr;
  eng::Sprite* toy[kSeats] = {};
  eng::Sprite* gift_hand = nullptr;
  eng::Sprite* gift_target[kSeats] = {};
  eng::Rect gift_target_rect[kSeats];
  int current_toy = -1;  // -1 before the box is open, then the toy to give next, 4 when done
  int gifts_given = 0;   // 5 once the arrival is under way
  bool isgift = true;    // a toy is held; before the box stands nothing can be
  int sound_lock = 0;    // 1 while a gift compliment may still be playing
};
