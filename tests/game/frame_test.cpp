// The scene frame: entry lock, banner room, leaving, the round-fade
// transition, shared actions and the screen registry.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <sstream>
#include <thread>

#include "app/demo_class.h"
#include "app/entry.h"
#include "app/globals.h"
#include "engine/actions/actions.h"
#include "engine/director/director.h"
#include "engine/scene/label.h"
#include "engine/scene/menu.h"
#include "engine/scene/sprite.h"
#include "frame/character.h"
#include "frame/labels.h"
#include "frame/leaving.h"
#include "frame/screen.h"
#include "frame/shared_actions.h"
#include "frame/transition.h"
#include "menus/level_screen.h"
#include "menus/setting_panel.h"
#include "tests/support/game_harness.h"

using bbtest::GameHarness;
using bbtest::kFrame;

namespace {

// The plainest screen on the frame: entry lock of 1 s, counts back keys.
class FrameProbe : public game::Screen {
 public:
  GAME_SCREEN(FrameProbe)
  bool init() override {
    if (!Screen::init()) return false;
    // Tests that need input or want to leave the screen advance 1.1 s first, to be past this lock.
    finishEntry(1.0f);
    return true;
  }
  // Only counts, so a test can see whether a key press got through without the screen going away.
  void keyBackClicked() override { ++backKeys; }
  int backKeys = 0;
};

GameHarness::Options probeFirst() {
  GameHarness::Options options;
  options.firstScene = &FrameProbe::scene;
  return options;
}

struct FrameTest : ::testing::Test {
  // Built but not launched, so a test can still write assets before the first screen starts.
  GameHarness game{probeFirst()};
  FrameProbe* probe() const { return game.screenAs<FrameProbe>(); }
};

}  // namespace

TEST_F(FrameTest, EntryLockKeepsInputOffForItsDelay) {
  game.launch();
  ASSERT_NE(probe(), nullptr);
  EXPECT_EQ(probe()->getName(), "FrameProbe");
  game.advance(0.9);
  EXPECT_FALSE(probe()->isTouchEnabled());
  game.backKey();
  EXPECT_EQ(probe()->backKeys, 0) << "back key is off during the entry lock";
  game.advance(0.2);
  EXPECT_TRUE(probe()->isTouchEnabled());
  game.backKey();
  // The press made during the lock was dropped, not kept for later: the count is 1 and not 2.
  EXPECT_EQ(probe()->backKeys, 1);
}

TEST_F(FrameTest, BannerRoomIsAppliedAtOnceToANewScreen) {
  // The sign picks the edge that stays in place, bottom for negative and top for positive, and the
  // amount is the height left in percent: -90 keeps the bottom and gives 0.9.
  const struct {
    float pixels;
    eng::Vec2 anchor;
    float scaleY;
  } cases[] = {{-90, {0.5f, 0}, 0.9f}, {80, {0.5f, 1}, 0.8f}, {100, {0.5f, 1}, 1.0f}};
  for (const auto& c : cases) {
    GameHarness g(probeFirst());
    // Both globals are set before launch, so the new screen finds the change waiting and takes it
    // over without an animation. No frame is advanced before the checks.
    ScalePixels = c.pixels;
    IsScaleWithAnimation = true;
    g.launch();
    eng::Layer* screen = g.screen();
    EXPECT_EQ(screen->getAnchorPoint(), c.anchor) << c.pixels;
    EXPECT_FLOAT_EQ(screen->getScaleY(), c.scaleY);
    EXPECT_FLOAT_EQ(screen->getScaleX(), 1.0f);
    EXPECT_FALSE(IsScaleWithAnimation.load());
  }
}

TEST_F(FrameTest, BannerRoomChangeAnimatesAboutTheTopInHalfASecond) {
  game.launch();
  game.frames(1);
  // The callback adds one to the number in the text: "79" becomes 80, a scale of 0.8 about the
  // top.
  game::scaleMyView("79");
  game.frames(1);
  EXPECT_FALSE(IsScaleWithAnimation.load()) << "cleared by the first frame that sees it";
  EXPECT_EQ(probe()->getAnchorPoint(), eng::Vec2(0.5f, 1));
  // Half of the animation, so the scale must be strictly between its start and its end.
  game.advance(0.25);
  EXPECT_GT(probe()->getScaleY(), 0.8f);
  EXPECT_LT(probe()->getScaleY(), 1.0f);
  game.advance(0.3);
  EXPECT_NEAR(probe()->getScaleY(), 0.8f, 1e-5);
  const eng::Rect box = probe()->worldBoundingBox();
  EXPECT_NEAR(box.maxY(), 768, 1e-3) << "the top edge stays";
  EXPECT_NEAR(box.minY(), 768 * 0.2f, 1e-3) << "the bottom strip is free";
  EXPECT_NEAR(box.size.width, 1024, 1e-3);
}

TEST_F(FrameTest, OnlyTheLastOfSeveralBannerCallbacksIsAnimated) {
  game.launch();
  game.frames(1);
  for (const char* text : {"49", "59", "-70"}) game::scaleMyView(text);  // the last one: -69
  // No frame ran between the three callbacks, so each one overwrote the value before it and only
  // -69 is left to be animated.
  game.advance(0.6);
  EXPECT_EQ(probe()->getAnchorPoint(), eng::Vec2(0.5f, 0));
  EXPECT_NEAR(probe()->getScaleY(), 0.69f, 1e-5);
  EXPECT_NEAR(probe()->worldBoundingBox().minY(), 0, 1e-3) << "the bottom edge stays";
}

TEST_F(FrameTest, FullBannerRoomChangesNothingVisible) {
  game.launch();
  game.frames(1);
  // One more makes 100, which is the full height.
  game::scaleMyView("99");
  game.advance(0.6);
  EXPECT_EQ(probe()->worldBoundingBox(), eng::Rect(0, 0, 1024, 768));
}

// The host's UI thread writes the banner room while the GL thread runs frames.
// Run under ThreadSanitizer (BB_SANITIZE=thread) this must stay clean.
TEST(BannerRoomThreads, HostCallbackFromAnotherThreadWhileFramesRun) {
  GameHarness game(probeFirst());
  game.launch();
  // The two flags order the threads: the host waits until the first frame has run, and the frames
  // go on until the host has written its last value.
  std::atomic<bool> framesRunning{false}, done{false};
  std::thread host([&] {
    while (!framesRunning) std::this_thread::yield();
    // Cycles through 40 to 89 so that the value keeps changing while frames read it.
    for (int i = 0; i < 500; ++i) game::scaleMyView(std::to_string(40 + i % 50));
    // A known last value makes the end state predictable, however the two threads interleaved
    // before.
    game::scaleMyView("79");
    done = true;
  });
  game.frames(1);
  framesRunning = true;
  while (!done) game.frames(1);
  host.join();
  // Longer than the half second of animation, so the last change has settled even if it began just
  // now.
  game.advance(0.6);
  EXPECT_NEAR(game.screen()->getScaleY(), 0.8f, 1e-5);
  EXPECT_FALSE(IsScaleWithAnimation.load());
}

TEST_F(FrameTest, LeavingAnActivityForTheMap) {
  game.launch();
  game.advance(1.1);
  FrameProbe* activity = probe();
  auto* panel = eng::Node::create();
  activity->addChild(panel);

  game::navigateToMap(activity, &Level_Screen::scene, panel, 1.5f);
  // One frame is enough for the panel to hide and the keypad to go off, long before the 1.5 s
  // transition ends.
  game.frames(1);
  EXPECT_FALSE(panel->isVisible());
  EXPECT_FALSE(activity->isKeypadEnabled());
  ASSERT_EQ(game.transitions().size(), 1u);
  EXPECT_EQ(game.transitions()[0].kind, "round-fade");
  EXPECT_FLOAT_EQ(game.transitions()[0].duration, 1.5f);
  EXPECT_EQ(game.transitions()[0].to, "Level_Screen");
  game.advance(1.6);
  EXPECT_EQ(game.screenName(), "Level_Screen");
}

TEST_F(FrameTest, BackKeyOfAnActivityFadesToTheMap) {
  game.launch();
  game.advance(1.1);
  FrameProbe* activity = probe();
  // A looping effect would go on by itself, so silence afterwards shows that the back key stopped
  // it.
  eng::AudioEngine::instance().playEffect("loop.mp3", true);
  game::backKeyToMap(activity, &Level_Screen::scene);
  game.frames(1);
  EXPECT_FALSE(activity->isKeypadEnabled());
  EXPECT_TRUE(game.audio().playingEffects().empty());
  ASSERT_EQ(game.transitions().size(), 1u);
  EXPECT_EQ(game.transitions()[0].kind, "fade");
  EXPECT_FLOAT_EQ(game.transitions()[0].duration, 1.0f);
  EXPECT_EQ(game.transitions()[0].to, "Level_Screen");
}

// Activities know the map only by its registered name; both of their ways
// out find it there.
TEST(Leaving, ActivitiesReachTheMapByItsRegisteredName) {
  const struct {
    bool backKey;
    const char* kind;
  } cases[] = {{true, "fade"}, {false, "round-fade"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    GameHarness game(probeFirst());
    game.launch();
    game.advance(1.1);
    auto* activity = game.screenAs<FrameProbe>();
    ASSERT_NE(activity, nullptr);
    auto* panel = eng::Node::create();
    activity->addChild(panel);
    EXPECT_TRUE(c.backKey ? game::backKeyToMap(activity) : game::navigateToMap(activity, panel));
    // The same way taken again at once is refused, because the screen is already leaving. The
    // single transition counted below confirms it.
    EXPECT_FALSE(c.backKey ? game::backKeyToMap(activity) : game::navigateToMap(activity, panel));
    // Only navigateToMap hides the panel it is given; the back key leaves it visible.
    EXPECT_EQ(panel->isVisible(), c.backKey);
    game.advance(1.1);
    ASSERT_EQ(game.transitions().size(), 1u);
    EXPECT_EQ(game.transitions()[0].kind, c.kind);
    EXPECT_EQ(game.transitions()[0].to, game::kMapScreen);
    EXPECT_EQ(game.screenName(), "Level_Screen");
  }
}

namespace {

// A screen with a settings panel whose ways out are called as the game would.
class LeavingProbe : public game::Screen {
 public:
  GAME_SCREEN(LeavingProbe)
  bool init() override {
    if (!Screen::init()) return false;
    panel = SettingPanel::create();
    addChild(panel, 100);
    finishEntry(1.0f);
    return true;
  }
  // Unlike FrameProbe, this screen really leaves on the back key.
  void keyBackClicked() override { game::backKeyToMap(this, &Level_Screen::scene); }
  SettingPanel* panel = nullptr;
};

enum class Way { BackKey, Navigate, PanelMap, Restart, NothingToBuild };

void takeWay(LeavingProbe* screen, Way way) {
  switch (way) {
    case Way::BackKey:
      screen->keyBackClicked();
      break;
    case Way::Navigate:
      game::navigateToMap(screen, &Level_Screen::scene, screen->panel);
      break;
    case Way::PanelMap:
      // Goes through the panel's own handler with its map item, as a press on that item would.
      screen->panel->ActionOnSettingPanel(screen->panel->getItem(SettingPanel::kMapTag));
      break;
    case Way::Restart:
      // Goes to a new scene of the same screen with no transition, hence the kind "none" and the
      // duration 0 in the table.
      game::leaveScreen(screen, &LeavingProbe::scene, game::Arrival::AtOnce, 0);
      break;
    case Way::NothingToBuild:
      // The builder returns null, so there is nothing to go to and the screen has to stay usable.
      game::leaveScreen(
          screen, [] { return static_cast<eng::Scene*>(nullptr); }, game::Arrival::RoundFade, 1.0f);
      break;
  }
}

}  // namespace

// The first way out of a screen wins, whether the second comes in the same
// frame or while the transition away still holds the screen on stage; the
// second then does nothing at all (its sound stopping included). A way that
// builds no scene gives the way back.
TEST(Leaving, TheFirstWayOutWinsAndLaterOnesDoNothing) {
  const struct {
    Way first, second;
    // 0 puts both ways into the same frame. 30 is half a second, when a transition of 1 s or 1.5 s
    // is still running.
    int framesBetween;
    const char* kind;
    float duration;
    const char* to;
    bool secondRuns;
  } cases[] = {
      {Way::BackKey, Way::Navigate, 0, "fade", 1.0f, "Level_Screen", false},
      {Way::Navigate, Way::BackKey, 30, "round-fade", 1.0f, "Level_Screen", false},
      {Way::PanelMap, Way::Navigate, 30, "round-fade", 1.5f, "Level_Screen", false},
      {Way::Navigate, Way::PanelMap, 0, "round-fade", 1.0f, "Level_Screen", false},
      {Way::Restart, Way::BackKey, 0, "none", 0.0f, "LeavingProbe", false},
      {Way::NothingToBuild, Way::BackKey, 1, "fade", 1.0f, "Level_Screen", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.first)) + " then " + std::to_string(static_cast<int>(c.second)));
    GameHarness::Options options;
    options.firstScene = &LeavingProbe::scene;
    GameHarness game(options);
    game.launch();
    game.advance(1.1);
    auto* screen = game.screenAs<LeavingProbe>();
    ASSERT_NE(screen, nullptr);
    takeWay(screen, c.first);
    // Started between the two ways, so only the second can stop it. It falls silent exactly when
    // the second way ran its steps.
    ASSERT_NE(eng::AudioEngine::instance().playEffect("bus start.mp3", true), 0u);
    game.frames(c.framesBetween);
    takeWay(screen, c.second);
    game.frames(1);
    EXPECT_EQ(game.audio().playingEffects().empty(), c.secondRuns) << "the later way's steps";
    // Longer than the longest transition in the table, 1.5 s.
    game.advance(2);
    ASSERT_EQ(game.transitions().size(), 1u);
    EXPECT_EQ(game.transitions()[0].kind, c.kind);
    EXPECT_FLOAT_EQ(game.transitions()[0].duration, c.duration);
    EXPECT_EQ(game.transitions()[0].to, c.to);
    // The start screen and one destination. A second way that got through would add a third entry.
    EXPECT_EQ(game.scenesRun(), (std::vector<std::string>{"LeavingProbe", c.to}));
    EXPECT_EQ(game.hostCallCount("showInterstitialAd"), std::string(c.to) == "Level_Screen" ? 1 : 0) << "one map built";
  }
}

TEST_F(FrameTest, RoundFadeClosesOverTheOldScreenAndOpensOnTheNew) {
  game.launch();
  game.frames(2);
  eng::Scene* outgoing = game.scene();
  eng::Scene* incoming = FrameProbe::scene();
  auto* transition = game::RoundFadeTransition::create(1.0f, incoming);
  eng::Director::instance().replaceScene(transition);
  const double start = game.time();
  game.frames(1);
  // The reference keeps the cover alive after the transition has let go of it, so its parent can
  // still be read at the end.
  eng::RefPtr<eng::Sprite> cover(
      dynamic_cast<eng::Sprite*>(transition->getChildByTag(game::RoundFadeTransition::kCoverTag)));
  ASSERT_TRUE(cover);
  EXPECT_EQ(cover->pictureName(), "RoundFade_Cover.png");
  EXPECT_EQ(cover->getZOrder(), 2);
  EXPECT_EQ(cover->getPosition(), eng::Vec2(512, 384));
  // Starts so large that its opening lies outside the screen, and the old scene is still seen.
  EXPECT_GT(cover->getScale(), 16.0f);
  EXPECT_FALSE(incoming->isVisible());
  EXPECT_TRUE(outgoing->isVisible());

  // The opening closes to the picture's own size at half time, then widens.
  float smallest = cover->getScaleX();
  while (game.time() < start + 0.45) {
    game.frames(1);
    smallest = std::min(smallest, cover->getScaleX());
  }
  EXPECT_TRUE(outgoing->isVisible());
  EXPECT_FALSE(incoming->isVisible());
  while (game.time() < start + 0.6) {
    game.frames(1);
    smallest = std::min(smallest, cover->getScaleX());
  }
  // The scale covers about 16 in half a second, or 30 frames, so the frame nearest to half time
  // can be off by 16 / 30, about 0.53.
  EXPECT_NEAR(smallest, 1.0f, 16.0f / 30) << "within a frame's step of the picture's size";
  EXPECT_TRUE(incoming->isVisible());
  EXPECT_FALSE(outgoing->isVisible());

  game.advanceTo(start + 1.1);
  EXPECT_EQ(game.scene(), incoming);
  EXPECT_EQ(eng::Director::instance().getRunningTransition(), nullptr);
  EXPECT_EQ(cover->getParent(), nullptr) << "removed when the transition exits";
}

TEST_F(FrameTest, SoundActionCutsItsFileOffAtItsDuration) {
  // Longer than the action's 1 s, so the sound can only end early if the action stops it.
  game.writeAsset("three_seconds.wav", GameHarness::silentWav(3.0));
  game.launch();
  game.frames(1);
  bool sequenceGoesOn = false;
  probe()->runAction(eng::Sequence::create(game::SoundAction::create("three_seconds.wav", 1.0f),
                                           eng::CallFunc::create([&] { sequenceGoesOn = true; })));
  game.advance(0.9);
  ASSERT_EQ(game.soundsOf("three_seconds.wav").size(), 1u);
  EXPECT_TRUE(game.soundsOf("three_seconds.wav")[0].playing());
  EXPECT_FALSE(sequenceGoesOn);
  game.advance(0.2);
  const eng::RecordedSound sound = game.soundsOf("three_seconds.wav")[0];
  EXPECT_NEAR(sound.duration, 3.0, 0.05);
  EXPECT_EQ(sound.end, eng::RecordedSound::End::Stopped);
  // Allows a frame of delay at the start and one at the stop.
  EXPECT_NEAR(sound.stop - sound.start, 1.0, 2.0 / 60);
  EXPECT_FALSE(sound.loop);
  EXPECT_TRUE(sequenceGoesOn) << "the sequence was held for the sound's 1 s";
}

TEST(SharedActions, CloneAndReverseKeepFileAndDuration) {
  GameHarness game;
  auto* sound = game::SoundAction::create("a.mp3", 2.0f);
  auto* image = game::ImageChange::create("b.png", 0.5f);
  for (eng::FiniteTimeAction* copy :
       {static_cast<eng::FiniteTimeAction*>(sound->clone()), static_cast<eng::FiniteTimeAction*>(sound->reverse())}) {
    // The cast fails if a reversed copy were some general action rather than a sound action of its
    // own.
    auto* s = dynamic_cast<game::SoundAction*>(copy);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getFileName(), "a.mp3");
    EXPECT_FLOAT_EQ(s->getDuration(), 2.0f);
    // No sound has been started through the copy, so it has no ID yet.
    EXPECT_EQ(s->getID(), 0u);
  }
  game::ImageChange* imageCopy = image->clone();
  EXPECT_EQ(imageCopy->getFileName(), "b.png");
  EXPECT_FLOAT_EQ(imageCopy->getDuration(), 0.5f);
  EXPECT_FLOAT_EQ(game::ImageChange::create("c.png")->getDuration(), 0.0f);
}

TEST_F(FrameTest, ImageChangeShowsTheNewPictureAfterItsDelay) {
  // The two pictures differ in size, so the content size shows that the sprite took over the new
  // picture's size too.
  game.writeAsset("before.png", GameHarness::solidPng(10, 10, {255, 0, 0, 255}));
  game.writeAsset("after.png", GameHarness::solidPng(20, 16, {0, 0, 255, 255}));
  game.launch();
  game.frames(1);
  eng::Sprite* token = eng::Sprite::create("before.png");
  probe()->addChild(token);
  token->runAction(game::ImageChange::create("after.png", 0.5f));
  // Checked at 0.4 s and at 0.7 s, on either side of the 0.5 s delay.
  game.advance(0.4);
  EXPECT_EQ(token->pictureName(), "before.png");
  game.advance(0.3);
  EXPECT_EQ(token->pictureName(), "after.png");
  EXPECT_EQ(token->getContentSize(), eng::Size(20, 16));
  game.advance(1.0);
  EXPECT_EQ(token->pictureName(), "after.png") << "the old picture is not restored";
}

TEST_F(FrameTest, ShakingJellyLastsFiveStepsAndEndsAtTheUniformFactor) {
  game.launch();
  game.frames(1);
  auto* item = eng::MenuItemImage::create("a.png", "a.png", nullptr, nullptr);
  probe()->addChild(eng::Menu::create({item}));
  game::ShakingJelly_Circle_Inner(item, 0.3f, 0.3f);
  // Each step ends exactly on its target: the targets appear in order, the
  // last one 1.5 s after the first frame of the effect.
  const eng::Vec2 targets[] = {{1.2f, 1.2f}, {1.0f, 1.2f}, {1.2f, 1.0f}, {1.0f, 1.2f}, {1.0f, 1.0f}};
  size_t reached = 0;
  double firstStep = -1, lastTarget = -1;
  // The time bound ends the loop even if the effect never finishes, and the checks below then
  // report it.
  while (game.time() < 2.0 && item->numberOfRunningActions() > 0) {
    game.frames(1);
    const eng::Vec2 scale(item->getScaleX(), item->getScaleY());
    // Timing starts at the first frame of the effect, since that frame is where its steps begin to
    // count.
    if (firstStep < 0) firstStep = game.time();
    // Only the next target in the list is compared, because the second and fourth are equal and
    // order is what matters. The index is checked first, so nothing is read past the end.
    if (reached < std::size(targets) && scale.distance(targets[reached]) < 1e-4f) {
      ++reached;
      lastTarget = game.time();
    }
  }
  EXPECT_EQ(reached, std::size(targets));
  // Five steps of 0.3 s each, with a frame and a half of slack.
  EXPECT_NEAR(lastTarget - firstStep, 1.5, 1.5 * kFrame);
  EXPECT_EQ(item->numberOfRunningActions(), 0u);
  EXPECT_FLOAT_EQ(item->getScaleX(), 1.0f);
  EXPECT_FLOAT_EQ(item->getScaleY(), 1.0f);
}

TEST(Characters, SetUpOnTrackOneWithScaleAndTimeScale) {
  GameHarness game;
  eng::SkeletonAnimation* girl = game::createCharacter("Girl_1", "Happy", true, 0.25f, 0.4f);
  ASSERT_NE(girl, nullptr);
  EXPECT_TRUE(girl->isLoaded());
  EXPECT_EQ(girl->currentAnimationName(game::kCharacterTrack), "Happy");
  // 0.25 is applied to both axes, and 0.4 below is the speed at which the animation plays.
  EXPECT_FLOAT_EQ(girl->getScaleX(), 0.25f);
  EXPECT_FLOAT_EQ(girl->getScaleY(), 0.25f);
  EXPECT_FLOAT_EQ(girl->timeScale, 0.4f);
  EXPECT_FALSE(girl->debugBones);
}

TEST(Labels, FitRuleShrinksOnlyLabelsWiderThanTheirWidth) {
  GameHarness game;
  const struct {
    const char* text;
    float size, maxWidth;
    float boxWidth;  // fixed dimensions (boxWidth x 60), or 0 for none
  } cases[] = {
      {"Fun Activities", 80, 400, 0}, {"Buddies", 130, 530, 0},        {"Hi", 20, 400, 0},
      {"Drive Bus", 18, 80, 0},       {"Drop Passengers", 18, 80, 90}, {"Driver Dressup", 18, 80, 70},
      {"Bus Ride", 18, 80, 90},
  };
  // The widest word of a text at a size, on one line.
  const auto widestWord = [](const std::string& text, float size) {
    float widest = 0;
    std::istringstream words(text);
    for (std::string word; words >> word;)
      widest = std::max(widest, eng::LabelTTF::create(word, "Arial Rounded MT Bold", size)->renderedTextWidth());
    return widest;
  };
  for (const auto& c : cases) {
    eng::LabelTTF* label =
        c.boxWidth > 0 ? eng::LabelTTF::create(c.text, "Arial Rounded MT Bold", c.size, eng::Size(c.boxWidth, 60))
                       : eng::LabelTTF::create(c.text, "Arial Rounded MT Bold", c.size);
    // Measured before the fit, which changes the font size and with it this width.
    const float width = label->renderedTextWidth();
    ASSERT_GT(width, 0) << c.text;
    game::fitLabelToWidth(label, c.maxWidth);
    if (c.boxWidth > 0) {
      // A label with dimensions is as wide as its box, whatever its line of
      // text: the box is what is compared, and the text wraps inside it
      // between words, at the largest size at which its widest word fits.
      const float byBox = c.boxWidth > c.maxWidth ? std::floor(c.size * c.maxWidth / c.boxWidth) : c.size;
      const float size = label->getFontSize();
      EXPECT_LE(size, byBox) << c.text;
      EXPECT_LE(widestWord(c.text, size), c.boxWidth) << c.text;
      if (size < byBox) {
        // One size larger must overflow the box, or the label was shrunk further than needed.
        EXPECT_GT(widestWord(c.text, size + 1), c.boxWidth) << c.text << ": the largest that fits";
      }
      EXPECT_EQ(label->getContentSize().width, c.boxWidth) << c.text;
    } else {
      // Rounded down to a whole size: a text 500 wide at size 80 with room for 400 would get 64. A
      // label that fits already keeps its size.
      const float expected = width > c.maxWidth ? std::floor(c.size * c.maxWidth / width) : c.size;
      EXPECT_EQ(label->getFontSize(), expected) << c.text;
      // Two percent of slack, because text width does not follow the font size exactly.
      EXPECT_LE(label->renderedTextWidth(), c.maxWidth * 1.02f) << c.text;
    }
  }
}

TEST(ScreenRegistry, FindsScreensByClassName) {
  GameHarness game;
  game.launch();
  const std::vector<std::string> names = game::registeredScreens();
  for (const char* name : {"Main_Screen", "Level_Screen"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    eng::Scene* scene = game::createScreenScene(name);
    ASSERT_NE(scene, nullptr) << name;
    EXPECT_EQ(scene->screenName(), name);
  }
  // An unknown name gives null, so callers have to check the result before they use it.
  EXPECT_EQ(game::createScreenScene("No_Such_Screen"), nullptr);
}

// --- Sounds after the way out ------------------------------------------------------------

namespace {

// Plays its own sounds late: a timer, an action sequence, a per-frame
// update; a touch takes the way out and sounds its press in the same call.
class LateVoiceProbe : public game::Screen {
 public:
  GAME_SCREEN(LateVoiceProbe)
  bool init() override {
    if (!Screen::init()) return false;
    finishEntry(0.1f);
    scheduleOnce(schedule_selector(LateVoiceProbe::lateVoice), 1.0f);
    runAction(eng::Sequence::create(eng::DelayTime::create(1.2f),
                                    game::SoundAction::create("drive it carefully .mp3", 0.5f)));
    return true;
  }
  void lateVoice(float) { eng::AudioEngine::instance().playEffect("let's drive the bus.mp3"); }
  void keyBackClicked() override { game::backKeyToMap(this, &Greeter::scene); }
  void ccTouchesBegan(const eng::TouchSet&) override {
    if (game::navigateToMap(this, &Greeter::scene)) eng::AudioEngine::instance().playEffect("pick the passenger .mp3");
  }

  // The next screen: greets in its init and again 0.3 s later.
  class Greeter : public game::Screen {
   public:
    GAME_SCREEN(Greeter)
    bool init() override {
      if (!Screen::init()) return false;
      eng::AudioEngine::instance().playEffect("hey there is a passenger .mp3");
      scheduleOnce(schedule_selector(Greeter::again), 0.3f);
      finishEntry(1.0f);
      return true;
    }
    void again(float) { eng::AudioEngine::instance().playEffect("tap on the passenger.mp3"); }
  };
};

}  // namespace

// Once a way out is taken (the back key, or a touch that sounds its own
// press) the screen's timers and actions still run but start no sound; the
// next screen's sounds play, during the transition too.
TEST(Leaving, NoSoundStartsOnAScreenAfterItsWayOut) {
  for (bool byTouch : {false, true}) {
    SCOPED_TRACE(byTouch ? "touch" : "back key");
    GameHarness::Options options;
    options.firstScene = &LateVoiceProbe::scene;
    GameHarness game(options);
    game.launch();
    game.advance(0.5);
    if (byTouch)
      game.tap({500, 400});
    else
      game.backKey();
    game.advance(2.0);
    EXPECT_EQ(game.played("pick the passenger .mp3"), byTouch);
    EXPECT_FALSE(game.played("let's drive the bus.mp3"));
    EXPECT_FALSE(game.played("drive it carefully .mp3"));
    EXPECT_TRUE(game.played("hey there is a passenger .mp3"));
    EXPECT_TRUE(game.played("tap on the passenger.mp3"));
    EXPECT_EQ(game.screenName(), "Greeter");
  }
  // Without a way out the same screen sounds both.
  GameHarness::Options options;
  options.firstScene = &LateVoiceProbe::scene;
  GameHarness game(options);
  game.launch();
  game.advance(2.0);
  EXPECT_TRUE(game.played("let's drive the bus.mp3"));
  EXPECT_TRUE(game.played("drive it carefully .mp3"));
}

// --- Banner room across a transition and nonsense texts ----------------------------------

// The host's banner room is its latest word: one sent while the transition
// holds both screens is applied by the screen that stays.
TEST(BannerRoom, AWordDuringATransitionReachesTheIncomingScreen) {
  for (int framesIn : {1, 20, 50}) {
    SCOPED_TRACE(framesIn);
    GameHarness game(probeFirst());
    game.launch();
    game.advance(1.1);
    game::navigateToMap(game.screenAs<FrameProbe>(), &FrameProbe::scene);
    game.frames(framesIn);
    game::scaleMyView("79");
    game.advance(1.7);
    ASSERT_NE(game.screenAs<FrameProbe>(), nullptr);
    EXPECT_EQ(game.transitions().size(), 1u);
    EXPECT_FLOAT_EQ(game.screen()->getScaleY(), 0.8f);
    EXPECT_EQ(game.screen()->getAnchorPoint(), eng::Vec2(0.5f, 1));
  }
}

// Texts outside 1..100 % either way change nothing; a valid text after any
// of them gives its exact scale.
TEST(BannerRoom, OutOfRangeTextsAreIgnoredAndValidOnesExact) {
  const struct {
    const char* nonsense;
    const char* valid;
    float scaleY;
  } cases[] = {{"2147483648", "-91", 0.9f}, {"99999999", "89", 0.9f}, {"-1", "49", 0.5f},
               {"100", "-101", 1.0f},       {"-103", "0", 0.01f},     {"-99999999999", "79", 0.8f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nonsense);
    GameHarness game(probeFirst());
    game.launch();
    game.advance(1.1);
    game::scaleMyView(c.nonsense);
    EXPECT_FALSE(IsScaleWithAnimation.load());
    EXPECT_EQ(ScalePixels.load(), 100.0f);
    game.advance(0.6);
    EXPECT_FLOAT_EQ(game.screen()->getScaleY(), 1.0f);
    game::scaleMyView(c.valid);
    game.advance(0.6);
    EXPECT_FLOAT_EQ(game.screen()->getScaleY(), c.scaleY);
  }
}

// --- One finger unless a screen asks for more ----------------------------------------------

namespace {
class MultiTouchProbe : public FrameProbe {
 public:
  GAME_SCREEN(MultiTouchProbe)
  bool init() override {
    if (!FrameProbe::init()) return false;
    game::demoClass::setMultiTouchOn(true);
    return true;
  }
};
}  // namespace

// A screen that asks for every finger has them; the next one starts with
// multi-touch off again (the host told "multitouchoff") and sees only the
// finger that began a hold.
TEST(MultiTouch, EveryScreenThatDoesNotAskStartsWithItOff) {
  GameHarness::Options options;
  options.firstScene = &MultiTouchProbe::scene;
  GameHarness game(options);
  game.launch();
  game.advance(1.1);
  EXPECT_TRUE(eng::Director::instance().isMultipleTouchEnabled());
  game::navigateToMap(game.screenAs<FrameProbe>(), &FrameProbe::scene);
  game.advance(2.2);
  ASSERT_EQ(game.screenName(), "FrameProbe");
  EXPECT_FALSE(eng::Director::instance().isMultipleTouchEnabled());
  ASSERT_GE(game.hostCallCount("multitouchoff"), 1);
  EXPECT_EQ(game.hostCalls().back().method, "multitouchoff");

  // Records the fingers it is handed.
  struct Fingers : eng::Layer {
    std::vector<int> ids;
    void ccTouchesBegan(const eng::TouchSet& t) override { note(t); }
    void ccTouchesMoved(const eng::TouchSet& t) override { note(t); }
    void ccTouchesEnded(const eng::TouchSet& t) override { note(t); }
    void note(const eng::TouchSet& t) {
      for (const eng::Touch* touch : t) ids.push_back(touch->getID());
    }
  };
  auto* fingers = eng::createAutoreleased<Fingers>();
  game.screen()->addChild(fingers);
  fingers->setTouchEnabled(true);
  game.touchDown({100, 100}, 1);
  game.touchDown({300, 300}, 2);
  game.touchMove({310, 310}, 2);
  game.touchUp({310, 310}, 2);
  game.touchMove({110, 110}, 1);
  game.touchUp({110, 110}, 1);
  EXPECT_EQ(fingers->ids, (std::vector<int>{1, 1, 1}));
}
