// Launch, the language choice, background and foreground, and the host bridge.
#include <gtest/gtest.h>

#include "app/demo_class.h"
#include "app/entry.h"
#include "app/globals.h"
#include "app/language.h"
#include "engine/core/notification_center.h"
#include "engine/director/director.h"
#include "tests/support/game_harness.h"

using bbtest::GameHarness;
using eng::AudioEvent;

TEST(Launch, StartsTheMusicAndRunsTheTitleScreen) {
  GameHarness game;
  game.launch();
  game.frames(1);
  EXPECT_EQ(game.screenName(), "Main_Screen");
  EXPECT_EQ(My_ScreenSize, eng::Size(1024, 768));
  EXPECT_EQ(eng::Director::instance().getWinSize(), eng::Size(1024, 768));
  EXPECT_DOUBLE_EQ(eng::Director::instance().getAnimationInterval(), 1.0 / 60);
  EXPECT_FALSE(eng::Director::instance().isDisplayStats());

  // Music looping at 0.5, then the title screen's switch sets 1.0.
  std::vector<std::string> music;
  for (const AudioEvent& e : game.audioEvents()) {
    if (e.kind == AudioEvent::Kind::MusicPlay) music.push_back("play " + e.file + (e.loop ? " loop" : ""));
    if (e.kind == AudioEvent::Kind::MusicVolume) music.push_back("volume " + std::to_string(e.value));
  }
  EXPECT_EQ(music, (std::vector<std::string>{"play ZBR_MainScreen.mp3 loop", "volume 0.500000", "volume 1.000000"}));
  ASSERT_EQ(game.hostCallArgs("call_multilang").size(), 1u);
}

TEST(Language, TableKeepsTheThreeEntriesWithALeadingBlank) {
  ASSERT_EQ(game::kLanguageCodes.size(), 55u);
  EXPECT_EQ(game::kLanguageCodes[22], " hr");
  EXPECT_EQ(game::kLanguageCodes[31], " lv");
  EXPECT_EQ(game::kLanguageCodes[49], " th");
  const struct {
    const char* code;
    int index;
  } cases[] = {{"ad", 0},  {"fr", 19}, {"en", 13}, {"zh", 54},  {"xx", 13},
               {"hr", 13}, {"lv", 13}, {"th", 13}, {" hr", 22}, {"", 13}};
  for (const auto& c : cases) EXPECT_EQ(game::languageIndexOf(c.code), c.index) << '"' << c.code << '"';
}

TEST(Language, LaunchChoosesAndReportsTheIndex) {
  const struct {
    const char* device;
    std::vector<std::pair<std::string, std::string>> settings;
    int expected;
  } cases[] = {
      {"fr", {}, 19},
      {"en", {}, 13},
      {"xx", {}, 13},
      {"hr", {}, 13},
      {"fr", {{"IsLocalAppLanguage", "true"}, {"MyMultiLanguageID", "26"}}, 26},
      {"fr", {{"IsLocalAppLanguage", "false"}, {"MyMultiLanguageID", "26"}}, 19},
      {"en", {{"IsLocalAppLanguage", "true"}}, 0},
  };
  for (const auto& c : cases) {
    GameHarness game({.deviceLanguage = c.device, .settings = c.settings});
    game.launch();
    EXPECT_EQ(LanguageID, c.expected) << c.device;
    EXPECT_EQ(game.hostCallArgs("call_multilang"),
              (std::vector<std::vector<std::string>>{{std::to_string(c.expected)}}));
  }
}

TEST(Lifecycle, BackgroundSilencesAndForegroundRestoresTheSwitchesThatAreOn) {
  const struct {
    int music, effects;
    float musicAfter, effectsAfter;
  } cases[] = {{1, 1, 1.0f, 1.0f}, {0, 1, 0.0f, 1.0f}, {1, 0, 1.0f, 0.0f}, {0, 0, 0.0f, 0.0f}};
  for (const auto& c : cases) {
    GameHarness game;
    game.launch();
    game.frames(1);
    music = c.music;
    effects = c.effects;
    if (!c.music) eng::AudioEngine::instance().setBackgroundMusicVolume(0);
    if (!c.effects) eng::AudioEngine::instance().setEffectsVolume(0);

    game.background();
    EXPECT_EQ(game.musicVolume(), 0.0f);
    EXPECT_EQ(game.effectsVolume(), 0.0f);
    EXPECT_FALSE(eng::Director::instance().isAnimating());
    const uint64_t framesBefore = eng::Director::instance().getTotalFrames();
    game.frames(10);  // the host may still call; no frame runs
    EXPECT_EQ(eng::Director::instance().getTotalFrames(), framesBefore);

    game.foreground();
    EXPECT_EQ(game.musicVolume(), c.musicAfter);
    EXPECT_EQ(game.effectsVolume(), c.effectsAfter);
    ASSERT_TRUE(game.audio().music().has_value());
    EXPECT_EQ(game.soundsOf("ZBR_MainScreen.mp3").size(), 1u) << "the track is not restarted";
  }
}

TEST(Lifecycle, SecondRendererInitRestoresGLWithoutASecondLaunch) {
  GameHarness game;
  game.launch();
  game.frames(30);
  eng::Scene* running = game.scene();
  const int posted = eng::NotificationCenter::instance().postCount("event_come_to_foreground");

  game::rendererInit(1024, 768);
  game.frames(1);
  EXPECT_EQ(eng::NotificationCenter::instance().postCount("event_come_to_foreground"), posted + 1);
  EXPECT_EQ(game.scene(), running);
  EXPECT_EQ(game.hostCallCount("call_multilang"), 1);
  EXPECT_EQ(game.soundsOf("ZBR_MainScreen.mp3").size(), 1u);
}

TEST(HostBridge, RequestsNameTheirJavaMethods) {
  GameHarness game;
  const struct {
    void (*request)();
    const char* className;
    const char* method;
    const char* signature;
    std::vector<std::string> args;
  } cases[] = {
      {[] { game::demoClass::PavoPromotion_HideMoreButton(); },
       "org/busbuddies/app/BusBuddiesActivity",
       "hideMore",
       "()Lorg/busbuddies/app/BusBuddiesActivity;",
       {}},
      {[] { game::demoClass::ShowFullScreenAd(); },
       "org/busbuddies/engine/GameActivity",
       "showInterstitialAd",
       "()V",
       {}},
      {[] { game::demoClass::My_LanguageCodeIs(13); },
       "org/busbuddies/app/BusBuddiesActivity",
       "call_multilang",
       "(Ljava/lang/String;)V",
       {"13"}},
      {[] { game::demoClass::Open_Share_Sheet(); },
       "org/busbuddies/app/AndroidJNI",
       "SaveImageAndroidJNI",
       "(Ljava/lang/String;)V",
       {"Image_Save.png"}},
      {[] { game::demoClass::setMultiTouchOn(true); },
       "org/busbuddies/engine/GameGLSurfaceView",
       "multitouchon",
       "()V",
       {}},
      {[] { game::demoClass::setMultiTouchOn(false); },
       "org/busbuddies/engine/GameGLSurfaceView",
       "multitouchoff",
       "()V",
       {}},
  };
  for (const auto& c : cases) {
    c.request();
    ASSERT_FALSE(game.hostCalls().empty());
    const eng::HostCall& call = game.hostCalls().back();
    EXPECT_EQ(call.className, c.className);
    EXPECT_EQ(call.method, c.method);
    EXPECT_EQ(call.signature, c.signature);
    EXPECT_EQ(call.args, c.args);
    EXPECT_TRUE(call.found);
  }
}

TEST(HostBridge, MultiTouchRequestAlsoSwitchesTheDirector) {
  GameHarness game;
  game::demoClass::setMultiTouchOn(true);
  EXPECT_TRUE(eng::Director::instance().isMultipleTouchEnabled());
  game::demoClass::setMultiTouchOn(false);
  EXPECT_FALSE(eng::Director::instance().isMultipleTouchEnabled());
}

TEST(HostBridge, AHostLackingAMethodMakesItsCallsSilentNoOps) {
  GameHarness game;
  game.setHostMissing("hideMore");
  game.setHostMissing("getCurrentLanguage");
  game.launch();
  game.advance(9);
  EXPECT_EQ(game.screenName(), "Main_Screen");
  ASSERT_EQ(game.hostCallCount("hideMore"), 1);
  for (const eng::HostCall& call : game.hostCalls()) EXPECT_EQ(call.found, call.method == "call_multilang");
  EXPECT_EQ(LanguageID, 13) << "no device language: English";
}

TEST(BannerRoom, CallbackReadsTheLeadingIntegerPlusOne) {
  const struct {
    const char* text;
    float pixels;
  } cases[] = {{"89", 90},
               {"-91", -90},
               {"99", 100},
               {"0", 1},
               {"abc", 1},
               {"  12px", 13},
               {"+7", 8},
               {"99999999999999999999", 2147483648.0f},
               {"-99999999999999999999", -2147483647.0f}};
  for (const auto& c : cases) {
    IsScaleWithAnimation = false;
    game::scaleMyView(c.text);
    EXPECT_EQ(ScalePixels.load(), c.pixels) << c.text;
    EXPECT_TRUE(IsScaleWithAnimation.load());
  }
  resetGlobals();
}
