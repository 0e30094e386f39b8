// Drop Passengers through the harness: the pedal's speed rules, the press
// lock and sliding off, the sad wait, the destinations, stops in road order,
// drops, the finale, the end of the road, and the trees and sun.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "activities/drop_passengers/view3.h"
#include "app/globals.h"
#include "engine/director/director.h"
#include "engine/scene/menu.h"
#include "engine/scene/particle_system.h"
#include "engine/skeleton/animation_state.h"
#include "menus/setting_panel.h"
#include "tests/support/game_harness.h"

using bbtest::GameHarness;
using eng::Vec2;

namespace {

// Seconds after launch at which the tests send their first touches. The entry test also relies on
// the opening voice line not having played by this time.
constexpr double kTouchOn = 1.1;
constexpr const char* kEngine = "bus start.mp3";
constexpr const char* kPromptBoard = "tap on the same numbers which is there on the board .mp3";
constexpr const char* kPromptTap = "tap on the  passenger.mp3";
// This is not the slot order of setDestinations() and bubble(), which goes boy_3, Girl_2, boy_2,
// Girl_1. So setDestinations({1, 5, 2, 9}) sends boy_3 to stop 1 and Girl_2 to stop 5.
constexpr View3::Passenger kAll[] = {View3::kBoy2, View3::kBoy3, View3::kGirl1, View3::kGirl2};
// Which idle animation a passenger resumes with is not fixed, so the sad-wait test accepts any
// name in this set.
const std::set<std::string> kIdlePicks = {"Idle_EB", "Idle", "happy_bus_runtime"};

// Starts the game directly on the activity. The fixed default seed keeps the random draws the same
// from run to run; the destinations test passes its own seeds.
GameHarness::Options dropFirst(uint64_t seed = 1) {
  GameHarness::Options options;
  options.firstScene = &View3::scene;
  options.seed = seed;
  return options;
}

// The game on the activity, touches on; helpers for driving and tapping.
struct DropGame {
  GameHarness game{dropFirst()};
  void start() {
    game.launch();
    game.advanceTo(kTouchOn);
  }

  View3* view() const { return game.screenAs<View3>(); }
  float road() const { return view()->roadPosition(); }
  // Measured on each call, so the point follows the pedal as it shrinks and grows while pressed.
  Vec2 pedal() const { return GameHarness::centerOf(view()->accelerator()); }
  void press() { game.touchDown(pedal()); }
  void release() { game.touchUp(pedal()); }
  size_t played(const std::string& file) const { return game.soundsOf(file).size(); }
  // An arrival may play either of the two voice lines, so tests count both together and expect one
  // per stop.
  size_t prompts() const { return played(kPromptBoard) + played(kPromptTap); }
  // Driving moves the world layer to the left, so road position p is layer x = -p. Jumping this
  // way passes over the stops in between without a tick running there.
  void setRoad(float p) { view()->getWorldLayer()->setPositionX(-p); }

  // Frames until the bus waits at a stop (false when it did not within `limit` seconds).
  bool untilWaiting(double limit = 60) {
    // The limit is in game time, not real time. Going one frame at a time means the helper returns
    // on the first frame the bus waits, before anything later can change the state.
    const double end = game.time() + limit;
    while (!view()->isWaitingAtStop() && game.time() < end) game.frames(1);
    // Read again after the loop, so a stop reached on the very last frame still counts as success.
    return view()->isWaitingAtStop();
  }
  // Pedal held until the bus stops by itself, then released.
  void driveToNextStop() {
    press();
    // A fatal assertion leaves just this helper: the calling test goes on, with the pedal still
    // pressed. Callers that depend on the arrival need a check of their own.
    ASSERT_TRUE(untilWaiting());
    release();
    game.advance(1.1);  // past the press lock
  }

  // A point of the passenger's box that no other tappable passenger's box holds.
  Vec2 tapPointOf(View3::Passenger p) const {
    // Passengers sit close together and their boxes can overlap, so a tap at the centre could
    // reach a neighbour. Twenty points are tried, upper rows first and the middle column first in
    // each row: a 50 by 100 box at (100, 300) is first tried at (125, 380).
    const eng::Rect box = view()->passenger(p)->worldBoundingBox();
    for (float fy : {0.8f, 0.6f, 0.4f, 0.2f})
      for (float fx : {0.5f, 0.35f, 0.65f, 0.2f, 0.8f}) {
        const Vec2 at{box.origin.x + box.size.width * fx, box.origin.y + box.size.height * fy};
        bool clear = true;
        // Tag 1 marks a passenger that can still be tapped. A dropped child has tag 0, so its box
        // no longer rules out a point.
        for (View3::Passenger other : kAll)
          if (other != p && view()->passenger(other)->getTag() == 1 &&
              view()->passenger(other)->worldBoundingBox().containsPoint(at))
            clear = false;
        if (clear) return at;
      }
    // The failure is recorded but does not end the test; the centre is returned because the caller
    // needs some point.
    ADD_FAILURE() << "no free point on passenger " << p;
    return {box.midX(), box.midY()};
  }
  void tapPassenger(View3::Passenger p) { game.tap(tapPointOf(p)); }
  // Reverse lookup from stop to passenger. Destinations differ from each other, so at most one
  // child matches; with no match the failure is recorded and a placeholder passenger returned.
  View3::Passenger wanting(int stop) const {
    for (View3::Passenger p : kAll)
      if (view()->destinationOf(p) == stop) return p;
    ADD_FAILURE() << "nobody wants stop " << stop;
    return View3::kBoy2;
  }
};

// Inheriting DropGame lets the tests call press(), road() and the rest directly. Each test gets a
// new fixture and so a new game; tests that need several games, or settings made before launch,
// use plain TEST and build their own.
struct DropTest : ::testing::Test, DropGame {
  void SetUp() override { start(); }
};

// X where the child's figure and the star burst appear at a stop, 50 points left of that stop's
// sign: 1400 for stop 1, whose sign is at 1450. Stops count from 1 to 10 and the argument is not
// checked.
float stopX(int stop) {
  constexpr float kDropX[] = {1400, 3250, 4750, 6400, 8100, 9450, 11050, 12450, 14050, 15450};
  return kDropX[stop - 1];
}

}  // namespace

TEST_F(DropTest, EntryTimelineAndComposition) {
  EXPECT_EQ(game.hostCallCount("hideMore"), 1);
  ASSERT_EQ(played("it's time to drop the passengers.mp3"), 0u);
  game.advanceTo(2.05);
  ASSERT_EQ(played("it's time to drop the passengers.mp3"), 1u);
  // Two frames of tolerance at 60 frames a second.
  EXPECT_NEAR(game.soundsOf("it's time to drop the passengers.mp3")[0].start, 2.0, 2.0 / 60);

  // Road tiles: each starts 10 points inside the previous one.
  std::vector<float> tiles;
  for (eng::Node* n : game.findAllByPicture("VIew3Background-Ipad.png")) tiles.push_back(n->getPositionX());
  ASSERT_EQ(tiles.size(), 17u);
  for (size_t i = 0; i < tiles.size(); ++i) EXPECT_FLOAT_EQ(tiles[i], 1014.0f * i) << i;

  const struct {
    const char* picture;
    size_t count;
  } groups[] = {{"VIew3_Tree1.png", 5},    {"VIew3_Tree2.png", 6}, {"VIew3Cloud.png", 14}, {"VIew3Plane.png", 2},
                {"VIew3Parachute.png", 2}, {"VIew3Sun.png", 1},    {"VIew3Tower.png", 1}};
  for (const auto& g : groups) {
    const auto nodes = game.findAllByPicture(g.picture);
    EXPECT_EQ(nodes.size(), g.count) << g.picture;
    // Being children of the world layer is what makes the scenery scroll with the road.
    for (eng::Node* n : nodes) EXPECT_EQ(n->getParent(), view()->getWorldLayer()) << g.picture;
  }
  // Signs and destination pictures: inert menu items in no menu, one per stop.
  const float signX[] = {1450, 3300, 4800, 6450, 8150, 9500, 11100, 12500, 14100, 15500};
  for (int k = 1; k <= 10; ++k) {
    char file[32];
    std::snprintf(file, sizeof file, "VIew3_%d.png", k);
    eng::Node* sign = game.findByPicture(file);
    ASSERT_NE(sign, nullptr) << file;
    EXPECT_EQ(sign->getParent(), view()->getWorldLayer());
    EXPECT_EQ(std::string(sign->typeName()), "menu-item");
    EXPECT_EQ(sign->getPosition(), Vec2(signX[k - 1], 448)) << file;
  }
  EXPECT_TRUE(game.findByType("menu").size() == 1) << "only the settings panel's menu";

  eng::Node* hub = game.findByPicture("View3_Part1.png");
  ASSERT_NE(hub, nullptr);
  ASSERT_EQ(hub->getChildrenCount(), 4u);
  // Lets the wheel turn first; at rotation 0 the check below would pass even if the cabins did not
  // turn against it.
  game.advance(2.5);
  // A cabin is upright when its own rotation cancels the hub's. Adding 720 keeps the sum positive
  // for fmod: hub 50 and cabin -50 give 720, which leaves 0.
  for (eng::Node* cabin : hub->getChildren())
    EXPECT_NEAR(std::fmod(hub->getRotation() + cabin->getRotation() + 720, 360), 0, 0.01) << "cabins stay upright";

  EXPECT_EQ(view()->getWorldLayer()->getZOrder(), 10);
  EXPECT_EQ(view()->bus()->getZOrder(), 15);
  EXPECT_EQ(view()->accelerator()->getZOrder(), 50);
  // Tag 1 means the pedal accepts presses; it becomes 0 while the bus waits at a stop and after
  // the last drop.
  EXPECT_EQ(view()->accelerator()->getTag(), 1);
  ASSERT_NE(view()->settingsPanel(), nullptr);
  EXPECT_EQ(view()->settingsPanel()->getZOrder(), 100);
  EXPECT_EQ(view()->driver()->getOpacity(), 150);
  EXPECT_FLOAT_EQ(view()->driver()->timeScale, 0.4f);
  // Seated in the bus in the order Girl_1, Girl_2, boy_2, boy_3; stop figures waiting far left.
  std::vector<std::string> seats;
  // The driver is a skeleton in the bus too, so he is left out to compare just the passengers.
  for (eng::Node* n : view()->bus()->getChildren())
    if (auto* s = dynamic_cast<eng::SkeletonAnimation*>(n); s && s != view()->driver())
      seats.push_back(s->skeletonName());
  EXPECT_EQ(seats, (std::vector<std::string>{"Girl_1", "Girl_2", "boy_2", "boy_3"}));
  for (View3::Passenger p : kAll) {
    EXPECT_EQ(view()->passenger(p)->getTag(), 1);
    EXPECT_FLOAT_EQ(view()->passenger(p)->getScaleX(), 0.25f);
    EXPECT_EQ(view()->stopFigure(p)->getPosition(), Vec2(-1200, 300));
  }
}

TEST(DropSpeed, HoldingStillDrives300AndOnlyMovingAfterAReleaseAddsSteps) {
  const struct {
    bool releasedFirst, moving;
    bool faster;
  } cases[] = {{false, false, false}, {false, true, false}, {true, false, false}, {true, true, true}};
  // A new game for each case, because an earlier release would otherwise carry over into the next
  // one.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "released first " << c.releasedFirst << ", moving " << c.moving);
    GameHarness game(dropFirst());
    game.launch();
    game.advanceTo(kTouchOn);
    View3* view = game.screenAs<View3>();
    // Low stops are left unwanted in many of these tests so that a short drive is not interrupted
    // by an arrival.
    view->setDestinations({7, 8, 9, 10});
    const Vec2 pedal = GameHarness::centerOf(view->accelerator());
    if (c.releasedFirst) {
      // This press and release sets up the released state; the wait afterwards gets past the press
      // lock, or the real press below would be ignored.
      game.touchDown(pedal);
      game.touchUp(pedal);
      game.advance(1.1);
    }
    game.touchDown(pedal);
    const float start = view->roadPosition();
    float widest = 0;
    for (int frame = 0; frame < 180; ++frame) {
      const float before = view->roadPosition();
      // Moves the finger on every fourth frame, alternately 6 points left and right of the centre:
      // frame 0 goes left, frame 4 right, frame 8 left. That is small enough to stay on the pedal.
      if (c.moving && frame % 4 == 0)
        game.touchMove({pedal.x + (frame % 8 ? 6.0f : -6.0f), pedal.y});
      else
        game.frames(1);
      widest = std::max(widest, view->roadPosition() - before);
    }
    // Each pass of the loop counts as one frame, so 180 of them make 3 seconds.
    const float speed = (view->roadPosition() - start) / 3;
    if (c.faster) {
      EXPECT_GT(speed, 380);
      // One step about every half second however often the finger moves.
      const unsigned steps = view->getWorldLayer()->numberOfRunningActions() - 1;
      EXPECT_GE(steps, 5u);
      EXPECT_LE(steps, 7u);
    } else {
      EXPECT_NEAR(speed, 300, 10);
      // At 60 frames a second 300 points a second is 5 points a frame; the extra 0.01 absorbs
      // float rounding.
      EXPECT_LE(widest, 5.01f) << "never faster than 30 points every 0.1 s";
      EXPECT_EQ(view->getWorldLayer()->numberOfRunningActions(), 1u);
    }
  }
}

TEST_F(DropTest, SecondPressWithinASecondIsIgnored) {
  view()->setDestinations({7, 8, 9, 10});
  press();
  game.advance(0.3);
  release();
  game.advance(0.3);
  const float stopped = road();
  // This comes 0.6 s after the first press, so it falls inside the lock.
  press();
  game.advance(0.3);
  // Exact equality on purpose: an ignored press must not move the road at all.
  EXPECT_EQ(road(), stopped);
  EXPECT_EQ(played(kEngine), 1u);
  EXPECT_FALSE(view()->isAcceleratorDown());
  // The ignored finger is still down and has to be lifted before a new press can be sent.
  game.touchUp(pedal());
  game.advance(0.5);  // 1.4 s after the first press
  press();
  game.advance(0.3);
  EXPECT_GT(road(), stopped);
  ASSERT_EQ(played(kEngine), 2u);
  EXPECT_TRUE(game.soundsOf(kEngine)[1].loop);
  EXPECT_EQ(game.soundsOf(kEngine)[0].end, eng::RecordedSound::End::Stopped);
}

TEST_F(DropTest, SlidingOffStopsAtOnceButThePedalStaysPressed) {
  view()->setDestinations({7, 8, 9, 10});
  press();
  release();  // long before the pressed size is reached
  game.advance(1.1);
  EXPECT_FLOAT_EQ(view()->accelerator()->getScaleX(), 1.0f) << "a quick tap leaves the pedal up";
  press();
  // Long enough for the pedal to shrink to its pressed size, unlike the quick tap above.
  game.advance(0.6);
  EXPECT_FLOAT_EQ(view()->accelerator()->getScaleX(), 0.95f);
  game.touchMove({pedal().x + 4, pedal().y});  // still on the pedal
  EXPECT_TRUE(view()->isAcceleratorDown());
  game.touchMove({600, 100});
  EXPECT_FALSE(view()->isAcceleratorDown());
  EXPECT_TRUE(view()->wasReleasedSinceStop());
  EXPECT_FALSE(game.soundsOf(kEngine)[0].playing());
  const float stopped = road();
  // Shows that the bus stays put, and also gets past the lock so that the later press counts.
  game.advance(1.2);
  EXPECT_EQ(road(), stopped);
  EXPECT_EQ(view()->tyre(0)->numberOfRunningActions(), 0u);
  // Lifting the finger away from the pedal does not bring it back up; it takes the press and
  // release on the pedal below.
  game.touchUp({600, 100});
  EXPECT_FLOAT_EQ(view()->accelerator()->getScaleX(), 0.95f) << "pressed until a release on it";
  press();
  release();
  game.advance(0.3);
  EXPECT_FLOAT_EQ(view()->accelerator()->getScaleX(), 1.0f);
  EXPECT_FLOAT_EQ(view()->accelerator()->getScaleY(), 1.0f);
}

TEST_F(DropTest, TenSecondsStandingTurnsThePassengersSadUntilTheNextPress) {
  view()->setDestinations({7, 8, 9, 10});
  game.advanceTo(1.6);
  for (View3::Passenger p : kAll) EXPECT_EQ(view()->passenger(p)->numberOfRunningActions(), 1u) << "idle cycle";
  press();
  game.advance(0.5);
  release();
  const double stoppedAt = game.time();
  // Checked just before and just after the 10 second mark, counted from the release rather than
  // from the start of the scene.
  game.advanceTo(stoppedAt + 9.9);
  for (View3::Passenger p : kAll) EXPECT_EQ(view()->passenger(p)->numberOfRunningActions(), 1u);
  game.advanceTo(stoppedAt + 10.1);
  game.advance(6);  // the queued sad loop follows the loop that was playing
  for (View3::Passenger p : kAll) {
    EXPECT_EQ(view()->passenger(p)->numberOfRunningActions(), 0u) << "idle cycle ended";
    EXPECT_EQ(view()->passenger(p)->currentAnimationName(), "sad_bus_stoptime");
  }
  press();
  for (View3::Passenger p : kAll) {
    EXPECT_EQ(view()->passenger(p)->numberOfRunningActions(), 1u);
    EXPECT_EQ(kIdlePicks.count(view()->passenger(p)->currentAnimationName()), 1u);
  }
  // A press within the 10 s cancels the sad turn.
  release();
  // Six seconds standing and then five driving make 11 s since the release. Had the press not
  // cancelled the countdown, the passengers would be sad by the check below.
  game.advance(6);
  press();
  game.advance(5);
  for (View3::Passenger p : kAll) EXPECT_EQ(view()->passenger(p)->numberOfRunningActions(), 1u) << "still idle";
}

TEST(DropDestinations, FourDifferentNumbersShownInTheBubbles) {
  // A spread of seeds, since the destinations are drawn at random and a single draw could be free
  // of repeats by luck.
  for (uint64_t seed : {1ull, 2ull, 3ull, 7ull, 42ull, 99ull, 1234ull, 20261224ull, 987654321ull}) {
    GameHarness game(dropFirst(seed));
    game.launch();
    View3* view = game.screenAs<View3>();
    std::set<int> numbers;
    for (int slot = 0; slot < View3::kPassengers; ++slot) {
      const int d = view->destination(slot);
      EXPECT_GE(d, 1) << "seed " << seed;
      EXPECT_LE(d, 10) << "seed " << seed;
      numbers.insert(d);
      char file[48];
      std::snprintf(file, sizeof file, "VIew3_thinkingbubble%d.png", d);
      EXPECT_EQ(view->bubble(slot)->pictureName(), file) << "seed " << seed;
    }
    // A set drops repeats, so four entries prove four different numbers.
    EXPECT_EQ(numbers.size(), 4u) << "seed " << seed;
  }
}

TEST_F(DropTest, HighDestinationsPassTheFirstSixStops) {
  view()->setDestinations({8, 10, 7, 9});  // slot 2 (boy_2) wants 7
  press();
  ASSERT_TRUE(untilWaiting());
  EXPECT_GE(road(), View3::stopThreshold(7));
  // The stop is noticed on a tick every 0.1 s, in which the bus covers 30 points at 300 a second,
  // so it may overshoot the threshold by that much; the last point is for rounding.
  EXPECT_LT(road(), View3::stopThreshold(7) + 31) << "at rest within one tick's travel";
  // Stops 1 to 6 were driven past but nobody wanted them, so they must not be marked as handled.
  for (int k = 1; k <= 10; ++k) EXPECT_EQ(view()->isStopHandled(k), k == 7) << k;
  EXPECT_EQ(prompts(), 1u);
  for (int slot = 0; slot < 4; ++slot)
    EXPECT_EQ(view()->bubble(slot)->numberOfRunningActions(), slot == 2 ? 1u : 0u) << "pulsing bubble " << slot;
}

TEST_F(DropTest, AtAWantedStopTheBusWaitsAndThePedalIsOff) {
  view()->setDestinations({3, 1, 6, 9});  // Girl_2 wants 1
  press();
  ASSERT_TRUE(untilWaiting());
  EXPECT_EQ(prompts(), 1u);
  EXPECT_EQ(view()->accelerator()->getTag(), 0);
  EXPECT_EQ(view()->accelerator()->getOpacity(), 150);
  EXPECT_FALSE(view()->wasReleasedSinceStop());
  EXPECT_FALSE(game.soundsOf(kEngine)[0].playing());
  release();
  const float at = road();
  game.advance(60);
  EXPECT_TRUE(view()->isWaitingAtStop()) << "no time limit";
  EXPECT_EQ(road(), at);
  // With the pedal off, even a press long after the lock has run out must neither move the bus nor
  // start the engine sound.
  press();
  game.advance(0.5);
  EXPECT_EQ(road(), at);
  EXPECT_EQ(played(kEngine), 1u);
  EXPECT_EQ(view()->accelerator()->getOpacity(), 150);
  EXPECT_EQ(prompts(), 1u) << "one arrival per stop";
}

TEST_F(DropTest, OnlyTheChildWhoseStopIsReachedGetsOffAndOnlyOnce) {
  view()->setDestinations({1, 5, 2, 9});  // boy_3 wants 1, Girl_2 5, boy_2 2, Girl_1 9
  tapPassenger(View3::kBoy3);
  EXPECT_TRUE(view()->passenger(View3::kBoy3)->isVisible()) << "before the bus reached the stop";
  EXPECT_EQ(view()->droppedCount(), 0);

  press();
  ASSERT_TRUE(untilWaiting());
  release();
  // Children whose stop has not come yet: tapping them must not drop them or end the wait.
  for (View3::Passenger early : {View3::kGirl2, View3::kBoy2, View3::kGirl1}) {
    tapPassenger(early);
    EXPECT_TRUE(view()->passenger(early)->isVisible()) << early;
    EXPECT_EQ(view()->passenger(early)->getTag(), 1) << early;
  }
  EXPECT_TRUE(view()->isWaitingAtStop());
  EXPECT_EQ(played("good going .mp3"), 0u);

  // Worked out before the drop and kept, so that the same spot can be tapped again once the child
  // is gone.
  const Vec2 seat = tapPointOf(View3::kBoy3);
  game.tap(seat);
  EXPECT_EQ(view()->droppedCount(), 1);
  EXPECT_FALSE(view()->isWaitingAtStop());
  EXPECT_FALSE(view()->passenger(View3::kBoy3)->isVisible());
  // Bubble 0 belongs to boy_3, as bubbles go by slot and not by passenger value.
  EXPECT_FALSE(view()->bubble(0)->isVisible());
  EXPECT_EQ(view()->passenger(View3::kBoy3)->getTag(), 0);
  EXPECT_EQ(view()->accelerator()->getTag(), 1);
  EXPECT_EQ(view()->accelerator()->getOpacity(), 250);
  // The figure moves from its place at x -1200 to the stop, which makes the child seem to have got
  // off.
  EXPECT_EQ(view()->stopFigure(View3::kBoy3)->getPosition(), Vec2(stopX(1), 300));
  ASSERT_NE(view()->lastBurst(), nullptr);
  EXPECT_EQ(view()->lastBurst()->pictureName(), "Vurro_star.plist");
  EXPECT_EQ(view()->lastBurst()->getParent(), view()->getWorldLayer());
  EXPECT_EQ(view()->lastBurst()->getPosition(), Vec2(stopX(1), 250));
  for (const char* sound : {"particle.mp3", "tap on numbers charactor.mp3", "good going .mp3"})
    EXPECT_EQ(played(sound), 1u) << sound;

  game.advance(0.5);
  game.tap(seat);
  EXPECT_EQ(view()->droppedCount(), 1) << "a dropped child ignores taps";
  EXPECT_EQ(played("good going .mp3"), 1u);
  game.advance(1.0);
  driveToNextStop();
  EXPECT_TRUE(view()->isStopHandled(2));
  EXPECT_GE(road(), View3::stopThreshold(2));
}

TEST_F(DropTest, StopFiguresStartTheirOwnAnimations) {
  const struct {
    View3::Passenger who;
    const char* first;
    float timeScale;
  } figures[] = {{View3::kBoy2, "Happy_2", 0.4f},
                 {View3::kBoy3, "clap_loop_with_iblink", 0.4f},
                 {View3::kGirl1, "clap_loop", 0.5f},
                 {View3::kGirl2, "Clap", 0.5f}};
  for (const auto& f : figures) {
    EXPECT_EQ(view()->stopFigure(f.who)->currentAnimationName(), f.first);
    EXPECT_FLOAT_EQ(view()->stopFigure(f.who)->timeScale, f.timeScale);
    EXPECT_FLOAT_EQ(view()->stopFigure(f.who)->getScaleX(), 0.25f);
  }
  // Girl_2's chain replaces her clap 0.5 s after her drop; boy_2 queues his at once.
  view()->setDestinations({3, 1, 2, 9});
  driveToNextStop();
  tapPassenger(View3::kGirl2);
  const double dropped = game.time();
  EXPECT_EQ(view()->stopFigure(View3::kGirl2)->currentAnimationName(), "Clap");
  // Just past the half second after which the clap is replaced; the check before it shows that the
  // drop itself does not change the animation.
  game.advanceTo(dropped + 0.55);
  EXPECT_EQ(view()->stopFigure(View3::kGirl2)->currentAnimationName(), "Idle");
  game.advance(1);
  driveToNextStop();
  tapPassenger(View3::kBoy2);
  EXPECT_EQ(view()->stopFigure(View3::kBoy2)->state()->queued(1), 1u);
}

TEST(DropFinale, TheMapFollowsThreeSecondsAfterTheFourthDropAndTheBackKeyWorksUntilThen) {
  // How the map is reached: by itself 3 s after the drop, by the back key,
  // or by the settings panel's map button (its 1.5 s fade still runs when
  // the 3 s are up).
  enum class Way { Wait, BackKey, PanelMap };
  const struct {
    Way way;
    double at;  // seconds after the fourth drop
    const char* kind;
    float duration;
  } cases[] = {{Way::Wait, 3.0, "round-fade", 1.0f},
               {Way::BackKey, 2.0, "fade", 1.0f},
               {Way::PanelMap, 2.5, "round-fade", 1.5f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.way));
    // Each case needs a whole game to itself, so the helper struct is used without the fixture.
    DropGame t;
    t.start();
    GameHarness& game = t.game;
    View3* view = t.view();
    view->setDestinations({1, 2, 3, 4});
    SettingPanel* panel = view->settingsPanel();
    // The panel is opened before driving, so its map button is ready when the finale starts.
    if (c.way == Way::PanelMap) {
      game.tap(panel->getSettingsItem());  // the row unfolds and can be pressed 2 s later
      game.advance(2.2);
    }
    for (int k = 1; k <= 4; ++k) {
      t.driveToNextStop();
      t.tapPassenger(t.wanting(k));
      ASSERT_EQ(view->droppedCount(), k);
    }
    const double dropped = game.time() - 1.0 / 60;  // the drop ran at the tap's first frame
    EXPECT_EQ(view->accelerator()->getTag(), 0);
    ASSERT_GE(game.soundsOf("particle 3.mp3").size(), 1u);
    EXPECT_EQ(game.soundsOf("particle 3.mp3")[0].end, eng::RecordedSound::End::Stopped);
    EXPECT_EQ(game.soundsOf("good going .mp3").back().end, eng::RecordedSound::End::Stopped)
        << "every sound cut at the first burst";
    game.advance(0.2);
    EXPECT_EQ(game.soundsOf("particle 3.mp3").size(), 2u) << "the tick's second burst";
    EXPECT_EQ(game.findAllByPicture("Vurro_end2.plist").size(), 2u);
    EXPECT_EQ(view->lastBurst()->getParent(), view);
    EXPECT_EQ(view->lastBurst()->getPosition(), Vec2(512, 800));
    EXPECT_GT(view->bus()->getPositionX(), 400) << "the bus drives off";
    // The wheels turn although nobody is on the pedal and it is switched off.
    EXPECT_GT(view->tyre(0)->numberOfRunningActions(), 0u);

    // Nothing may leave the screen up to 0.1 s before the expected moment, which rules out an
    // early change as well as a late one.
    game.advanceTo(dropped + c.at - 0.1);
    EXPECT_TRUE(game.transitions().empty());
    game.advanceTo(dropped + c.at);
    if (c.way == Way::BackKey) game.backKey();
    if (c.way == Way::PanelMap) game.tap(panel->getItem(SettingPanel::kMapTag));
    game.advanceTo(dropped + c.at + 0.1);
    ASSERT_EQ(game.transitions().size(), 1u);
    EXPECT_EQ(game.transitions()[0].kind, c.kind);
    EXPECT_FLOAT_EQ(game.transitions()[0].duration, c.duration);
    EXPECT_EQ(game.transitions()[0].to, "Level_Screen");
    // Runs past the 3 second mark in each case: the back key at 2.0 s ends up at 4.6 s, the panel
    // at 2.5 s at 5.1 s. The automatic change must not add a second transition after the player
    // has already chosen a way out.
    game.advance(2.5);
    EXPECT_EQ(game.transitions().size(), 1u) << "one way out";
    EXPECT_EQ(game.screenName(), "Level_Screen");
  }
}

TEST_F(DropTest, BeyondTheEndOfTheRoadAPressStopsEverything) {
  view()->setDestinations({7, 8, 9, 10});
  // Just beyond the threshold, so the next tick finds the stop; 0.3 s is enough for that.
  setRoad(View3::stopThreshold(7) + 5);
  ASSERT_TRUE(untilWaiting(0.3));
  tapPassenger(wanting(7));
  ASSERT_EQ(view()->droppedCount(), 1);
  setRoad(14900);
  // The pedal registers as down, yet the road stays where it is, the engine sound does not start
  // and no drive or wheel action runs.
  press();  // before the next tick
  EXPECT_TRUE(view()->isAcceleratorDown());
  EXPECT_EQ(road(), 14900);
  EXPECT_EQ(played(kEngine), 0u);
  EXPECT_EQ(view()->getWorldLayer()->numberOfRunningActions(), 0u);
  EXPECT_EQ(view()->tyre(0)->numberOfRunningActions(), 0u);
}

TEST_F(DropTest, AChildDroppedBeforeTheTickSeesTheStopDoesNotHoldTheBus) {
  view()->setDestinations({1, 2, 3, 4});  // boy_3 wants 1
  setRoad(View3::stopThreshold(1) + 1);
  // Called directly, with no frame run since the jump, so the drop comes before the tick has
  // noticed the stop. The half second afterwards gives several ticks the chance to start a wait
  // wrongly.
  view()->Boy2_drop();
  EXPECT_EQ(view()->droppedCount(), 1);
  game.advance(0.5);
  EXPECT_FALSE(view()->isWaitingAtStop());
  EXPECT_EQ(view()->accelerator()->getTag(), 1);
  EXPECT_EQ(prompts(), 0u);
}

TEST_F(DropTest, OneTreePerTouchAndSecondThenAllSwayAlike) {
  eng::Sprite* small1 = view()->smallTree(1);  // at 500, over the first big tree's right edge
  eng::Sprite* big0 = view()->bigTree(0);
  // The point must lie in both trees, or the test would not show that one touch moves just one of
  // them; the two assertions guard against a changed layout.
  const Vec2 both{455, 450};
  ASSERT_TRUE(small1->boundingBox().containsPoint(both));
  ASSERT_TRUE(big0->boundingBox().containsPoint(both));
  game.tap(both);
  const double tapped = game.time();
  game.advanceTo(tapped + 0.28);
  // The sway stays within 2 degrees, so a larger angle can come only from the wiggle.
  EXPECT_GT(small1->getRotation(), 2.2f) << "the small tree wiggles, beyond its 2 degree sway";
  EXPECT_LE(std::abs(big0->getRotation()), 2.0f) << "the big one only sways";
  // A second tap within the same second, on another tree, shows that the lock covers the trees
  // together and not each one separately.
  game.tap(GameHarness::centerOf(view()->smallTree(0)));
  game.advanceTo(tapped + 0.9);
  EXPECT_LE(std::abs(view()->smallTree(0)->getRotation()), 2.0f) << "locked for a second";
  // One second for the lock to end, then 1.8 s of swaying. By then each tree should be near the
  // same 2 degree angle, including the one that was tapped.
  game.advanceTo(tapped + 1.0 + 1.8);
  for (int i = 0; i < View3::kBigTrees; ++i) EXPECT_NEAR(view()->bigTree(i)->getRotation(), 2, 0.15) << i;
  for (int i = 0; i < View3::kSmallTrees; ++i) EXPECT_NEAR(view()->smallTree(i)->getRotation(), 2, 0.15) << i;
  game.tap(GameHarness::centerOf(view()->smallTree(0)));
  game.advance(0.28);
  EXPECT_GT(view()->smallTree(0)->getRotation(), 2.2f);
}

TEST_F(DropTest, TheSunReactsWhereItIsDrawnAndRestsBetweenTaps) {
  view()->setDestinations({7, 8, 9, 10});
  // A short drive moves the sun left by about 60 points at 300 a second. The tap then tests the
  // place where it is drawn now, not where it started.
  press();
  game.advance(0.2);
  release();
  eng::Sprite* sun = view()->sun();
  const Vec2 where = GameHarness::centerOf(sun);
  EXPECT_LT(where.x, 143) << "it scrolled with the road";
  game.tap(where);
  // Tag 0 means the sun is busy and ignores taps; it returns to 1 when the reaction ends.
  EXPECT_EQ(sun->getTag(), 0);
  game.advance(0.27);
  EXPECT_NEAR(sun->getScaleX(), 1.1f, 0.02f);
  // Tapped near its largest size. This must not start the reaction again: 0.4 s later the sun is
  // back at normal size and ready.
  game.tap(where);
  game.advance(0.4);
  EXPECT_FLOAT_EQ(sun->getScaleX(), 1.0f);
  EXPECT_EQ(sun->getTag(), 1);
  game.tap(where);
  EXPECT_EQ(sun->getTag(), 0);
}

TEST(DropBanner, WithBannerRoomThePedalWorksWhereItIsDrawn) {
  // The screen shrinks towards its top edge; moves and releases on the drawn
  // pedal count as on it, as the press does.
  GameHarness game(dropFirst());
  // Set before launch, so that the scene comes up with the banner room already in place.
  ScalePixels = 80;
  IsScaleWithAnimation = true;
  game.launch();
  game.advanceTo(kTouchOn);
  View3* view = game.screenAs<View3>();
  view->setDestinations({7, 8, 9, 10});
  const Vec2 pedal = GameHarness::centerOf(view->accelerator());
  ASSERT_GT(pedal.y, 250) << "drawn above where it stands unscaled";
  // A first press and release, so that the next press is one on which finger moves are followed as
  // in normal driving.
  game.touchDown(pedal);
  game.touchUp(pedal);
  game.advance(1.1);
  game.touchDown(pedal);
  game.touchMove({pedal.x + 4, pedal.y});
  EXPECT_TRUE(view->isAcceleratorDown()) << "still on the pedal";
  // Gives the pedal time to shrink; otherwise a size of 1.0 at the end would not prove that the
  // release was recognised.
  game.advance(0.6);
  game.touchUp(pedal);
  game.advance(0.3);
  EXPECT_FALSE(view->isAcceleratorDown());
  EXPECT_FLOAT_EQ(view->accelerator()->getScaleX(), 1.0f) << "released on the pedal";
}
