// Bus Ride through the harness: seat belts and the conductor's walk, the bag,
// the ticket machine and the ticket drag, the snacks with their random dishes,
// the toy box and the toys, the arrival, and what the screen leaves alone
// (banner room, entry lock, back key).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "activities/bus_ride/phase_6_travelling.h"
#include "app/globals.h"
#include "engine/core/random.h"
#include "engine/director/director.h"
#include "menus/setting_panel.h"
#include "tests/support/game_harness.h"

using bbtest::GameHarness;
using eng::Vec2;

namespace {

constexpr int kSeats = Phase_6_Travelling::kSeats;
constexpr double kStep = 2.0 / 60;  // timer tolerance: two frames

// A point on each passenger that no other passenger covers.
const Vec2 kSeatPoints[kSeats] = {{40, 250}, {260, 250}, {760, 250}, {980, 250}};
// Ticket n goes to seat 5 - n; the ticket floats 80 points above the finger.
const Vec2 kTicketTargets[kSeats] = {{980, 235}, {795, 230}, {245, 240}, {80, 265}};
// Tapped by every test that needs the machine. The tap counts only while handBag() is true, so a
// test must first bring the conductor to the front.
const Vec2 kBag{570, 230};
// The mouths that take dish i, and where a dish lands on them (90 above the finger).
const Vec2 kMouths[kSeats] = {{72, 384}, {242, 356}, {829, 361}, {988, 340}};
// Where toy i itself has to be on release, not the finger; give() subtracts the 90 points a held
// toy floats above it.
const Vec2 kToyTargets[kSeats] = {{79, 280}, {240, 240}, {811, 242}, {977, 239}};
// A toy let go in the wrong place lands here, not where it lay in the box, so tests compare
// against this table instead of a position saved before the drag.
const Vec2 kToyReturns[kSeats] = {{527, 350}, {488, 349}, {571, 351}, {519, 334}};

// A right gift may be praised with one of these three sounds. Tests add up all three through
// compliments() so that they don't depend on which one was played.
const char* kCompliments[] = {"aw thay looks so happy .mp3", "wow they looks so happy .mp3",
                              "they like it thank you so much .mp3"};

// Starts the harness directly in the ride, with no map before it. The seed fixes the random
// dishes, so a run with the same seed draws the same ones.
GameHarness::Options rideFirst(uint64_t seed = 1) {
  GameHarness::Options options;
  options.firstScene = &Phase_6_Travelling::scene;
  options.seed = seed;
  return options;
}

// Turns the place where a held item should be into the place for the finger. Ticket 1 belongs at
// (980, 235) and floats 80 above, so the finger goes to (980, 155).
Vec2 below(Vec2 p, float lift) { return {p.x, p.y - lift}; }

// Fixture with a fresh ride for each test. The helpers form a chain: each one plays through the
// stages before it and leaves the game at the start of its own, so a test calls only the last one
// it needs. An ASSERT inside a helper ends that helper, not the test that called it, so the first
// failure printed is the one to look at.
struct BusRideTest : ::testing::Test {
  GameHarness game{rideFirst()};
  void SetUp() override {
    game.launch();
    game.frames(1);
    ASSERT_NE(ride(), nullptr);
  }

  Phase_6_Travelling* ride() const { return game.screenAs<Phase_6_Travelling>(); }
  size_t played(const char* file) const { return game.soundsOf(file).size(); }
  double lastStart(const char* file) const { return game.soundsOf(file).back().start; }

  // --- Belts, bag and tickets ------------------------------------------------
  void fastenAll() {
    // Touches are off for the first second, so earlier taps would be lost and no belt would close.
    game.advanceTo(1.1);
    for (Vec2 p : kSeatPoints) game.tap(p);
  }
  // Belts on and the conductor at the front with his bag.
  void conductorArrived() {
    fastenAll();
    // The bag opens for taps about 7.1 s after the last belt's touch ends, and 7.2 s is just past
    // that.
    game.advance(7.2);
    ASSERT_TRUE(ride()->handBag());
  }
  // Bag, machine down, button: the ticket is ready to drag.
  void printTicket() {
    // Needs handBag() to be true. The two waits let the machine come down (2.1 s) and then let
    // printing finish until the ticket may be dragged (3.5 s after the button); shorter waits
    // would make the next touch go unanswered.
    game.tap(kBag);
    game.advance(2.1);
    game.tap(GameHarness::centerOf(ride()->machineButton()));
    game.advance(3.5);
    ASSERT_TRUE(ride()->isTicketVisible());
  }
  // The touch starts away from the ticket on purpose, as a ticket drag may begin anywhere. The
  // move is what places the ticket; the release then decides whether it was delivered.
  void dragTicketTo(Vec2 target) {
    game.touchDown({512, 600});
    game.touchMove(below(target, 80));
    game.touchUp(below(target, 80));
  }
  // Returns 0.7 s after the fourth delivery. Tests that time the snacks from that delivery
  // subtract these 0.7 s again, so the two numbers must change together.
  void deliverAllTickets() {
    conductorArrived();
    for (int n = 0; n < kSeats; ++n) {
      printTicket();
      dragTicketTo(kTicketTargets[n]);
      game.advance(0.7);
    }
  }

  // --- Snacks ---------------------------------------------------------------------
  void tableLaid() {
    // The table is laid 11 s after the fourth ticket: 1 s until the walk starts and 10 s of
    // walking. With the 0.7 s already spent in deliverAllTickets(), 10.5 s more reaches 11.2 s.
    deliverAllTickets();
    game.advance(10.5);
    ASSERT_TRUE(ride()->eatingStage());
  }
  // Picks the dish up at its present centre, wherever that is, and lets go with the finger 90
  // below the goal. For mouth 1 at (72, 384) the finger ends at (72, 294).
  void serve(int i, Vec2 to) {
    game.touchDown(GameHarness::centerOf(ride()->foodAt(i)));
    game.touchMove(below(to, 90));
    game.touchUp(below(to, 90));
  }
  // The pause of 1.2 s outlasts the 1 s release timer that follows a meal, so each dish is taken
  // with nothing pending from the one before.
  void serveAll() {
    for (int i = 0; i < kSeats; ++i) {
      serve(i, kMouths[i]);
      game.advance(1.2);
    }
  }

  // --- Gifts -------------------------------------------------------------------------
  double giftStageAt = 0;
  // Steps frame by frame until the stage changes, so giftStageAt is exact to one frame. The nine
  // seconds before the box can be opened are counted from it.
  void giftStage() {
    tableLaid();
    serveAll();
    while (!ride()->giftStage()) game.frames(1);
    giftStageAt = game.time();
  }
  void boxOpen() {
    giftStage();
    // The box answers only from about nine seconds into the stage. The tap moves currentToy() from
    // -1 to 0 at once, before the lid has finished moving.
    game.advanceTo(giftStageAt + 9.1);
    game.tap(GameHarness::centerOf(ride()->boxFront()));
    ASSERT_EQ(ride()->currentToy(), 0);
  }
  // Like serve(), but for toys, which are accepted only in turn: toy i does nothing unless
  // currentToy() is already i.
  void give(int i, Vec2 to) {
    game.touchDown(GameHarness::centerOf(ride()->toyAt(i)));
    game.touchMove(below(to, 90));
    game.touchUp(below(to, 90));
  }
  size_t compliments() const {
    size_t n = 0;
    for (const char* c : kCompliments) n += played(c);
    return n;
  }
};

}  // namespace

// --- Scene ------------------------------------------------------------------------------------

TEST_F(BusRideTest, CompositionBeforeTheFirstTouch) {
  EXPECT_EQ(game.hostCallCount("hideMore"), 1);
  // Listed by seat, not by skeleton number: seat 1 holds character_2. The negative scaleX in the
  // third row mirrors that passenger.
  const struct {
    const char* skeleton;
    Vec2 at;
    float scaleX, timeScale;
  } riders[] = {{"character_2", {60, 30}, 0.7f, 0.7f},
                {"character_1", {250, 30}, 0.7f, 0.6f},
                {"character_4", {780, 30}, -0.7f, 0.5f},
                {"character_3", {950, 25}, 0.7f, 0.4f}};
  for (int i = 0; i < kSeats; ++i) {
    eng::SkeletonAnimation* p = ride()->passengerAt(i);
    EXPECT_EQ(p->skeletonName(), riders[i].skeleton) << i;
    EXPECT_EQ(p->getPosition(), riders[i].at) << i;
    EXPECT_FLOAT_EQ(p->getScaleX(), riders[i].scaleX) << i;
    EXPECT_FLOAT_EQ(p->timeScale, riders[i].timeScale) << i;
    EXPECT_FLOAT_EQ(ride()->beltAt(i)->getPercentage(), 0) << i;
    EXPECT_EQ(ride()->beltAt(i)->getBarChangeRate(), Vec2(1, 0)) << i;
    // Seat 3 is the exception here: its belt has its midpoint at the opposite corner from the
    // other three.
    EXPECT_EQ(ride()->beltAt(i)->getMidpoint(), i == 2 ? Vec2(0, 0) : Vec2(1, 1)) << i;
  }
  EXPECT_EQ(ride()->conductorNode()->getPosition(), Vec2(524, 200));
  EXPECT_EQ(ride()->conductorNode()->currentAnimationName(), "idle_stand");
  // The first four hands point at the seats and show from the start, the last two of them
  // mirrored. Hand 5 waits for the bag and hand 6 for the ticket; the messages count from 1,
  // handAt() from 0.
  for (int h = 0; h < Phase_6_Travelling::kHands; ++h) {
    EXPECT_EQ(ride()->handAt(h)->isVisible(), h < 4) << "hand " << h + 1;
    EXPECT_EQ(ride()->handAt(h)->isFlipX(), h >= 2) << "hand " << h + 1;
  }
  EXPECT_EQ(ride()->bagHitArea()->getOpacity(), 2);
  // The machine's height tells its state in later tests: 600 before first use, 80 when it is down,
  // 1000 after it has printed.
  EXPECT_EQ(ride()->machineLayer()->getPosition(), Vec2(8, 600));
  EXPECT_EQ(ride()->machineButton()->getTag(), 101);
  EXPECT_FALSE(ride()->ticketSprite()->isVisible());
  EXPECT_EQ(ride()->ticketSprite()->getPosition(), Vec2(530, 199));
  EXPECT_EQ(ride()->settingsPanel()->getZOrder(), 100);
  EXPECT_TRUE(game.played("tap on the passenegers to fasten the sit belt.mp3"));
  // Nothing is held yet, but both flags start out true because they also serve as locks: they keep
  // dishes and toys from being taken until their stage clears them.
  EXPECT_TRUE(ride()->isEating());
  EXPECT_TRUE(ride()->isGift());
  EXPECT_EQ(ride()->currentToy(), -1);
}

// Built with its plain constructor on memory filled with a pattern, the ride
// starts where init expects it: at the belts, nothing counted, nothing held,
// the box not yet open, no child built.
TEST(BusRideFrame, APlainlyConstructedRideStartsAtTheBeltsWithNothingBuilt) {
  // The memory is taken by hand so that it can be filled before the object exists. A member the
  // constructor leaves unset then shows the pattern: an int would read -1515870811 instead of a 0
  // that happened to be there.
  void* memory = ::operator new(sizeof(Phase_6_Travelling), std::align_val_t(alignof(Phase_6_Travelling)));
  std::memset(memory, 0xA5, sizeof(Phase_6_Travelling));
  asm volatile("" : : "r"(memory) : "memory");  // the fill must not be dropped
  // Written without parentheses on purpose. With them, a class that has no constructor of its own
  // would be zeroed first, and an unset member would look like a proper 0.
  auto* ride = new (memory) Phase_6_Travelling;

  EXPECT_EQ(ride->stage(), Phase_6_Travelling::Stage::kBelts);
  EXPECT_TRUE(ride->beltStage());
  EXPECT_FALSE(ride->handBag());
  EXPECT_FALSE(ride->isTicketVisible());
  EXPECT_FALSE(ride->eatingStage());
  EXPECT_FALSE(ride->giftStage());
  // The start values are what the stages count up from. The toy begins at -1, not 0, since 0
  // already means that the box is open and toy 1 may be taken.
  const struct {
    const char* what;
    int value, start;
  } counts[] = {{"belts", ride->beltCount(), 0},      {"tickets", ride->ticketCount(), 0},
                {"dishes", ride->foodsEaten(), 0},    {"gifts", ride->giftsGiven(), 0},
                {"toy", ride->currentToy(), -1},      {"compliment lock", ride->soundLock(), 0},
                {"dish 1 kind", ride->foodKind(0), 0}};
  for (const auto& c : counts) EXPECT_EQ(c.value, c.start) << c.what;
  EXPECT_TRUE(ride->isEating()) << "no dish can be taken before the table is laid";
  EXPECT_TRUE(ride->isGift()) << "no toy or box can be taken before the box stands";
  for (int i = 0; i < kSeats; ++i) {
    EXPECT_EQ(ride->passengerAt(i), nullptr) << i;
    EXPECT_EQ(ride->beltAt(i), nullptr) << i;
    EXPECT_EQ(ride->foodAt(i), nullptr) << i;
    EXPECT_EQ(ride->toyAt(i), nullptr) << i;
  }
  EXPECT_EQ(ride->settingsPanel(), nullptr);
  EXPECT_EQ(ride->waitressNode(), nullptr);
  EXPECT_EQ(ride->giftGirl(), nullptr);

  // An object built by placement new needs its destructor called by hand, and the memory must go
  // back through the delete that takes the same alignment it was allocated with.
  ride->~Phase_6_Travelling();
  ::operator delete(memory, std::align_val_t(alignof(Phase_6_Travelling)));
}

TEST(BusRideFrame, NoBannerRoomEntryLockAndBackKey) {
  GameHarness game{rideFirst()};
  // Set before launch, so that the screen is built with it in place; a screen that made room for a
  // banner would come out with another scaleY.
  ScalePixels = -90;
  game.launch();
  game.frames(1);
  auto* ride = game.screenAs<Phase_6_Travelling>();
  ASSERT_NE(ride, nullptr);
  EXPECT_FLOAT_EQ(ride->getScaleY(), 1.0f) << "this screen keeps its full height";
  // Changed again while the ride is running, this time with the animated flag. The scale is
  // checked at 1.1 s, after there has been time for an animation to show.
  ScalePixels = 80;
  IsScaleWithAnimation = true;
  game.tap(kSeatPoints[0]);
  game.backKey();
  EXPECT_EQ(ride->beltCount(), 0) << "touches are off for the first second";
  EXPECT_TRUE(game.transitions().empty()) << "the back key too";

  game.advanceTo(1.1);
  EXPECT_FLOAT_EQ(ride->getScaleY(), 1.0f);
  EXPECT_FLOAT_EQ(ride->getScaleX(), 1.0f);
  game.tap(kSeatPoints[0]);
  EXPECT_EQ(ride->beltCount(), 1);
  // The same key that did nothing in the first second now leaves for the map, so the lock is shown
  // to end for keys as well as for touches.
  game.backKey();
  ASSERT_EQ(game.transitions().size(), 1u);
  EXPECT_EQ(game.transitions().back().kind, "fade");
  EXPECT_FLOAT_EQ(game.transitions().back().duration, 1.0f);
  EXPECT_EQ(game.transitions().back().to, "Level_Screen");
}

// --- Seat belts and the conductor ---------------------------------------------------------------

TEST_F(BusRideTest, AFastenedBeltIgnoresTapsAndOverlappingPassengersFastenTheFirstOpenSeat) {
  game.advanceTo(1.1);
  // Seat 2 sits over seat 1: the same touch finds seat 1 first, then seat 2.
  ride()->passengerAt(1)->setPosition(ride()->passengerAt(0)->getPosition());
  // Taken after the move, so the point lies on both passengers.
  const Vec2 both = GameHarness::centerOf(ride()->passengerAt(0));
  // One row per tap, giving the state after it. The third row equals the second because by then
  // both belts are closed and the tap finds no open seat; the click sound is also counted as 2,
  // not 3.
  const struct {
    int count;
    float belt1, belt2;
  } taps[] = {{1, 100, 0}, {2, 100, 100}, {2, 100, 100}};
  for (const auto& t : taps) {
    game.tap(both);
    game.advance(0.6);
    EXPECT_EQ(ride()->beltCount(), t.count);
    EXPECT_FLOAT_EQ(ride()->beltAt(0)->getPercentage(), t.belt1);
    EXPECT_FLOAT_EQ(ride()->beltAt(1)->getPercentage(), t.belt2);
  }
  EXPECT_EQ(played("other button.mp3"), 2u);
  EXPECT_FALSE(ride()->handAt(0)->isVisible());
  EXPECT_FALSE(ride()->handAt(1)->isVisible());
  EXPECT_TRUE(ride()->handAt(2)->isVisible());
}

TEST_F(BusRideTest, TheConductorSetsOffWhenTheFourthBeltsTouchEnds) {
  game.advanceTo(1.1);
  // Only the first three are whole taps. The fourth touch is held down to separate the two events:
  // the belt counts on touch down, the stage ends on touch up.
  for (int i = 0; i < 3; ++i) game.tap(kSeatPoints[i]);
  game.touchDown(kSeatPoints[3]);
  game.advance(1);
  EXPECT_EQ(ride()->beltCount(), 4);
  EXPECT_TRUE(ride()->beltStage());
  EXPECT_EQ(ride()->conductorNode()->getPosition(), Vec2(524, 200)) << "not while the finger is down";

  game.touchUp(kSeatPoints[3]);
  const double walk = game.time();
  EXPECT_FALSE(ride()->beltStage());
  EXPECT_EQ(ride()->conductorNode()->currentAnimationName(), "walk_1");
  // Between 7.05 and 7.2 s the conductor already stands at his place while the bag is still
  // closed. The two checks bracket the moment at 7.1 s when the bag opens and the voice plays.
  game.advanceTo(walk + 7.05);
  EXPECT_EQ(ride()->conductorNode()->getPosition(), Vec2(520, 77));
  EXPECT_FLOAT_EQ(ride()->conductorNode()->getScaleX(), 1.0f);
  EXPECT_FALSE(ride()->handBag());
  EXPECT_FALSE(ride()->handAt(4)->isVisible());
  game.advanceTo(walk + 7.2);
  EXPECT_TRUE(ride()->handBag());
  EXPECT_TRUE(ride()->handAt(4)->isVisible());
  ASSERT_EQ(played("tap on the bag .mp3"), 1u);
  EXPECT_NEAR(lastStart("tap on the bag .mp3"), walk + 7.1, kStep);
}

// --- Bag, machine and ticket ------------------------------------------------------------------------

TEST_F(BusRideTest, TheBagIsRefusedBeforeTheConductorArrivesAndWhileTheMachineIsOut) {
  fastenAll();
  // About 3 s into a walk of 7.1 s. The wait of 2.5 s after the tap is longer than the machine
  // needs to come down, so a tap that was wrongly accepted would show in its position.
  game.advance(3);
  game.tap(kBag);
  game.advance(2.5);
  EXPECT_EQ(ride()->machineLayer()->getPosition(), Vec2(8, 600)) << "the conductor is still walking";
  game.advance(2);

  game.tap(kBag);
  const double bag = game.time();
  game.advance(2.1);
  EXPECT_NEAR(ride()->machineLayer()->getPositionY(), 80, 0.5);
  EXPECT_FALSE(ride()->handAt(4)->isVisible());
  // The click sound is also made by the belts and by the first bag tap, so the test compares with
  // the count so far rather than with a fixed number.
  const size_t clicks = played("other button.mp3");
  game.tap(kBag);
  EXPECT_EQ(played("other button.mp3"), clicks) << "a second tap while the machine is out";
  ASSERT_EQ(played("click the button .mp3"), 1u);
  // A sound carries the time at the start of its frame, one frame before the game.time() read
  // after that frame, hence the 1/60 taken off.
  EXPECT_NEAR(lastStart("click the button .mp3"), bag + 1.5 - 1.0 / 60, kStep);
}

TEST_F(BusRideTest, TheButtonIsRefusedWhilePrintingAndTheTicketComesOut) {
  conductorArrived();
  game.tap(kBag);
  game.advance(2.1);
  const Vec2 button = GameHarness::centerOf(ride()->machineButton());
  game.tap(button);
  const double press = game.time();
  // The tag is 102 while printing and 101 when the button may be pressed. The second tap, half a
  // second in, must not start another print, which the single switch sound confirms.
  EXPECT_EQ(ride()->machineButton()->getTag(), 102);
  EXPECT_FALSE(ride()->machineButton()->isEnabled());
  game.advance(0.5);
  game.tap(button);
  EXPECT_EQ(played("machine switch tap.mp3"), 1u);

  // At 3.3 s the ticket is already drawn but can't be dragged yet; at 3.5 s it can. Visibility of
  // the sprite and isTicketVisible() are therefore two different things.
  game.advanceTo(press + 3.3);
  EXPECT_EQ(ride()->machineButton()->getTag(), 101);
  EXPECT_TRUE(ride()->machineButton()->isEnabled());
  EXPECT_EQ(ride()->machineLayer()->getPosition(), Vec2(8, 1000));
  EXPECT_TRUE(ride()->ticketSprite()->isVisible());
  EXPECT_EQ(ride()->ticketSprite()->getPosition(), Vec2(530, 199));
  EXPECT_FALSE(ride()->isTicketVisible());
  game.advanceTo(press + 3.5);
  EXPECT_TRUE(ride()->isTicketVisible());
  EXPECT_TRUE(ride()->handAt(5)->isVisible());
  game.advanceTo(press + 4.1);
  EXPECT_NEAR(lastStart("paper out.mp3"), press + 1, 3 * kStep);
  EXPECT_NEAR(lastStart("give the tickets to the passengers .mp3"), press + 4, 3 * kStep);
}

// "give the tickets" keeps its 4 s after the button, but a ticket already
// handed over by then gets no prompt; the next ticket gets its own.
TEST_F(BusRideTest, NoTicketPromptOnceTheTicketIsDelivered) {
  conductorArrived();
  const char* prompt = "give the tickets to the passengers .mp3";
  printTicket();  // 3.5 s after the button
  dragTicketTo(kTicketTargets[0]);
  ASSERT_EQ(ride()->ticketCount(), 1);
  game.advance(1.0);
  EXPECT_EQ(played(prompt), 0u) << "the ticket was delivered before the prompt";
  printTicket();
  game.advance(0.6);
  EXPECT_EQ(played(prompt), 1u) << "the second ticket is still in hand";
}

TEST_F(BusRideTest, ATicketDragStartsAnywhereLiftsTheTicketAndFliesBackOnRelease) {
  conductorArrived();
  printTicket();
  // Far from the ticket at (530, 199), to show that the touch need not hit it.
  game.touchDown({100, 650});
  EXPECT_FALSE(ride()->handAt(5)->isVisible());
  const Vec2 finger{300, 400};
  game.touchMove(finger);
  // 400 plus the 80 points the ticket floats above the finger.
  EXPECT_EQ(ride()->ticketSprite()->getPosition(), Vec2(300, 480));
  EXPECT_FALSE(ride()->settingsPanel()->getSettingsItem()->isVisible());
  game.advance(0.3);
  EXPECT_TRUE(ride()->ticketTargetAt(0)->isVisible()) << "the circle at seat 4";
  game.touchUp(finger);
  EXPECT_TRUE(ride()->settingsPanel()->getSettingsItem()->isVisible());
  game.advance(0.3);
  EXPECT_EQ(ride()->ticketSprite()->getPosition(), Vec2(530, 199));
  EXPECT_EQ(ride()->ticketCount(), 0);
  EXPECT_TRUE(ride()->isTicketVisible()) << "it can be dragged again";
}

TEST_F(BusRideTest, TicketsGoToSeatsFourToOneAndTheBagStaysInertAfterTheFourth) {
  conductorArrived();
  for (int n = 0; n < kSeats; ++n) {
    printTicket();
    // A drop on another ticket's circle is no delivery.
    dragTicketTo(kTicketTargets[(n + 1) % kSeats]);
    EXPECT_EQ(ride()->ticketCount(), n) << n;
    // Follows the failed drop with no wait, so the ticket must be ready to be dragged again as
    // soon as it is let go, even before it has flown back.
    dragTicketTo(kTicketTargets[n]);
    EXPECT_EQ(ride()->ticketCount(), n + 1) << n;
    EXPECT_FALSE(ride()->isTicketVisible());
    // A used circle is moved far off the screen, so a later ticket can't be dropped on it. For the
    // fourth ticket the wrong drop above aims at the first circle's old place, where none is left.
    EXPECT_EQ(ride()->ticketTargetAt(n)->getPosition(), Vec2(10000, 10000));
    EXPECT_EQ(ride()->ticketSprite()->getPosition(), kTicketTargets[n]);
    // True again right after tickets 1 to 3, so that the next one can be printed; false after the
    // fourth, which is why the bag tap below brings no machine.
    EXPECT_EQ(ride()->handBag(), n < 3) << n;
    game.advance(0.7);
  }
  const double last = game.time();
  EXPECT_EQ(played("tap on the bag .mp3"), 4u) << "on arrival and after tickets 1 to 3";
  game.tap(kBag);
  game.advance(2.5);
  EXPECT_EQ(ride()->machineLayer()->getPosition(), Vec2(8, 1000));
  EXPECT_EQ(played("tap on the bag .mp3"), 4u);
  EXPECT_FALSE(ride()->conductorNode()->isVisible());
  ASSERT_EQ(played("it's snacks time .mp3"), 1u);
  // last was read 0.7 s after the delivery, so the expected time is the delivery plus 1.5 s.
  EXPECT_NEAR(lastStart("it's snacks time .mp3"), last - 0.7 + 1.5, 3 * kStep);
  EXPECT_NE(ride()->waitressNode(), nullptr);
}

// --- Snacks ---------------------------------------------------------------------------------------

TEST(BusRideSnacks, FourDifferentDishesMatchingTheBubblesForEverySeed) {
  for (uint64_t seed : {1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233}) {
    GameHarness game{rideFirst(seed)};
    game.launch();
    game.frames(1);
    auto* ride = game.screenAs<Phase_6_Travelling>();
    ASSERT_NE(ride, nullptr);
    // Builds the snacks directly, without belts and tickets, so that many seeds can be tried
    // quickly.
    ride->Eating_layer_method();
    ride->eating_hide();
    std::set<int> kinds;
    for (int i = 0; i < kSeats; ++i) {
      const int kind = ride->foodKind(i);
      ASSERT_GE(kind, 0);
      ASSERT_LE(kind, 7);
      kinds.insert(kind);
      char dish[40], bubble[40];
      std::snprintf(dish, sizeof dish, "phase_6_plate_item_%d.png", kind);
      std::snprintf(bubble, sizeof bubble, "phase_6_think_item_%d.png", kind);
      EXPECT_EQ(ride->foodAt(i)->pictureName(), dish) << "seed " << seed << " seat " << i + 1;
      EXPECT_EQ(ride->carriedFoodAt(i)->pictureName(), dish) << "seed " << seed << " seat " << i + 1;
      EXPECT_EQ(ride->thinkBubbleAt(i)->pictureName(), bubble) << "seed " << seed << " seat " << i + 1;
      // Bubbles 2 and 3 face the other way; each tail points at its passenger.
      const bool otherWay = kind == 2 || kind == 3;
      // Seats 1 and 2 flip only bubbles 2 and 3; seats 3 and 4 flip all the others. Kind 0 is
      // unflipped at seat 1 and flipped at seat 3, kind 2 the reverse.
      EXPECT_EQ(ride->thinkBubbleAt(i)->isFlipX(), i < 2 ? otherWay : !otherWay) << "seed " << seed;
    }
    // A set drops duplicates, so four entries prove that no two passengers want the same dish.
    EXPECT_EQ(kinds.size(), 4u) << "seed " << seed;
  }
}

TEST_F(BusRideTest, TheTableIsLaidAtTenSeconds) {
  deliverAllTickets();
  // The time of the fourth delivery plus 1 s, when the walk with the tray begins: the 0.7 s are
  // the pause at the end of deliverAllTickets().
  const double start = game.time() - 0.7 + 1;
  game.advanceTo(start + 9.9);
  EXPECT_FALSE(ride()->eatingStage());
  EXPECT_TRUE(ride()->isEating()) << "dishes cannot be taken during the walk";
  game.advanceTo(start + 10.1);
  EXPECT_TRUE(ride()->eatingStage());
  EXPECT_FALSE(ride()->isEating());
  EXPECT_NEAR(lastStart("serve the foods to passengers .mp3"), start + 10, 3 * kStep);
  const float homes[kSeats] = {430, 500, 580, 650};
  for (int i = 0; i < kSeats; ++i) {
    EXPECT_EQ(ride()->foodAt(i)->getPosition(), Vec2(homes[i], 370));
    EXPECT_FLOAT_EQ(ride()->foodAt(i)->getScaleX(), 0.8f);
    EXPECT_FALSE(ride()->carriedFoodAt(i)->isVisible());
    EXPECT_EQ(ride()->foodTargetAt(i)->getOpacity(), 2);
  }
  EXPECT_EQ(ride()->waitressNode()->getPosition(), Vec2(522, 40));
}

TEST_F(BusRideTest, ADishOnTheWrongSeatFliesHomeAndAnEatenDishCannotBeTakenAgain) {
  tableLaid();
  const Vec2 home = ride()->foodAt(0)->getPosition();
  // Dish 1 at passenger 2's mouth. It must neither count nor stay locked in the hand: isEating()
  // is false right after the release, before the dish is home.
  serve(0, kMouths[1]);
  EXPECT_EQ(ride()->foodsEaten(), 0);
  EXPECT_FALSE(ride()->isEating());
  game.advance(0.35);
  EXPECT_EQ(ride()->foodAt(0)->getPosition(), home);

  serve(0, kMouths[0]);
  EXPECT_EQ(ride()->foodsEaten(), 1);
  EXPECT_FALSE(ride()->thinkBubbleAt(0)->isVisible());
  // While it shrinks at the passenger's mouth it is not a dish on the table.
  game.advance(0.2);
  // serve() aims at the dish's current centre, which is now at the mouth, so this touch really
  // lands on the shrinking dish. The tap sound stays at two: the wrong drop and the right one.
  serve(0, kMouths[0]);
  EXPECT_EQ(ride()->foodsEaten(), 1);
  EXPECT_EQ(played("toy tap.mp3"), 2u);
}

TEST_F(BusRideTest, AReleaseWithoutAMovePulsesTheDishInPlace) {
  tableLaid();
  const Vec2 home = ride()->foodAt(2)->getPosition();
  game.touchDown(home);
  EXPECT_TRUE(ride()->isEating());
  game.touchUp(home);
  EXPECT_FALSE(ride()->isEating());
  // The pulses end at 1, so the final scale alone would not show them. The smallest value over 120
  // frames, two seconds, proves the dip to 0.8, and the position is checked in each frame.
  float smallest = 1;
  for (int f = 0; f < 120; ++f) {
    game.frames(1);
    smallest = std::min(smallest, ride()->foodAt(2)->getScaleX());
    EXPECT_EQ(ride()->foodAt(2)->getPosition(), home);
  }
  EXPECT_NEAR(smallest, 0.8f, 0.02f);
  EXPECT_FLOAT_EQ(ride()->foodAt(2)->getScaleX(), 1.0f) << "three pulses end at scale 1";
}

// A dish taken right after a meal, or a toy right after a gift, while the
// previous one's release timer is still pending: it keeps following the
// finger, flies back when let go elsewhere, and the settings button is
// hidden only while it is held.
struct HoldCase {
  // Becomes part of the test's name, where GoogleTest allows only letters, digits and underscores,
  // and no two cases may share it.
  const char* name;
  bool toy;
  double after;    // seconds after the previous one was eaten or given
  double pending;  // that one's release timer
};
struct BusRideHolding : BusRideTest, ::testing::WithParamInterface<HoldCase> {};

TEST_P(BusRideHolding, AnItemTakenRightAfterTheLastOneFollowsTheFingerUntilLetGo) {
  const HoldCase& c = GetParam();
  // The local variable hides the method of the same name, so the call needs this->.
  Phase_6_Travelling* ride = this->ride();
  eng::MenuItemImage* settings = ride->settingsPanel()->getSettingsItem();
  if (c.toy) {
    boxOpen();
    give(0, kToyTargets[0]);
    ASSERT_EQ(ride->giftsGiven(), 1);
  } else {
    tableLaid();
    serve(0, kMouths[0]);
    ASSERT_EQ(ride->foodsEaten(), 1);
  }
  const double done = game.time();
  game.advance(c.after);
  eng::Sprite* item = c.toy ? ride->toyAt(1) : ride->foodAt(1);
  // A dish flies back to where it lay, a toy to its own return point, so the two cases expect
  // different homes.
  const Vec2 home = c.toy ? kToyReturns[1] : item->getPosition();
  game.touchDown(GameHarness::centerOf(item));
  game.touchMove({300, 500});
  EXPECT_EQ(item->getPosition(), Vec2(300, 590));
  EXPECT_FALSE(settings->isVisible()) << "hidden while held";
  // Goes past the moment when the previous item's timer fires, with the new one still held. If
  // that timer cleared the hold, the next move would leave the item at (300, 590).
  game.advanceTo(done + c.pending + 0.05);
  game.touchMove({320, 520});
  EXPECT_EQ(item->getPosition(), Vec2(320, 610)) << "still in the hand";
  EXPECT_TRUE(c.toy ? ride->isGift() : ride->isEating());
  game.touchUp({320, 520});
  EXPECT_TRUE(settings->isVisible()) << "nothing held";
  game.advance(0.35);
  EXPECT_EQ(item->getPosition(), home) << "flies back when let go elsewhere";
  if (c.toy) {
    game.advance(1.2);
    give(1, kToyTargets[1]);
    EXPECT_EQ(ride->giftsGiven(), 2);
  } else {
    serve(1, kMouths[1]);
    EXPECT_EQ(ride->foodsEaten(), 2);
  }
  EXPECT_TRUE(settings->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Cases, BusRideHolding,
                         ::testing::Values(HoldCase{"dish", false, 0.3, 1.0}, HoldCase{"toy", true, 0.5, 1.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BusRideTest, EnjoyTheSnacksAfterDishesThreeAndFourInAnyOrder) {
  tableLaid();
  // The voice belongs to dishes 3 and 4 themselves, not to the third and fourth meal. Dish 4 is
  // eaten first here and dish 3 third, so the voice is expected after the first and the third
  // meal.
  const std::vector<int> order = {3, 0, 2, 1};
  std::vector<double> eatenAt(kSeats);
  for (int i : order) {
    serve(i, kMouths[i]);
    // Indexed by dish, not by turn, and set back one frame to the time at which the release was
    // handled.
    eatenAt[i] = game.time() - 1.0 / 60;
    game.advance(1.2);
  }
  EXPECT_EQ(ride()->foodsEaten(), 4);
  const auto enjoy = game.soundsOf("enjoy the snacks .mp3");
  ASSERT_EQ(enjoy.size(), 2u);
  EXPECT_NEAR(enjoy[0].start, eatenAt[3] + 1, 3 * kStep);
  EXPECT_NEAR(enjoy[1].start, eatenAt[2] + 1, 3 * kStep);
  EXPECT_EQ(played("eating.mp3"), 4u);
  // 0.2 s after each meal to the frame: 12 frames, not 11 (sounds carry the
  // time at the start of their frame, one frame before game.time() after it).
  for (size_t k = 0; k < order.size(); ++k)
    EXPECT_NEAR(game.soundsOf("eating.mp3")[k].start, eatenAt[order[k]] - 1.0 / 60 + 0.2, 0.5 / 60) << k;
  EXPECT_FALSE(ride()->eatingStage());
  for (int i = 0; i < kSeats; ++i) EXPECT_FALSE(ride()->thinkBubbleAt(i)->isVisible()) << i;
}

// --- Gifts and arrival ------------------------------------------------------------------------

TEST_F(BusRideTest, TheBoxOpensOnlyAfterNineSecondsAndOnlyOnce) {
  giftStage();
  // Just short of the nine seconds, so that a toy reachable too early would be noticed.
  game.advanceTo(giftStageAt + 8.8);
  // While she walks in there is nothing to carry: a drag must not reach a toy.
  game.touchDown({536, 375});
  game.touchMove({300, 300});
  game.touchUp({300, 300});
  EXPECT_EQ(ride()->currentToy(), -1);
  EXPECT_EQ(played("box open pop up.mp3"), 0u);

  game.advanceTo(giftStageAt + 9.1);
  EXPECT_TRUE(ride()->boxFront()->isVisible());
  game.tap(GameHarness::centerOf(ride()->boxFront()));
  EXPECT_EQ(ride()->currentToy(), 0);
  EXPECT_EQ(played("toy tap.mp3"), 4u) << "the dishes' only: the toy under the lid waits for its own touch";
  // Gives the lid time to leave the screen. Tapping the back of the box then must not open it a
  // second time.
  game.advance(1.6);
  EXPECT_EQ(ride()->boxFront()->getPosition(), Vec2(10000, 10000));
  game.tap(GameHarness::centerOf(ride()->boxBack()));
  EXPECT_EQ(played("box open pop up.mp3"), 1u);
}

TEST_F(BusRideTest, AToyOutOfTurnDoesNothing) {
  boxOpen();
  // The toys overlap in the box: points on toys 2, 3 and 4 clear of toy 1.
  const Vec2 onToy[kSeats] = {{}, {500, 405}, {480, 295}, {460, 349}};
  const size_t taps = played("toy tap.mp3");
  for (int i = 1; i < kSeats; ++i) {
    // Guards for the points above: each must lie on toy i and off toy 1. Otherwise the test could
    // pass because the touch hit nothing, or fail because it took the toy whose turn it is.
    ASSERT_TRUE(ride()->toyAt(i)->boundingBox().containsPoint(onToy[i])) << i;
    ASSERT_FALSE(ride()->toyAt(0)->boundingBox().containsPoint(onToy[i])) << i;
    const Vec2 home = ride()->toyAt(i)->getPosition();
    game.touchDown(onToy[i]);
    game.touchMove(below(kToyTargets[i], 90));
    game.touchUp(below(kToyTargets[i], 90));
    EXPECT_FALSE(ride()->giftTargetAt(i)->isVisible()) << i;
    EXPECT_EQ(ride()->toyAt(i)->getPosition(), home) << i;
  }
  EXPECT_EQ(played("toy tap.mp3"), taps);
  EXPECT_EQ(ride()->giftsGiven(), 0);
  EXPECT_EQ(ride()->currentToy(), 0);
  EXPECT_FALSE(ride()->isGift());
}

TEST_F(BusRideTest, AToyDroppedElsewhereFliesToItsReturnPoint) {
  boxOpen();
  for (int i = 0; i < kSeats; ++i) {
    give(i, {512, 650});
    EXPECT_FALSE(ride()->isGift()) << i;
    game.advance(0.35);
    EXPECT_EQ(ride()->toyAt(i)->getPosition(), kToyReturns[i]) << i;
    give(i, kToyTargets[i]);
    // The count runs 1, 2, 3 and then 5, because the arrival starts with the fourth gift and
    // raises it once more.
    EXPECT_EQ(ride()->giftsGiven(), i < 3 ? i + 1 : 5) << "5 once the arrival is under way";
    EXPECT_EQ(ride()->toyAt(i)->getPosition(), kToyTargets[i]) << i;
    // Longer than the 3 s compliment lock, so each toy starts with nothing left over from the
    // last.
    game.advance(3.2);
  }
}

TEST_F(BusRideTest, TwoQuickGiftsWithinTheLockGiveOneCompliment) {
  boxOpen();
  give(0, kToyTargets[0]);
  game.advance(1.2);  // toy 2 may be taken after 1 s; toy 1's lock lasts 3 s
  give(1, kToyTargets[1]);
  game.advance(1);
  EXPECT_EQ(ride()->giftsGiven(), 2);
  EXPECT_EQ(compliments(), 1u);
  EXPECT_EQ(played("toy put tap.mp3"), 2u);
  // The third gift comes about 4.7 s after the first and 3.5 s after the second, past either one's
  // lock, so three gifts give two compliments.
  game.advance(2.5);  // the lock is over and toy 3 may be taken
  give(2, kToyTargets[2]);
  game.advance(1);
  EXPECT_EQ(compliments(), 2u);
}

TEST_F(BusRideTest, TheMapFiveSecondsAfterTheFourthToy) {
  boxOpen();
  for (int i = 0; i < kSeats; ++i) {
    give(i, kToyTargets[i]);
    game.advance(3.2);
  }
  // The sound follows the drop by 0.1 s; taking that off gives the moment of the gift, from which
  // the arrival is timed. The loop has used 3.2 s since then, so the checks up to 5 s still lie
  // ahead.
  const double fourth = game.soundsOf("toy put tap.mp3").back().start - 0.1;
  EXPECT_EQ(ride()->giftsGiven(), 5);
  EXPECT_FALSE(ride()->giftGirl()->isVisible());
  ASSERT_EQ(played("they have reached to their destination .mp3"), 1u);
  EXPECT_NEAR(lastStart("they have reached to their destination .mp3"), fourth + 2, 3 * kStep);
  EXPECT_NEAR(lastStart("particle 3.mp3"), fourth + 1.5, 3 * kStep);
  const size_t before = game.transitions().size();
  game.advanceTo(fourth + 4.9);
  EXPECT_EQ(game.transitions().size(), before);
  game.advanceTo(fourth + 5.1);
  ASSERT_EQ(game.transitions().size(), before + 1);
  EXPECT_EQ(game.transitions().back().kind, "round-fade");
  EXPECT_FLOAT_EQ(game.transitions().back().duration, 1.0f);
  EXPECT_EQ(game.transitions().back().to, "Level_Screen");
  EXPECT_NEAR(game.transitions().back().at, fourth + 5, 3 * kStep);
}

TEST_F(BusRideTest, TheBackKeyJustBeforeTheWayToTheMapLeavesOnce) {
  boxOpen();
  for (int i = 0; i < kSeats; ++i) {
    give(i, kToyTargets[i]);
    game.advance(3.2);
  }
  const double fourth = game.soundsOf("toy put tap.mp3").back().start - 0.1;
  // The back key's fade takes 1 s, from 4.65 to 5.65 s, so the arrival's own change of scene at 5
  // s falls in the middle of it. Only the fade may happen: one transition, the map run once, one
  // ad call.
  game.advanceTo(fourth + 4.65);
  game.backKey();
  game.advanceTo(fourth + 7);
  ASSERT_EQ(game.transitions().size(), 1u);
  EXPECT_EQ(game.transitions()[0].kind, "fade");
  EXPECT_EQ(game.scenesRun(), (std::vector<std::string>{"Phase_6_Travelling", "Level_Screen"}));
  EXPECT_EQ(game.hostCallCount("showInterstitialAd"), 1);
}
