// The title screen through the harness: timeline, buttons, title press, back
// key and the title by language.
#include "menus/main_screen.h"

#include <gtest/gtest.h>

#include "app/globals.h"
#include "engine/director/director.h"
#include "engine/scene/label.h"
#include "engine/scene/menu.h"
#include "engine/scene/particle_system.h"
#include "engine/skeleton/skeleton_node.h"
#include "tests/support/game_harness.h"

using bbtest::GameHarness;

namespace {

// googletest creates a new fixture for each TEST_F, so each test starts from its own launched
// game, one frame into the title.
struct TitleScreenTest : ::testing::Test {
  GameHarness game;
  void SetUp() override {
    game.launch();
    game.frames(1);
  }
  Main_Screen* title() const { return game.screenAs<Main_Screen>(); }
  // The cast yields null when no node has the tag or the node is not a picture button. Callers use
  // the result unchecked, so they must ask for a tag that is on the screen at that moment.
  eng::MenuItemImage* item(int tag) const { return dynamic_cast<eng::MenuItemImage*>(game.findByTag(tag)); }
  // The tests compare the position of the enclosing menu, because that is the node placed on the
  // screen; the item's own position is relative to it.
  eng::Node* menuOf(int tag) const { return item(tag)->getParent(); }
  // The menus and the title are in place once the title entry (8.5 s) is done.
  void untilIdle() { game.advanceTo(10.6); }
};

}  // namespace

TEST_F(TitleScreenTest, InputStaysOffUntilTheTitleEntryAt8_5Seconds) {
  ASSERT_NE(title(), nullptr);
  EXPECT_EQ(game.hostCallCount("hideMore"), 1);
  ASSERT_EQ(game.soundsOf("bus start.mp3").size(), 1u);
  EXPECT_TRUE(game.soundsOf("bus start.mp3")[0].loop);

  game.advanceTo(8.35);  // the three frames of tap and back key end before 8.5 s
  EXPECT_FALSE(title()->isTouchEnabled());
  EXPECT_FALSE(title()->isKeypadEnabled());
  game.tap(title()->title());  // a title press before 8.5 s does nothing
  // An accepted press would start the squash, so zero running actions shows that it was ignored.
  EXPECT_EQ(title()->title()->numberOfRunningActions(), 0u);
  game.backKey();
  EXPECT_FALSE(game.ended());
  EXPECT_FALSE(title()->isKeypadEnabled());
  // An accepted back key stops the effects, so the bus still being heard is a second sign that the
  // key did nothing.
  EXPECT_TRUE(game.soundsOf("bus start.mp3")[0].playing());

  game.advanceTo(8.55);
  EXPECT_TRUE(title()->isTouchEnabled());
  EXPECT_TRUE(title()->isKeypadEnabled());
  const eng::RecordedSound busSound = game.soundsOf("bus start.mp3")[0];
  EXPECT_EQ(busSound.end, eng::RecordedSound::End::Stopped);
  // The stop may be recorded up to two frames, about 0.033 s, away from 8.5 s.
  EXPECT_NEAR(busSound.stop, 8.5, 2.0 / 60);
}

TEST_F(TitleScreenTest, BusDrivesInTwiceAndStopsAt9Seconds) {
  // The rows are in time order because one game is moved forward through them. At 5.98 s the bus
  // is at 1400, beyond the 1024-wide screen; at 7.5 s it is back near the left edge for its second
  // run. The 12.0 row repeats 550 to show that it stays parked.
  const struct {
    double at;
    float x;
  } route[] = {{3.0, 450}, {5.98, 1400}, {7.5, 75}, {9.05, 550}, {12.0, 550}};
  for (const auto& r : route) {
    game.advanceTo(r.at);
    // The tolerance of 12 allows for the distance covered between frames, while the height must
    // match because the bus does not move vertically.
    EXPECT_NEAR(title()->bus()->getPositionX(), r.x, 12) << "at " << r.at;
    EXPECT_FLOAT_EQ(title()->bus()->getPositionY(), 200);
  }
}

TEST_F(TitleScreenTest, MenusAndTitleAreInPlaceAt10_5Seconds) {
  untilIdle();
  EXPECT_EQ(menuOf(Main_Screen::kSoundTag)->getPosition(), eng::Vec2(80, 680));
  EXPECT_EQ(menuOf(Main_Screen::kPlayTag)->getPosition(), eng::Vec2(530, 255));
  EXPECT_EQ(title()->title()->getPosition(), eng::Vec2(512, 530));
  // The rocking is checked by the presence of a running action, not by an angle, which would
  // depend on the moment of sampling.
  EXPECT_GT(title()->title()->numberOfRunningActions(), 0u) << "the title rocks";
  EXPECT_NEAR(item(Main_Screen::kPlayTag)->getScale(), 1.0f, 0.11f) << "Play popped up";
}

TEST_F(TitleScreenTest, CompositionOfTheBus) {
  const std::vector<eng::SkeletonAnimation*> characters = game.findAllOf<eng::SkeletonAnimation>();
  // The count is checked first, since the loop below would pass without testing anything if no
  // character were found.
  ASSERT_EQ(characters.size(), 5u);
  for (eng::SkeletonAnimation* c : characters) {
    EXPECT_EQ(c->getParent(), title()->bus());
    EXPECT_EQ(c->getTag(), Main_Screen::kPassengerTag);
    EXPECT_FLOAT_EQ(c->timeScale, 0.4f);
    // One skeleton differs from the others: the driver has its own animation name and is partly
    // transparent, at 150 of 255.
    const bool driver = c->skeletonName() == "cap_driver";
    EXPECT_EQ(c->currentAnimationName(1), driver ? "happy_bus_runtime" : "Happy");
    EXPECT_EQ(c->getOpacity(), driver ? 150 : 255);
  }
  EXPECT_EQ(game.findAllByPicture("VIew3_Tyre.png").size(), 2u);
  // The anchor is the middle of the bottom edge, so the height of 200 tested for the drive is
  // where the bus's lower edge sits.
  EXPECT_EQ(title()->bus()->getAnchorPoint(), eng::Vec2(0.5f, 0));
  // Direct children only; the five characters above are among these eleven.
  EXPECT_EQ(title()->bus()->getChildren().size(), 11u);
}

TEST_F(TitleScreenTest, SoundButtonSwitchesTheMusic) {
  untilIdle();
  // The order of the rows matters: music starts switched on, so the first press turns it off and
  // the second turns it on again.
  const struct {
    int musicAfter;
    float volume;
    const char* picture;
  } presses[] = {{0, 0.0f, "MainScrren_Sound_Off.png"}, {1, 1.0f, "MainScrren_Sound_On.png"}};
  int press = 0;
  for (const auto& p : presses) {
    game.tap(item(Main_Screen::kSoundTag));
    ++press;
    EXPECT_EQ(music, p.musicAfter);
    EXPECT_EQ(game.musicVolume(), p.volume);
    EXPECT_EQ(item(Main_Screen::kSoundTag)->pictureName(), p.picture);
    // The click is counted in total, 1 and then 2, so it must also sound on the press that
    // silences the music.
    EXPECT_EQ(game.soundsOf("other button.mp3").size(), static_cast<size_t>(press));
    ASSERT_TRUE(game.audio().music().has_value()) << "the music keeps playing silently";
    game.advance(2.0);
  }
}

TEST_F(TitleScreenTest, PlayBurstsThenRoundFadesToTheMapOnce) {
  untilIdle();
  // The pointer is fetched before the press and reused, because the press changes the tag and a
  // new search for kPlayTag would find nothing.
  eng::MenuItemImage* play = item(Main_Screen::kPlayTag);
  const eng::Vec2 playMenu = play->getParent()->getPosition();
  game.tap(play);
  const double pressed = game.time();
  game.tap(play);  // a second quick press matches no button any more
  EXPECT_EQ(play->getTag(), Main_Screen::kPlayPressedTag);
  EXPECT_FALSE(title()->isTouchEnabled());
  // The first of the two calls was made when the title opened, the second by this press.
  EXPECT_EQ(game.hostCallCount("hideMore"), 2);
  EXPECT_EQ(game.soundsOf("particle.mp3").size(), 1u);
  std::vector<eng::ParticleSystem*> bursts = game.findAllOf<eng::ParticleSystem>();
  ASSERT_EQ(bursts.size(), 1u);
  EXPECT_EQ(bursts[0]->pictureName(), "Tool_Completion_Particle.plist");
  EXPECT_EQ(bursts[0]->getZOrder(), 10000);
  EXPECT_EQ(bursts[0]->getPosition(), playMenu);

  // Three seconds cover the half-second delay and the one-second fade, 1.5 s together, so the new
  // screen is in place for the last check.
  game.advanceTo(pressed + 3.0);
  ASSERT_EQ(game.transitions().size(), 1u);
  EXPECT_EQ(game.transitions()[0].kind, "round-fade");
  EXPECT_FLOAT_EQ(game.transitions()[0].duration, 1.0f);
  EXPECT_EQ(game.transitions()[0].to, "Level_Screen");
  // 30 frames after the press's frame (events carry the time at the start of
  // their frame, one frame before game.time() after it), not 29.
  EXPECT_NEAR(game.transitions()[0].at, pressed - bbtest::kFrame + 0.5, 0.5 / 60);
  EXPECT_EQ(game.screenName(), "Level_Screen");
}

TEST_F(TitleScreenTest, TitlePressSquashesTheTitleAndLocksTouchesFor3Seconds) {
  untilIdle();
  eng::Sprite* t = title()->title();
  game.tap({1000, 100});  // outside the title: nothing
  EXPECT_TRUE(title()->isTouchEnabled());

  // A touch down without a release is enough to start both the squash and the lock.
  game.touchDown(t->getPosition());
  const double pressed = game.time();
  EXPECT_FALSE(title()->isTouchEnabled());
  // The squash is sampled at its smallest, 0.8 on both axes, and again at 1.05 s when the scale
  // must be back at exactly 1.
  game.advanceTo(pressed + 0.2);
  EXPECT_NEAR(t->getScaleX(), 0.8f, 0.02f);
  EXPECT_NEAR(t->getScaleY(), 0.8f, 0.02f);
  game.advanceTo(pressed + 1.05);
  EXPECT_FLOAT_EQ(t->getScaleX(), 1.0f);
  EXPECT_FLOAT_EQ(t->getScaleY(), 1.0f);
  // The lock outlasts the squash by about two seconds; the samples at 2.9 and 3.1 s bracket its
  // end.
  game.advanceTo(pressed + 2.9);
  EXPECT_FALSE(title()->isTouchEnabled());
  game.advanceTo(pressed + 3.1);
  EXPECT_TRUE(title()->isTouchEnabled());
}

TEST_F(TitleScreenTest, BackKeyStopsTheEffectsAndEndsTheGame) {
  untilIdle();
  game.backKey();
  EXPECT_TRUE(game.ended());
  EXPECT_TRUE(game.audio().playingEffects().empty());
  // An empty list of playing effects could also mean that they had run out by themselves, so the
  // event log is searched for the stop request.
  bool stoppedAll = false;
  for (const eng::AudioEvent& e : game.audioEvents()) stoppedAll |= e.kind == eng::AudioEvent::Kind::EffectStopAll;
  EXPECT_TRUE(stoppedAll);
}

TEST(TitleByLanguage, PictureOrLabelledBox) {
  // Device "hr" is not matched and falls back to the English picture, while stored index 22
  // reaches the entry itself and gets the box with labels. Index 0 gets the box as well.
  const struct {
    const char* device;
    std::vector<std::pair<std::string, std::string>> settings;
    const char* picture;
  } cases[] = {
      {"en", {}, "Main_title.png"},
      {"fr", {}, "French.png"},
      {"hr", {}, "Main_title.png"},
      {"en", {{"IsLocalAppLanguage", "true"}, {"MyMultiLanguageID", "0"}}, "Main_box.png"},
      {"en", {{"IsLocalAppLanguage", "true"}, {"MyMultiLanguageID", "22"}}, "Main_box.png"},
      {"en", {{"IsLocalAppLanguage", "true"}, {"MyMultiLanguageID", "54"}}, "Chinese(simplified).png"},
  };
  for (const auto& c : cases) {
    GameHarness game({.deviceLanguage = c.device, .settings = c.settings});
    game.launch();
    auto* screen = game.screenAs<Main_Screen>();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->title()->pictureName(), c.picture) << c.device << " " << LanguageID;
    // No frame has run since the launch, so the title is still at its start, 1000 above its final
    // height of 530.
    EXPECT_EQ(screen->title()->getPosition(), eng::Vec2(512, 1530));
    const std::vector<eng::LabelTTF*> labels = game.findAllOf<eng::LabelTTF>();
    // Wrapped in a std::string so that the text is compared; two plain char pointers would compare
    // addresses.
    if (std::string(c.picture) != "Main_box.png") {
      EXPECT_TRUE(labels.empty());
      continue;
    }
    ASSERT_EQ(labels.size(), 6u);
    // Each text appears twice in a row, so indexes 0 and 1 are one pair, 2 and 3 the next, 4 and 5
    // the last.
    const char* texts[] = {"Bus", "Bus", "Buddies", "Buddies", "Fun Activities", "Fun Activities"};
    for (size_t i = 0; i < labels.size(); ++i) {
      EXPECT_EQ(labels[i]->getParent(), screen->title());
      EXPECT_EQ(labels[i]->getString(), texts[i]);
      EXPECT_EQ(labels[i]->getZOrder(), 30);
      // The first four labels may be 530 wide and the last two 400, with 2% to spare: 540.6 and
      // 408.
      EXPECT_LE(labels[i]->renderedTextWidth(), (i < 4 ? 530 : 400) * 1.02f);
    }
    EXPECT_EQ(labels[0]->getFontName(), "Marker Felt");
    EXPECT_EQ(labels[1]->getColor(), (eng::Color3B{251, 248, 35}));
  }
}
