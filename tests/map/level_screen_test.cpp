// The activity map through the harness: composition, the token's stops and
// routes, spot selection and its redirect, input gates and the ways home.
#include "menus/level_screen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "app/globals.h"
#include "engine/director/director.h"
#include "engine/render/picture_loader.h"
#include "engine/render/texture.h"
#include "engine/scene/label.h"
#include "engine/scene/menu.h"
#include "engine/scene/particle_system.h"
#include "engine/skeleton/skeleton_node.h"
#include "tests/map/map_test_util.h"

using bbtest::GameHarness;
using maptest::MapGame;

namespace {

// A plain aggregate, so the tables below can write positions as {x, y}.
struct Point {
  float x, y;
};

::testing::AssertionResult near(const eng::Vec2& actual, Point expected, float tolerance) {
  // The tolerance applies to each axis separately and includes its limit: with 8, a point off by
  // (8, 8) passes, and with 0 both coordinates must match exactly.
  if (std::fabs(actual.x - expected.x) <= tolerance && std::fabs(actual.y - expected.y) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "at (" << actual.x << ", " << actual.y << "), expected (" << expected.x
                                       << ", " << expected.y << ")";
}

// Touches a spot's sign label; returns the time of the frame that handled it.
double touchSign(GameHarness& game, Level_Screen* map, int index) {
  game.touchDown(GameHarness::centerOf(map->label(index)));
  // Read between press and release, so the times that callers add to it count from the press.
  const double t = game.time();
  // The centre is asked for again, so the release lands on the label even if it has moved since
  // the press.
  game.touchUp(GameHarness::centerOf(map->label(index)));
  return t;
}

}  // namespace

// Checks the finished map against tables in spot order, where entry i - 1 describes spot i. A new
// or reordered spot therefore needs its row in both tables.
TEST(ActivityMap, Composition) {
  MapGame g(1);
  GameHarness& game = *g.game;
  Level_Screen* map = g.map();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(game.hostCallCount("showInterstitialAd"), 1);

  const struct {
    const char* picture;
    Point at;
    int z;
    size_t children;
  } spots[] = {
      {"levle_screen1.png", {664, 147}, 5, 1},
      {"levle_2_house.png", {179, 180}, 0, 0},
      {"level_3_road.png", {697, 301}, 5, 0},
      {"levle_4_levle_screen_background.png", {351, 398}, 5, 2},
      {"levle_5_level_screen_bus.png", {785, 540}, 5, 2},
      {"levle_screen_level_7_bg.png", {183, 514}, 0, 0},
      {"levle_6_levle_scrren_bus.png", {227, 650}, 5, 2},
      {"levle_8_levle_screen_2.png", {462, 717}, 7, 3},
  };
  // Label dimensions: none, or the sign picture's size plus (dw, dh).
  const struct {
    const char* text;
    bool fixed;
    float dw, dh;
  } labels[] = {
      {"Puzzle", false, 0, 0},          {"Drop Passengers", true, 0, 0}, {"Traffic Rules", true, -20, -25},
      {"Drive Bus", true, -20, -25},    {"Bus Paint", true, -20, -25},   {"Bus Ride", true, 0, -20},
      {"Driver Dressup", true, 0, -20}, {"Bus Race", true, -20, 0},
  };
  // All signs share this picture, so one of them gives the size from which the label boxes are
  // derived. With a sign 100 wide, "Traffic Rules" would have to be 80 wide.
  const eng::Size sign = game.findByPicture("levle_scren_pop-up.png")->getContentSize();
  for (int i = 1; i <= Level_Screen::kSpotCount; ++i) {
    SCOPED_TRACE(i);
    eng::Sprite* spot = map->spot(i);
    // The accessor and the tag must lead to the same node, since other tests reach nodes by either
    // way.
    EXPECT_EQ(spot, game.findByTag(Level_Screen::kSpotTagBase + i));
    EXPECT_EQ(spot->pictureName(), spots[i - 1].picture);
    EXPECT_TRUE(near(spot->getPosition(), spots[i - 1].at, 0));
    EXPECT_EQ(spot->getZOrder(), spots[i - 1].z);
    EXPECT_EQ(spot->getChildrenCount(), spots[i - 1].children);

    eng::LabelTTF* label = map->label(i);
    EXPECT_EQ(label, game.findByTag(Level_Screen::kLabelTagBase + i));
    EXPECT_EQ(label->getString(), labels[i - 1].text);
    const eng::Size dims = label->getDimensions();
    const eng::Size expected = labels[i - 1].fixed
                                   ? eng::Size(sign.width + labels[i - 1].dw, sign.height + labels[i - 1].dh)
                                   : eng::Size(0, 0);
    EXPECT_EQ(dims.width, expected.width);
    EXPECT_EQ(dims.height, expected.height);
    // Fitted to 80 points: a label with dimensions by its box, whose width it
    // has and inside which its text wraps; one without by its line of text.
    if (labels[i - 1].fixed) {
      EXPECT_EQ(label->getContentSize().width, expected.width);
      // A box 100 wide allows at most floor(1440 / 100) = 14, and one of 80 or less allows 18.
      // Together with the minimum of 12 below, this also limits a fixed box to a width of 120.
      EXPECT_LE(label->getFontSize(), expected.width > 80 ? std::floor(18 * 80 / expected.width) : 18);
    } else {
      EXPECT_LE(label->getFontSize(), 18);
      // Half a point of slack over 80 absorbs rounding in the measured text width.
      EXPECT_LE(label->renderedTextWidth(), 80.5f);
    }
    EXPECT_GE(label->getFontSize(), 12) << "readable";
  }

  const auto signs = game.findAllByPicture("levle_scren_pop-up.png");
  // Must stop the test on a wrong count, because the next lines index into the list.
  ASSERT_EQ(signs.size(), 8u);
  EXPECT_FLOAT_EQ(signs[0]->getScaleX(), 1.7f);
  EXPECT_FLOAT_EQ(signs[1]->getScaleX(), 2.0f);
  EXPECT_EQ(game.findAllByPicture("Cloud].png").size(), 5u);
  int trees = 0;
  for (int n = 1; n <= 6; ++n)
    trees += static_cast<int>(game.findAllByPicture("levle_screen_tree_" + std::to_string(n) + ".png").size());
  // Nine trees are spread over six pictures, so the total is checked and not the number per
  // picture.
  EXPECT_EQ(trees, 9);

  const auto characters = game.findAllOf<eng::SkeletonAnimation>();
  ASSERT_EQ(characters.size(), 5u);
  for (eng::SkeletonAnimation* c : characters) {
    EXPECT_EQ(c->getZOrder(), 3);
    EXPECT_FLOAT_EQ(c->timeScale, 0.7f);
  }

  // Forward routes drive 9 s from 1 to 8, backward ones 11 s from 8 to 1.
  float forward = 0, backward = 0;
  // Walks the seven neighbouring pairs in both directions. The null checks are assertions so that
  // a missing route ends the test before its duration is read.
  for (int k = 1; k < Level_Screen::kSpotCount; ++k) {
    ASSERT_NE(map->route(k, k + 1), nullptr);
    ASSERT_NE(map->route(k + 1, k), nullptr);
    forward += map->route(k, k + 1)->getDuration();
    backward += map->route(k + 1, k)->getDuration();
  }
  EXPECT_FLOAT_EQ(forward, 9);
  EXPECT_FLOAT_EQ(backward, 11);
  // Routes join neighbours only: a drive from 1 to 3 has to be chained from 1-2 and 2-3. An index
  // outside the spots yields null.
  EXPECT_EQ(map->route(1, 3), nullptr);
  EXPECT_EQ(map->route(0, 1), nullptr);

  // The tag sits on the button, while the position and z-order checked here belong to the menu
  // that holds it.
  eng::Node* backMenu = game.findByTag(Level_Screen::kBackTag)->getParent();
  EXPECT_EQ(backMenu->getZOrder(), 1000);
  EXPECT_TRUE(near(backMenu->getPosition(), {960, 715}, 0)) << "slid in within 0.5 s";
}

// The last two cases, 0 and 9, lie just outside the range of spots: the token then shows the first
// spot's picture and stays at the origin.
TEST(ActivityMap, TokenStandsAtTheStopOfLastPos) {
  const struct {
    int lastPos;
    const char* picture;
    Point at;
  } cases[] = {
      {1, "levle_screen_Layer 4.png", {591, 103}},  {2, "levle_screen_Layer 11.png", {290, 140}},
      {3, "levle_screen_Layer 15.png", {619, 272}}, {4, "levle_screen_Layer 14.png", {468, 359}},
      {5, "levle_screen_Layer 13.png", {720, 473}}, {6, "levle_screen_Layer 17.png", {254, 504}},
      {7, "levle_screen_Layer 14.png", {293, 642}}, {8, "levle_screen_Layer 15.png", {372, 671}},
      {0, "levle_screen_Layer 4.png", {0, 0}},      {9, "levle_screen_Layer 4.png", {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lastPos);
    // Each case builds its own game, so no token or position carries over from the case before.
    MapGame g(c.lastPos, {}, 0.2);
    EXPECT_EQ(g.map()->token()->pictureName(), c.picture);
    EXPECT_TRUE(near(g.map()->token()->getPosition(), c.at, 0));
  }
}

// Follows one full drive in each direction. The stops differ by direction: spot 7 is passed at
// (293, 642) going up and at (312, 622) coming down, so each needs its own table.
TEST(ActivityMap, TokenDrivesAlongTheRoadStopByStop) {
  const struct {
    int from, to;
    struct {
      // Seconds since the touch, added up over the routes. Forward the routes take 1, 1, 1, 1, 2,
      // 2 and 1 s, which makes the 9 s checked in Composition; backward they add up to 11 s.
      double after;
      Point at;
      // Just the number in the picture's name; "11" stands for "levle_screen_Layer 11.png".
      const char* picture;
    } stops[7];
  } drives[] = {
      {1,
       8,
       {{1, {290, 140}, "11"},
        {2, {619, 272}, "15"},
        {3, {468, 359}, "14"},
        {4, {720, 473}, "13"},
        {6, {254, 504}, "17"},
        {8, {293, 642}, "14"},
        {9, {372, 671}, "15"}}},
      {8,
       1,
       {{1, {312, 622}, "6"},
        {3, {273, 495}, "17"},
        {5, {699, 478}, "12"},
        {7, {464, 358}, "17"},
        {8, {604, 280}, "16"},
        {9, {285, 142}, "17"},
        {11, {580, 79}, "15"}}},
  };
  for (const auto& d : drives) {
    SCOPED_TRACE(std::to_string(d.from) + " to " + std::to_string(d.to));
    MapGame g(d.from);
    GameHarness& game = *g.game;
    const double t0 = touchSign(game, g.map(), d.to);
    // The global already names the destination while the token is still at its start, so it cannot
    // be used to tell where the token is.
    EXPECT_EQ(lastPos, d.to) << "set at the touch";
    // Hold the activity back to watch the whole drive.
    g.map()->unschedule(schedule_selector(Level_Screen::level_redirect));
    for (const auto& stop : d.stops) {
      // The route's last picture shows before the stop; the next route may
      // change it in the frame that reaches the stop.
      game.advanceTo(t0 + stop.after - 0.1);
      EXPECT_EQ(g.map()->token()->pictureName(), std::string("levle_screen_Layer ") + stop.picture + ".png");
      game.advanceTo(t0 + stop.after);
      // The tolerance of 8 is needed because the frame nearest the stop can show the token
      // slightly short of it or already on the next route.
      EXPECT_TRUE(near(g.map()->token()->getPosition(), stop.at, 8)) << "after " << stop.after << " s";
    }
    game.advance(1);
    // Checked a second after the last stop, so an action left over from the chain would show up
    // here.
    EXPECT_EQ(g.map()->token()->numberOfRunningActions(), 0u) << "the drive is over";
  }
}

// Covers both redirect times: 2 s when the token already stands at the chosen spot, 3 s when it
// has to drive.
TEST(ActivityMap, ChosenSpotCelebratesAndStartsItsActivityAfterTheRedirectTime) {
  const struct {
    int from, to;
    double redirect;  // after the touch
  } cases[] = {
      {3, 3, 2.0},  // its own spot: the token does not move
      {1, 8, 3.0},  // the redirect does not wait for the token, which drives 9 s
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
    MapGame g(c.from);
    GameHarness& game = *g.game;
    Level_Screen* map = g.map();
    // Kept to show that choosing the token's own spot leaves it exactly where it was.
    const eng::Vec2 tokenBefore = map->token()->getPosition();
    const double t0 = touchSign(game, map, c.to);

    // Touches go off with the hit itself, not with the redirect, so no second choice can be made
    // in the seconds between.
    EXPECT_FALSE(map->isTouchEnabled());
    ASSERT_EQ(game.soundsOf("particle 2.mp3").size(), 1u);
    const auto bursts = game.findAllOf<eng::ParticleSystem>();
    ASSERT_EQ(bursts.size(), 1u);
    EXPECT_FLOAT_EQ(bursts[0]->getDuration(), 0.05f);
    EXPECT_EQ(bursts[0]->getZOrder(), 10);
    EXPECT_GT(map->spot(c.to)->numberOfRunningActions(), 0u) << "the spot pulses";
    // Compares two truth values: the token must have actions when the spots differ and must have
    // none when they are the same.
    EXPECT_EQ(map->token()->numberOfRunningActions() > 0, c.from != c.to);

    // The two checks enclose the redirect from both sides. For the drive from 1 to 8 it must not
    // have come at 2.95 s and must have come at 3.05 s.
    game.advanceTo(t0 + c.redirect - 0.05);
    EXPECT_FALSE(maptest::redirected(game, c.to));
    if (c.from == c.to) {
      EXPECT_EQ(map->token()->getPosition(), tokenBefore);
    }
    game.advanceTo(t0 + c.redirect + 0.05);
    EXPECT_TRUE(maptest::redirected(game, c.to));
  }
}

TEST(ActivityMap, ATouchOnTwoSpotsHandlesBothInOrder) {
  // A wide crossing picture reaches over spot 1, so one point hits spots 1 and 3.
  MapGame g(8, [](GameHarness& game) {
    // Centred on spot 3 at (697, 301), 400 by 300 spans x from 497 to 897 and y from 151 to 451,
    // which takes in the touch point (664, 170).
    game.writeAsset("level_3_road.png", GameHarness::solidPng(400, 300, {90, 90, 100, 255}));
  });
  GameHarness& game = *g.game;
  Level_Screen* map = g.map();
  const eng::Vec2 p(664, 170);
  // Both overlaps are asserted first, because without them the touch would hit one spot and the
  // counts below would mean nothing.
  ASSERT_TRUE(map->spot(1)->boundingBox().containsPoint(p));
  ASSERT_TRUE(map->spot(3)->boundingBox().containsPoint(p));

  game.touchDown(p);
  const double t0 = game.time();
  game.touchUp(p);
  // Spot 3 is handled after spot 1, so its number is the one that stays. Each hit still adds its
  // own sound, burst and pulse.
  EXPECT_EQ(lastPos, 3);
  EXPECT_EQ(game.soundsOf("particle 2.mp3").size(), 2u);
  EXPECT_EQ(game.findAllOf<eng::ParticleSystem>().size(), 2u);
  EXPECT_GT(map->spot(1)->numberOfRunningActions(), 0u);
  EXPECT_GT(map->spot(3)->numberOfRunningActions(), 0u);

  game.advanceTo(t0 + 3.05);
  EXPECT_TRUE(maptest::redirected(game, 3)) << "one redirect, 3 s after the touch";
  // Two hits must not lead to two scene changes.
  EXPECT_EQ(game.transitions().size(), 1u);
}

// The tap names the activity's pictures to the decoders; with their work
// done, the frames that build the activity and start it decode none itself.
TEST(ActivityMap, EachActivityIsBuiltFromPicturesDecodedAhead) {
  for (int i = 1; i <= Level_Screen::kSpotCount; ++i) {
    SCOPED_TRACE(maptest::kActivityClass[i - 1]);
    MapGame g(i);
    GameHarness& game = *g.game;
    game.tap(g.map()->label(i));
    ASSERT_TRUE(
        eng::PictureLoader::instance().waitUntilIdle(std::chrono::steady_clock::now() + std::chrono::minutes(2)));
    const uint64_t before = eng::Texture2D::mainThreadDecodes().count;
    game.advance(4);
    ASSERT_TRUE(maptest::redirected(game, i));
    EXPECT_EQ(game.screenName(), maptest::kActivityClass[i - 1]);
    EXPECT_EQ(eng::Texture2D::mainThreadDecodes().count - before, 0u);
  }
}

// Tries a sign and the back key at half a second, while the map is still entering, and then
// repeats a touch once input is on.
TEST(ActivityMap, InputIsOffDuringEntryAndAfterAHit) {
  MapGame g(1, {}, 0.5);
  GameHarness& game = *g.game;
  Level_Screen* map = g.map();
  game.tap(map->label(3));
  game.backKey();
  // Still the starting value: a touch during entry must leave no trace, neither in the saved
  // position nor as a sound or a transition.
  EXPECT_EQ(lastPos, 1);
  EXPECT_FALSE(game.played("particle 2.mp3"));
  EXPECT_TRUE(game.transitions().empty());

  game.advanceTo(1.05);
  EXPECT_TRUE(map->isTouchEnabled());
  EXPECT_TRUE(map->isKeypadEnabled());
  game.tap(map->label(2));
  game.tap(map->label(5));  // touches are off after the first hit
  // The second tap would have made this 5.
  EXPECT_EQ(lastPos, 2);
  EXPECT_EQ(game.soundsOf("particle 2.mp3").size(), 1u);
}

TEST(ActivityMap, BackButtonAndBackKeyLeadToTheTitleScreen) {
  const struct {
    bool button;
    double delay;
    int hideMore;  // the button hides the more-apps button itself; the title does it again
  } cases[] = {{true, 0.3, 2}, {false, 0.0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button ? "back button" : "back key");
    MapGame g(1);
    GameHarness& game = *g.game;
    Level_Screen* map = g.map();
    // Building the map may already have made such calls, so only the increase from here on is
    // compared.
    const int hideMoreBefore = game.hostCallCount("hideMore");
    if (c.button)
      game.tap(game.findByTag(Level_Screen::kBackTag));
    else
      game.backKey();
    const double t0 = game.time();
    // The keypad goes off at once on both ways home, even though the button's transition starts
    // 0.3 s later.
    EXPECT_FALSE(map->isKeypadEnabled());
    // An equality with the flag, so the button must make the sound and the key must stay silent.
    EXPECT_EQ(game.played("other button.mp3"), c.button);
    game.advance(c.delay + 0.05);
    ASSERT_EQ(game.transitions().size(), 1u);
    EXPECT_EQ(game.transitions()[0].kind, "round-fade");
    EXPECT_EQ(game.transitions()[0].duration, 1.0f);
    EXPECT_EQ(game.transitions()[0].to, "Main_Screen");
    // Two frames of tolerance, since a delay can only end on a frame boundary.
    EXPECT_NEAR(game.transitions()[0].at, t0 + c.delay, 2 * bbtest::kFrame);
    // The title's own call is already counted although its fade has barely begun: the new screen
    // is built when the transition starts, not when it ends.
    EXPECT_EQ(game.hostCallCount("hideMore") - hideMoreBefore, c.hideMore);
    // The fade lasts 1 s, so after 1.1 s the title is the running screen.
    game.advance(1.1);
    EXPECT_EQ(game.screenName(), "Main_Screen");
  }
}

// A way home taken after a spot was chosen but before its redirect: the title
// fades in whole, and the chosen activity is never built.
TEST(ActivityMap, AWayHomeAfterAChoiceWinsOverThePendingActivity) {
  const struct {
    int from;
    bool button;   // the back button, else the back key
    double after;  // seconds after the touch on Drive Bus's sign
  } cases[] = {
      {4, false, 1.5},  // redirect at 2 s, inside the title's fade
      {1, false, 2.5},  // redirect at 3 s, inside the title's fade
      {1, false, 1.0},  // redirect at 3 s, after the map is gone
      {4, true, 1.8},   // the button's title comes at 2.1 s, after the redirect's time
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + (c.button ? " button " : " key ") + std::to_string(c.after));
    MapGame g(c.from);
    GameHarness& game = *g.game;
    const int hideMoreBefore = game.hostCallCount("hideMore");
    // Spot 4 is Drive Bus. Starting from 4 its redirect is due after 2 s, starting from 1 after 3
    // s.
    const double t0 = touchSign(game, g.map(), 4);
    game.advanceTo(t0 + c.after);
    if (c.button)
      game.tap(game.findByTag(Level_Screen::kBackTag));
    else
      game.backKey();
    while (game.transitions().empty() && game.time() < t0 + 5) game.frames(1);
    ASSERT_EQ(game.transitions().size(), 1u);
    const double at = game.transitions()[0].at;
    EXPECT_EQ(game.transitions()[0].to, "Main_Screen");
    // Late in the 1 s fade. In the first case the title starts at 1.5 s and this looks at 2.45 s,
    // after the redirect due at 2 s had its chance to cut in.
    game.advanceTo(at + 0.95);
    EXPECT_NE(eng::Director::instance().getRunningTransition(), nullptr) << "the title's fade is not cut";
    // Well past the latest redirect at 3 s, so an activity that was merely delayed would have
    // appeared by now.
    game.advanceTo(t0 + 5);
    EXPECT_EQ(game.transitions().size(), 1u);
    // The whole history is compared, so a chosen activity that ran even briefly would fail the
    // test.
    EXPECT_EQ(game.scenesRun(), (std::vector<std::string>{"Level_Screen", "Main_Screen"}));
    // Drive Bus's init would switch multi-touch on and hide the more-apps button.
    EXPECT_EQ(game.hostCallCount("multitouchon"), 0) << "no activity was built";
    EXPECT_EQ(game.hostCallCount("hideMore") - hideMoreBefore, c.button ? 2 : 1) << "the title's own";
  }
}

TEST(ActivityMap, CharactersGetTheirBlinkingIdleEveryThreeSeconds) {
  MapGame g(1, {}, 0.1);
  GameHarness& game = *g.game;
  // Looks the characters up again on every call and lists their animations in the order found. The
  // expected lists rely on that order.
  auto names = [&] {
    std::vector<std::string> out;
    for (eng::SkeletonAnimation* c : game.findAllOf<eng::SkeletonAnimation>()) out.push_back(c->currentAnimationName());
    return out;
  };
  using V = std::vector<std::string>;
  // The first character uses other animation names than the remaining four, hence its separate
  // entry.
  EXPECT_EQ(names(), (V{"idle_stand", "Idle", "Idle", "Idle", "Idle"}));
  // Several rounds of three seconds have passed by then, so every character must have changed
  // over.
  game.advanceTo(12);
  EXPECT_EQ(names(), (V{"idle_stand_with_iblink", "Idle_EB", "Idle_EB", "Idle_EB", "Idle_EB"}));
}

// Guards against a leak: the map has to give up its hold on the routes when it is destroyed.
TEST(ActivityMap, RoutesAreReleasedWithTheScreen) {
  MapGame g(1);
  GameHarness& game = *g.game;
  // Holds a reference of its own, so the route can still be inspected after the map is gone; a
  // bare pointer could dangle.
  eng::RefPtr<eng::FiniteTimeAction> route(g.map()->route(1, 2));
  ASSERT_GT(route->referenceCount(), 1u) << "the map holds it";
  game.backKey();
  game.advance(1.1);  // the map is destroyed when the transition ends
  ASSERT_EQ(game.screenName(), "Main_Screen");
  // Exactly one is left, the one held by this test. A higher count would mean that something still
  // keeps the route.
  EXPECT_EQ(route->referenceCount(), 1u);
}
