// Launch, the language choice, background and foreground, and the host bridge.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>

#include "app/demo_class.h"
#include "app/entry.h"
#include "app/globals.h"
#include "app/language.h"
#include "engine/audio/audio_decoder.h"
#include "engine/audio/desktop_backend.h"
#include "engine/audio/sound_loader.h"
#include "engine/core/file_utils.h"
#include "engine/core/notification_center.h"
#include "engine/director/director.h"
#include "engine/render/picture_loader.h"
#include "engine/render/texture.h"
#include "engine/scene/sprite.h"
#include "menus/main_screen.h"
#include "menus/preload.h"
#include "tests/support/game_harness.h"

using bbtest::GameHarness;
using eng::AudioEvent;

// The screen size is read from both My_ScreenSize and the director, so a launch that sets one and
// leaves the other behind fails here.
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
  // Two event kinds are flattened into one list of strings, so the comparison covers their order
  // relative to each other as well as their values. Other kinds are skipped. std::to_string prints
  // six decimals, hence "0.500000".
  for (const AudioEvent& e : game.audioEvents()) {
    if (e.kind == AudioEvent::Kind::MusicPlay) music.push_back("play " + e.file + (e.loop ? " loop" : ""));
    if (e.kind == AudioEvent::Kind::MusicVolume) music.push_back("volume " + std::to_string(e.value));
  }
  EXPECT_EQ(music, (std::vector<std::string>{"play ZBR_MainScreen.mp3 loop", "volume 0.500000", "volume 1.000000"}));
  ASSERT_EQ(game.hostCallArgs("call_multilang").size(), 1u);
}

TEST(Language, TableKeepsTheThreeEntriesWithALeadingBlank) {
  // This has to be an ASSERT: with a shorter table the fixed indexes below would read past its
  // end.
  ASSERT_EQ(game::kLanguageCodes.size(), 55u);
  EXPECT_EQ(game::kLanguageCodes[22], " hr");
  EXPECT_EQ(game::kLanguageCodes[31], " lv");
  EXPECT_EQ(game::kLanguageCodes[49], " th");
  // An unknown code gets 13, the same index as "en". "hr" also ends at 13, because the table holds
  // " hr" and the lookup does not trim; asked for with its blank, " hr" is found at 22. The empty
  // code falls back to 13 too.
  const struct {
    const char* code;
    int index;
  } cases[] = {{"ad", 0},  {"fr", 19}, {"en", 13}, {"zh", 54},  {"xx", 13},
               {"hr", 13}, {"lv", 13}, {"th", 13}, {" hr", 22}, {"", 13}};
  // The quotes around the code make a leading blank or an empty string visible in a failure
  // message.
  for (const auto& c : cases) EXPECT_EQ(game::languageIndexOf(c.code), c.index) << '"' << c.code << '"';
}

TEST(Language, LaunchChoosesAndReportsTheIndex) {
  // A stored index beats the device language when IsLocalAppLanguage is "true": device "fr" gives
  // 26 instead of 19. With "false" the stored 26 is ignored. The last row has the switch on but no
  // stored index, and the result is 0, not the 13 that the device's "en" would give.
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
    // The outer list holds the calls and the inner one the arguments of a call, so this equality
    // demands exactly one report, carrying the index as decimal text, such as "19".
    EXPECT_EQ(game.hostCallArgs("call_multilang"),
              (std::vector<std::vector<std::string>>{{std::to_string(c.expected)}}));
  }
}

TEST(Lifecycle, BackgroundSilencesAndForegroundRestoresTheSwitchesThatAreOn) {
  // The last two columns are the volumes after the return to the foreground. A switch at 0 must
  // keep its channel at 0, so restoring both volumes blindly would fail the second, third and
  // fourth rows.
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
    // Writing the globals directly does not touch the audio engine, so the volume is zeroed by
    // hand to match a switch that is off.
    if (!c.music) eng::AudioEngine::instance().setBackgroundMusicVolume(0);
    if (!c.effects) eng::AudioEngine::instance().setEffectsVolume(0);

    game.background();
    EXPECT_EQ(game.musicVolume(), 0.0f);
    EXPECT_EQ(game.effectsVolume(), 0.0f);
    EXPECT_FALSE(eng::Director::instance().isAnimating());
    // The count is taken after the pause, so it can be compared exactly: one frame slipping
    // through the ten calls below would change it.
    const uint64_t framesBefore = eng::Director::instance().getTotalFrames();
    game.frames(10);  // the host may still call; no frame runs
    EXPECT_EQ(eng::Director::instance().getTotalFrames(), framesBefore);

    game.foreground();
    EXPECT_EQ(game.musicVolume(), c.musicAfter);
    EXPECT_EQ(game.effectsVolume(), c.effectsAfter);
    // A restored volume alone would not prove there is still something to hear, so the track
    // itself is checked. The single entry for the file on the next line is the play made at
    // launch.
    ASSERT_TRUE(game.audio().music().has_value());
    EXPECT_EQ(game.soundsOf("ZBR_MainScreen.mp3").size(), 1u) << "the track is not restarted";
  }
}

TEST(Lifecycle, SecondRendererInitRestoresGLWithoutASecondLaunch) {
  GameHarness game;
  game.launch();
  game.frames(30);
  // The pointer is kept to show below that the very same scene is still running, not a rebuilt
  // title with the same name.
  eng::Scene* running = game.scene();
  // The posts are compared as a difference, so earlier ones made during the launch do not matter.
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
    // A lambda without captures converts to a plain function pointer, which lets each row carry
    // its own request.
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
    // back() on an empty list is undefined, so the test stops here if the request recorded
    // nothing. The newest entry is the one checked, since the earlier rows' calls stay in the
    // list.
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
  // Switching on first gives the second half something to undo; testing "off" alone would also
  // pass if the request did nothing and off was the starting state.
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
  for (const eng::HostCall& call : game.hostCalls())
    EXPECT_EQ(call.found, call.method == "call_multilang" || call.method == "multitouchoff") << call.method;
  EXPECT_EQ(LanguageID, 13) << "no device language: English";
}

TEST(BannerRoom, CallbackReadsTheLeadingIntegerPlusOne) {
  // pixels 0: the text is no word on the banner room (outside 1..100 %
  // either way) and changes nothing.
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
               {"-101", -100},
               {"-2", -1},
               {"-1", 0},
               {"100", 0},
               {"-102", 0},
               {"2147483648", 0},
               {"99999999999999999999", 0},
               {"-99999999999999999999", 0}};
  for (const auto& c : cases) {
    ScalePixels = 55;
    IsScaleWithAnimation = false;
    game::scaleMyView(c.text);
    EXPECT_EQ(ScalePixels.load(), c.pixels == 0 ? 55 : c.pixels) << c.text;
    EXPECT_EQ(IsScaleWithAnimation.load(), c.pixels != 0) << c.text;
  }
  resetGlobals();
}

// --- The staged launch -------------------------------------------------------------

namespace {

// The asset pack served by name, as the application package is on a device,
// noting the pictures read before and after the application was created.
class PackSource : public eng::AssetSource {
 public:
  // These are mutable because read() is const and still has to note names. The two lists are split
  // by whether the launch is in progress at the moment of the read.
  mutable std::vector<std::string> picturesReadBefore, picturesReadAfter;
  std::set<std::string> hidden;  // as if not in the package

  bool exists(const std::string& name) const override {
    // A hidden name is turned down before the disk is looked at, so the real file can stay in
    // place. Folders do not count as existing.
    return !hidden.count(name) && std::filesystem::is_regular_file(path(name));
  }
  Read read(const std::string& name, size_t maxBytes) const override {
    // The name is noted before the existence check, so asking for a missing picture leaves a trace
    // as well.
    if (name.ends_with(".png")) (game::isLaunching() ? picturesReadBefore : picturesReadAfter).push_back(name);
    if (!exists(name)) return {};
    std::ifstream in(path(name), std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The limit is checked after the whole file is in memory. A file of exactly maxBytes still
    // passes; one byte more returns no data.
    if (data.size() > maxBytes) return {Read::Status::Unreadable, {}, "too large"};
    return {Read::Status::Ok, std::move(data), ""};
  }

 private:
  static std::string path(const std::string& name) { return std::string(BB_ASSET_PACK_DIR) + "/" + name; }
};

// A game whose pack comes through a PackSource (after the test's own folder),
// for the test's length; the picture loader runs again at the end.
struct PackedGame {
  GameHarness game;
  std::shared_ptr<PackSource> source = std::make_shared<PackSource>();
  PackedGame() {
    // The game is a member and so is already built when this body runs, which is why its writable
    // folder can be used here.
    eng::FileUtils::instance().setSearchPaths({game.writableDir() + "/test_assets"});
    eng::FileUtils::instance().setAssetSource(source);
  }
  ~PackedGame() {
    // The loader is one shared instance, and a failed ASSERT leaves a test before it can resume
    // the loader itself. Doing it here covers that exit, and also the test that never resumes it.
    eng::PictureLoader::instance().setPaused(false);
    eng::FileUtils::instance().setAssetSource(nullptr);
  }
};

}  // namespace

TEST(StagedLaunch, FramesStayBlankUntilTheTitlesPicturesAreDecodedThenTheFirstFrameBuildsIt) {
  PackedGame packed;
  GameHarness& game = packed.game;
  eng::PictureLoader::instance().setPaused(true);  // no decode gets done yet
  // The high limit keeps the wait from giving up, so the frames below stay blank because the
  // pictures are not ready.
  game::setLaunchWaitLimit(3600);
  game::rendererInit(1024, 768);
  ASSERT_TRUE(game::isLaunching());
  EXPECT_FALSE(packed.source->picturesReadBefore.empty()) << "the title's pictures are queued at once";

  // Blank frames: no game time, no scene, no launch; the back key stays the host's.
  EXPECT_FALSE(game::keyDown(4));
  game.frames(3);
  EXPECT_TRUE(game::isLaunching());
  EXPECT_EQ(game.scene(), nullptr);
  EXPECT_EQ(eng::Director::instance().getTotalFrames(), 0u);
  EXPECT_EQ(game.hostCallCount("call_multilang"), 0);

  eng::PictureLoader::instance().setPaused(false);
  // The loader has to be resumed first, or the wait would have nothing to finish it. The wait
  // itself does not build the title; the next frame does.
  EXPECT_TRUE(game::waitForLaunch());
  game.frames(1);
  EXPECT_FALSE(game::isLaunching());
  EXPECT_EQ(game.screenName(), "Main_Screen");
  EXPECT_EQ(eng::Director::instance().getTotalFrames(), 1u) << "the frame that built the title is the game's first";
  // Comparing with an empty list instead of calling empty() makes a failure print the names of the
  // offending pictures.
  EXPECT_EQ(packed.source->picturesReadAfter, std::vector<std::string>{})
      << "every picture of the title was decoded ahead, none on the main thread";
  EXPECT_EQ(game.warnings(), std::vector<std::string>{});
  ASSERT_NE(game.screenAs<Main_Screen>(), nullptr);
  EXPECT_NE(game.screenAs<Main_Screen>()->bus()->getTexture(), nullptr);
}

TEST(StagedLaunch, AWaitThatGivesUpBuildsTheTitleWithThePicturesDecodedWhenAskedFor) {
  PackedGame packed;
  GameHarness& game = packed.game;
  eng::PictureLoader::instance().setPaused(true);  // a decode that never comes
  game::setLaunchWaitLimit(0);
  game::rendererInit(1024, 768);
  EXPECT_FALSE(game::waitForLaunch()) << "gives up rather than hang";
  // The loader is still paused here, so the title can get its pictures only by having them decoded
  // while it is being built.
  game.frames(1);
  EXPECT_EQ(game.screenName(), "Main_Screen");
  EXPECT_EQ(eng::Director::instance().getTotalFrames(), 1u);
  EXPECT_FALSE(packed.source->picturesReadAfter.empty()) << "the pictures not ready were decoded on demand";
  ASSERT_NE(game.screenAs<Main_Screen>()->bus()->getTexture(), nullptr);
  // The sprite must take its size from the picture even though that arrived late; a size left at
  // zero would show up here.
  EXPECT_EQ(game.screenAs<Main_Screen>()->bus()->getContentSize().width,
            game.screenAs<Main_Screen>()->bus()->getTexture()->width());
  EXPECT_EQ(game.warnings(), std::vector<std::string>{});
}

// A host told to stop (a signal) gives up the wait at once: the wait asks
// whether to stop between short slices rather than after the whole limit.
TEST(StagedLaunch, TheWaitForTheDecodesEndsWhenTheHostStops) {
  PackedGame packed;
  eng::PictureLoader::instance().setPaused(true);  // a decode that never comes
  game::setLaunchWaitLimit(3600);
  game::rendererInit(1024, 768);
  int asked = 0;
  EXPECT_FALSE(game::waitForLaunch([&asked] { return ++asked == 3; }));
  EXPECT_EQ(asked, 3);
  EXPECT_TRUE(game::isLaunching()) << "nothing was launched";
  EXPECT_EQ(packed.game.scene(), nullptr);
  eng::PictureLoader::instance().setPaused(false);
  EXPECT_TRUE(game::waitForLaunch([] { return false; }));
}

TEST(StagedLaunch, AMissingOrBrokenTitlePictureGivesOneWarningAndAnEmptySprite) {
  // The warning column is a fragment to search for. The missing case pins the wording; the broken
  // case asks just for the file name.
  const struct {
    const char* what;
    bool broken;  // else missing
    const char* warning;
  } cases[] = {{"missing", false, "file not found: \"VIew3_Bus.png\""}, {"broken", true, "VIew3_Bus.png"}};
  for (const auto& c : cases) {
    PackedGame packed;
    GameHarness& game = packed.game;
    // The damaged copy goes into the test's own folder, which is searched ahead of the pack, and
    // so shadows the good picture. The missing case hides the pack's copy instead.
    if (c.broken)
      game.writeAsset("VIew3_Bus.png", {0x89, 'P', 'N', 'G', 0, 1, 2, 3});
    else
      packed.source->hidden.insert("VIew3_Bus.png");
    game.launch();
    game.frames(2);
    ASSERT_EQ(game.screenName(), "Main_Screen") << c.what;
    EXPECT_EQ(game.screenAs<Main_Screen>()->bus()->getTexture(), nullptr) << c.what;
    EXPECT_EQ(game.screenAs<Main_Screen>()->bus()->getContentSize(), eng::Size(0, 0)) << c.what;
    // Two frames have run by now, so a warning repeated per frame or per use would push the count
    // above one. The ASSERT also guards the [0] below.
    ASSERT_EQ(game.warnings().size(), 1u) << c.what;
    EXPECT_NE(game.warnings()[0].find(c.warning), std::string::npos) << game.warnings()[0];
  }
}

TEST(StagedLaunch, TheBackgroundWhileLaunchingHoldsTheTitleBackUntilTheForeground) {
  {
    // Frames asked in the background (a desktop host) launch nothing.
    GameHarness game;
    game::rendererInit(1024, 768);
    game::onPause();
    // The result is ignored, since either answer is acceptable: what matters is that the frames
    // after it build no scene while the game is paused.
    game::waitForLaunch();
    game.frames(3);
    EXPECT_EQ(game.scene(), nullptr);
    game::onResume();
    game.frames(1);
    EXPECT_EQ(game.screenName(), "Main_Screen");
    EXPECT_EQ(game.musicVolume(), 1.0f) << "the music is heard";
  }
  {
    // A host that launches it meanwhile gets a title that is in the background.
    GameHarness game;
    game::rendererInit(1024, 768);
    game::onPause();
    game::waitForLaunch();
    // finishLaunch() builds the title without waiting for a frame. The earlier pause must then be
    // applied to what it started, or the music would sound in the background.
    ASSERT_TRUE(game::finishLaunch());
    EXPECT_FALSE(eng::Director::instance().isAnimating());
    EXPECT_EQ(game.musicVolume(), 0.0f);
    game::onResume();
    EXPECT_TRUE(eng::Director::instance().isAnimating());
  }
}

// The launch names the title's sounds and the music in one go, so none is
// dropped and queued again; the title, built while the worker has not
// reached its looping bus sound yet, starts that sound once the worker has
// decoded it and reads no sound file itself.
TEST(StagedLaunch, TheTitlesSoundsAreDecodedOnceOnTheWorkerNeverOnTheMainThread) {
  GameHarness game;
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  eng::AudioEngine& audio = eng::AudioEngine::instance();
  audio.setBackend(std::make_unique<eng::DesktopAudioBackend>());
  auto& backend = static_cast<eng::DesktopAudioBackend&>(audio.backend());
  eng::SoundLoader& loader = eng::SoundLoader::instance();
  loader.setPaused(true);  // the worker is late
  struct Restore {
    ~Restore() {
      eng::SoundLoader::instance().setPaused(false);
      eng::AudioEngine::instance().setBackend(nullptr);
      eng::SoundLoader::instance().dropUntaken();
      unsetenv("SDL_AUDIODRIVER");
    }
  } restore;
  game::setLaunchWaitLimit(0);
  const uint64_t readHere = eng::soundFilesReadOnThisThread();

  game::rendererInit(1024, 768);
  std::vector<std::string> named = game::soundsOfScreen("01_title");
  for (const std::string& s : game::soundsOfScreen("00_launch")) named.push_back(s);
  for (const std::string& s : named)
    EXPECT_TRUE(loader.has(eng::FileUtils::instance().fullPathForFilename(s))) << s << " queued at launch";
  ASSERT_TRUE(game::finishLaunch());
  EXPECT_EQ(game.screenName(), "Main_Screen");
  unsigned bus = 0;
  for (const eng::AudioEvent& e : game.audioEvents())
    if (e.kind == eng::AudioEvent::Kind::EffectPlay && e.file == "bus start.mp3") bus = e.id;
  ASSERT_NE(bus, 0u);
  EXPECT_TRUE(audio.isEffectPlaying(bus));
  EXPECT_FALSE(backend.isMixing(bus)) << "waits for the worker";

  loader.setPaused(false);
  ASSERT_TRUE(loader.waitUntilIdle(std::chrono::steady_clock::now() + std::chrono::hours(1)));
  game.frames(1);
  EXPECT_TRUE(backend.isMixing(bus)) << "started by the frame after its decode";
  EXPECT_TRUE(backend.isMusicMixing());
  EXPECT_EQ(eng::soundFilesReadOnThisThread(), readHere) << "no sound file read on the main thread";
  EXPECT_EQ(game.warnings(), std::vector<std::string>{});
}
