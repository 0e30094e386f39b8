// The settings panel through the harness, on a bare activity: its row, the
// unfold/fold timing, the switches, the map button and share.
#include "menus/setting_panel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/globals.h"
#include "engine/core/file_utils.h"
#include "engine/core/safe_file.h"
#include "engine/director/director.h"
#include "engine/host/host_bridge.h"
#include "engine/render/image.h"
#include "engine/render/picture_loader.h"
#include "engine/scene/menu.h"
#include "engine/scene/scene.h"
#include "frame/transition.h"
#include "tests/map/map_test_util.h"
#include "tests/map/panel_host.h"
#include "tests/support/game_harness.h"

using bbtest::GameHarness;
using maptest::PanelHost;

namespace {

// Steps a game frame by frame with the settings panel on a bare screen, taps the panel's items,
// and reads the result from item positions, pictures, the music and effects globals, sounds,
// transitions and host calls. Fixture tests begin with input already on, while table tests build a
// new game for each case so that no state carries over. The share tests also look at the picture
// file on disk and at the moment the host is asked. The last one goes through the real map and an
// activity instead of the bare screen.
constexpr int kRowTags[] = {SettingPanel::kMapTag, SettingPanel::kMusicTag, SettingPanel::kEffectsTag,
                            SettingPanel::kShareTag};

// The settings are name and value strings for the host and must be in the options before the
// harness is constructed; the default is none.
GameHarness::Options hostOptions(std::vector<std::pair<std::string, std::string>> settings = {}) {
  GameHarness::Options options;
  options.firstScene = &PanelHost::scene;
  options.settings = std::move(settings);
  return options;
}

struct PanelTest : ::testing::Test {
  PanelTest() : game(hostOptions()) {}
  void SetUp() override {
    game.launch();
    // The host screen's entry lock lasts 1 s, so a tap sent before this point would not test the
    // panel.
    game.advanceTo(1.05);
    panel_ = game.screenAs<PanelHost>()->panel;
  }
  // Kept from the start: once a transition runs the host is no longer the running screen.
  SettingPanel* panel() const { return panel_; }
  eng::MenuItemImage* item(int tag) const { return panel()->getItem(tag); }
  // Presses an item; returns the time of the frame that ran its callback.
  double press(int tag) {
    game.tap(item(tag));
    return game.time();
  }
  // True only when all four items match, so `rowEnabled(false)` is not the opposite of
  // `rowEnabled(true)`: a row with some items enabled fails both.
  bool rowEnabled(bool enabled) const {
    for (int tag : kRowTags)
      if (item(tag)->isEnabled() != enabled) return false;
    return true;
  }
  // The comparison is exact, so a fold has to end on the home point itself and not merely near it.
  bool rowAtHome() const {
    for (int tag : kRowTags)
      if (item(tag)->getPosition() != eng::Vec2(SettingPanel::kHomeX, SettingPanel::kHomeY)) return false;
    return true;
  }
  // Needed before a test presses an item of the row, because the row stays disabled until the
  // delay has passed.
  void unfoldAndWait() {
    press(SettingPanel::kSettingsTag);
    game.advance(SettingPanel::kEnableDelay + 0.05);
  }
  GameHarness game;
  SettingPanel* panel_ = nullptr;
};

}  // namespace

TEST(SettingPanelBuild, ANewPanelShowsTheSwitchesAsTheyStand) {
  const struct {
    int music, effects;
    const char *musicPicture, *effectsPicture;
  } cases[] = {
      {1, 1, "Setting_Soundon.png", "Setting_Micon.png"},
      {0, 1, "Setting_Soundoff.png", "Setting_Micon.png"},
      {1, 0, "Setting_Soundon.png", "Setting_Mic-ff.png"},
      {0, 0, "Setting_Soundoff.png", "Setting_Mic-ff.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.music) + std::to_string(c.effects));
    GameHarness game(hostOptions());
    // Both globals are set before launch because the panel chooses its pictures as it is built; a
    // later change would not reach it without a press.
    music = c.music;
    effects = c.effects;
    game.launch();
    // One frame is far less than the host screen's 1 s lock, which is what lets the touch check
    // below show that the panel does not wait for it.
    game.frames(1);
    SettingPanel* panel = game.screenAs<PanelHost>()->panel;
    EXPECT_EQ(panel->getItem(SettingPanel::kMusicTag)->pictureName(), c.musicPicture);
    EXPECT_EQ(panel->getItem(SettingPanel::kEffectsTag)->pictureName(), c.effectsPicture);
    EXPECT_TRUE(panel->isTouchEnabled()) << "on at once";
    EXPECT_FALSE(panel->isOpen());

    // Menu order: the row, then the settings item on top; all folded in the corner.
    const std::vector<eng::Node*>& items = panel->getMenu()->getChildren();
    const int order[] = {SettingPanel::kMapTag, SettingPanel::kMusicTag, SettingPanel::kEffectsTag,
                         SettingPanel::kShareTag, SettingPanel::kSettingsTag};
    ASSERT_EQ(items.size(), std::size(order));
    for (size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i]->getTag(), order[i]);
      EXPECT_EQ(items[i]->getPosition(), eng::Vec2(970, 710));
      // All five items lie on the same point while folded, so only the settings item may be
      // enabled.
      EXPECT_EQ(static_cast<eng::MenuItem*>(items[i])->isEnabled(), order[i] == SettingPanel::kSettingsTag);
    }
  }
}

TEST_F(PanelTest, UnfoldFansTheRowOutAndEnablesItAfterTwoSeconds) {
  const double t0 = press(SettingPanel::kSettingsTag);
  EXPECT_TRUE(panel()->isOpen());
  EXPECT_EQ(game.soundsOf("other button.mp3").size(), 1u);

  // At 1.05 s the items have arrived but are not yet enabled, so the positions are checked apart
  // from the enabling.
  game.advanceTo(t0 + 1.05);
  for (int k = 1; k <= SettingPanel::kRowCount; ++k) {
    eng::MenuItemImage* it = item(kRowTags[k - 1]);
    const float width = it->boundingBox().size.width;
    // Neighbours overlap by 5 points. If a picture were 90 wide, the step would be 85, and the
    // items would stand at 885, 800, 715 and 630 in the order of kRowTags.
    EXPECT_NEAR(it->getPositionX(), 970 - k * (width - 5), 0.01f) << k;
    EXPECT_FLOAT_EQ(it->getPositionY(), 710);
  }
  // The two checks, 0.05 s either side of 2 s, pin the moment of enabling from both sides.
  game.advanceTo(t0 + 1.95);
  EXPECT_TRUE(rowEnabled(false));
  game.advanceTo(t0 + 2.05);
  EXPECT_TRUE(rowEnabled(true));
}

TEST_F(PanelTest, FoldingWithinTwoSecondsLeavesTheRowDisabled) {
  const double t0 = press(SettingPanel::kSettingsTag);
  // At 1.2 s the row has finished moving out but its enabling is still pending, so the fold has
  // something to cancel.
  game.advanceTo(t0 + 1.2);
  press(SettingPanel::kSettingsTag);
  EXPECT_FALSE(panel()->isOpen());
  game.advanceTo(t0 + 2.5);
  EXPECT_TRUE(rowAtHome());
  // This is past both 2 s after the first press and 2 s after the second, at 3.2 s, so an enable
  // counted from either press would have shown by now.
  game.advanceTo(t0 + 4);
  EXPECT_TRUE(rowEnabled(false)) << "the pending enable was cancelled";
}

TEST_F(PanelTest, ASecondPressDuringTheUnfoldSendsTheItemsBackFromWhereTheyAre) {
  press(SettingPanel::kSettingsTag);
  game.advance(0.4);
  // Share is the last of the row and travels farthest, so its position part of the way is easy to
  // tell from either end.
  const float midway = item(SettingPanel::kShareTag)->getPositionX();
  ASSERT_LT(midway, 960) << "on its way";
  ASSERT_GT(midway, 600);
  const double t1 = press(SettingPanel::kSettingsTag);
  // The tolerance leaves room for the frames the tap itself takes, during which the item is
  // already moving. A jump to either end of the way would exceed it.
  EXPECT_NEAR(item(SettingPanel::kShareTag)->getPositionX(), midway, 30) << "stopped where it was, moving back";
  const auto sounds = game.soundsOf("other button.mp3");
  ASSERT_EQ(sounds.size(), 2u);
  EXPECT_FALSE(sounds[0].playing()) << "the first button sound is cut off by the second";
  // The way back takes no more than about a second, although it starts from the middle.
  game.advanceTo(t1 + 1.02);
  EXPECT_TRUE(rowAtHome());
  EXPECT_TRUE(rowEnabled(false));
}

TEST_F(PanelTest, MusicAndEffectsSwitchesToggleVolumeAndPicture) {
  const struct {
    int tag;
    int* global;
    // A pointer to a const member function lets one loop read either volume. The brackets in
    // `(game.*s.volume)()` are required, since a call binds tighter than `.*`.
    float (GameHarness::*volume)() const;
    const char *on, *off;
  } switches[] = {
      {SettingPanel::kMusicTag, &music, &GameHarness::musicVolume, "Setting_Soundon.png", "Setting_Soundoff.png"},
      {SettingPanel::kEffectsTag, &effects, &GameHarness::effectsVolume, "Setting_Micon.png", "Setting_Mic-ff.png"},
  };
  unfoldAndWait();
  for (const auto& s : switches) {
    SCOPED_TRACE(s.tag);
    press(s.tag);
    EXPECT_EQ(*s.global, 0);
    EXPECT_EQ((game.*s.volume)(), 0.0f);
    EXPECT_EQ(item(s.tag)->pictureName(), s.off);
    // The second press must undo the first completely: the global goes to 0 and back to 1, and the
    // volume and picture follow it both ways. That also leaves the globals on for whatever runs
    // next.
    press(s.tag);
    EXPECT_EQ(*s.global, 1);
    EXPECT_EQ((game.*s.volume)(), 1.0f);
    EXPECT_EQ(item(s.tag)->pictureName(), s.on);
    EXPECT_TRUE(panel()->isOpen()) << "the row stays unfolded";
  }
}

TEST_F(PanelTest, MapItemLeadsToTheMapBehindAOneAndAHalfSecondRoundFade) {
  unfoldAndWait();
  press(SettingPanel::kMapTag);
  // The row is disabled in the same press, so no other item can be used while the fade runs.
  EXPECT_TRUE(rowEnabled(false));
  ASSERT_EQ(game.transitions().size(), 1u);
  EXPECT_EQ(game.transitions()[0].kind, "round-fade");
  EXPECT_EQ(game.transitions()[0].duration, 1.5f);
  EXPECT_EQ(game.transitions()[0].to, "Level_Screen");
  // The order matters: stopping all effects after starting the button sound would silence it too.
  // The size check comes first because subtracting 2 from a smaller unsigned size would wrap
  // around to a huge index.
  EXPECT_TRUE(game.audioEvents().size() >= 2 &&
              game.audioEvents()[game.audioEvents().size() - 2].kind == eng::AudioEvent::Kind::EffectStopAll);
  EXPECT_EQ(game.audioEvents().back().file, "other button.mp3");
}

TEST_F(PanelTest, AHiddenPanelCannotBeOpened) {
  panel()->HideSettingPanel();
  for (eng::Node* n : panel()->getMenu()->getChildren()) EXPECT_FALSE(n->isVisible());
  // The tap goes to the place of the hidden item, which has to ignore it. The same press after
  // showing the panel works, so hiding leaves no lasting block.
  press(SettingPanel::kSettingsTag);
  EXPECT_FALSE(panel()->isOpen());
  panel()->ShowSettingPanel();
  press(SettingPanel::kSettingsTag);
  EXPECT_TRUE(panel()->isOpen());
}

// --- Share -----------------------------------------------------------------------------

namespace {

// A JPEG begins with the bytes FF D8 FF. A missing file or one shorter than three bytes puts the
// stream in a failed state, and the result is false.
bool isJpegFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char head[3] = {};
  in.read(reinterpret_cast<char*>(head), 3);
  return in && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
}

// A whole JPEG file: its start and its end-of-image marker.
bool isCompleteJpegFile(const std::string& path) {
  // The whole file is read because the end marker, FF D9, is its last two bytes; a file cut off
  // part way has the right start but not this end. The size test also keeps the index of the
  // second last byte valid for an empty file.
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return bytes.size() > 4 && isJpegFile(path) && static_cast<unsigned char>(bytes[bytes.size() - 2]) == 0xFF &&
         static_cast<unsigned char>(bytes.back()) == 0xD9;
}

// Opens the panel of the running screen and presses share.
void share(GameHarness& game, SettingPanel* panel) {
  // The settings item opens the row, and share answers only after the enable delay, so the order
  // and the wait are both needed. No frame is advanced after the share tap, which lets callers
  // look at the state right after it.
  game.tap(panel->getSettingsItem());
  game.advance(SettingPanel::kEnableDelay + 0.05);
  game.tap(panel->getItem(SettingPanel::kShareTag));
}

}  // namespace

TEST(SettingPanelShare, SavesAJpegPictureAndAsksTheHostWithTheBannerScaleRule) {
  // The ratio counts only when isAdLoaded is "true". With "false" and 0.9 the scene returns to 1,
  // with "true" and 0.9 it goes to 0.9, and with no settings it is 1.
  const struct {
    std::vector<std::pair<std::string, std::string>> settings;
    float scaleAfter;
  } cases[] = {
      {{}, 1.0f},
      {{{"isAdLoaded", "false"}, {"AdScaleRatio", "0.9"}}, 1.0f},
      {{{"isAdLoaded", "true"}, {"AdScaleRatio", "0.9"}}, 0.9f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scaleAfter);
    GameHarness game(hostOptions(c.settings));
    game.launch();
    game.advanceTo(1.05);
    SettingPanel* panel = game.screenAs<PanelHost>()->panel;
    // 0.8 differs from every expected result, so a share that left the scale alone would fail each
    // case.
    game.scene()->setScaleY(0.8f);
    game.tap(panel->getSettingsItem());
    game.advance(2.05);
    game.tap(panel->getItem(SettingPanel::kShareTag));
    game.frames(1);  // written by the end of the next frame

    const std::string picture = game.writableDir() + "/Image_Save.png";
    EXPECT_TRUE(isJpegFile(picture)) << "JPEG data under the .png name";
    // The host is given the bare file name, without the directory.
    EXPECT_EQ(game.hostCallArgs("SaveImageAndroidJNI"), (std::vector<std::vector<std::string>>{{"Image_Save.png"}}));
    EXPECT_FLOAT_EQ(game.scene()->getScaleY(), c.scaleAfter);
    EXPECT_TRUE(panel->isVisible());
  }
}

TEST(SettingPanelShare, WritesNothingOutsideTheWritableDirectoryAndStillAsksTheHost) {
  const std::string cases[] = {"", "/nonexistent-bb-dir/deeper"};
  for (const std::string& writable : cases) {
    SCOPED_TRACE(writable);
    GameHarness game(hostOptions());
    game.launch();
    game.advanceTo(1.05);
    // An empty writable path joined with the name could end up as a relative path, which would
    // land in the current directory. The file must be absent beforehand, or the later check would
    // say nothing about this share.
    const std::filesystem::path stray = std::filesystem::current_path() / "Image_Save.png";
    ASSERT_FALSE(std::filesystem::exists(stray));
    eng::FileUtils::instance().setWritablePath(writable);
    SettingPanel* panel = game.screenAs<PanelHost>()->panel;
    game.tap(panel->getSettingsItem());
    game.advance(2.05);
    const size_t warningsBefore = game.warnings().size();
    game.tap(panel->getItem(SettingPanel::kShareTag));
    game.frames(1);

    EXPECT_FALSE(std::filesystem::exists(stray));
    EXPECT_GT(game.warnings().size(), warningsBefore) << "the failed save is logged";
    EXPECT_EQ(game.hostCallCount("SaveImageAndroidJNI"), 1);
  }
}

// The picture is encoded and written off the main thread; the host hears of
// it at the end of the frame after the press, the file whole by then, even
// when the screen went or the application left in between.
TEST(SettingPanelShare, TheHostIsAskedOnceTheFileIsCompleteWhateverFollowsThePress) {
  const struct {
    const char* name;
    std::function<void(GameHarness&)> rightAfter;
  } cases[] = {
      {"nothing", [](GameHarness&) {}},
      {"the screen replaced at once",
       [](GameHarness&) { eng::Director::instance().replaceScene(eng::Scene::create()); }},
      // No frames in the background: the host hears of it after the return.
      {"the application in the background and back",
       [](GameHarness& game) {
         game.background();
         game.frames(5);
         EXPECT_EQ(game.hostCallCount("SaveImageAndroidJNI"), 0);
         game.foreground();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GameHarness game(hostOptions());
    game.launch();
    game.advanceTo(1.05);
    const std::string picture = game.writableDir() + "/Image_Save.png";
    std::vector<bool> completeAtCall;
    // The file is examined inside the observer, at the moment of the call. A check after the frame
    // could find a file that was completed only after the host had been asked.
    eng::HostBridge::instance().setObserver([&](const eng::HostCall& call) {
      if (call.method == "SaveImageAndroidJNI") completeAtCall.push_back(isCompleteJpegFile(picture));
    });
    share(game, game.screenAs<PanelHost>()->panel);
    EXPECT_TRUE(completeAtCall.empty()) << "asked in the press's frame";
    c.rightAfter(game);
    game.frames(1);
    // One comparison covers two rules: exactly one call so far, and a complete file at that call.
    EXPECT_EQ(completeAtCall, std::vector<bool>{true});
    // Further frames give a repeated call the chance to show itself before the count is checked.
    game.frames(3);
    EXPECT_EQ(game.hostCallCount("SaveImageAndroidJNI"), 1);
  }
}

// A save that fails says so in today's words, leaves no file, and the host
// is asked all the same.
TEST(SettingPanelShare, AFailedSaveIsLoggedAndTheHostStillAsked) {
  const struct {
    const char* name;
    std::function<void(GameHarness&)> spoil;
    std::vector<std::string> warnings;  // a piece of each line, in order
  } cases[] = {
      {"no writable directory",
       [](GameHarness&) { eng::FileUtils::instance().setWritablePath(""); },
       {"share: no writable directory, \"Image_Save.png\" not saved"}},
      {"a directory that is not there",
       [](GameHarness&) { eng::FileUtils::instance().setWritablePath("/nonexistent-bb-dir/deeper"); },
       {"cannot save a picture", "render texture: could not write /nonexistent-bb-dir/deeper/Image_Save.png"}},
      {"a full disk",
       [](GameHarness&) { eng::failWritesForTesting(ENOSPC, 100); },
       {"cannot save a picture", "render texture: could not write"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GameHarness game(hostOptions());
    game.launch();
    game.advanceTo(1.05);
    c.spoil(game);
    // Earlier warnings are skipped by position, so the comparison below sees only what this share
    // logged.
    const size_t warningsBefore = game.warnings().size();
    share(game, game.screenAs<PanelHost>()->panel);
    game.frames(2);
    // The write failure is switched on by a free function and does not end with the game. It is
    // cleared before the assertions, because a failed ASSERT returns at once and would leave it on
    // for later tests.
    eng::failWritesForTesting(0);

    const std::vector<std::string> logged(game.warnings().begin() + static_cast<long>(warningsBefore),
                                          game.warnings().end());
    // The sizes must agree before the loop, which uses one index for both lists.
    ASSERT_EQ(logged.size(), c.warnings.size()) << ::testing::PrintToString(logged);
    for (size_t i = 0; i < logged.size(); ++i) EXPECT_NE(logged[i].find(c.warnings[i]), std::string::npos) << logged[i];
    // Searching for part of the name also catches a leftover with an added ending, for example
    // Image_Save.png.tmp.
    for (const auto& entry : std::filesystem::directory_iterator(game.writableDir()))
      EXPECT_EQ(entry.path().filename().string().find("Image_Save"), std::string::npos)
          << "half written: " << entry.path();
    EXPECT_EQ(game.hostCallCount("SaveImageAndroidJNI"), 1);
  }
}

// Sharing empties the texture cache, which held the map's pictures while the
// activity ran: they are decoded again on the loader's workers, so the back
// key, which builds the map in its frame, decodes no more pictures itself
// than it does without a share.
TEST(SettingPanelShare, BackToTheMapAfterAShareFindsTheMapsPicturesDecodedAhead) {
  eng::PictureLoader& loader = eng::PictureLoader::instance();
  size_t decodedByTheReturn[3] = {};
  // The run without a share gives the number to compare with; the runs with one and two shares
  // must match it.
  for (const int shares : {0, 1, 2}) {
    SCOPED_TRACE(std::to_string(shares) + " shares");
    // The token already stands on spot 3, so tapping that spot needs no walk and the redirect to
    // Phase8 comes after 2 s.
    maptest::MapGame g(3);
    GameHarness& game = *g.game;
    game.tap(GameHarness::centerOf(g.map()->label(3)));
    game.advance(2.0 + 1.0 + 1.5);  // the redirect, the round fade, the activity's entry
    ASSERT_EQ(game.screenName(), "Phase8");
    const std::vector<SettingPanel*> panels = game.findAllOf<SettingPanel>();
    ASSERT_EQ(panels.size(), 1u);
    game.tap(panels[0]->getSettingsItem());
    game.advance(SettingPanel::kEnableDelay + 0.05);
    for (int i = 0; i < shares; ++i) {
      game.tap(panels[0]->getItem(SettingPanel::kShareTag));
      game.advance(0.5);
    }
    // The workers run in real time, not on the game's stepped clock, so without this wait the
    // counts would depend on their speed. The hour only bounds the wait, turning a stuck loader
    // into a failure.
    ASSERT_TRUE(loader.waitUntilIdle(std::chrono::steady_clock::now() + std::chrono::hours(1)));
    const eng::PictureLoader::Takes before = loader.takes();

    game.backKey();
    game.advance(1.5);
    ASSERT_EQ(game.screenName(), "Level_Screen");
    // The counters keep adding up, so the difference from the snapshot taken once the loader was
    // idle is what the return alone left to the calling thread.
    decodedByTheReturn[shares] = loader.takes().leftToCaller - before.leftToCaller;
    // Left decoded: only the round fade's cover, kept for every way between
    // the map and an activity (the back key's fade does not show it; the
    // next round fade takes it).
    size_t coverBytes = 0;
    if (shares > 0) {
      // The cover is decoded here directly, without the loader, to learn how many bytes its pixels
      // take. Without a share nothing is held and the expected size stays 0.
      eng::Image cover;
      auto data = eng::FileUtils::instance().getData(game::RoundFadeTransition::kCoverPicture);
      ASSERT_TRUE(data && cover.decodePNG(data->data(), data->size(), "cover"));
      coverBytes = cover.pixels().size();
    }
    EXPECT_EQ(loader.heldBytes(), coverBytes) << "a picture decoded ahead the map never asked for";
    if (shares > 0) {
      // Equal counts alone could hide unused work, so this shows that the return really took
      // pictures the workers had decoded.
      EXPECT_GT(loader.takes().decodedAhead, before.decodedAhead);
    }
  }
  EXPECT_EQ(decodedByTheReturn[1], decodedByTheReturn[0]);
  EXPECT_EQ(decodedByTheReturn[2], decodedByTheReturn[0]);
}
