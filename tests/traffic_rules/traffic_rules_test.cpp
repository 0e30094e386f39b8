// Traffic Rules through the harness: the opening prompts and the bus, touch
// coming on with the red light, the crossing order and its walk timers, the
// praise and claps, the departure, the completion burst and the way back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "activities/traffic_rules/phase8.h"
#include "engine/scene/particle_system.h"
#include "engine/skeleton/animation_state.h"
#include "menus/setting_panel.h"
#include "tests/support/game_harness.h"

using bbtest::GameHarness;
using eng::Vec2;

namespace {

constexpr double kTol = 2.0 / 60;   // two frames
// Seconds after entry: the stop sound starts at 21.06 and lasts 1 s.
constexpr double kTouchOn = 22.06;  // the bus has stopped and honked
constexpr const char* kTap = "other button.mp3";
constexpr const char* kGoodJob = "P8_good job .mp3";
constexpr const char* kOpeningFirst = "P8_hey the kids wants to cross the road let's help them.mp3";

// Naming the activity as first scene skips the title and the map.
GameHarness::Options crossingFirst() {
  GameHarness::Options options;
  options.firstScene = &Phase8::scene;
  return options;
}

// Every test gets a harness of its own, launched straight into the activity. Times are counted
// from entry, the start of the opening prompt, so the tables below read as a timeline of the
// activity.
struct TrafficRulesTest : ::testing::Test {
  GameHarness game{crossingFirst()};
  double entry = 0;  // game time at which the screen was built

  void SetUp() override {
    game.launch();
    // launch stops short of the first frame, and the screen and its opening prompt are looked up
    // right after this one. A failed ASSERT in SetUp keeps the test body from running on a null
    // screen.
    game.frames(1);
    ASSERT_NE(tr(), nullptr);
    ASSERT_EQ(game.soundsOf(kOpeningFirst).size(), 1u);
    entry = game.soundsOf(kOpeningFirst)[0].start;
  }

  // Null once another screen is running, so a test that goes on past the activity must keep its
  // own pointer.
  Phase8* tr() const { return game.screenAs<Phase8>(); }
  eng::SkeletonAnimation* kid(Phase8::Child c) const { return tr()->child(c); }
  void at(double t) { game.advanceTo(entry + t); }
  // Taps the middle of the child's box where it stands now.
  void tapChild(Phase8::Child c) { game.tap(GameHarness::centerOf(kid(c))); }
  // The tap sound stands for an accepted tap; a tap that the activity ignores adds none.
  size_t taps() const { return game.soundsOf(kTap).size(); }
  // Idle skeleton animations are not actions, so a child at rest has none running, while the walk
  // across the road is one.
  bool walking(Phase8::Child c) const { return kid(c)->numberOfRunningActions() > 0; }

  // The usual game: Girl_1 at 22.5 s, Girl_2 3 s later, boy_3 3 s after her
  // (while Girl_2's walk timer holds turn 2). Returns the tap times.
  std::vector<double> crossAll() {
    std::vector<double> tapped;
    const Phase8::Child order[] = {Phase8::kGirl1, Phase8::kGirl2, Phase8::kBoy3};
    for (int i = 0; i < 3; ++i) {
      // Taps fall at 22.5, 25.5 and 28.5 s. Girl_1's walk timer sets turn 1 at 25.0 and 27.5 and
      // Girl_2's sets turn 2 at 28.0, so boy_3's tap at 28.5 finds turn 2. Other gaps could meet
      // the wrong turn.
      at(22.5 + 3.0 * i);
      tapChild(order[i]);
      EXPECT_EQ(taps(), static_cast<size_t>(i + 1)) << "child " << i;
      // Keeps the recorded start of the sound and not the planned time, so later checks measure
      // from the moment the tap was taken.
      tapped.push_back(game.soundsOf(kTap).back().start);
    }
    return tapped;
  }
};

}  // namespace

TEST_F(TrafficRulesTest, OpeningPromptsEngineSoundAndBlink) {
  EXPECT_EQ(game.hostCallCount("hideMore"), 1);
  // Later than the last stop in the table, 22.5 s, so each sound has both its start and its stop
  // recorded.
  at(23);
  // Seconds after entry. The first three prompts and the engine sound follow one another without a
  // gap, while the bus stop sound runs inside the green signal prompt, from 21.06 to 22.06 within
  // 20.0 to 22.5.
  const struct {
    const char* file;
    double start, stop;
  } sounds[] = {{kOpeningFirst, 0, 2.5},
                {"P8_observe the signal .mp3", 2.5, 4.5},
                {"P8_when the signal is red you need to stop .mp3", 4.5, 7.0},
                {" bus start.mp3", 7.0, 19.0},
                {"P8_traffic light blink.mp3", 19.0, 19.5},
                {"P8_it's a green signal you can walk .mp3", 20.0, 22.5},
                {"P8_Bus stop.mp3", 21.06, 22.06}};
  for (const auto& s : sounds) {
    const auto played = game.soundsOf(s.file);
    ASSERT_EQ(played.size(), 1u) << s.file;
    EXPECT_NEAR(played[0].start - entry, s.start, kTol) << s.file;
    EXPECT_NEAR(played[0].stop - entry, s.stop, kTol) << s.file;
  }
}

TEST_F(TrafficRulesTest, BusDrivesByComesBackAndTouchComesOnWithTheRedLight) {
  // Rows are in time order because at() cannot go back. They sit in pairs round the changes: 0.9
  // and 1.1 for the keypad, 18.95 and 19.2 for the bus jumping back to its start, 21.95 and 22.15
  // for touch and the red light.
  const struct {
    double t;
    float busX;  // expected, within 8 points
    bool busVisible;
    const char* animation;  // "" when not checked
    bool keypad, touch;
    const char *red, *green;
  } steps[] = {
      {0.9, 10, true, "Idle", false, false, Phase8::kRedOff, Phase8::kGreenOn},
      {1.1, 10, true, "Idle", true, false, Phase8::kRedOff, Phase8::kGreenOn},
      {7.0, 10, true, "Idle", true, false, Phase8::kRedOff, Phase8::kGreenOn},
      {13.05, 755, true, "", true, false, Phase8::kRedOff, Phase8::kGreenOn},
      {18.95, 1488, true, "", true, false, Phase8::kRedOff, Phase8::kGreenOn},
      {19.2, 10, true, "", true, false, Phase8::kRedOff, Phase8::kGreenOn},
      {21.95, 10, true, "Idle", true, false, Phase8::kRedOff, Phase8::kGreenOn},
      {22.15, 10, true, "Idle", true, true, Phase8::kRedOn, Phase8::kGreenOff},
  };
  bool ran = false;
  for (const auto& s : steps) {
    at(s.t);
    // Between the two driving rows the bus covers 1488 - 755 = 733 points in 5.9 s, about 124 a
    // second, so 8 points allow for some four frames of difference.
    EXPECT_NEAR(tr()->bus()->getPositionX(), s.busX, 8) << "at " << s.t;
    EXPECT_FLOAT_EQ(tr()->bus()->getPositionY(), 320) << "at " << s.t;
    EXPECT_EQ(tr()->bus()->isVisible(), s.busVisible) << "at " << s.t;
    if (*s.animation) {
      EXPECT_EQ(tr()->bus()->currentAnimationName(), s.animation) << "at " << s.t;
    }
    // Gathered over all rows, including those that name no animation; one sample that shows "run"
    // is enough.
    ran |= tr()->bus()->currentAnimationName() == "run";
    EXPECT_EQ(tr()->isKeypadEnabled(), s.keypad) << "at " << s.t;
    EXPECT_EQ(tr()->isTouchEnabled(), s.touch) << "at " << s.t;
    EXPECT_EQ(tr()->redLamp()->pictureName(), s.red) << "at " << s.t;
    EXPECT_EQ(tr()->greenLamp()->pictureName(), s.green) << "at " << s.t;
    EXPECT_EQ(tr()->yellowLamp()->pictureName(), Phase8::kYellowOff) << "at " << s.t;
  }
  EXPECT_TRUE(ran) << "the bus runs while it drives by";

  // The hand pokes at Girl_1 between x 550 and 540.
  float lowest = 1e9f, highest = -1e9f;
  // Half a second has to hold a full poke, since both ends of its range are checked to within a
  // point.
  for (int i = 0; i < 30; ++i) {
    game.frames(1);
    lowest = std::min(lowest, tr()->hand()->getPositionX());
    highest = std::max(highest, tr()->hand()->getPositionX());
    ASSERT_FLOAT_EQ(tr()->hand()->getPositionY(), 655);
  }
  EXPECT_NEAR(lowest, 540, 1);
  EXPECT_NEAR(highest, 550, 1);
}

// Runs no frames beyond the one in SetUp, so these are the places and settings the screen starts
// with.
TEST_F(TrafficRulesTest, Composition) {
  const struct {
    const char* picture;
    Vec2 at;
    int opacity;
    bool visible;
  } pieces[] = {{"Phase8_Bg_ipad.png", {512, 384}, 255, true}, {"Stone.png", {150, 35}, 255, true},
                {"Stone_1.png", {930, 35}, 255, true},         {"Signal_Light_Shadow.png", {545, 490}, 50, true},
                {"Plate.png", {500, 640}, 255, true},          {"Poll.png", {500, 500}, 255, true},
                {"Phase8_Stop.png", {407, 524}, 255, false},   {"Red_Led_Off.png", {500, 710}, 255, true},
                {"Yellow_Led_Off.png", {500, 640}, 255, true}, {"Green_Led_On.png", {500, 575}, 255, true},
                {"Phase8_walk.png", {406, 525}, 255, false}};
  for (const auto& p : pieces) {
    eng::Node* n = game.findByPicture(p.picture);
    ASSERT_NE(n, nullptr) << p.picture;
    EXPECT_EQ(n->getParent(), tr()) << p.picture;
    EXPECT_EQ(n->getPosition(), p.at) << p.picture;
    EXPECT_EQ(n->getOpacity(), p.opacity) << p.picture;
    EXPECT_EQ(n->isVisible(), p.visible) << p.picture;
    EXPECT_EQ(n->getZOrder(), 0) << p.picture;
  }
  EXPECT_EQ(tr()->hand()->pictureName(), "Ph7_Indication_Hand.png");
  // Far off the screen: the hand is parked here until touch comes on, and at another far point,
  // (10000, 10000), after the first accepted tap.
  EXPECT_EQ(tr()->hand()->getPosition(), Vec2(100000, 10000));
  EXPECT_FLOAT_EQ(tr()->hand()->getRotation(), 90);
  EXPECT_EQ(tr()->hand()->getZOrder(), 10);

  const struct {
    Phase8::Child child;
    const char* skeleton;
    Vec2 at;
  } kids[] = {{Phase8::kBoy3, "boy_3", {730, 490}},
              {Phase8::kGirl2, "Girl_2", {670, 470}},
              {Phase8::kGirl1, "Girl_1", {610, 450}}};
  for (const auto& k : kids) {
    EXPECT_EQ(kid(k.child)->skeletonName(), k.skeleton);
    EXPECT_EQ(kid(k.child)->getPosition(), k.at) << k.skeleton;
    EXPECT_FLOAT_EQ(kid(k.child)->getScaleX(), 0.35f) << k.skeleton;
    EXPECT_FLOAT_EQ(kid(k.child)->getScaleY(), 0.35f) << k.skeleton;
    EXPECT_EQ(kid(k.child)->getZOrder(), 4) << k.skeleton;
    EXPECT_EQ(kid(k.child)->currentAnimationName(), "Idle") << k.skeleton;
  }
  EXPECT_EQ(tr()->bus()->skeletonName(), "bus");
  EXPECT_EQ(tr()->bus()->getPosition(), Vec2(10, 320));
  EXPECT_EQ(tr()->bus()->getZOrder(), 5);
  eng::Node* shadow = game.findByPicture("phase_3_Bus_Shadow.png");
  ASSERT_NE(shadow, nullptr);
  EXPECT_EQ(shadow->getParent(), tr()->bus());
  EXPECT_EQ(shadow->getPosition(), Vec2(53, 115));
  EXPECT_EQ(shadow->getZOrder(), -1);
  ASSERT_NE(tr()->settingsPanel(), nullptr);
  EXPECT_EQ(tr()->settingsPanel()->getZOrder(), 101);
  EXPECT_EQ(tr()->turn(), Phase8::kTurnGirl1);
  // Reports each logged warning or error as its own failure, so a missing picture is named in the
  // output.
  for (const std::string& w : game.warnings()) ADD_FAILURE() << w;
}

TEST_F(TrafficRulesTest, TapsBeforeTheBusHasStoppedDoNothing) {
  // Samples the opening, the drive past, the time after the bus has returned and the last moments
  // before touch comes on.
  for (double t : {2.0, 10.0, 19.5, 21.9}) {
    at(t);
    tapChild(Phase8::kGirl1);
    EXPECT_EQ(taps(), 0u) << "at " << t;
    EXPECT_FALSE(walking(Phase8::kGirl1)) << "at " << t;
  }
  at(kTouchOn + 0.1);
  // The same tap now works, which shows that the earlier ones were refused for their time and not
  // because they missed her.
  tapChild(Phase8::kGirl1);
  EXPECT_EQ(taps(), 1u);
  EXPECT_TRUE(walking(Phase8::kGirl1));
}

TEST_F(TrafficRulesTest, OnlyGirl1CanStartAndTheHandGoesAway) {
  at(kTouchOn + 0.1);
  // Touch is on by now, so what holds these two back is the turn, which starts at Girl_1.
  for (Phase8::Child c : {Phase8::kBoy3, Phase8::kGirl2}) {
    tapChild(c);
    EXPECT_EQ(taps(), 0u) << c;
    EXPECT_FALSE(walking(c)) << c;
  }
  tapChild(Phase8::kGirl1);
  ASSERT_EQ(taps(), 1u);
  eng::SkeletonAnimation* girl = kid(Phase8::kGirl1);
  // Walkers are raised from 4 to 8, 7 and 6 in the order they start, so an earlier one is drawn
  // over a later one.
  EXPECT_EQ(girl->getZOrder(), 8);
  EXPECT_EQ(girl->currentAnimationName(), "Walk");
  EXPECT_EQ(tr()->hand()->getPosition(), Vec2(10000, 10000));
  EXPECT_EQ(tr()->hand()->numberOfRunningActions(), 0u);
  // The numbers in the timer names do not follow the children: Character4 and Random_Character3
  // are both Girl_1's, Character2 is Girl_2's and Character1 is boy_3's.
  EXPECT_FALSE(tr()->isScheduled(schedule_selector(Phase8::Character4_EyeBlink)));
  EXPECT_FALSE(tr()->isScheduled(schedule_selector(Phase8::Random_Character3_MoveLeftRight)));
  EXPECT_TRUE(tr()->isScheduled(schedule_selector(Phase8::Character4_WalkEyeBlink)));
  EXPECT_TRUE(tr()->isScheduled(schedule_selector(Phase8::Character2_EyeBlink))) << "the others' idle life goes on";
  // The tap itself does not pass the turn on; the first firing of her walk timer, 2.5 s later,
  // does.
  EXPECT_EQ(tr()->turn(), Phase8::kTurnGirl1);

  // Tapping her again while she walks, and Girl_2 before 2.5 s, does nothing.
  const double tapped = game.soundsOf(kTap)[0].start;
  // Two taps take four frames, about 0.067 s, so the round that starts at 2.4 ends near 2.47,
  // still before the turn changes at 2.5.
  for (double dt : {1.0, 2.4}) {
    game.advanceTo(tapped + dt);
    tapChild(Phase8::kGirl1);
    tapChild(Phase8::kGirl2);
    EXPECT_EQ(taps(), 1u) << dt;
  }
  game.advanceTo(tapped + 2.6);
  EXPECT_EQ(tr()->turn(), Phase8::kTurnGirl2);
  tapChild(Phase8::kGirl2);
  EXPECT_EQ(taps(), 2u);
  EXPECT_EQ(kid(Phase8::kGirl2)->getZOrder(), 7);
}

TEST_F(TrafficRulesTest, WithTwoGirlsWalkingTheTurnAlternatesAndBoy3StartsOnlyOnTwo) {
  at(kTouchOn + 0.2);
  tapChild(Phase8::kGirl1);
  const double t1 = game.soundsOf(kTap)[0].start;
  // Past her first 2.5 s, so the turn is Girl_2's. The odd second puts the two walk timers out of
  // step, and the turn then swings between them.
  game.advanceTo(t1 + 3.5);
  tapChild(Phase8::kGirl2);
  ASSERT_EQ(taps(), 2u);
  // Girl_1's timer says 1 at t1 + 2.5 k, Girl_2's says 2 at t1 + 3.5 + 2.5 k.
  const struct {
    double dt;
    int turn;
    bool tapBoy;  // and expect him to start only on turn 2
  } phases[] = {{5.5, 1, false}, {6.5, 2, false},  {8.0, 1, true},  {9.0, 2, false},
                {10.5, 1, true}, {11.5, 2, false}, {13.0, 1, true}, {14.0, 2, false}};
  // The turn is whatever the latest timer set. Girl_1's fires at +5.0, +7.5, +10.0 and +12.5,
  // Girl_2's at +6.0, +8.5, +11.0 and +13.5. So +8.0 reads 1, set at +7.5, and +9.0 reads 2, set
  // at +8.5.
  for (const auto& p : phases) {
    game.advanceTo(t1 + p.dt);
    EXPECT_EQ(tr()->turn(), p.turn) << "at +" << p.dt;
    if (p.tapBoy) {
      tapChild(Phase8::kBoy3);
      EXPECT_EQ(taps(), 2u) << "at +" << p.dt;
      EXPECT_FALSE(walking(Phase8::kBoy3)) << "at +" << p.dt;
    }
  }
  // The last row left the turn at 2, so the tap that was refused on turn 1 is taken here.
  tapChild(Phase8::kBoy3);
  EXPECT_EQ(taps(), 3u);
  EXPECT_TRUE(walking(Phase8::kBoy3));
  EXPECT_EQ(kid(Phase8::kBoy3)->getZOrder(), 6);
  EXPECT_EQ(kid(Phase8::kBoy3)->currentAnimationName(), "Walk");
  // His walk timer sets his own walk again and hands the turn to nobody.
  game.advanceTo(t1 + 16.6);
  EXPECT_EQ(kid(Phase8::kBoy3)->currentAnimationName(), "Walk_");
  EXPECT_EQ(tr()->turn(), Phase8::kTurnNone);
}

TEST_F(TrafficRulesTest, CrossingPraiseClapsAndNoTapAfterBoy3) {
  const std::vector<double> tapped = crossAll();
  const Phase8::Child order[] = {Phase8::kGirl1, Phase8::kGirl2, Phase8::kBoy3};
  // Rows are in tap order, so one index serves walks, tapped and praise alike. Each gives where
  // the child ends up, the timer that runs during its walk and the one that comes back after it.
  const struct {
    Phase8::Child child;
    Vec2 end;
    eng::SEL_SCHEDULE walk, blink;
  } walks[] = {
      {Phase8::kGirl1,
       {410, 130},
       schedule_selector(Phase8::Character4_WalkEyeBlink),
       schedule_selector(Phase8::Character4_EyeBlink)},
      {Phase8::kGirl2,
       {600, 130},
       schedule_selector(Phase8::Character2_WalkEyeBlink),
       schedule_selector(Phase8::Character2_EyeBlink)},
      {Phase8::kBoy3,
       {800, 150},
       schedule_selector(Phase8::Character1_WalkEyeBlink),
       schedule_selector(Phase8::Character1_EyeBlink)},
  };
  // From boy_3's tap on, taps anywhere on the children change nothing.
  const double last = tapped[2];
  // A round is half a second plus five taps of two frames, about 0.67 s, so the children are
  // tapped some 26 times over his walk and clap.
  while (game.time() < last + 17) {
    game.advance(0.5);
    for (Phase8::Child c : order) tapChild(c);
    // Two fixed points above where Girl_1 and boy_3 stood at first, so the places they have left
    // are tapped as well as the children themselves.
    game.tap({610, 520});
    game.tap({730, 600});
    ASSERT_EQ(taps(), 3u) << "at " << game.time() - last << " s after boy_3's tap";
    EXPECT_EQ(tr()->yellowLamp()->pictureName(), Phase8::kYellowOff);
    // Red until boy_3 claps, 15 s after his tap.
    if (game.time() < last + 14.95) {
      // From 14.95 to 15.05 s neither picture is demanded, because the change falls on a frame
      // somewhere in that gap.
      EXPECT_EQ(tr()->redLamp()->pictureName(), Phase8::kRedOn);
    } else if (game.time() > last + 15.05) {
      EXPECT_EQ(tr()->redLamp()->pictureName(), Phase8::kRedOff);
    }
  }
  // boy_3's clap switched the light back.
  EXPECT_EQ(tr()->redLamp()->pictureName(), Phase8::kRedOff);
  EXPECT_EQ(tr()->greenLamp()->pictureName(), Phase8::kGreenOn);

  const auto praise = game.soundsOf(kGoodJob);
  ASSERT_EQ(praise.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    // Every child has its own 15 s: taps at 22.5, 25.5 and 28.5 bring praise at about 37.5, 40.5
    // and 43.5.
    EXPECT_NEAR(praise[i].start - tapped[i], 15.0, kTol) << i;
    EXPECT_NEAR(praise[i].stop - praise[i].start, 1.0, kTol) << i;
    const auto& w = walks[i];
    EXPECT_NEAR(kid(w.child)->getPositionX(), w.end.x, 0.01f) << i;
    EXPECT_NEAR(kid(w.child)->getPositionY(), w.end.y, 0.01f) << i;
    // The children start at 0.35 and have grown to 0.5 by the near side of the road.
    EXPECT_FLOAT_EQ(kid(w.child)->getScaleX(), 0.5f) << i;
    EXPECT_FALSE(tr()->isScheduled(w.walk)) << "walk timer cancelled by the clap " << i;
    EXPECT_TRUE(tr()->isScheduled(w.blink)) << "idle life again after the clap " << i;
  }
  EXPECT_EQ(tr()->turn(), Phase8::kTurnNone);
}

// Only Girl_1 is tapped, so her clap is seen apart from the others'. The times 14.9 and 15.1 sit
// either side of it and show the walk timer and the idle timer changing places.
TEST_F(TrafficRulesTest, Girl1ClapsFifteenSecondsAfterHerTap) {
  at(kTouchOn + 0.1);
  tapChild(Phase8::kGirl1);
  const double tapped = game.soundsOf(kTap)[0].start;
  game.advanceTo(tapped + 14.9);
  EXPECT_EQ(kid(Phase8::kGirl1)->currentAnimationName(), "Walk");
  EXPECT_TRUE(tr()->isScheduled(schedule_selector(Phase8::Character4_WalkEyeBlink)));
  EXPECT_FALSE(tr()->isScheduled(schedule_selector(Phase8::Random_Character3_MoveLeftRight)));
  game.advanceTo(tapped + 15.1);
  EXPECT_EQ(kid(Phase8::kGirl1)->currentAnimationName(), "Claiping");
  EXPECT_FALSE(tr()->isScheduled(schedule_selector(Phase8::Character4_WalkEyeBlink)));
  EXPECT_TRUE(tr()->isScheduled(schedule_selector(Phase8::Random_Character3_MoveLeftRight)));
  EXPECT_EQ(tr()->redLamp()->pictureName(), Phase8::kRedOn) << "only boy_3's clap turns the light";
}

TEST_F(TrafficRulesTest, DepartureBurstAndMapAfterBoy3Arrives) {
  const std::vector<double> tapped = crossAll();
  // Zero for the departure, about 43.5 s after entry. From here the signal blinks at 0.5, the bus
  // leaves at 0.7, the burst comes at 5.7 and the way to the map at 7.7.
  const double arrived = tapped[2] + 15;
  game.advanceTo(arrived + 0.05);
  // Down from 5, which puts the bus below even the 4 that the children start with.
  EXPECT_EQ(tr()->bus()->getZOrder(), 3) << "behind the children";
  EXPECT_EQ(kid(Phase8::kBoy3)->getZOrder(), 6);
  game.advanceTo(arrived + 0.65);
  EXPECT_FLOAT_EQ(tr()->bus()->getPositionX(), 10) << "waits 0.7 s";
  game.advanceTo(arrived + 5.6);
  const auto blink = game.soundsOf("P8_traffic light blink.mp3");
  // The first blink belongs to the opening, at 19.0 s, so index 1 is the departure's. The engine
  // sound below is counted the same way.
  ASSERT_EQ(blink.size(), 2u);
  EXPECT_NEAR(blink[1].start - arrived, 0.5, kTol);
  EXPECT_NEAR(blink[1].stop - arrived, 0.7, kTol);
  EXPECT_TRUE(game.findAllOf<eng::ParticleSystem>().empty());
  // Touch stays on through the departure and goes off with the burst, as the check after 5.7 s
  // shows.
  EXPECT_TRUE(tr()->isTouchEnabled());

  game.advanceTo(arrived + 5.75);
  EXPECT_EQ(tr()->bus()->getPosition(), Vec2(1500, 259));
  const auto engine = game.soundsOf(" bus start.mp3");
  ASSERT_EQ(engine.size(), 2u);
  EXPECT_NEAR(engine[1].start - arrived, 0.7, kTol);
  ASSERT_EQ(game.soundsOf("particle 3.mp3").size(), 1u);
  EXPECT_NEAR(game.soundsOf("particle 3.mp3")[0].start - arrived, 5.7, kTol);
  const auto bursts = game.findAllOf<eng::ParticleSystem>();
  ASSERT_EQ(bursts.size(), 1u);
  EXPECT_EQ(bursts[0], tr()->completionBurst());
  EXPECT_EQ(bursts[0]->pictureName(), "Complete_Phase.plist");
  EXPECT_EQ(bursts[0]->getPosition(), Vec2(512, 384));
  EXPECT_EQ(bursts[0]->getZOrder(), 100);
  EXPECT_FALSE(tr()->isTouchEnabled());

  // Taken while the activity is still the running screen. It is read again at 7.75, inside the
  // one-second transition that starts at 7.7, and not after that.
  Phase8* leaving = tr();
  game.advanceTo(arrived + 7.6);
  // Starting straight in the activity does not count as a transition here, so the list stays empty
  // until the map is called.
  EXPECT_TRUE(game.transitions().empty());
  game.advanceTo(arrived + 7.75);
  ASSERT_EQ(game.transitions().size(), 1u);
  EXPECT_EQ(game.transitions()[0].kind, "round-fade");
  EXPECT_FLOAT_EQ(game.transitions()[0].duration, 1.0f);
  EXPECT_EQ(game.transitions()[0].to, "Level_Screen");
  EXPECT_NEAR(game.transitions()[0].at - arrived, 7.7, kTol);
  EXPECT_FALSE(leaving->isKeypadEnabled());
  EXPECT_FALSE(leaving->settingsPanel()->isVisible());
  // Longer than the one-second transition, so the map is the running scene by now.
  game.advance(1.1);
  EXPECT_EQ(game.screenName(), "Level_Screen");
  EXPECT_EQ(game.transitions().size(), 1u) << "the activity leaves once";
}

TEST_F(TrafficRulesTest, Boy3ClapsWhenHisWalkEndsAsTheGirlsDo) {
  const std::vector<double> tapped = crossAll();
  const double arrived = tapped[2] + 15;
  game.advanceTo(arrived + 0.1);
  EXPECT_EQ(kid(Phase8::kBoy3)->currentAnimationName(), "Claiping");
  EXPECT_EQ(tr()->greenLamp()->pictureName(), Phase8::kGreenOn);
}

// The back key in the second before the activity's own way to the map.
TEST_F(TrafficRulesTest, BackKeyJustBeforeTheMapLeavesOnce) {
  const std::vector<double> tapped = crossAll();
  const double arrived = tapped[2] + 15;
  // Half a second before the activity's own change at 7.7. The fade begun here lasts until about
  // 8.2, so both ways out would overlap.
  game.advanceTo(arrived + 7.2);
  game.backKey();
  game.advanceTo(arrived + 10);
  // By +10 both changes would have shown. One transition of kind "fade" means that the back key's
  // was made and the activity's own was dropped.
  ASSERT_EQ(game.transitions().size(), 1u);
  EXPECT_EQ(game.transitions()[0].kind, "fade");
  EXPECT_EQ(game.scenesRun(), (std::vector<std::string>{"Phase8", "Level_Screen"}));
  EXPECT_EQ(game.hostCallCount("showInterstitialAd"), 1);
}

TEST_F(TrafficRulesTest, BackKeyFadesToTheMapOnceTheKeypadIsOn) {
  // The keypad comes on between 0.9 and 1.1 s, so the first press falls before it and the second
  // after it.
  at(0.8);
  game.backKey();
  EXPECT_TRUE(game.transitions().empty());
  at(1.2);
  game.backKey();
  ASSERT_EQ(game.transitions().size(), 1u);
  EXPECT_EQ(game.transitions()[0].kind, "fade");
  EXPECT_FLOAT_EQ(game.transitions()[0].duration, 1.0f);
  EXPECT_EQ(game.transitions()[0].to, "Level_Screen");
  // Uncut, the opening prompt would play until 2.5 s, so silence just after 1.2 s comes from
  // leaving.
  EXPECT_TRUE(game.audio().playingEffects().empty()) << "the opening prompt is cut off";
  game.advance(1.1);
  EXPECT_EQ(game.screenName(), "Level_Screen");
}

// Each firing of a child's eye-blink or random-move timer queues two
// animations on its track, so the frames at which the queue grows show when
// the timers fire: the first intervals before the tap, none while the child
// walks, the after-clap intervals once it has clapped.
TEST_F(TrafficRulesTest, IdleTimersFireAtTheirIntervalsAndRestWhileWalking) {
  const Phase8::Child order[] = {Phase8::kGirl1, Phase8::kGirl2, Phase8::kBoy3};
  std::vector<double> growth[Phase8::kChildCount];
  size_t before[Phase8::kChildCount] = {};
  std::vector<double> tapped;
  // Until just before the map (boy_3 is tapped at 28.5 s, the map follows at
  // 51.2 s), clear of any timer's firing.
  const double end = entry + 50.9;
  while (game.time() < end) {
    const size_t next = tapped.size();
    // Taps at the same times as crossAll, but one step per pass, so that the queues are read after
    // every step. tapChild runs two frames of its own, which is why a pass either taps or runs a
    // frame.
    if (next < 3 && game.time() >= entry + 22.5 + 3.0 * static_cast<double>(next)) {
      tapChild(order[next]);
      ASSERT_EQ(taps(), next + 1);
      tapped.push_back(game.soundsOf(kTap).back().start);
    } else {
      game.frames(1);
    }
    for (int c = 0; c < Phase8::kChildCount; ++c) {
      const size_t now = kid(static_cast<Phase8::Child>(c))->state()->queued(1);
      // Only a rise counts as a firing. The queue shrinks as animations are played, and storing
      // the lower value lets the next rise show.
      if (now > before[c]) growth[c].push_back(game.time());
      before[c] = now;
    }
  }
  ASSERT_EQ(tapped.size(), 3u);

  const struct {
    Phase8::Child child;
    double blink, blinkAfterClap, move;
    size_t turn;  // index into `tapped`
  } rows[] = {{Phase8::kBoy3, 2.5, 1.5, 8, 2}, {Phase8::kGirl2, 3.5, 2.0, 6, 1}, {Phase8::kGirl1, 3.0, 2.5, 10, 0}};
  for (const auto& r : rows) {
    const double tap = tapped[r.turn], clap = tap + 15;
    std::vector<double> expected;
    // A timer first fires one interval after it starts, not at once, and the tap that ends it is
    // not a firing. For boy_3's blink, from 0 every 2.5 s until 28.5 gives 2.5, 5.0 and so on up
    // to 27.5, eleven times.
    auto add = [&expected](double from, double every, double until) {
      for (double t = from + every; t < until; t += every) expected.push_back(t);
    };
    add(entry, r.blink, tap);
    add(entry, r.move, tap);
    add(clap, r.blinkAfterClap, end);
    add(clap, r.move, end);
    // unique compares neighbours, so the times are sorted first. Girl_1 claps at 37.5 s, and her
    // fourth blink (4 x 2.5) and first move (10) both come at 47.5, which must count once.
    std::sort(expected.begin(), expected.end());
    // Timers firing in the same frame grow the queue once.
    expected.erase(std::unique(expected.begin(), expected.end(), [](double a, double b) { return b - a < 0.05; }),
                   expected.end());
    // The walk's end queues "Idle" for the girls at the clap; that is not a timer.
    std::vector<double> seen;
    // Dropping what lies within 0.1 s of the clap loses no timer, since the shortest interval
    // after it is 1.5 s.
    for (double t : growth[r.child])
      if (std::abs(t - clap) > 0.1) seen.push_back(t);
    // A fatal check, because the loop below uses one index for both lists.
    ASSERT_EQ(seen.size(), expected.size()) << "child " << r.child;
    for (size_t i = 0; i < seen.size(); ++i)
      EXPECT_NEAR(seen[i], expected[i], kTol) << "child " << r.child << " #" << i;
  }
}

TEST_F(TrafficRulesTest, StagesWatchingCrossingDepartingComplete) {
  EXPECT_EQ(tr()->stage(), Phase8::Stage::kWatching);
  at(21.9);
  EXPECT_EQ(tr()->stage(), Phase8::Stage::kWatching);
  at(22.2);
  EXPECT_EQ(tr()->stage(), Phase8::Stage::kCrossing);
  const std::vector<double> tapped = crossAll();
  const double arrived = tapped[2] + 15;
  game.advanceTo(arrived - 0.1);
  EXPECT_EQ(tr()->stage(), Phase8::Stage::kCrossing);
  game.advanceTo(arrived + 0.05);
  EXPECT_EQ(tr()->stage(), Phase8::Stage::kDeparting);
  game.advanceTo(arrived + 5.75);
  EXPECT_EQ(tr()->stage(), Phase8::Stage::kComplete);
}
