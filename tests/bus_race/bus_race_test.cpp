// Bus Race through the harness: timeline, composition, pedal and gear stick
// with one and two fingers, both results, the finish in one frame, and the
// ways out (map, replay, back key).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "activities/bus_race/phase9.h"
#include "app/entry.h"
#include "engine/director/director.h"
#include "engine/scene/particle_system.h"
#include "engine/skeleton/animation_state.h"
#include "menus/setting_panel.h"
#include "tests/support/game_harness.h"

using bbtest::GameHarness;
using eng::Vec2;

namespace {

constexpr float kFinish = Phase9::kFinishX;
constexpr double kRaceOn = Phase9::kPinkStart + 0.1;  // touch is on and the pink bus has started

// Makes the harness open straight on the race, so game time zero is the start of the introduction
// and the times in the tests can be read as offsets from it.
GameHarness::Options raceFirst() {
  GameHarness::Options options;
  options.firstScene = &Phase9::scene;
  return options;
}

// GoogleTest builds a new fixture for each TEST_F, so a test starts with its own harness, a clock
// at zero and an empty sound record. The plain TEST below makes its own harnesses instead, because
// it needs one per case.
struct BusRaceTest : ::testing::Test {
  GameHarness game{raceFirst()};
  void SetUp() override { game.launch(); }

  // Looks the screen up on each call rather than keeping a pointer, because a replay puts a
  // different Phase9 on screen. A test that needs the earlier race has to store the pointer before
  // tapping.
  Phase9* race() const { return game.screenAs<Phase9>(); }
  Vec2 pedal() const { return GameHarness::centerOf(race()->gasPedal()); }
  // The stick's centre moves with the gear (its y runs from 70 in gear 1 to 276 in gear 4), so a
  // touch has to aim at where the stick is now, not at a constant.
  Vec2 stick() const { return GameHarness::centerOf(race()->gearStick()); }
  float playerX() const { return race()->playerBus()->getPositionX(); }
  float pinkX() const { return race()->pinkBus()->getPositionX(); }

  // One drag on the stick with finger `id`: down, move by dy, up.
  void drag(float dy, int id = 1) {
    // Read once and reused for all three events: the move can shift the gear and send the stick
    // elsewhere, while the finger has to travel exactly dy from where it went down.
    const Vec2 s = stick();
    game.touchDown(s, id);
    game.touchMove({s.x, s.y + dy}, id);
    game.touchUp({s.x, s.y + dy}, id);
  }
  bool decided() const { return race()->hasWon() || race()->hasLost(); }
  // The limit is a reading of the game clock, not a duration. Running into it is silent, so
  // callers check hasWon() or hasLost() afterwards.
  void untilResult(double limit = 60) {
    while (!decided() && game.time() < limit) game.frames(1);
  }
  // Pedal held with finger 0, three shifts with finger 1: gear 4 to the line.
  void winInTopGear() {
    // The order matters. Touch has to be on first, and the pedal has to go down before the shifts,
    // because pressing it puts the gear back to 1. Three upward drags then lead from 1 through 2
    // and 3 to 4.
    game.advanceTo(kRaceOn);
    game.touchDown(pedal(), 0);
    for (int i = 0; i < 3; ++i) drag(25);
    ASSERT_EQ(race()->currentGear(), 4);
    untilResult();
    ASSERT_TRUE(race()->hasWon());
  }
  // Counts every start recorded since launch, including sounds that have ended and those of a race
  // since replaced. After one replay the introduction therefore counts 2.
  size_t played(const char* file) const { return game.soundsOf(file).size(); }
};

}  // namespace

TEST_F(BusRaceTest, IntroductionCountdownAndStartOfThePinkBus) {
  ASSERT_NE(race(), nullptr);
  EXPECT_EQ(game.hostCallCount("hideMore"), 1);
  EXPECT_EQ(game.hostCallCount("multitouchon"), 1);
  EXPECT_TRUE(eng::Director::instance().isMultipleTouchEnabled());

  // Seconds on the game clock. Starts and stops are compared within two frames of a sixtieth of a
  // second.
  const struct {
    const char* file;
    double start, stop;
  } voices[] = {{"P9_it's a bus racing time.mp3", 0, 2.5},
                {"P9_let's race .mp3", 2.5, 3.5},
                {"P9_tap on the accelarator .mp3", 8.0, 10.0}};
  // Most rows sit just before or just after a change. The picture changes at 4.5, 5.5, 6.5 and 7.5
  // s, touch and keypad come on with the fourth picture, and the pink bus leaves a second later:
  // still waiting at 8.45, past its start at 8.6.
  const struct {
    double at;
    float countdownX;  // 512 once shown, far away before and after
    int picture;       // countDown%d shown, 0 for none
    bool touch, pinkMoved;
  } timeline[] = {{4.4, 10000, 0, false, false}, {4.55, 512, 1, false, false}, {5.55, 512, 2, false, false},
                  {6.55, 512, 3, false, false},  {7.45, 512, 3, false, false}, {7.55, 512, 4, true, false},
                  {8.45, 512, 4, true, false},   {8.6, 10000, 4, true, true}};
  for (const auto& s : timeline) {
    game.advanceTo(s.at);
    EXPECT_FLOAT_EQ(race()->countdownPicture()->getPositionX(), s.countdownX) << "at " << s.at;
    // Before the countdown only the picture's far-away position matters, so a row with 0 makes no
    // claim about which file it holds.
    if (s.picture) {
      char picture[32];
      std::snprintf(picture, sizeof picture, "countDown%d.png", s.picture);
      EXPECT_EQ(race()->countdownPicture()->pictureName(), picture) << "at " << s.at;
    }
    EXPECT_EQ(race()->isTouchEnabled(), s.touch) << "at " << s.at;
    EXPECT_EQ(race()->isKeypadEnabled(), s.touch) << "at " << s.at;
    EXPECT_EQ(pinkX() > Phase9::kBusStartX, s.pinkMoved) << "at " << s.at;
  }
  EXPECT_FALSE(race()->countdownPicture()->isVisible());
  EXPECT_EQ(race()->pinkBus()->currentAnimationName(), "run");

  for (int n = 1; n <= 4; ++n) {
    char sound[40];
    std::snprintf(sound, sizeof sound, "CountDown_SOund%d.m4a", n);
    ASSERT_EQ(played(sound), 1u) << sound;
    // Sound n starts together with picture n: 4.5 s for the first, 7.5 s for the fourth.
    EXPECT_NEAR(game.soundsOf(sound)[0].start, 3.5 + n, 2.0 / 60) << sound;
  }
  // Late enough for the last voice, which ends at 10.0, to have its stop on record. The pink bus
  // has then driven 2.1 s, about 735 points; the tolerance of 12 is roughly two frames of its
  // travel.
  game.advanceTo(10.6);
  for (const auto& v : voices) {
    ASSERT_EQ(played(v.file), 1u) << v.file;
    EXPECT_NEAR(game.soundsOf(v.file)[0].start, v.start, 2.0 / 60) << v.file;
    EXPECT_NEAR(game.soundsOf(v.file)[0].stop, v.stop, 2.0 / 60) << v.file;
  }
  // 350 points a second from 8.5 s; the bar follows every half second.
  EXPECT_NEAR(pinkX(), Phase9::kBusStartX + 350 * (10.6 - 8.5), 12);
  // The percentage may be up to half a second old. At 350 points a second that is 175 points of
  // road, hence the tolerance.
  EXPECT_NEAR(race()->pinkPercent(), pinkX() * 100 / Phase9::kProgressLength, 175 * 100 / Phase9::kProgressLength);
  EXPECT_FLOAT_EQ(race()->pinkBar()->getPercentage(), race()->pinkPercent());
  EXPECT_EQ(playerX(), Phase9::kBusStartX) << "the child's bus waits for the pedal";
}

TEST_F(BusRaceTest, CompositionOfRoadControlsBarsAndPopup) {
  // Road tiles are picked out by type: the buses are skeletons and drop out by themselves, but the
  // camera target is a sprite too and has to be excluded by hand. The comparison below also fixes
  // the order in which the tiles are children.
  std::vector<float> tiles;
  for (eng::Node* n : race()->roadLayer()->getChildren()) {
    if (n->typeName() != std::string("sprite") || n == race()->cameraTarget()) continue;
    tiles.push_back(n->getPositionX());
    EXPECT_FLOAT_EQ(n->getPositionY(), 384);
  }
  // The 13 repeated tiles run from 1324 to 13612 in steps of 1024. The finish tile at 14012 comes
  // only 400 after the last of them, so the spacing is not uniform there.
  std::vector<float> expected = {-512, 300};
  for (int i = 0; i < 13; ++i) expected.push_back(1324 + 1024.0f * i);
  expected.insert(expected.end(), {14012, 15036});
  EXPECT_EQ(tiles, expected);
  EXPECT_EQ(game.findByPicture("Phase9_finishbg.png")->getPositionX(), 14012);
  EXPECT_EQ(game.findByPicture("Phase9_startbg.png")->getPositionX(), 300);

  const struct {
    eng::SkeletonAnimation* bus;
    const char* skeleton;
    float y;
  } buses[] = {{race()->playerBus(), "bus", 248}, {race()->pinkBus(), "bus_pink", 394}};
  for (const auto& b : buses) {
    EXPECT_EQ(b.bus->skeletonName(), b.skeleton);
    EXPECT_EQ(b.bus->getParent(), race()->roadLayer());
    EXPECT_EQ(b.bus->getPosition(), Vec2(301, b.y));
    EXPECT_FLOAT_EQ(b.bus->getScaleX(), 0.7f);
    EXPECT_FLOAT_EQ(b.bus->getScaleY(), 0.7f);
    EXPECT_EQ(b.bus->currentAnimationName(), "Idle");
    EXPECT_FLOAT_EQ(b.bus->timeScale, 1.0f);
  }
  EXPECT_FALSE(race()->cameraTarget()->isVisible());
  EXPECT_EQ(race()->cameraTarget()->getPosition(), Vec2(301, 248));
  // The layer is shifted so that the camera target lands at screen x 512: a target at 301 gives an
  // offset of 211.
  EXPECT_EQ(race()->roadLayer()->getPosition(), Vec2(512 - 301, 0));

  EXPECT_EQ(race()->gasPedal()->getPosition(), Vec2(140, 80));
  EXPECT_EQ(race()->gearStick()->getPosition(), Vec2(925, 70));
  EXPECT_EQ(race()->gearStick()->getAnchorPoint(), Vec2(1, 0.5f));
  EXPECT_FLOAT_EQ(race()->gearStick()->getRotation(), -20);
  EXPECT_EQ(race()->gearBox()->getPosition(), Vec2(920, 170));
  EXPECT_EQ(game.findByPicture("phase_9_Gear_Box_Partical.png")->getPosition(), Vec2(942, 170));
  const auto& children = race()->getChildren();
  const auto index = [&](const eng::Node* n) {
    return std::find(children.begin(), children.end(), n) - children.begin();
  };
  EXPECT_LT(index(race()->gearStick()), index(race()->gearBox())) << "the box is drawn over the stick";

  // Each bar shares its position and z with its back, and only those two are narrowed to 0.6. The
  // bus icons are one z higher, so they stay on top of the bars.
  const struct {
    const char* picture;
    Vec2 at;
    int z;
    float scaleX;
  } bars[] = {{"Bus_1_Progress_Back.png", {342, 680}, 40, 0.6f}, {"Bus_1_Progress.png", {342, 680}, 40, 0.6f},
              {"Progress_Bus2.png", {100, 680}, 41, 1.0f},       {"Bus2-Progress_back.png", {342, 720}, 40, 0.6f},
              {"Bus2-Progress.png", {342, 720}, 40, 0.6f},       {"Progress_Bus1.png", {100, 720}, 41, 1.0f}};
  for (const auto& b : bars) {
    eng::Node* n = game.findByPicture(b.picture);
    ASSERT_NE(n, nullptr) << b.picture;
    EXPECT_EQ(n->getPosition(), b.at) << b.picture;
    EXPECT_EQ(n->getZOrder(), b.z) << b.picture;
    EXPECT_FLOAT_EQ(n->getScaleX(), b.scaleX) << b.picture;
    EXPECT_FLOAT_EQ(n->getScaleY(), 1.0f) << b.picture;
  }
  // Midpoint at the left edge and a change rate along x only: the bars grow from left to right at
  // full height.
  for (eng::ProgressTimer* bar : {race()->pinkBar(), race()->playerBar()}) {
    EXPECT_EQ(bar->getType(), eng::ProgressTimer::Type::Bar);
    EXPECT_EQ(bar->getMidpoint(), Vec2(0, 0.5f));
    EXPECT_EQ(bar->getBarChangeRate(), Vec2(1, 0));
    EXPECT_EQ(bar->getTag(), 1);
    EXPECT_EQ(bar->getPercentage(), 0);
  }

  // Until there is a result the popup is parked far off screen. Showing it means moving it to (0,
  // 0), which is what the result tests look for.
  EXPECT_EQ(race()->popupLayer()->getPosition(), Vec2(11000000, 11000000));
  EXPECT_EQ(race()->popupLayer()->getZOrder(), 150);
  EXPECT_EQ(race()->resultLabel()->getFontName(), "Felt");
  EXPECT_EQ(race()->resultLabel()->getFontSize(), 90);
  EXPECT_EQ(race()->resultLabel()->getColor(), (eng::Color3B{255, 0, 0}));
  EXPECT_EQ(race()->resultLabel()->getPosition(), Vec2(512, 464));
  EXPECT_EQ(race()->countdownPicture()->getZOrder(), 125);
  ASSERT_NE(race()->settingsPanel(), nullptr);
  EXPECT_EQ(race()->settingsPanel()->getZOrder(), 50);
}

TEST_F(BusRaceTest, HeldPedalInFirstGearBeatsThePinkBus) {
  game.advanceTo(kRaceOn);
  game.touchDown(pedal(), 0);
  EXPECT_TRUE(race()->pedalDown());
  EXPECT_EQ(race()->gasPedal()->pictureName(), "Phase_9_Accelater_down.png");
  ASSERT_EQ(played("P9_first speed.mp3"), 1u);
  EXPECT_TRUE(game.soundsOf("P9_first speed.mp3")[0].loop);

  // Gear 1 covers 10 points a frame, about 600 a second against the pink bus's 350, which is why
  // the child can win without shifting. The deciding frame leaves the loop before the step and
  // camera checks, as the finish changes the gear and the animation.
  float previous = playerX();
  while (!decided() && game.time() < 40) {
    game.frames(1);
    if (decided()) break;
    ASSERT_FLOAT_EQ(playerX() - previous, 10) << "10 points a frame in gear 1";
    previous = playerX();
    ASSERT_EQ(race()->roadLayer()->getPosition(), Vec2(512 - race()->cameraTarget()->getPositionX(), 0));
    ASSERT_EQ(race()->cameraTarget()->getPositionX(), playerX());
  }
  ASSERT_TRUE(race()->hasWon());
  EXPECT_FALSE(race()->hasLost());
  EXPECT_GE(playerX(), kFinish);
  EXPECT_LT(pinkX(), kFinish);
  // Taken on the frame that decided the race. The popup is due one second later, so it is sampled
  // 0.05 s to either side of that moment.
  const double wonAt = game.time();

  ASSERT_EQ(played("you_won.mp3"), 1u);
  EXPECT_NEAR(game.soundsOf("you_won.mp3")[0].start, wonAt, 1.0 / 60);
  EXPECT_EQ(game.soundsOf("P9_first speed.mp3")[0].end, eng::RecordedSound::End::Stopped);
  EXPECT_EQ(played("particle 3.mp3"), 1u);
  const std::vector<eng::ParticleSystem*> bursts = game.findAllOf<eng::ParticleSystem>();
  ASSERT_EQ(bursts.size(), 1u);
  EXPECT_EQ(bursts[0]->pictureName(), "Complete_Phase.plist");
  EXPECT_EQ(bursts[0]->getPosition(), Vec2(512, 768));
  EXPECT_EQ(bursts[0]->getZOrder(), 150);
  EXPECT_FLOAT_EQ(bursts[0]->getDuration(), 0.8f);
  EXPECT_FALSE(race()->isTouchEnabled());
  // Gear 0 exists only as the stopped state after a finish; dragging the stick down never goes
  // below 1.
  EXPECT_EQ(race()->currentGear(), 0);
  EXPECT_EQ(race()->playerBus()->currentAnimationName(), "Idle");
  EXPECT_FLOAT_EQ(race()->playerBar()->getPercentage(), 100);
  SettingPanel* panel = race()->settingsPanel();
  EXPECT_FALSE(panel->getSettingsItem()->isVisible());
  EXPECT_FALSE(panel->getSettingsItem()->isEnabled());

  game.advanceTo(wonAt + 0.95);
  EXPECT_NE(race()->popupLayer()->getPosition(), Vec2(0, 0));
  game.advanceTo(wonAt + 1.05);
  EXPECT_EQ(race()->popupLayer()->getPosition(), Vec2(0, 0));
  EXPECT_EQ(race()->resultLabel()->getString(), "You Won");

  // The pink bus arrives later: it stops, and the result stays.
  game.advanceTo(50);
  EXPECT_EQ(played("you_lost.mp3"), 0u);
  const float pinkStopped = pinkX();
  EXPECT_GT(pinkStopped, kFinish);
  game.advance(1);
  EXPECT_EQ(pinkX(), pinkStopped);
  EXPECT_EQ(race()->resultLabel()->getString(), "You Won");
}

TEST_F(BusRaceTest, NeverPressingTheGasLoses) {
  untilResult();
  ASSERT_TRUE(race()->hasLost());
  EXPECT_FALSE(race()->hasWon());
  // The pink bus leaves at 8.5 s and keeps a steady 350 points a second, so its arrival follows
  // from the distance alone.
  EXPECT_NEAR(game.time(), 8.5 + (kFinish - Phase9::kBusStartX) / 350, 0.1);
  const double lostAt = game.time();
  ASSERT_EQ(played("you_lost.mp3"), 1u);
  EXPECT_EQ(played("particle 3.mp3"), 0u);
  EXPECT_FALSE(race()->isTouchEnabled());
  EXPECT_FALSE(race()->settingsPanel()->getSettingsItem()->isVisible());

  game.advanceTo(lostAt + 1.05);
  EXPECT_EQ(race()->popupLayer()->getPosition(), Vec2(0, 0));
  EXPECT_EQ(race()->resultLabel()->getString(), "You Lost");
  const float stopped = pinkX();
  // Some 180 more frames with the bus past the line. Anything repeated per frame would show up as
  // further movement, a growing animation queue or a second losing sound.
  game.advance(3);
  EXPECT_EQ(pinkX(), stopped) << "the pink bus stops past the line";
  EXPECT_LE(race()->pinkBus()->state()->queued(1), 1u) << "idle is queued once, not every frame";
  EXPECT_EQ(played("you_lost.mp3"), 1u);
}

TEST_F(BusRaceTest, GearTableOneShiftPerDrag) {
  game.advanceTo(kRaceOn);
  // Starting in gear 1: three drags of 25 reach gear 4 and a fourth changes nothing, drags of 15
  // are too short in either direction, and the last drag down stays at 1. Six of the ten drags
  // shift, and only those play the gear sound.
  const struct {
    float dy;
    int gear;  // after the drag
  } drags[] = {{25, 2}, {25, 3}, {25, 4}, {25, 4}, {-25, 3}, {-15, 3}, {15, 3}, {-25, 2}, {-25, 1}, {-25, 1}};
  // Where the stick rests in each gear, indexed by gear minus one. It glides there in 0.2 s, so
  // the loop waits 0.25 s before measuring.
  const struct { float y, rotation; } places[] = {{70, -20}, {145, -10}, {226, 10}, {276, 20}};
  size_t shifts = 0;
  for (const auto& d : drags) {
    const int before = race()->currentGear();
    drag(d.dy);
    if (race()->currentGear() != before) ++shifts;
    EXPECT_EQ(race()->currentGear(), d.gear) << "from " << before << " by " << d.dy;
    EXPECT_EQ(played("P9_gear change.mp3"), shifts);
    game.advance(0.25);
    EXPECT_NEAR(race()->gearStick()->getPositionY(), places[d.gear - 1].y, 0.01f);
    EXPECT_FLOAT_EQ(race()->gearStick()->getPositionX(), 925);
    EXPECT_FLOAT_EQ(race()->gearStick()->getRotation(), places[d.gear - 1].rotation);
    // The engine loop number follows the gear even though the pedal is up throughout this test.
    EXPECT_EQ(race()->speedSound(), d.gear);
  }

  // One drag shifts once however far it goes; the next shift needs a new touch.
  const Vec2 s = stick();
  game.touchDown(s, 1);
  for (float dy : {25.0f, 80.0f, 160.0f}) game.touchMove({s.x, s.y + dy}, 1);
  EXPECT_EQ(race()->currentGear(), 2);
  game.touchUp({s.x, s.y + 160}, 1);
  drag(25);
  EXPECT_EQ(race()->currentGear(), 3);
}

TEST_F(BusRaceTest, PressingThePedalResetsTheGearToOne) {
  game.advanceTo(kRaceOn);
  drag(25);
  drag(25);
  ASSERT_EQ(race()->currentGear(), 3);
  // Lets the stick finish its glide to gear 3, at y 226, so that the jump back to 70 is the
  // pedal's doing and not a movement still under way.
  game.advance(0.25);
  game.touchDown(pedal(), 0);
  EXPECT_EQ(race()->currentGear(), 1);
  EXPECT_EQ(race()->gearStick()->getPosition(), Vec2(925, 70)) << "at once, not in 0.2 s";
  EXPECT_FLOAT_EQ(race()->gearStick()->getRotation(), -20);
  const float x = playerX();
  game.frames(1);
  EXPECT_FLOAT_EQ(playerX() - x, 10);
  // The shift made with the pedal up chose the engine loop to start.
  EXPECT_EQ(played("P9_third speed.mp3"), 1u);
  EXPECT_EQ(played("P9_first speed.mp3"), 0u);
}

TEST_F(BusRaceTest, SecondFingerOnTheStickKeepsThePedalDown) {
  game.advanceTo(kRaceOn);
  game.touchDown(pedal(), 0);
  const Vec2 s = stick();
  game.touchDown(s, 1);
  EXPECT_EQ(race()->touchCount(), 2);
  EXPECT_TRUE(race()->onStick());

  game.touchMove({s.x, s.y + 25}, 1);
  EXPECT_EQ(race()->currentGear(), 2);
  EXPECT_TRUE(race()->pedalDown());
  const float x = playerX();
  game.frames(1);
  // Gear 2 doubles the 10 points a frame of gear 1.
  EXPECT_FLOAT_EQ(playerX() - x, 20);
  // The new gear's loop replaced the first one, stopped by its id.
  ASSERT_EQ(played("P9_second speed.mp3"), 1u);
  EXPECT_TRUE(game.soundsOf("P9_second speed.mp3")[0].playing());
  EXPECT_EQ(game.soundsOf("P9_first speed.mp3")[0].end, eng::RecordedSound::End::Stopped);

  game.touchUp({s.x, s.y + 25}, 1);
  EXPECT_TRUE(race()->pedalDown());
  EXPECT_EQ(race()->touchCount(), 1);
  EXPECT_FALSE(race()->onStick());

  // Releasing the pedal, unlike lifting the stick finger, drops the gear from 2 to 1 and silences
  // the engine loop.
  game.touchUp(pedal(), 0);
  EXPECT_FALSE(race()->pedalDown());
  EXPECT_EQ(race()->touchCount(), 0);
  EXPECT_EQ(race()->currentGear(), 1);
  EXPECT_FALSE(game.soundsOf("P9_second speed.mp3")[0].playing());
}

TEST_F(BusRaceTest, MoveEventListingBothFingersShiftsWithTheStickFinger) {
  game.advanceTo(kRaceOn);
  game.touchDown(pedal(), 0);
  const Vec2 s = stick();
  game.touchDown(s, 1);
  // A host that reports every finger in one move event, the pedal finger
  // first (resting low on the pedal, below where the stick drag began).
  const eng::Director& d = eng::Director::instance();
  // This entry point takes screen coordinates as the host reports them, so both points are
  // converted from the scene's upward y. Measuring the drag with the first finger listed would
  // give a downward movement and leave the gear at 1.
  const Vec2 p0 = d.convertToUI({pedal().x, pedal().y - 40}), p1 = d.convertToUI({s.x, s.y + 25});
  game::touchesMove({0, 1}, {p0.x, p1.x}, {p0.y, p1.y});
  game.frames(1);
  EXPECT_EQ(race()->currentGear(), 2);
  EXPECT_TRUE(race()->pedalDown());
}

TEST_F(BusRaceTest, FingerCountFollowsEveryFingerLifted) {
  game.advanceTo(kRaceOn);
  const Vec2 sky{500, 500};
  for (int id = 0; id < 3; ++id) game.touchDown(sky, id);
  EXPECT_EQ(race()->touchCount(), 3);
  for (int id = 0; id < 3; ++id) game.touchUp(sky, id);
  EXPECT_EQ(race()->touchCount(), 0);
  // With the count right, a second finger moving elsewhere leaves the pedal down.
  game.touchDown(pedal(), 0);
  game.touchDown(sky, 1);
  game.touchMove({sky.x + 30, sky.y}, 1);
  EXPECT_TRUE(race()->pedalDown());
}

TEST_F(BusRaceTest, FingerSlidingOffThePedalReleasesIt) {
  game.advanceTo(kRaceOn);
  game.touchDown(pedal(), 0);
  game.touchMove({pedal().x + 20, pedal().y}, 0);  // still on the pedal
  EXPECT_TRUE(race()->pedalDown());
  game.touchMove({pedal().x, 400}, 0);
  EXPECT_FALSE(race()->pedalDown());
  EXPECT_EQ(race()->gasPedal()->pictureName(), "Phase9_gas.png");
  EXPECT_EQ(game.soundsOf("P9_first speed.mp3")[0].end, eng::RecordedSound::End::Stopped);
  // The number names the loop chosen for the next press, not one that is playing: it stays 1
  // although the loop has just stopped.
  EXPECT_EQ(race()->speedSound(), 1);
  const float x = playerX();
  game.frames(5);
  EXPECT_EQ(playerX(), x);
  // Sliding off released the pedal but not the finger, which is counted until it lifts, wherever
  // that happens.
  game.touchUp({pedal().x, 400}, 0);
  EXPECT_EQ(race()->touchCount(), 0);
}

TEST(BusRaceFinish, BothBusesPastTheLineInOneFrameCountAsAWin) {
  // A bus is placed at the line minus its gap. With the pedal held in gear 1 the child's bus moves
  // 10 in the frame: a gap of 5 ends 5 past the line, a gap of 100 still 90 short.
  const struct {
    float pinkGap, playerGap;  // distance to the line before the frame (negative: past it)
    bool won;
    const char* label;
  } cases[] = {
      {-1, 5, true, "You Won"},      // both past in the same frame
      {-1, 100, false, "You Lost"},  // the pink bus alone
      {100, 5, true, "You Won"},     // the child alone
  };
  for (const auto& c : cases) {
    GameHarness game(raceFirst());
    game.launch();
    game.advanceTo(kRaceOn);
    Phase9* race = game.screenAs<Phase9>();
    game.touchDown(GameHarness::centerOf(race->gasPedal()), 0);
    race->pinkBus()->setPositionX(kFinish - c.pinkGap);
    race->playerBus()->setPositionX(kFinish - c.playerGap);
    // In play the camera target has the same x as the child's bus, so the two are moved together.
    race->cameraTarget()->setPositionX(kFinish - c.playerGap);
    game.frames(1);
    EXPECT_EQ(race->hasWon(), c.won) << c.label;
    EXPECT_EQ(race->hasLost(), !c.won) << c.label;
    game.advance(1.1);
    EXPECT_EQ(race->popupLayer()->getPosition(), Vec2(0, 0)) << c.label;
    EXPECT_EQ(race->resultLabel()->getString(), c.label);
    EXPECT_EQ(game.soundsOf("you_won.mp3").size() + game.soundsOf("you_lost.mp3").size(), 1u) << c.label;
  }
}

TEST_F(BusRaceTest, ReplayBuildsAFreshRace) {
  winInTopGear();
  game.advance(1.1);
  Phase9* old = race();
  // The popup's replay button; the map button is 200 points to its left. Both can be tapped only
  // once the popup has arrived, a second after the result.
  game.tap({612, 300});
  game.frames(1);
  ASSERT_NE(race(), nullptr);
  EXPECT_NE(race(), old);
  ASSERT_FALSE(game.transitions().empty());
  EXPECT_EQ(game.transitions().back().kind, "none");
  EXPECT_EQ(game.transitions().back().to, "Phase9");
  EXPECT_EQ(played("tap button.mp3"), 1u);
  EXPECT_EQ(played("P9_it's a bus racing time.mp3"), 2u) << "the introduction plays again";
  EXPECT_EQ(playerX(), Phase9::kBusStartX);
  EXPECT_EQ(pinkX(), Phase9::kBusStartX);
  EXPECT_FALSE(race()->hasWon());
  EXPECT_EQ(race()->currentGear(), 1);
  EXPECT_FALSE(race()->isTouchEnabled());
  EXPECT_EQ(race()->popupLayer()->getPosition(), Vec2(11000000, 11000000));
  // The label's initial text, not a leftover result: hasWon() is false and the popup is parked out
  // of sight.
  EXPECT_EQ(race()->resultLabel()->getString(), "You Won");
  // The new race counts from its own start, so its touch comes on 7.5 s after this moment.
  const double replayed = game.time();
  game.advanceTo(replayed + 7.6);
  EXPECT_TRUE(race()->isTouchEnabled());
  EXPECT_EQ(game.soundsOf("CountDown_SOund4.m4a").size(), 2u);
}

TEST_F(BusRaceTest, MapButtonRoundFadesToTheMap) {
  winInTopGear();
  game.advance(1.1);
  Phase9* leaving = race();
  game.tap({412, 300});
  EXPECT_FALSE(leaving->isKeypadEnabled());  // the outgoing scene lives until the fade ends
  EXPECT_EQ(played("tap button.mp3"), 1u);
  ASSERT_FALSE(game.transitions().empty());
  EXPECT_EQ(game.transitions().back().kind, "round-fade");
  EXPECT_FLOAT_EQ(game.transitions().back().duration, 1.0f);
  EXPECT_EQ(game.transitions().back().to, "Level_Screen");
  game.advance(1.1);
  EXPECT_EQ(game.screenName(), "Level_Screen");
}

TEST_F(BusRaceTest, BackKeyFadesToTheMapOnceTouchIsOn) {
  game.advanceTo(7.3);
  game.backKey();
  EXPECT_TRUE(game.transitions().empty()) << "the back key is off until 7.5 s";
  game.advanceTo(kRaceOn);
  // With the pedal held an engine loop is playing, which gives the later check that no effect is
  // left something to prove.
  game.touchDown(pedal(), 0);
  game.backKey();
  ASSERT_EQ(game.transitions().size(), 1u);
  EXPECT_EQ(game.transitions()[0].kind, "fade");
  EXPECT_FLOAT_EQ(game.transitions()[0].duration, 1.0f);
  EXPECT_EQ(game.transitions()[0].to, "Level_Screen");
  EXPECT_TRUE(game.audio().playingEffects().empty());
  game.advance(1.1);
  EXPECT_EQ(game.screenName(), "Level_Screen");
}

TEST_F(BusRaceTest, StagesFollowTheTimeline) {
  using S = Phase9::Stage;
  const struct {
    double at;
    S stage;
  } steps[] = {{Phase9::kCountdownStart - 0.1, S::kIntroduction},
               {Phase9::kCountdownStart + 0.1, S::kCountdown},
               {Phase9::kTouchOnDelay - 0.05, S::kCountdown},
               {Phase9::kTouchOnDelay + 0.05, S::kRacing}};
  for (const auto& s : steps) {
    game.advanceTo(s.at);
    EXPECT_EQ(race()->stage(), s.stage) << "at " << s.at;
  }
  winInTopGear();
  EXPECT_EQ(race()->stage(), S::kWon);
}
