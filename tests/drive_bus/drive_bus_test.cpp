// Drive Bus through the harness: entry, the start on the wheel, gears and the
// road's frame time, steering, horn, indicators and the sound gate, hurdles
// and the crash, stops, pickups, progress kept across a crash and a visit,
// and the end of the route.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>

#include "activities/drive_bus/phase_4bus.h"
#include "app/globals.h"
#include "engine/director/director.h"
#include "menus/setting_panel.h"
#include "tests/support/game_harness.h"

using bbtest::GameHarness;
using eng::Vec2;

namespace {

// Both rim points have the same x, so a sideways drag from one or the other differs only in the
// half of the wheel, which decides the direction of the turn.
constexpr Vec2 kRimTop{522, 330};     // upper half of the wheel, clear of the horn and indicators
constexpr Vec2 kRimBottom{522, 110};  // lower half
constexpr Vec2 kKnob{800, 494};       // gear-1 slot
// Height of the knob for gears 1 to 4, read as kSlotY[gear - 1].
constexpr float kSlotY[] = {494, 545, 600, 655};
// The brakes at a stop play the same file, so a count of this sound includes arrivals. After two
// stops, for instance, the first crash makes it 3.
constexpr const char* kCrashSound = "bus break stop.mp3";

GameHarness::Options driveFirst(uint64_t seed = 1) {
  GameHarness::Options options;
  options.firstScene = &Phase_4Bus::scene;
  options.seed = seed;
  return options;
}

// A plain struct and not a fixture, so that one test can build several games with different seeds
// and progress.
struct Drive {
  explicit Drive(uint64_t seed = 1, int childrenDone = 0) : game(driveFirst(seed)) {
    // Set before launch(), because the scene seats the children from this global while it is being
    // built. Setting it each time also clears what the test before has left.
    Character1_Done = childrenDone;  // what an earlier scene left
    game.launch();
  }
  GameHarness game;

  // Looked up on each call, since a crash replaces the scene with a new one and a kept pointer
  // would then refer to the old scene.
  Phase_4Bus* bus() const { return game.screenAs<Phase_4Bus>(); }
  size_t played(const char* file) const { return game.soundsOf(file).size(); }

  void start() { game.tap(kRimTop); }
  // One drag: down at `from`, one move per offset, up.
  void drag(Vec2 from, std::initializer_list<Vec2> moves) {
    game.touchDown(from);
    Vec2 at = from;
    for (Vec2 m : moves) {
      // Each offset counts from the point before, not from the start: two moves of {0, -40} end 80
      // points lower.
      at = {at.x + m.x, at.y + m.y};
      game.touchMove(at);
    }
    game.touchUp(at);
  }
  // Starts at the slot of the current gear, in gear 2 at y 494 + 51 = 545. After a shift the knob
  // needs up to 0.25 s to get there, so wait before calling this again.
  void shiftDrag(float dy) { drag(kKnob + Vec2(0, kSlotY[bus()->currentGear() - 1] - kSlotY[0]), {{0, dy}}); }
  // Eight small moves to the left on the upper rim: the wheel at -24 degrees.
  void holdLeft() { drag(kRimTop, {{-5, 0}, {-5, 0}, {-5, 0}, {-5, 0}, {-5, 0}, {-5, 0}, {-5, 0}, {-5, 0}}); }
  // Runs frame by frame and stops on the first frame where the condition holds, without any time
  // passing if it holds already. A false return means that the time ran out, so wrap the call in
  // an assertion.
  bool advanceUntil(const std::function<bool()>& done, double seconds) {
    const double until = game.time() + seconds;
    while (!done()) {
      if (game.time() > until) return false;
      game.frames(1);
    }
    return true;
  }
  // Until child i's picture stands full size at the stop.
  bool untilArrival(int i, double seconds = 40) {
    return advanceUntil([&] { return bus()->passengerPicture(i)->getScaleX() >= 1.0f; }, seconds);
  }
  // Arrival, the 2 s wait, the tap.
  void pickUp(int i) {
    // A failed ASSERT leaves only this helper. The calling test carries on, so errors after it may
    // merely follow from this one.
    ASSERT_TRUE(untilArrival(i)) << "child " << i;
    // The scene refuses the pickup for 2 s after arriving; the limit of 3 s leaves room for that.
    ASSERT_TRUE(advanceUntil([&] { return bus()->isPickupAllowed(); }, 3)) << "child " << i;
    game.tap(GameHarness::centerOf(bus()->passengerPicture(i)));
    ASSERT_EQ(bus()->seatPicture(i)->getScaleX(), 0.2f) << "child " << i;
  }
  // Seconds between two changes of the road's picture.
  double roadFrameTime() {
    std::string shown = bus()->road()->pictureName();
    double changed = -1;
    for (int f = 0; f < 90; ++f) {
      game.frames(1);
      if (bus()->road()->pictureName() == shown) continue;
      shown = bus()->road()->pictureName();
      // The measurement starts somewhere within a picture's time, so the first change only sets
      // the clock and the second gives the full interval. 90 frames are 1.5 s, enough for two
      // changes at 0.4 s. With fewer than two the result is -1, which fails the callers' checks.
      if (changed >= 0) return game.time() - changed;
      changed = game.time();
    }
    return -1;
  }
  // Children count from 1 and the vector from 0, so element 0 is child 1.
  std::vector<float> seatScales() const {
    std::vector<float> out;
    for (int i = 1; i <= 4; ++i) out.push_back(bus()->seatPicture(i)->getScaleX());
    return out;
  }
};

}  // namespace

TEST(DriveBusEntry, HostCallsSoundsAndLockTimes) {
  Drive d;
  Phase_4Bus* bus = d.bus();
  ASSERT_NE(bus, nullptr);
  EXPECT_EQ(d.game.hostCallCount("multitouchon"), 1);
  EXPECT_EQ(d.game.hostCallCount("hideMore"), 1);
  EXPECT_TRUE(eng::Director::instance().isMultipleTouchEnabled());
  EXPECT_TRUE(bus->isTouchEnabled()) << "touches are on at once";
  EXPECT_FALSE(bus->isKeypadEnabled());
  for (int tag : {403, 404, 405}) EXPECT_TRUE(bus->buttonMenu(tag)->isEnabled()) << tag;
  // The horn button is fully transparent, yet it still takes taps at its place, as the horn tests
  // show.
  EXPECT_EQ(bus->button(403)->getOpacity(), 0);
  EXPECT_EQ(bus->hurdleLayer()->getZOrder(), 22);
  // One above the hurdle layer, so the hurdles are drawn behind the dashboard.
  EXPECT_EQ(bus->dashboard()->getZOrder(), 23);
  EXPECT_EQ(bus->settingsPanel()->getZOrder(), 100);

  // The checks at 0.98 s and 1.05 s enclose the moment, 1 s after the scene starts, when the back
  // key comes on.
  d.game.advanceTo(0.98);
  EXPECT_FALSE(bus->isKeypadEnabled());
  d.game.advanceTo(1.05);
  EXPECT_TRUE(bus->isKeypadEnabled());
  d.game.advanceTo(2.0);
  EXPECT_EQ(d.played("drive it carefully .mp3"), 0u);
  EXPECT_FLOAT_EQ(bus->wheel()->getScaleX(), 1.0f);
  d.game.advanceTo(2.3);
  ASSERT_EQ(d.played("drive it carefully .mp3"), 1u);
  EXPECT_NEAR(d.game.soundsOf("drive it carefully .mp3")[0].start, 2.03, 2.0 / 60);
  EXPECT_LT(bus->wheel()->getScaleX(), 1.0f) << "the wheel pulses from 2 s";
  EXPECT_FALSE(bus->isMoving());
  EXPECT_EQ(d.played("bus start.mp3"), 0u);
}

TEST(DriveBusEntry, ChildrenReachedBeforeAreSeated) {
  const struct {
    int done;
    // Only 1 to 3 children are restored. A finished route (4) starts again with an empty bus, and
    // so does a count below the range, such as -1.
    int kept;  // children seated and missing at the stop
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 0}, {-1, 0}};
  for (const auto& c : cases) {
    Drive d(1, c.done);
    for (int i = 1; i <= 4; ++i) {
      const bool seated = i <= c.kept;
      EXPECT_FLOAT_EQ(d.bus()->seatPicture(i)->getScaleX(), seated ? 0.2f : 0) << c.done << " child " << i;
      // Only child 1 can be waiting at the start. If it is already aboard the stop is empty, as
      // the next child is not shown until later.
      const float waiting = seated ? 0 : (i == 1 ? 0.1f : 0);
      EXPECT_FLOAT_EQ(d.bus()->stopPassenger(i)->getScaleX(), waiting) << c.done << " child " << i;
      EXPECT_FLOAT_EQ(d.bus()->passengerPicture(i)->getScaleX(), 0) << c.done << " child " << i;
    }
    EXPECT_EQ(d.bus()->passengers(), c.kept) << c.done;
  }
}

TEST(DriveBusStart, OnlyTheFirstTapOnTheWheelStarts) {
  Drive d;
  Phase_4Bus* bus = d.bus();
  d.game.tap({900, 150});  // beside the wheel
  EXPECT_TRUE(bus->isStartAllowed());
  // The horn lies within the wheel, so its tap has to be taken by the button before it can count
  // as a start.
  d.game.tap(GameHarness::centerOf(bus->button(403)));  // the horn in the hub is not the start
  EXPECT_TRUE(bus->isStartAllowed());

  // Past the 2 s in which the horn blocks other gated sounds, and past the moment the wheel begins
  // to pulse, so that the start can be seen to end the pulse.
  d.game.advanceTo(2.5);
  d.start();
  const double started = d.game.time();
  EXPECT_FALSE(bus->isStartAllowed());
  EXPECT_FLOAT_EQ(bus->wheel()->getScaleX(), 1.0f) << "the pulse stops";
  EXPECT_EQ(bus->wheel()->numberOfRunningActions(), 0u);
  EXPECT_EQ(d.played("bus idle.mp3"), 1u) << "the horn's gate closed 2 s after it";

  // The road starts 0.2 s after the tap; the checks at 0.15 s and 0.25 s enclose that.
  d.game.advanceTo(started + 0.15);
  EXPECT_FALSE(bus->isMoving());
  d.game.advanceTo(started + 0.25);
  EXPECT_TRUE(bus->isMoving());
  d.game.advanceTo(started + 0.35);
  ASSERT_EQ(d.played("bus start.mp3"), 1u);
  EXPECT_EQ(bus->engineSoundId(), d.game.soundsOf("bus start.mp3")[0].id);
  EXPECT_NEAR(d.roadFrameTime(), 0.4, 1.5 / 60) << "gear 1";

  // Measuring the road took less than a second, so these taps come while the bus is driving and
  // before the first hurdle.
  for (int i = 0; i < 3; ++i) d.start();
  d.game.advanceTo(started + 1.9);
  EXPECT_EQ(d.played("bus start.mp3"), 1u) << "later taps start nothing";
  EXPECT_EQ(bus->hurdleTicks(), 0);
  d.game.advanceTo(started + 5.1);
  EXPECT_GT(bus->hurdleTicks(), 0) << "the first hurdle runs 2 s + 3 s after the start";
}

TEST(DriveBusStart, StartSoundPassesTheGateAndHoldsItTwoSeconds) {
  Drive d;
  d.start();
  const double started = d.game.time();
  ASSERT_EQ(d.played("bus idle.mp3"), 1u);
  EXPECT_FALSE(d.bus()->isSoundGateOpen());
  // The horn's place is read once. The button stays put while the idle sound still holds the gate.
  Vec2 horn = GameHarness::centerOf(d.bus()->button(403));
  d.game.advanceTo(started + 1.5);
  d.game.tap(horn);
  EXPECT_EQ(d.played("bus horn.mp3"), 0u) << "within 2 s of the idle sound";
  d.game.advanceTo(started + 2.05);
  // This is 0.55 s after the silent tap, long enough for the button to accept a new press, so only
  // the sound gate decided the result above.
  d.game.tap(horn);
  EXPECT_EQ(d.played("bus horn.mp3"), 1u);
}

TEST(DriveBusGear, OneShiftPerDragOverTwentyPoints) {
  Drive d;
  d.shiftDrag(30);
  EXPECT_EQ(d.bus()->currentGear(), 1) << "no gear before the start";
  d.start();
  d.game.advance(0.5);
  const struct {
    float dy;
    // Only a drag of more than 20 points shifts: 20 leaves gear 2 and 21 gives gear 3. At either
    // end the gear stays, so 40 up in gear 4 and 40 down in gear 1 change nothing.
    int gear;  // after the drag
  } drags[] = {{25, 2},  {20, 2},  {21, 3},  {25, 4},  {40, 4},  {-15, 4},
               {-20, 4}, {-25, 3}, {-25, 2}, {-25, 1}, {-40, 1}, {15, 1}};
  size_t shifts = 0;
  for (const auto& c : drags) {
    const int before = d.bus()->currentGear();
    d.shiftDrag(c.dy);
    // The shift sound is expected only when the gear really changed, so drags that are too short,
    // or that run past the last gear, must be silent.
    if (d.bus()->currentGear() != before) ++shifts;
    EXPECT_EQ(d.bus()->currentGear(), c.gear) << "from " << before << " by " << c.dy;
    EXPECT_EQ(d.played("P9_gear change.mp3"), shifts) << "from " << before << " by " << c.dy;
    // Lets the knob finish its slide, since the next drag has to begin on it.
    d.game.advance(0.25);
    EXPECT_NEAR(d.bus()->gearKnob()->getPositionY(), kSlotY[c.gear - 1], 0.01f) << "from " << before;
    EXPECT_FLOAT_EQ(d.bus()->gearKnob()->getPositionX(), 800);
  }

  // However far one drag goes, it shifts once; lifting the finger disarms it.
  d.game.touchDown(kKnob);
  // The finger passes more than 20 points several times over, but the first shift disarms the
  // drag, so gear 2 is as far as it gets.
  for (float dy : {25.0f, 60.0f, 120.0f, 170.0f}) d.game.touchMove(kKnob + Vec2(0, dy));
  EXPECT_EQ(d.bus()->currentGear(), 2);
  EXPECT_FALSE(d.bus()->isGearDragArmed());
  d.game.touchUp(kKnob + Vec2(0, 170));
  d.game.advance(0.25);
  d.game.touchDown({kKnob.x, kSlotY[1]});
  // 10 points are too few to shift, so the drag is still armed when the finger lifts. If it stayed
  // armed, the 80 point drag on the next lines would change the gear.
  d.game.touchMove({kKnob.x, kSlotY[1] + 10});
  d.game.touchUp({kKnob.x, kSlotY[1] + 10});
  EXPECT_FALSE(d.bus()->isGearDragArmed());
  d.drag({300, 330}, {{0, -40}, {0, -40}});  // a later drag elsewhere shifts nothing
  EXPECT_EQ(d.bus()->currentGear(), 2);
}

// With multi-touch on, the gear follows the finger that grabbed the knob and
// the wheel the other one: a finger resting on the knob while the other
// hand steers shifts nothing; its own drag still does.
TEST(DriveBusGear, TheKnobFollowsOnlyTheFingerThatGrabbedIt) {
  Drive d;
  d.start();
  d.game.advance(0.5);
  d.shiftDrag(25);
  ASSERT_EQ(d.bus()->currentGear(), 2);
  d.game.advance(0.3);
  const Vec2 knob{kKnob.x, kSlotY[1]};
  d.game.touchDown(knob, 1);
  ASSERT_TRUE(d.bus()->isGearDragArmed());
  d.game.touchDown(kRimTop, 2);
  Vec2 at = kRimTop;
  for (int i = 0; i < 4; ++i) {
    at.x -= 5;
    d.game.touchMove(at, 2);
  }
  EXPECT_EQ(d.bus()->currentGear(), 2) << "steering is no gear drag";
  EXPECT_LT(d.bus()->wheel()->getRotation(), 0) << "the other finger steers";
  d.game.touchUp(at, 2);
  EXPECT_TRUE(d.bus()->isGearDragArmed()) << "the steering finger's lift leaves the knob held";
  d.game.touchMove(knob + Vec2(0, 25), 1);
  EXPECT_EQ(d.bus()->currentGear(), 3);
  d.game.touchUp(knob + Vec2(0, 25), 1);
  EXPECT_FALSE(d.bus()->isGearDragArmed());
}

TEST(DriveBusGear, TheRoadRestartsWithTheNewGearsFrameTime) {
  Drive d;
  d.start();
  d.game.advance(0.5);
  // Read as frameTimes[gear - 1]. The loop begins at gear 2, as the start test already measures
  // gear 1.
  const double frameTimes[] = {0.4, 0.3, 0.2, 0.1};
  for (int gear = 2; gear <= 4; ++gear) {
    d.shiftDrag(25);
    ASSERT_EQ(d.bus()->currentGear(), gear);
    const double shifted = d.game.time();
    EXPECT_EQ(d.bus()->road()->numberOfRunningActions(), 0u) << "stopped by the drag";
    // 0.45 s and 0.55 s enclose the half second for which the road stands still after a shift.
    d.game.advanceTo(shifted + 0.45);
    EXPECT_EQ(d.bus()->road()->numberOfRunningActions(), 0u);
    d.game.advanceTo(shifted + 0.55);
    EXPECT_EQ(d.bus()->road()->numberOfRunningActions(), 1u) << "restarted 0.5 s later";
    EXPECT_NEAR(d.roadFrameTime(), frameTimes[gear - 1], 1.5 / 60) << "gear " << gear;
  }
  // One engine sound at a time: each restart replaces the last one.
  const auto engine = d.game.soundsOf("bus start.mp3");
  // One from the start and one from each of the three shifts. All but the last must have been
  // stopped, or the engine sounds would pile up.
  ASSERT_EQ(engine.size(), 4u);
  for (size_t i = 0; i + 1 < engine.size(); ++i) EXPECT_FALSE(engine[i].playing()) << i;
}

TEST(DriveBusSteering, StepByDistanceAndDirectionByHalf) {
  Drive d;
  d.start();
  const struct {
    float dx;
    float degrees;  // clockwise on the upper half for a move to the right
  } steps[] = {{9, 3}, {-9, -3}, {10, 6}, {19, 6}, {20, 9}, {29, 9}, {30, 12}, {-39, -12}, {40, 0}, {-60, 0}};
  for (const auto& s : steps) {
    // The same move on the lower half turns the wheel back again, so each row starts at 0 degrees
    // and the limit of 60 is not reached.
    for (bool upper : {true, false}) {
      const float before = d.bus()->wheel()->getRotation();
      const float roadX = d.bus()->road()->getPositionX(), layerX = d.bus()->hurdleLayer()->getPositionX();
      d.drag(upper ? kRimTop : kRimBottom, {{s.dx, 0}});
      const float turned = d.bus()->wheel()->getRotation() - before;
      const float expected = upper ? s.degrees : -s.degrees;
      EXPECT_FLOAT_EQ(turned, expected) << "dx " << s.dx << (upper ? " upper" : " lower");
      // 7 points per 3 degrees, the world moving against the turn.
      EXPECT_FLOAT_EQ(d.bus()->road()->getPositionX() - roadX, -expected * 7 / 3) << "dx " << s.dx;
      // The hurdles must shift by the same amount as the road or they would drift across it. A
      // turn of 9 degrees moves both by -21 points.
      EXPECT_FLOAT_EQ(d.bus()->hurdleLayer()->getPositionX() - layerX, -expected * 7 / 3) << "dx " << s.dx;
    }
  }
}

TEST(DriveBusSteering, TurnsOnlyWhenTheFingerWasOverTheWheelAtThePreviousEvent) {
  Drive d;
  d.start();
  const float right = d.bus()->wheel()->boundingBox().maxX();
  d.game.touchDown({right + 25, 330});  // beside the wheel
  d.game.touchMove({right - 5, 330});   // onto it: the probe was still beside
  // The 20 points would have turned the wheel by 9 degrees had the finger been over it at the
  // event before.
  EXPECT_FLOAT_EQ(d.bus()->wheel()->getRotation(), 0);
  // 8 points to the left, and now the event before was over the wheel, so this is one step of 3
  // degrees.
  d.game.touchMove({right - 13, 330});
  EXPECT_FLOAT_EQ(d.bus()->wheel()->getRotation(), -3);
  // The finger was over the wheel before this move, but 53 points are beyond the 40 at which moves
  // stop counting.
  d.game.touchMove({right + 40, 330});  // off again; this move is long anyway
  d.game.touchMove({right + 35, 330});  // the probe beside: nothing
  EXPECT_FLOAT_EQ(d.bus()->wheel()->getRotation(), -3);
  d.game.touchUp({right + 35, 330});
}

TEST(DriveBusSteering, StopsAtSixtyDegreesEitherWay) {
  Drive d;
  d.start();
  const struct {
    float dx;
    float limit;
  } sides[] = {{6, 60}, {-6, -60}};
  for (const auto& s : sides) {
    // Ten drags of five 3-degree steps: 150 degrees asked for.
    for (int i = 0; i < 10; ++i) d.drag(kRimTop, {{s.dx, 0}, {s.dx, 0}, {s.dx, 0}, {s.dx, 0}, {s.dx, 0}});
    // 6 points give 3 degrees. The second side starts from +60 and would reach -90 without a stop,
    // so it crosses the whole range before it is held at -60.
    EXPECT_FLOAT_EQ(d.bus()->wheel()->getRotation(), s.limit);
  }
}

TEST(DriveBusButtons, HornDebounceAndSoundGate) {
  Drive d;
  eng::MenuItemImage* horn = d.bus()->button(403);
  const Vec2 at = GameHarness::centerOf(horn);
  d.game.tap(at);
  const double first = d.game.time();
  EXPECT_EQ(d.played("bus horn.mp3"), 1u);
  EXPECT_EQ(horn->numberOfRunningActions(), 1u);
  const struct {
    double after;
    bool accepted;  // the press effect runs
    size_t sounds;  // horn sounds so far
  } taps[] = {{0.45, false, 1}, {0.6, true, 1}, {1.05, false, 1}, {1.3, true, 1}, {1.75, false, 1}, {2.05, true, 2}};
  for (const auto& t : taps) {
    d.game.advanceTo(first + t.after - 1.0 / 60);
    // Checked before the tap, so an action found after it can only come from this press.
    EXPECT_EQ(horn->numberOfRunningActions(), 0u) << t.after;
    d.game.tap(at);
    EXPECT_EQ(horn->numberOfRunningActions(), t.accepted ? 1u : 0u) << t.after;
    EXPECT_EQ(d.played("bus horn.mp3"), t.sounds) << t.after;
  }
  EXPECT_TRUE(d.bus()->isStartAllowed()) << "the horn does not start the bus";
}

TEST(DriveBusButtons, IndicatorsSwapTheirPictureEveryAcceptedTap) {
  const struct {
    int tag;
    const char* plain;
    const char* green;
  } indicators[] = {{404, "left -arrowPhase4.png", "left-arrow-greenPhase4.png"},
                    {405, "Right_ArrowPhase4.png", "Right_Arrow-greenPhase4.png"}};
  for (const auto& ind : indicators) {
    Drive d;
    eng::MenuItemImage* item = d.bus()->button(ind.tag);
    const Vec2 at = GameHarness::centerOf(item);
    EXPECT_EQ(item->pictureName(), ind.plain);
    d.game.tap(at);
    const double first = d.game.time();
    EXPECT_EQ(item->getNormalImage()->pictureName(), ind.green) << ind.tag;
    d.game.advanceTo(first + 0.3);
    d.game.tap(at);  // within 0.4 s: ignored
    EXPECT_EQ(item->getNormalImage()->pictureName(), ind.green) << ind.tag;
    // Only 0.15 s after the ignored tap, which shows that the 0.4 s run from the last accepted
    // one.
    d.game.advanceTo(first + 0.45);
    d.game.tap(at);
    EXPECT_EQ(item->getNormalImage()->pictureName(), ind.plain) << ind.tag;
    // Both accepted taps are heard although they are 0.45 s apart, so this sound is not held back
    // by the 2 s gate of the horn.
    EXPECT_EQ(d.played("put tap.mp3"), 2u) << ind.tag;
    EXPECT_FLOAT_EQ(d.bus()->wheel()->getRotation(), 0) << "indicators do not steer";
  }
}

TEST(DriveBusHurdles, WheelBelowMinusTwentyPassesAnythingElseCrashes) {
  const struct {
    float rotation;
    // The limit itself does not pass: -20 crashes and -21 gets by. Turning the other way, as with
    // 30, does not help.
    bool crash;
  } cases[] = {{0, true}, {-20, true}, {30, true}, {-21, false}, {-60, false}};
  std::set<int> kinds;
  // The seed decides which hurdle comes first, and these four seeds have to bring up both kinds
  // between them.
  for (uint64_t seed : {1u, 2u, 3u, 4u}) {
    for (const auto& c : cases) {
      Drive d(seed);
      d.start();
      // A rotation steps of 3 degrees cannot reach is set directly.
      d.bus()->wheel()->setRotation(c.rotation);
      // Leaves 2.5 s for the hurdle to reach the bus, so the outcome is settled before the checks.
      d.game.advance(7.5);  // the first hurdle starts 5 s after the tap
      kinds.insert(d.bus()->runningHurdle());
      EXPECT_EQ(d.played(kCrashSound), c.crash ? 1u : 0u) << "seed " << seed << " at " << c.rotation;
      EXPECT_EQ(d.bus()->isMoving(), !c.crash) << "seed " << seed << " at " << c.rotation;
      if (c.crash) {
        const eng::Sprite* hurdle = d.bus()->hurdle(d.bus()->runningHurdle());
        EXPECT_TRUE(hurdle->boundingBox().containsPoint(d.bus()->busProbe()->getPosition()))
            << "it stands where it hit the bus";
      }
    }
  }
  EXPECT_EQ(kinds, (std::set<int>{1, 2})) << "both hurdles met";
}

TEST(DriveBusHurdles, CrashShakesStopsAndBuildsANewSceneFourSecondsLater) {
  Drive d;
  d.start();
  Phase_4Bus* old = d.bus();
  ASSERT_TRUE(d.advanceUntil([&] { return d.played(kCrashSound) > 0; }, 10));
  const double crashed = d.game.time();
  EXPECT_FALSE(old->isMoving());
  EXPECT_EQ(old->road()->numberOfRunningActions(), 0u);
  EXPECT_FALSE(d.game.soundsOf("bus start.mp3").back().playing()) << "the engine sound stops";
  d.game.frames(3);
  EXPECT_NE(old->dashboard()->getRotation(), 0) << "the dashboard shakes";
  const int ticks = old->hurdleTicks();
  d.game.advanceTo(crashed + 0.5);
  EXPECT_NEAR(old->dashboard()->getRotation(), 0, 1e-4);
  EXPECT_EQ(old->hurdleTicks(), ticks) << "the hurdle stops";

  d.game.advanceTo(crashed + 3.95);
  EXPECT_EQ(d.bus(), old);
  EXPECT_TRUE(d.game.transitions().empty());
  d.game.advanceTo(crashed + 4.05);
  ASSERT_EQ(d.game.transitions().size(), 1u);
  EXPECT_EQ(d.game.transitions()[0].kind, "none");
  EXPECT_EQ(d.game.transitions()[0].to, "Phase_4Bus");
  d.game.frames(1);
  ASSERT_NE(d.bus(), nullptr);
  EXPECT_NE(d.bus(), old);
  EXPECT_TRUE(d.bus()->isStartAllowed());
  EXPECT_EQ(d.played("let's drive the bus.mp3"), 2u);

  // The new scene holds the road frames the drive had: moving again decodes
  // none of its pictures on the main thread.
  const uint64_t decoded = eng::Texture2D::mainThreadDecodes().count;
  d.start();
  EXPECT_GT(d.roadFrameTime(), 0);
  EXPECT_EQ(eng::Texture2D::mainThreadDecodes().count, decoded);
}

TEST(DriveBusStops, PickupWaitsTwoSecondsSeatsTheChildAndResetsTheGear) {
  Drive d;
  d.start();
  // -24 degrees is below the -20 needed to pass, so the three hurdles before the stop do not end
  // the drive.
  d.holdLeft();
  d.shiftDrag(25);
  d.game.advance(0.25);  // the knob reaches slot 2
  // One drag shifts only once, so gear 3 takes two. Starting from a higher gear makes the reset to
  // gear 1 visible later.
  d.shiftDrag(25);
  ASSERT_EQ(d.bus()->currentGear(), 3);

  // The waiting child stands at scale 0.1 and goes to 0.2, so 0.15 separates the two states.
  ASSERT_TRUE(d.advanceUntil([&] { return d.bus()->stopPassenger(1)->getScaleX() > 0.15f; }, 40));
  EXPECT_FLOAT_EQ(d.bus()->stopPassenger(1)->getScaleX(), 0.2f) << "the waiting child lifts its hand";
  EXPECT_EQ(d.bus()->routeStep(), 3) << "three hurdles came first";
  EXPECT_FALSE(d.game.soundsOf("bus start.mp3").back().playing());

  ASSERT_TRUE(d.untilArrival(1));
  const double arrived = d.game.time();
  EXPECT_EQ(d.played(kCrashSound), 1u) << "the brakes at the stop";
  EXPECT_EQ(d.played("hey there is a passenger .mp3"), 1u);
  EXPECT_FALSE(d.bus()->isMoving());
  // The count rises before the child is tapped. Leaving or crashing after this point therefore
  // keeps the child.
  EXPECT_EQ(Character1_Done, 1) << "counted on arrival";
  const Vec2 picture = GameHarness::centerOf(d.bus()->passengerPicture(1));
  // The last early tap, at 1.9 s, lies just inside the 2 s wait. None of these taps may seat the
  // child or be remembered for later.
  for (double after : {0.0, 1.0, 1.9}) {
    d.game.advanceTo(arrived + after);
    d.game.tap(picture);
    EXPECT_FLOAT_EQ(d.bus()->seatPicture(1)->getScaleX(), 0) << "tapped " << after << " s after arriving";
  }
  EXPECT_EQ(d.played("character tap.mp3"), 0u);
  d.game.advanceTo(arrived + 2.05);
  d.game.tap(picture);
  EXPECT_FLOAT_EQ(d.bus()->seatPicture(1)->getScaleX(), 0.2f);
  EXPECT_FLOAT_EQ(d.bus()->passengerPicture(1)->getScaleX(), 0);
  EXPECT_FLOAT_EQ(d.bus()->stopPassenger(1)->getScaleX(), 0);
  EXPECT_EQ(d.played("character tap.mp3"), 1u);
  EXPECT_TRUE(d.bus()->isMoving());
  EXPECT_EQ(d.bus()->currentGear(), 1) << "the gear follows the knob";
  d.game.advance(0.25);
  EXPECT_NEAR(d.bus()->gearKnob()->getPositionY(), kSlotY[0], 0.01f);
  // The new frame time has to match the reset gear, and not the 0.2 s of gear 3 in which the bus
  // arrived.
  EXPECT_NEAR(d.roadFrameTime(), 0.4, 1.5 / 60) << "the road drives on in gear 1";

  // The stop slides away; the next child waits small at the reset stop.
  ASSERT_TRUE(d.advanceUntil([&] { return d.bus()->busStopSign()->getScaleX() == 0; }, 6));
  EXPECT_EQ(d.bus()->busStopSign()->getPosition(), Vec2(42, 40));
  EXPECT_FLOAT_EQ(d.bus()->stopPassenger(2)->getScaleX(), 0.1f);
  EXPECT_EQ(d.bus()->routeStep(), 4);
}

TEST(DriveBusStops, CrashAfterTwoChildrenRestartsWithBothSeatedAndBringsChildThree) {
  Drive d;
  d.start();
  d.holdLeft();
  d.pickUp(1);
  d.pickUp(2);
  // Straighten the wheel: the hurdle after stop 2 hits the bus.
  d.drag(kRimTop, {{5, 0}, {5, 0}, {5, 0}, {5, 0}, {5, 0}, {5, 0}, {5, 0}, {5, 0}});
  // Eight moves to the right of 3 degrees each cancel the -24 from holdLeft().
  ASSERT_FLOAT_EQ(d.bus()->wheel()->getRotation(), 0);
  // The brakes at the two stops have already played this sound twice, so the third is the crash.
  ASSERT_TRUE(d.advanceUntil([&] { return d.played(kCrashSound) == 3; }, 30));
  EXPECT_EQ(d.bus()->routeStep(), 6) << "the hurdle after stop 2 had asked for stop 3";
  // The restart comes 4 s after the crash; the frame that follows lets the new scene take over.
  d.game.advance(4.05);
  ASSERT_EQ(d.game.transitions().size(), 1u);
  d.game.frames(1);

  EXPECT_EQ(d.seatScales(), (std::vector<float>{0.2f, 0.2f, 0, 0}));
  EXPECT_FLOAT_EQ(d.bus()->stopPassenger(1)->getScaleX(), 0);
  EXPECT_FLOAT_EQ(d.bus()->stopPassenger(2)->getScaleX(), 0);
  EXPECT_EQ(d.bus()->passengers(), 2);
  EXPECT_EQ(d.bus()->routeStep(), 0);
  d.start();
  // The new scene has its wheel straight again, so it needs its own turn to get past the hurdles.
  d.holdLeft();
  ASSERT_TRUE(d.untilArrival(3));
  EXPECT_EQ(d.bus()->routeStep(), 3) << "the route began again with three hurdles";
  EXPECT_EQ(Character1_Done, 3);
  // The first was for child 1. Child 2 does not add one to this count.
  EXPECT_EQ(d.played("hey there is a passenger .mp3"), 2u) << "child 3's prompt";
}

TEST(DriveBusStops, LeavingAtStopTwoAndComingBackShowsTwoSeated) {
  Drive d;
  d.start();
  d.holdLeft();
  d.pickUp(1);
  // Child 2 has been reached but not tapped. It is still seated on the return, because children
  // are counted on arrival.
  ASSERT_TRUE(d.untilArrival(2));
  d.game.backKey();
  ASSERT_EQ(d.game.transitions().size(), 1u);
  EXPECT_EQ(d.game.transitions()[0].kind, "fade");
  EXPECT_EQ(d.game.transitions()[0].to, "Level_Screen");
  EXPECT_TRUE(d.game.audio().playingEffects().empty());
  d.game.advance(2.2);
  ASSERT_EQ(d.game.screenName(), "Level_Screen");
  d.game.tap({263, 382});  // the sign of spot 4
  ASSERT_TRUE(d.advanceUntil([&] { return d.game.screenName() == "Phase_4Bus"; }, 6));
  EXPECT_EQ(d.game.transitions().back().kind, "round-fade");
  EXPECT_EQ(d.seatScales(), (std::vector<float>{0.2f, 0.2f, 0, 0}));
  EXPECT_EQ(d.bus()->passengers(), 2);
}

TEST(DriveBusStops, FourthPickupEndsTheRouteAndTheMapFollows) {
  // Three children are already aboard, so the first stop of this drive is for child 4 and its
  // pickup completes the bus.
  Drive d(1, 3);
  d.start();
  d.holdLeft();
  ASSERT_TRUE(d.untilArrival(4));
  EXPECT_EQ(d.played("pick the passenger .mp3"), 1u);
  d.pickUp(4);
  const double done = d.game.time();
  Phase_4Bus* bus = d.bus();
  EXPECT_EQ(d.seatScales(), (std::vector<float>{0.2f, 0.2f, 0.2f, 0.2f}));
  EXPECT_EQ(d.played("character tap.mp3"), 0u) << "the last child gets the fanfare";
  ASSERT_EQ(d.played("particle 3.mp3"), 1u);
  EXPECT_TRUE(d.game.soundsOf("particle 3.mp3")[0].playing());
  ASSERT_NE(bus->completionBurst(), nullptr);
  EXPECT_EQ(bus->completionBurst()->pictureName(), "Complete_Phase.plist");
  EXPECT_EQ(bus->completionBurst()->getPosition(), Vec2(512, 384));
  EXPECT_EQ(bus->completionBurst()->getZOrder(), 99);
  EXPECT_FALSE(bus->isMoving());
  EXPECT_EQ(bus->road()->numberOfRunningActions(), 0u);
  EXPECT_EQ(Character1_Done, 4);

  // No touch has an effect any more.
  const float rotation = bus->wheel()->getRotation();
  // While driving, these two moves would turn the wheel by 6 degrees.
  d.drag(kRimTop, {{5, 0}, {5, 0}});
  d.game.tap(GameHarness::centerOf(bus->button(403)));
  d.game.tap(GameHarness::centerOf(bus->button(404)));
  d.game.tap({970, 710});  // where the settings button was
  EXPECT_FLOAT_EQ(bus->wheel()->getRotation(), rotation);
  EXPECT_EQ(d.played("bus horn.mp3"), 0u);
  EXPECT_EQ(d.played("put tap.mp3"), 0u);
  EXPECT_FALSE(bus->settingsPanel()->getSettingsItem()->isVisible());
  EXPECT_FALSE(bus->settingsPanel()->isOpen());

  // The checks at 1.95 s and 2.05 s enclose the 2 s between the last pickup and the change to the
  // map.
  d.game.advanceTo(done + 1.95);
  EXPECT_TRUE(d.game.transitions().empty());
  d.game.advanceTo(done + 2.05);
  ASSERT_EQ(d.game.transitions().size(), 1u);
  EXPECT_EQ(d.game.transitions()[0].kind, "round-fade");
  EXPECT_FLOAT_EQ(d.game.transitions()[0].duration, 1.0f);
  EXPECT_EQ(d.game.transitions()[0].to, "Level_Screen");
  d.game.advance(1.1);
  EXPECT_EQ(d.game.screenName(), "Level_Screen");
}

TEST(DriveBusLeaving, BackKeyFadesToTheMapOnceTheKeypadIsOn) {
  Drive d;
  d.game.advanceTo(0.9);
  // Sent just before the keypad comes on at 1 s, so it has to be lost and must not be carried out
  // later.
  d.game.backKey();
  EXPECT_TRUE(d.game.transitions().empty());
  d.game.advanceTo(1.1);
  d.start();
  d.game.backKey();
  ASSERT_EQ(d.game.transitions().size(), 1u);
  EXPECT_EQ(d.game.transitions()[0].kind, "fade");
  EXPECT_FLOAT_EQ(d.game.transitions()[0].duration, 1.0f);
  EXPECT_TRUE(d.game.audio().playingEffects().empty());
  d.game.advance(1.1);
  EXPECT_EQ(d.game.screenName(), "Level_Screen");
}

TEST(DriveBusLeaving, BackKeyDuringAPendingRestartOrMapLeavesOnce) {
  const struct {
    int childrenDone;  // 0: crash with the wheel straight; 3: the last child, then the map
    // Both keys come half a second before the pending change, due at 4 s after a crash and 2 s
    // after the last pickup. The 1 s fade is then still running when the change falls due.
    double backAfter;  // seconds after the crash or the last pickup
  } cases[] = {{0, 3.5}, {3, 1.5}};
  for (const auto& c : cases) {
    Drive d(1, c.childrenDone);
    d.start();
    if (c.childrenDone == 3) {
      d.holdLeft();
      d.pickUp(4);
    } else {
      ASSERT_TRUE(d.advanceUntil([&] { return d.played(kCrashSound) > 0; }, 10));
    }
    d.game.advance(c.backAfter);
    d.game.backKey();
    // Long enough for both the pending change and the fade to be over, so a second transition
    // would show up in the list.
    d.game.advance(3);
    ASSERT_EQ(d.game.transitions().size(), 1u) << c.childrenDone;
    EXPECT_EQ(d.game.transitions()[0].kind, "fade") << c.childrenDone;
    EXPECT_EQ(d.game.screenName(), "Level_Screen") << c.childrenDone;
  }
}

// The route's legs in order, each stop holding the bus until its child is
// aboard; a crash on the way and the end of the route are stages of their own.
TEST(DriveBusStages, TheRouteWalksItsLegsThroughTheStages) {
  using Stage = Phase_4Bus::Stage;
  Drive d;
  EXPECT_EQ(d.bus()->stage(), Stage::kWaitingForStart);
  d.start();
  EXPECT_EQ(d.bus()->stage(), Stage::kDriving);
  d.holdLeft();
  // Leg index when each child is reached: three hurdles, two stops, a hurdle, two stops.
  const int legAtStop[] = {3, 4, 6, 7};
  for (int i = 1; i <= 4; ++i) {
    ASSERT_TRUE(d.untilArrival(i)) << "child " << i;
    EXPECT_EQ(d.bus()->stage(), Stage::kAtStop) << "child " << i;
    EXPECT_EQ(d.bus()->routeStep(), legAtStop[i - 1]) << "child " << i;
    d.pickUp(i);
    // Tapping the child aboard ends the stop: the first three send the bus on, and the fourth
    // closes the route.
    EXPECT_EQ(d.bus()->stage(), i < 4 ? Stage::kDriving : Stage::kComplete) << "child " << i;
  }

  Drive crash;
  crash.start();
  ASSERT_TRUE(crash.advanceUntil([&] { return crash.played(kCrashSound) == 1; }, 10));
  EXPECT_EQ(crash.bus()->stage(), Stage::kCrashed);
  // The first hurdle is leg 0. The index has already moved on to the next leg by the time the
  // hurdle hits the bus.
  EXPECT_EQ(crash.bus()->routeStep(), 1) << "the first hurdle hit a straight bus";
  crash.game.tap(kRimTop);
  // 2 s is less than the 4 s until the restart, so the checks still see the crashed scene and not
  // a new one.
  crash.game.advance(2);
  EXPECT_EQ(crash.bus()->stage(), Stage::kCrashed) << "a tap on the wheel starts nothing";
  EXPECT_FALSE(crash.bus()->isMoving());
}
