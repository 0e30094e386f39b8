// Bus Paint through the harness: the lift, washing (strokes, drops, prompts),
// the pick-lists and their prompts, the done button, painting and its
// checkpoints, stickers and the finale's way back to the map.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/globals.h"
#include "engine/scene/particle_system.h"
#include "menus/setting_panel.h"
#include "tests/bus_paint/bus_paint_driver.h"

using namespace bptest;

namespace {

// Each test gets its own game, launched straight into the paint screen, and a driver that works on
// that same game. The driver's helpers carry the screen from one stage to the next and wait out
// its delays; the tests then read state through paint() and sounds through count(). Time passes
// where a test or helper advances it, so the waits are part of what is being checked.
struct BusPaintTest : ::testing::Test {
  GameHarness game{paintFirst()};
  Driver play{game};
  void SetUp() override { game.launch(); }
  // Looks the screen up anew on each call. A test that runs on into a scene change has to keep the
  // pointer instead, as the finale test does.
  Paint* paint() const { return game.screenAs<Paint>(); }
  size_t count(const char* file) const { return game.soundsOf(file).size(); }
  // One choice with each of the four tools, which is what brings up the done button. Each choose()
  // also waits until the list has closed and the tools react again.
  void decorateAll() {
    play.choose(Paint::kColour, 2);
    play.choose(Paint::kBrush, 3);
    play.choose(Paint::kSticker, 1);
    play.choose(Paint::kTyre, 4);
  }
};

}  // namespace

// --- Composition -------------------------------------------------------------------------------

TEST_F(BusPaintTest, GarageBusPanelAndListsStandWhereTheyBelong) {
  // The values index the parents array further down, so both must keep the same order.
  enum Parent { kScene, kLift, kBus };
  const struct {
    const char* picture;
    Vec2 at;
    int z;
    Parent parent;
    bool visible;
  } rows[] = {
      {"phase_1_Pad.png", {512, 384}, 0, kScene, true},
      {"phase_1_Machine_PArtical_1.png", {541, 232}, 3, kLift, true},
      {"pahse_1_Up_Button.png", {57, 431}, 0, kScene, true},
      {"pahse_1_Down_Button.png", {57, 333}, 0, kScene, true},
      {"phase5_Default_bus.png", {512, 444}, 3, kLift, true},
      {"phase5_Bus (1_Window).png", {417, 248}, 10, kBus, true},
      {"phase5_Bus_Shedow.png", {459, 38}, -1, kBus, true},
      {"phase5_busDust.png", {532, 444}, 11, kLift, true},
      {"phase5_panel_Shower.png", {190, -63}, 3, kScene, true},
      {"phase5_panel_Towel.png", {315, -65}, 3, kScene, true},
      {"phase5_Color_bus_1.png", {419, 250}, 3, kBus, false},
      {"phase5_Bus_Window1.png", {417, 247}, 10, kBus, false},
      {"phase5_Bus_Pattern_1.png", {418, 249}, 4, kBus, false},
      {"phase5_Tyre_1.png", {637, 93}, -1, kBus, false},
  };
  const eng::Node* parents[] = {paint(), paint()->liftLayer(), paint()->busSprite()};
  for (const auto& r : rows) {
    // The picture name alone is not enough to identify a sprite: the parent and the node type must
    // match as well. Comparing with a std::string compares the text of the type name, not two
    // pointers.
    const eng::Node* n = game.find([&](const eng::Node* x) {
      return x->pictureName() == r.picture && x->getParent() == parents[r.parent] &&
             x->typeName() == std::string("sprite");
    });
    // Fatal, since the next lines read through n.
    ASSERT_NE(n, nullptr) << r.picture;
    EXPECT_EQ(n->getPosition(), r.at) << r.picture;
    EXPECT_EQ(n->getZOrder(), r.z) << r.picture;
    EXPECT_EQ(n->isVisible(), r.visible) << r.picture;
  }
  EXPECT_EQ(paint()->liftLayer()->getPosition(), Vec2(0, -60));
  EXPECT_EQ(paint()->upButton()->getOpacity(), Paint::kLit);
  EXPECT_EQ(paint()->downButton()->getOpacity(), Paint::kDim);
  EXPECT_EQ(paint()->doneButton()->getTag(), Paint::kDoneTag);
  EXPECT_EQ(paint()->doneButton()->getPosition(), Vec2(970, 615));
  EXPECT_FALSE(paint()->doneButton()->isVisible());
  EXPECT_EQ(paint()->scratchTexture()->getZOrder(), 8);
  EXPECT_EQ(paint()->settingsPanel()->getZOrder(), Paint::kSettingsZ);
  EXPECT_EQ(paint()->bigDrop(8)->getPosition(), Vec2(278, 471));
  EXPECT_FLOAT_EQ(paint()->bigDrop(8)->getScale(), 0.8f);
  EXPECT_EQ(paint()->smallDrop(7)->getPosition(), Vec2(366, 376));
  const char* kids[] = {"boy_3", "Girl_2", "Girl_3", "boy_2"};
  for (int k = 0; k < Paint::kKids; ++k) {
    EXPECT_EQ(paint()->kid(k)->skeletonName(), kids[k]);
    EXPECT_FALSE(paint()->kid(k)->isVisible());
    EXPECT_FLOAT_EQ(paint()->kid(k)->getScale(), 0.3f);
  }

  // The lists: tags, and the nine entries in two rows of the box.
  const float scales[] = {0.6f, 0.5f, 0.6f, 0.8f};
  // Tools are numbered from 0 and entries from 1. A tool's number is also the offset of its list
  // tag and the index into scales.
  for (int t = 0; t < Paint::kToolCount; ++t) {
    EXPECT_EQ(paint()->listItem(t)->getTag(), Paint::kListTagBase + t);
    EXPECT_FALSE(paint()->listItem(t)->isVisible());
    EXPECT_FLOAT_EQ(paint()->listBox(t)->getScale(), 0);
    EXPECT_EQ(paint()->toolMenu(t)->getPositionY(), -69);
    EXPECT_FALSE(paint()->toolMenu(t)->isEnabled());
    for (int i = 1; i <= Paint::kEntries; ++i) {
      const eng::MenuItemSprite* e = paint()->listEntry(t, i);
      EXPECT_EQ(e->getTag(), Paint::kEntryBase[t] + i);
      EXPECT_FLOAT_EQ(e->getScale(), scales[t]);
      // Entries 1 to 5 stand in the upper row at x 100 to 540, 110 apart. Entry 6 starts the lower
      // row at 660 - 560 = 100, and entry 9 ends it at 430.
      const Vec2 place = i <= 5 ? Vec2(110.0f * i - 10, 325) : Vec2(110.0f * i - 560, 125);
      // The place belongs to the entry's parent, not to the entry itself.
      EXPECT_EQ(e->getParent()->getPosition(), place) << t << " " << i;
    }
  }
  EXPECT_EQ(paint()->listEntry(Paint::kTyre, 9)->pictureName(), "phase5_Tyre_9.png");
}

// --- The lift ---------------------------------------------------------------------------------

TEST_F(BusPaintTest, UpLiftsOnceAndDownWaitsForTheDoneButton) {
  ASSERT_NE(paint(), nullptr);
  EXPECT_EQ(game.hostCallCount("hideMore"), 1);
  // Half a second is inside the entry lock, which is over at kTouchOn, so this tap must make no
  // sound.
  game.advanceTo(0.5);
  game.tap(paint()->upButton());
  EXPECT_EQ(count("other button.mp3"), 0u) << "the entry lock holds";

  game.advanceTo(kTouchOn);
  game.tap(paint()->upButton());
  EXPECT_EQ(count("other button.mp3"), 1u);
  EXPECT_EQ(paint()->liftIsUp(), 1);
  EXPECT_EQ(paint()->upButton()->getOpacity(), Paint::kDim);
  game.advance(2.1);  // touches are back
  ASSERT_TRUE(paint()->isTouchEnabled());
  // Touches are on again here, so the silence comes from the buttons' own state: up has been used,
  // and down is not lit yet.
  game.tap(paint()->upButton());
  game.tap(paint()->downButton());
  EXPECT_EQ(count("other button.mp3"), 1u) << "a second up tap and an early down tap do nothing";
  // With the 2.1 s before, 4.6 s have passed since the up tap, more than the 4.1 s the panel
  // needs. The lift has gone from y -60 to -10, the shower icon from -63 to 63 and the tool menu
  // from -69 to 69.
  game.advance(2.5);
  EXPECT_FLOAT_EQ(paint()->liftLayer()->getPositionY(), -10);
  EXPECT_FLOAT_EQ(paint()->showerTool()->getPositionY(), 63);
  EXPECT_FLOAT_EQ(paint()->toolMenu(Paint::kTyre)->getPositionY(), 69);
  EXPECT_FALSE(paint()->isScheduled(schedule_selector(Paint::animation)));
  EXPECT_FALSE(paint()->kid(0)->isVisible());
}

// --- Shower ------------------------------------------------------------------------------------

struct StrokeCase {
  const char* name;
  float y;                // of the strokes
  std::vector<float> xs;  // finger positions after picking the shower up at x 190
  int opacity;            // of the dust afterwards
};

class ShowerStrokeTest : public BusPaintTest, public ::testing::WithParamInterface<StrokeCase> {};

// The shower is picked up at x 190 and distances run from the last counted point. The move to 300
// is only 110 to the right, so it does not count and 190 stays the reference for the first x of
// each case.
TEST_P(ShowerStrokeTest, OnlyLongStrokesOverTheDustCount) {
  const StrokeCase& c = GetParam();
  play.liftUp();
  game.touchDown(GameHarness::centerOf(paint()->showerTool()));
  ASSERT_TRUE(paint()->showerHeld());
  game.touchMove({300, c.y});
  for (float x : c.xs) game.touchMove({x, c.y});
  EXPECT_EQ(paint()->dustSprite()->getOpacity(), c.opacity);
  // A few counted strokes fade the dust but do not end the washing stage.
  EXPECT_EQ(paint()->washStage(), 0);
}

// In the thresholds case 315 - 190 = 125 counts and 315 becomes the reference. Then 315 - 175 =
// 140 is too short, and 315 - 170 = 145 counts. Two strokes at 5 each take the dust from 255 to
// 245. In short_scrubs the farthest point is 310, only 120 from 190, so the reference does not
// move.
INSTANTIATE_TEST_SUITE_P(Cases, ShowerStrokeTest,
                         ::testing::Values(
                             // Within 125 to the right and 145 to the left of the last counted point.
                             StrokeCase{"short_scrubs", kStrokeY, {200, 310, 200, 310, 200, 310, 200, 310}, 255},
                             // 125 right counts; then 140 left does not, 145 left does.
                             StrokeCase{"thresholds", kStrokeY, {315, 175, 170}, 245},
                             // The probe passes below the dust.
                             StrokeCase{"off_the_dust", 150, {450, 250, 450, 250, 450, 250}, 255}),
                         [](const auto& info) { return std::string(info.param.name); });

// scrub() swings between x 450 and 250, and 200 points is enough to count in either direction. 47
// strokes leave 255 - 47 * 5 = 20.
TEST_F(BusPaintTest, The48thStrokeWashesTheDustOffAndShowsTheDrops) {
  play.liftUp();
  play.scrub(47);
  EXPECT_EQ(paint()->dustSprite()->getOpacity(), 20);
  EXPECT_EQ(paint()->washStage(), 0);
  EXPECT_FALSE(paint()->bigDrop(0)->isVisible());

  // The 47th stroke ended at x 450, so this is a full stroke to the left. Another step of 5 would
  // leave 15, but the last stroke clears the dust altogether.
  game.touchMove({250, kStrokeY});
  EXPECT_EQ(paint()->dustSprite()->getOpacity(), 0);
  EXPECT_EQ(paint()->washStage(), 1);
  // The shower is let go although the finger is still down.
  EXPECT_FALSE(paint()->showerHeld());
  for (int i = 0; i < Paint::kBigDrops; ++i) EXPECT_TRUE(paint()->bigDrop(i)->isVisible()) << i;
  for (int i = 0; i < Paint::kSmallDrops; ++i) EXPECT_TRUE(paint()->smallDrop(i)->isVisible()) << i;
  for (int i = 0; i < Paint::kPuddles; ++i) EXPECT_TRUE(paint()->puddle(i)->isVisible()) << i;
  EXPECT_EQ(paint()->towelTool()->getOpacity(), Paint::kLit);
  EXPECT_EQ(paint()->showerTool()->getOpacity(), Paint::kDim);
  EXPECT_EQ(count("particle 3.mp3"), 1u);
  // The looping shower sound ended with all effects.
  ASSERT_EQ(count("shower.mp3"), 1u);
  // A sound that is still playing has a negative stop time, so zero or more means it has ended.
  EXPECT_GE(game.soundsOf("shower.mp3")[0].stop, 0);

  // The shower cannot be picked up again.
  game.touchUp({250, kStrokeY});
  game.touchDown(GameHarness::centerOf(paint()->showerTool()));
  EXPECT_FALSE(paint()->showerHeld());
  EXPECT_EQ(count("shower.mp3"), 1u);
}

// The spray, the looping sound and the held state must end together when the finger lifts, while
// the progress on the dust stays: three strokes leave 255 - 15 = 240.
TEST_F(BusPaintTest, LiftingTheFingerWhileScrubbingStopsSprayAndSound) {
  play.liftUp();
  play.scrub(3);
  ASSERT_TRUE(paint()->sprayParticles()->isActive());
  ASSERT_EQ(count("shower.mp3"), 1u);
  EXPECT_TRUE(game.soundsOf("shower.mp3")[0].loop);
  EXPECT_LT(game.soundsOf("shower.mp3")[0].stop, 0);

  game.touchUp({450, kStrokeY});
  EXPECT_FALSE(paint()->sprayParticles()->isActive());
  EXPECT_GE(game.soundsOf("shower.mp3")[0].stop, 0);
  EXPECT_FALSE(paint()->showerHeld());
  EXPECT_EQ(paint()->dustSprite()->getOpacity(), 255 - 3 * Paint::kDustStep);
  // The icon goes back to its home place, which is where the next pick-up touches it.
  EXPECT_EQ(paint()->showerTool()->getPosition(), Vec2(195, 63));
  EXPECT_GT(paint()->showerTool()->numberOfRunningActions(), 0u) << "the icon pulses";

  // Picked up again within 1.62 s: no second "let's wash the bus".
  game.touchDown(GameHarness::centerOf(paint()->showerTool()));
  EXPECT_EQ(count("let's wash the bus .mp3"), 1u);
  // The spray loop starts again with each pick-up; only the spoken prompt is held back.
  EXPECT_EQ(count("shower.mp3"), 2u);
  game.touchUp({195, 63});
  // 1.7 s is past the 1.62 s limit, so the next pick-up speaks again.
  game.advance(1.7);
  game.touchDown(GameHarness::centerOf(paint()->showerTool()));
  EXPECT_EQ(count("let's wash the bus .mp3"), 2u);
}

// A plain TEST, because the scale has to be set before launch() and the fixture launches in its
// SetUp.
TEST(BusPaintBanner, TheShowerWaitsForThePanelEvenWhereTheBannerRoomShowsIt) {
  // The screen shrinks towards its top edge: the panel waiting below the
  // screen comes into view in the strip left for the banner.
  GameHarness game(paintFirst());
  ScalePixels = 80;
  game.launch();
  Paint* paint = game.screenAs<Paint>();
  game.advanceTo(kTouchOn);
  // Presses the shower where it stands at that moment and reports whether it was picked up. The
  // state is read before the finger lifts, because lifting lets go of the shower. The check on y
  // shows that the icon is on the screen, so a refusal comes from the stage and not from a touch
  // that missed.
  const auto tryShower = [&] {
    const Vec2 shower = GameHarness::centerOf(paint->showerTool());
    EXPECT_GT(shower.y, 0) << "on the screen";
    game.touchDown(shower);
    const bool held = paint->showerHeld();
    game.touchUp(shower);
    return held;
  };
  EXPECT_FALSE(tryShower()) << "before the lift";
  game.tap(paint->upButton());
  EXPECT_EQ(paint->stage(), Paint::Stage::kPanelArriving);
  // Half a second before the panel starts to move, so the shower must still refuse.
  game.advance(2.5);
  EXPECT_FALSE(tryShower()) << "while the lift rises";
  EXPECT_EQ(game.soundsOf("shower.mp3").size(), 0u);
  // 3.1 s after the up tap the panel has only begun to slide, yet the shower can already be taken.
  // It need not wait for the panel to arrive.
  game.advance(0.6);  // the panel starts to slide in 3 s after the up tap
  EXPECT_EQ(paint->stage(), Paint::Stage::kShower);
  EXPECT_TRUE(tryShower());
}

// --- Towel -------------------------------------------------------------------------------------

TEST_F(BusPaintTest, ADropIsWipedOnceAndTheRubSoundFollows) {
  play.liftUp();
  play.shower();
  eng::Sprite* drop = paint()->bigDrop(4);
  game.touchDown(GameHarness::centerOf(paint()->towelTool()));
  ASSERT_TRUE(paint()->towelHeld());
  EXPECT_EQ(paint()->promptIndex(), 1);
  // The pick-up only sets the prompt's index; the sound is looked for after one frame has run.
  game.frames(1);
  EXPECT_EQ(count("wipe it properly .mp3"), 1u);

  const double wiped = game.time();
  // The towel's probe is above the finger, so reach() aims below the drop to lay the probe on it.
  game.touchMove(play.reach(drop));
  EXPECT_EQ(drop->getOpacity(), 0);
  EXPECT_EQ(paint()->bigDropsWiped(), 1);
  // Moves off the drop and back, so that the second pass is a new touch of an already wiped drop.
  game.touchMove({500, 650});
  game.touchMove(play.reach(drop));
  EXPECT_EQ(paint()->bigDropsWiped(), 1) << "a wiped drop is counted once";
  game.touchMove(play.reach(paint()->bigDrop(19)));
  EXPECT_EQ(paint()->bigDropsWiped(), 2);
  // The first wipe sets off one rub 0.9 s later. Drop 19 is wiped while that rub is pending, so
  // one sound stands for both drops, timed from the first.
  game.advanceTo(wiped + 1.0);
  ASSERT_EQ(count("towel rub.mp3"), 1u) << "a wipe while one is pending adds no sound";
  EXPECT_NEAR(game.soundsOf("towel rub.mp3")[0].start, wiped + 0.9, 2.0 / 60);

  // Putting the towel down cancels a pending rub.
  game.touchMove(play.reach(paint()->bigDrop(18)));
  // The lift comes before the rub's 0.9 s are over. The 1.5 s wait goes well past that moment, so
  // an uncancelled rub would show in the count.
  game.touchUp({500, 650});
  game.advance(1.5);
  EXPECT_EQ(count("towel rub.mp3"), 1u);
  EXPECT_EQ(paint()->bigDropsWiped(), 3);
  // Letting go keeps the three wiped drops, but the stage moves on only when the remaining drops
  // are wiped too.
  EXPECT_EQ(paint()->washStage(), 1);

  // "wipe it properly" at most once every 1.44 s of pick-ups.
  game.touchDown(GameHarness::centerOf(paint()->towelTool()));
  game.frames(1);
  EXPECT_EQ(count("wipe it properly .mp3"), 2u);
  // Put down at its home place and taken up again straight away, inside the 1.44 s, so this
  // pick-up stays silent.
  game.touchUp({315, 65});
  game.touchDown(GameHarness::centerOf(paint()->towelTool()));
  game.frames(1);
  EXPECT_EQ(count("wipe it properly .mp3"), 2u);
}

// The stage changes with the last drop, but the prompt waits for the finger to lift, and the tools
// wait longer still: they are off right after the lift and lit about two seconds later. A tool
// tapped before that would not open.
TEST_F(BusPaintTest, TimeToColourIsHeardWhenTheFingerLiftsAfterTheLastDrop) {
  play.liftUp();
  play.shower();
  play.wipeAll();
  EXPECT_EQ(paint()->bigDropsWiped(), Paint::kBigDrops);
  EXPECT_EQ(paint()->washStage(), 2);
  EXPECT_EQ(count("it's time to color the bus .mp3"), 0u);
  EXPECT_EQ(paint()->toolItem(Paint::kColour)->getOpacity(), Paint::kDim);

  game.touchUp({500, 300});
  EXPECT_EQ(count("it's time to color the bus .mp3"), 1u);
  EXPECT_FALSE(paint()->toolMenu(Paint::kColour)->isEnabled());
  game.advance(kToolsOn);
  for (int t = 0; t < Paint::kToolCount; ++t) {
    EXPECT_TRUE(paint()->toolMenu(t)->isEnabled()) << t;
    EXPECT_EQ(paint()->toolItem(t)->getOpacity(), Paint::kLit) << t;
  }
}

// --- Pick-lists ---------------------------------------------------------------------------------

struct ToolCase {
  const char* name;
  int tool;
  const char* prompt;
};

class PickListTest : public BusPaintTest, public ::testing::WithParamInterface<ToolCase> {};

// The list is opened and dismissed twice. Dismissing must undo the opening without counting as a
// choice: no coat, tyre or sticker appears, and the done button stays hidden. The second visit
// also shows that the spoken prompt is not repeated, although the tap sound is.
TEST_P(PickListTest, DismissingChangesNothingAndThePromptPlaysOncePerVisit) {
  const ToolCase& c = GetParam();
  play.readyToDecorate();
  for (int visit = 0; visit < 2; ++visit) {
    game.tap(paint()->toolItem(c.tool));
    EXPECT_TRUE(paint()->listItem(c.tool)->isVisible());
    // Scene touches are off while the list is open, and come back together with the tool menus
    // after it closes.
    EXPECT_FALSE(paint()->isTouchEnabled());
    // The first visit waits for the box; the second taps before it has popped in.
    if (visit == 0) {
      game.advance(kListOpen);
      EXPECT_FLOAT_EQ(paint()->listBox(c.tool)->getScale(), 1);
    } else {
      // This visit dismisses the list while its box is still growing. The pop must be stopped
      // then, or the box would go on growing after the list has closed.
      EXPECT_LT(paint()->listBox(c.tool)->getScale(), 1);
    }
    // Outside the nine entries.
    game.tap({60, 700});
    EXPECT_FALSE(paint()->listItem(c.tool)->isVisible());
    EXPECT_FLOAT_EQ(paint()->listBox(c.tool)->getScale(), 0);
    EXPECT_FALSE(paint()->choiceDone(c.tool));
    EXPECT_FALSE(paint()->colourCoat()->isVisible());
    EXPECT_FALSE(paint()->chosenTyre(0)->isVisible());
    EXPECT_EQ(paint()->nextStickerTag(), Paint::kFirstStickerTag);
    EXPECT_FALSE(paint()->doneButton()->isVisible());
    // Brackets the moment the tools come back: still off 0.9 s after the dismissal, on at 1.05 s.
    game.advance(0.9);
    EXPECT_FALSE(paint()->toolMenu(c.tool)->isEnabled()) << "visit " << visit;
    game.advance(0.15);
    EXPECT_TRUE(paint()->toolMenu(c.tool)->isEnabled()) << "visit " << visit;
    EXPECT_TRUE(paint()->isTouchEnabled());
    // The box stays closed: a pop still pending from the first use is gone.
    game.advance(2);
    EXPECT_FLOAT_EQ(paint()->listBox(c.tool)->getScale(), 0);
  }
  EXPECT_EQ(count(c.prompt), 1u);
  EXPECT_EQ(count("tap button.mp3"), 2u + 2u) << "shower and towel, then one per opening";
}

INSTANTIATE_TEST_SUITE_P(Cases, PickListTest,
                         ::testing::Values(ToolCase{"colour", Paint::kColour, "choose your favorite color .mp3"},
                                           ToolCase{"brush", Paint::kBrush, "let's make design on bus .mp3"},
                                           ToolCase{"sticker", Paint::kSticker, "choose your favorite sticker .mp3"},
                                           ToolCase{"tyre", Paint::kTyre, "it's time to change the tires.mp3"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each tool is used with an odd and then an even entry, and the two must give different praise.
TEST_F(BusPaintTest, ChoicesShowTheirPicturesAndRewardOddAndEven) {
  play.readyToDecorate();
  const struct {
    int tool, entry;
    const char* reward;
  } choices[] = {{Paint::kColour, 3, "nice color.mp3"},  {Paint::kColour, 4, "good choice.mp3"},
                 {Paint::kSticker, 5, "super cool.mp3"}, {Paint::kSticker, 6, "lovely.mp3"},
                 {Paint::kTyre, 7, "good choice.mp3"},   {Paint::kTyre, 8, "so smart.mp3"}};
  for (const auto& c : choices) {
    // "good choice.mp3" is the praise for colour 4 and also for tyre 7, so the test checks the
    // increase and not the total.
    const size_t before = count(c.reward);
    play.choose(c.tool, c.entry);
    EXPECT_EQ(count(c.reward), before + 1) << c.tool << " " << c.entry;
  }
  // A later colour or tyre replaces the earlier one, so entries 4 and 8 are left. Stickers add up
  // instead: two choices move the next tag on by two, and sticker 6 carries the second tag.
  EXPECT_EQ(paint()->colourCoat()->pictureName(), "phase5_Color_bus_4.png");
  EXPECT_EQ(paint()->colourWindow()->pictureName(), "phase5_Bus_Window4.png");
  EXPECT_EQ(paint()->colourIndex(), 4);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(paint()->chosenTyre(i)->pictureName(), "phase5_Tyre_8.png");
    EXPECT_TRUE(paint()->chosenTyre(i)->isVisible());
    EXPECT_FALSE(paint()->defaultTyre(i)->isVisible());
  }
  EXPECT_EQ(paint()->nextStickerTag(), Paint::kFirstStickerTag + 2);
  EXPECT_EQ(paint()->busSprite()->getChildByTag(Paint::kFirstStickerTag + 1)->pictureName(), "phase5_Sticker_6.png");
  EXPECT_EQ(count("stylish tire .mp3"), 1u) << "the first tyre choice only";
}

// --- The done button ----------------------------------------------------------------------------

TEST_F(BusPaintTest, DoneIsHiddenUntilAllFourWereChosenAndReactsOnlyWhenShown) {
  play.readyToDecorate();
  // The tyre first: the button is armed but still hidden, and a tap there does nothing.
  play.choose(Paint::kTyre, 1);
  EXPECT_TRUE(paint()->doneArmed());
  EXPECT_FALSE(paint()->doneButton()->isVisible());
  // Taken after the lift, whose up tap has already played this sound, so the checks below count
  // from here.
  const size_t buttons = count("other button.mp3");
  game.tap(paint()->doneButton());
  // A tap that got through would light the down button within 1.9 s, so two seconds is long enough
  // to show that it did not.
  game.advance(2);
  EXPECT_EQ(count("other button.mp3"), buttons);
  EXPECT_EQ(paint()->downButton()->getOpacity(), Paint::kDim);

  // The button appears with the last of the four tools to be used, here the sticker, and not with
  // the tyre that armed it.
  const struct {
    int tool, entry;
    bool shown;
  } steps[] = {{Paint::kColour, 1, false}, {Paint::kBrush, 1, false}, {Paint::kSticker, 1, true}};
  for (const auto& s : steps) {
    play.choose(s.tool, s.entry);
    EXPECT_EQ(paint()->doneButton()->isVisible(), s.shown) << "after tool " << s.tool;
  }
  play.open(Paint::kBrush);
  EXPECT_FALSE(paint()->doneButton()->isVisible()) << "an open list hides it";
  game.tap({60, 700});
  EXPECT_TRUE(paint()->doneButton()->isVisible()) << "dismissing shows it again";
  // Waits until touches are back, about 1.05 s after the dismissal; a tap before that would be
  // lost.
  game.advance(1.1);

  game.tap(paint()->doneButton());
  EXPECT_EQ(count("other button.mp3"), buttons + 1);
  EXPECT_FALSE(paint()->doneButton()->isVisible());
  EXPECT_FALSE(paint()->doneArmed());
  // The tools are switched off for good measure of the stage: once done is tapped, no list can be
  // opened from here.
  EXPECT_FALSE(paint()->toolItem(Paint::kColour)->isEnabled());
  // The down button lights between 1.8 and 1.9 s after the done tap. Tests that go on to the
  // finale wait 2.0 s for this reason.
  game.advance(1.8);
  EXPECT_EQ(paint()->downButton()->getOpacity(), Paint::kDim);
  game.advance(0.1);
  EXPECT_EQ(paint()->downButton()->getOpacity(), Paint::kLit);
  EXPECT_EQ(paint()->upButton()->getOpacity(), Paint::kDim);
}

// --- Painting -----------------------------------------------------------------------------------

TEST_F(BusPaintTest, PaintingFinishesOnTheFirstMoveAfterTheEleventhCheckpointThatTouchesNone) {
  play.readyToDecorate();
  play.choose(Paint::kBrush, 1);
  ASSERT_EQ(paint()->paintMode(), 1);
  // A checkpoint holds -1 until the brush touches it, and then its own index.
  for (int k = 0; k < Paint::kCheckpoints; ++k) ASSERT_EQ(paint()->checkpoint(k), -1);
  play.pickUpBrush();
  ASSERT_EQ(paint()->brushState(), 1);

  // Checkpoints 0..9, then a move off them: not finished yet.
  for (int k = 0; k < 10; ++k) {
    game.touchMove(Driver::onCheckpoint(k));
    EXPECT_EQ(paint()->checkpoint(k), k);
  }
  // Ten of the eleven are touched, so even a move that touches none of them must not finish the
  // painting.
  game.touchMove(Driver::offCheckpoints());
  EXPECT_EQ(paint()->paintMode(), 1);
  game.touchMove(Driver::onCheckpoint(10));
  EXPECT_EQ(paint()->paintMode(), 1) << "the move that touches the last one does not finish";
  game.touchMove(Driver::onCheckpoint(5));
  EXPECT_EQ(paint()->paintMode(), 1) << "nor one that still touches a checkpoint";
  EXPECT_EQ(count("particle 3.mp3"), 2u) << "shower and towel only";

  // Finishing needs two things on the same move: no checkpoint left at -1, and none under the
  // brush. This is the first move for which both hold.
  game.touchMove(Driver::offCheckpoints());
  EXPECT_EQ(paint()->paintMode(), 3);
  EXPECT_EQ(paint()->brushState(), 3);
  EXPECT_EQ(count("particle 3.mp3"), 3u);
  EXPECT_FALSE(paint()->brushCursor()->isVisible());
  // The scratch texture is parked far off the screen, leaving the full pattern in view.
  EXPECT_EQ(paint()->scratchTexture()->getPosition(), Vec2(5000, 5000));
  // Ten checkpoints, one move off, checkpoint 10, checkpoint 5 again and the last move off: 10 + 1
  // + 1 + 1 + 1 = 14. Every move counts, whether or not it touches something new.
  EXPECT_EQ(paint()->paintMoves(), 14);
  game.advance(1);
  EXPECT_EQ(count("paint sound.mp3"), 0u) << "the pending prompt was cancelled";
}

TEST_F(BusPaintTest, LiftingTheBrushRewardsAndARepeatedPatternResetsTheCheckpoints) {
  play.readyToDecorate();
  play.choose(Paint::kBrush, 1);
  play.pickUpBrush();
  const Vec2 p = Driver::onCheckpoint(3);
  game.touchMove(p);
  // A move that does not move stamps once where the finger is.
  game.touchMove(p);
  EXPECT_EQ(paint()->brushCursor()->getPosition(), p);
  // A move of no length has no direction, and dividing by its length would make the stamp's
  // position NaN.
  EXPECT_FALSE(std::isnan(paint()->eraserStamp()->getPositionX()));
  EXPECT_EQ(paint()->checkpoint(3), 3);
  game.touchUp(p);
  EXPECT_EQ(count("very good.mp3"), 1u) << "two moves";
  EXPECT_EQ(paint()->brushState(), 0);
  EXPECT_EQ(paint()->brushCursor()->getPosition(), Vec2(240, 324));
  // Touches stay off for a while after the lift; 1.45 s is enough for them to return before the
  // brush is taken again.
  EXPECT_FALSE(paint()->isTouchEnabled());
  game.advance(1.45);
  EXPECT_TRUE(paint()->isTouchEnabled());

  play.pickUpBrush();
  game.touchMove(Driver::onCheckpoint(4));
  game.touchUp(Driver::onCheckpoint(4));
  // The move count runs on across pick-ups: two moves before the first lift and one now make
  // three, which earns the other praise.
  EXPECT_EQ(count("awesome.mp3"), 1u) << "three moves";
  game.advance(1.45);

  play.choose(Paint::kBrush, 6);
  EXPECT_EQ(paint()->patternCoat()->pictureName(), "phase5_Bus_Pattern_6.png");
  // Checkpoints 3 and 4 had been touched, so choosing a pattern again has to clear them, or the
  // new pattern would finish early.
  for (int k = 0; k < Paint::kCheckpoints; ++k) EXPECT_EQ(paint()->checkpoint(k), -1) << k;
  EXPECT_EQ(paint()->paintMode(), 1);
}

// A pick-list hides the brush while it is open; dismissed or chosen from,
// it gives the brush of a pattern in progress back, and that brush paints.
TEST_F(BusPaintTest, TheBrushComesBackWhenAPickListCloses) {
  play.readyToDecorate();
  play.open(Paint::kBrush);
  game.tap({60, 700});  // dismissed before any pattern: no brush to give back
  game.advance(1.1);
  EXPECT_FALSE(paint()->brushCursor()->isVisible());
  play.choose(Paint::kBrush, 2);
  ASSERT_TRUE(paint()->brushCursor()->isVisible());
  for (bool dismiss : {true, false}) {
    SCOPED_TRACE(dismiss ? "dismissed" : "a sticker chosen");
    play.open(Paint::kSticker);
    EXPECT_FALSE(paint()->brushCursor()->isVisible()) << "hidden while the list is open";
    if (dismiss) {
      game.tap({60, 700});
      game.advance(1.1);
    } else {
      play.pick(Paint::kSticker, 1);
    }
    EXPECT_TRUE(paint()->brushCursor()->isVisible());
    const int moves = paint()->paintMoves();
    play.pickUpBrush();
    EXPECT_EQ(paint()->brushState(), 1);
    game.touchMove(Driver::offCheckpoints());
    EXPECT_EQ(paint()->paintMoves(), moves + 1);
    game.touchUp(Driver::offCheckpoints());
    game.advance(1.5);
  }
}

// --- Stickers --------------------------------------------------------------------------------------

struct AwayCase {
  const char* name;
  int tool;
  bool away;
};

class StickerAwayTest : public BusPaintTest, public ::testing::WithParamInterface<AwayCase> {};

// A new coat would lie under the old stickers, so colour and pattern send them to (10000, 10000),
// while a tyre leaves them where they are. They keep their tags even when away, which is why the
// third sticker gets the first tag plus 2.
TEST_P(StickerAwayTest, ColourAndPatternMoveStickersAwayForGoodTyresLeaveThem) {
  const AwayCase& c = GetParam();
  play.readyToDecorate();
  play.choose(Paint::kSticker, 1);
  play.choose(Paint::kSticker, 2);
  play.choose(c.tool, 3);
  for (int tag = Paint::kFirstStickerTag; tag < Paint::kFirstStickerTag + 2; ++tag) {
    const Vec2 at = paint()->busSprite()->getChildByTag(tag)->getPosition();
    // Compares two truth values, so it fails both when a sticker stays that should go and when one
    // goes that should stay.
    EXPECT_EQ(at == Vec2(10000, 10000), c.away) << tag;
  }
  // Later choices do not bring them back; a new sticker comes at the usual place.
  play.choose(Paint::kTyre, 1);
  play.choose(Paint::kSticker, 3);
  EXPECT_EQ(paint()->busSprite()->getChildByTag(Paint::kFirstStickerTag)->getPosition() == Vec2(10000, 10000), c.away);
  EXPECT_EQ(paint()->busSprite()->getChildByTag(Paint::kFirstStickerTag + 2)->getPosition(), Vec2(434, 208));
}

INSTANTIATE_TEST_SUITE_P(Cases, StickerAwayTest,
                         ::testing::Values(AwayCase{"colour", Paint::kColour, true},
                                           AwayCase{"pattern", Paint::kBrush, true},
                                           AwayCase{"tyre", Paint::kTyre, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BusPaintTest, ADraggedStickerStopsOnTheAxisThatLeavesItsBand) {
  play.readyToDecorate();
  play.choose(Paint::kSticker, 1);
  play.choose(Paint::kSticker, 2);
  eng::Node* older = paint()->busSprite()->getChildByTag(Paint::kFirstStickerTag);
  eng::Node* newer = paint()->busSprite()->getChildByTag(Paint::kFirstStickerTag + 1);
  // Both stickers appear at (434, 208) on the bus, so this point lies on the older one as well,
  // and the pick has to choose between them.
  const Vec2 start = GameHarness::centerOf(newer);
  game.touchDown(start);
  EXPECT_EQ(paint()->draggedSticker(), Paint::kFirstStickerTag + 1) << "the newest under the finger";
  // The bus's space is the scene's shifted by the raised bus's lower-left corner.
  const Vec2 origin = paint()->busSprite()->convertToWorldSpace({0, 0});

  game.touchMove({400, 450});
  EXPECT_EQ(newer->getPosition(), Vec2(400, 450) - origin);
  // Each axis is checked by itself: x keeps its last good value 400 while y still follows to 500.
  // The next move is the reverse, with x going to 600 and y staying at 500.
  game.touchMove({900, 500});  // x leaves 150..800
  EXPECT_EQ(newer->getPosition(), Vec2(400, 500) - origin);
  game.touchMove({600, 650});  // y leaves 300..590
  EXPECT_EQ(newer->getPosition(), Vec2(600, 500) - origin);
  EXPECT_EQ(newer->getZOrder(), 100);
  game.touchUp({600, 650});
  EXPECT_EQ(paint()->draggedSticker(), 0);
  EXPECT_EQ(older->getPosition(), Vec2(434, 208));

  // Picked below the band: the newest sticker there is found, but nothing is dragged.
  older->setPosition(Vec2(500, 200) - origin);
  game.touchDown({500, 200});
  EXPECT_EQ(paint()->draggedSticker(), 0);
  game.touchMove({450, 400});
  EXPECT_EQ(older->getPosition(), Vec2(500, 200) - origin);
}

// --- Finale -----------------------------------------------------------------------------------------

TEST_F(BusPaintTest, TheFinaleReachesTheMap6Point5SecondsAfterItStarts) {
  // Fetched once and kept, because a lookup after the change of scene would no longer lead to this
  // screen. The local name hides the member function, hence this->.
  Paint* paint = this->paint();  // still there while the transition runs
  play.readyToDecorate();
  decorateAll();
  game.tap(paint->doneButton());
  game.advance(2.0);
  game.tap(paint->downButton());
  // The down tap's time is read from its own sound, the latest play of that file. The finale's
  // later times are in turn measured from the voice that opens it.
  const double down = game.soundsOf("other button.mp3").back().start;
  EXPECT_EQ(paint->downButton()->getOpacity(), Paint::kDim);
  game.advanceTo(down + 2.25);
  const auto clean = game.soundsOf("the bus looks so clean and beautiful good job .mp3");
  ASSERT_EQ(clean.size(), 1u);
  const double finale = clean[0].start;
  EXPECT_NEAR(finale, down + 2.2, 1.5 / 60);
  for (int k = 0; k < Paint::kKids; ++k) {
    EXPECT_TRUE(paint->kid(k)->isVisible()) << k;
    EXPECT_EQ(paint->kid(k)->currentAnimationName(), "Claiping") << k;
  }
  // Three seconds in, the kids have walked to their places and stand still there, so exact
  // positions can be compared.
  game.advanceTo(finale + 3);
  const struct {
    int kid;
    Vec2 at;
  } places[] = {{0, {364, 90}}, {1, {226, 86}}, {2, {864, 86}}, {3, {708, 90}}};
  for (const auto& p : places) EXPECT_EQ(paint->kid(p.kid)->getPosition(), p.at) << p.kid;
  EXPECT_GT(paint->chosenTyre(0)->getRotation(), 0) << "the tyres spin";

  // Nothing has left at 6.4 s and one transition has begun by 6.55 s, which pins the change to 6.5
  // s. Its recorded time is then checked to within two frames.
  game.advanceTo(finale + 6.4);
  EXPECT_EQ(game.transitions().size(), 0u);
  game.advanceTo(finale + 6.55);
  ASSERT_EQ(game.transitions().size(), 1u);
  EXPECT_EQ(game.transitions()[0].kind, "round-fade");
  EXPECT_EQ(game.transitions()[0].to, "Level_Screen");
  EXPECT_FLOAT_EQ(game.transitions()[0].duration, 1.0f);
  EXPECT_NEAR(game.transitions()[0].at, finale + 6.5, 2.0 / 60);
  // The bus starts at x 512 and has not yet covered 1000 points, so the change of scene does not
  // wait for the drive to end.
  EXPECT_LT(paint->busSprite()->getPositionX(), 512 + 1000) << "the bus is still driving off";
  EXPECT_FALSE(paint->settingsPanel()->isVisible());
}

TEST_F(BusPaintTest, TheBackKeyJustBeforeTheFinalesWayToTheMapLeavesOnce) {
  play.readyToDecorate();
  decorateAll();
  game.tap(paint()->doneButton());
  game.advance(2.0);
  game.tap(paint()->downButton());
  game.advance(2.25);
  const auto clean = game.soundsOf("the bus looks so clean and beautiful good job .mp3");
  ASSERT_EQ(clean.size(), 1u);
  // 0.35 s before the finale would leave by itself, so the key's transition is still running when
  // that moment comes.
  game.advanceTo(clean[0].start + 6.15);
  game.backKey();
  // Runs well past 6.5 s, so a second departure would have shown up by now as another transition,
  // scene or advertisement.
  game.advanceTo(clean[0].start + 9);
  ASSERT_EQ(game.transitions().size(), 1u);
  // The kind tells the two ways out apart: the key fades, while the finale uses a round fade.
  EXPECT_EQ(game.transitions()[0].kind, "fade");
  EXPECT_EQ(game.scenesRun(), (std::vector<std::string>{"phase_5_Paint_The_Bus", "Level_Screen"}));
  EXPECT_EQ(game.hostCallCount("showInterstitialAd"), 1);
}

// Here the key is pressed at the very start, with the bus still down and unwashed, so leaving does
// not depend on progress in the game.
TEST_F(BusPaintTest, TheBackKeyLeavesForTheMapBehindAFade) {
  game.advanceTo(kTouchOn);
  game.backKey();
  ASSERT_EQ(game.transitions().size(), 1u);
  EXPECT_EQ(game.transitions()[0].kind, "fade");
  EXPECT_EQ(game.transitions()[0].to, "Level_Screen");
}
