// Puzzle through the harness: the composition, the lift going up and down,
// handing out the parts, snapping during the move (own place and the
// interchangeable pairs), pieces caught while sliding or dropped away from
// every place, the settings panel while a piece is held, the finish and the
// ways out.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "activities/puzzle/phase_1_jisgsaw.h"
#include "engine/scene/particle_system.h"
#include "menus/setting_panel.h"
#include "tests/support/game_harness.h"

using bbtest::GameHarness;
using eng::Vec2;

namespace {

constexpr double kSlack = 2.5 / 60;  // the touch's own frames and float rounding
const Vec2 kTray{phase_1_jisgsaw::kTrayX, phase_1_jisgsaw::kTrayY};
const Vec2 kUp{57, 431}, kDown{57, 333};

GameHarness::Options puzzleFirst() {
  GameHarness::Options options;
  options.firstScene = &phase_1_jisgsaw::scene;
  return options;
}

std::string numbered(const char* format, int n) {
  char name[40];
  std::snprintf(name, sizeof name, format, n);
  return name;
}

// One game with the puzzle as its first screen, and the moves of a child.
struct PuzzleGame {
  GameHarness game{puzzleFirst()};
  PuzzleGame() { game.launch(); }

  phase_1_jisgsaw* puzzle() const { return game.screenAs<phase_1_jisgsaw>(); }
  size_t played(const std::string& file) const { return game.soundsOf(file).size(); }

  // Touches come on 1 s after the screen is built; the up button lifts the
  // machine and the first part has slid onto the tray 1.5 s later.
  double lift() {
    game.advanceTo(1.05);
    game.touchDown(kUp);
    const double pressed = game.time();
    game.touchUp(kUp);
    game.advanceTo(pressed + 2.05);
    return pressed;
  }
  // Where the finger must be for part n's piece to stand over place k.
  static Vec2 fingerOver(int n, int k) {
    const Vec2 place = phase_1_jisgsaw::placeOf(k);
    return n == 4 ? place : Vec2(place.x, place.y - phase_1_jisgsaw::kHoldOffset);
  }
  // Picks up the piece at `from` and moves it over place k, finger still down.
  void dragOnto(int n, int k, Vec2 from = kTray) {
    game.touchDown(from);
    ASSERT_EQ(puzzle()->heldPart(), n);
    game.touchMove(fingerOver(n, k));
  }
  // Drags part n onto place k and lifts the finger; waits for the next part.
  void put(int n, int k) {
    dragOnto(n, k);
    game.touchUp(fingerOver(n, k));
    game.advance(1.8);
  }
  // Puts parts 1..last on their own places.
  void putUpTo(int last) {
    for (int n = 1; n <= last; ++n) put(n, n);
  }
};

struct PuzzleTest : ::testing::Test, PuzzleGame {};

}  // namespace

TEST_F(PuzzleTest, CompositionOfTheWorkshop) {
  ASSERT_NE(puzzle(), nullptr);
  EXPECT_EQ(game.hostCallCount("hideMore"), 1);
  eng::Layer* machine = puzzle()->machineLayer();
  EXPECT_EQ(machine->getPosition(), Vec2(0, -60));
  EXPECT_EQ(machine->getZOrder(), 10);

  const struct {
    const char* picture;
    bool inMachine;
    Vec2 at;
    int z;
    float scaleX, scaleY;
  } rows[] = {
      {"phase_1_Pad.png", false, {512, 384}, 0, 1, 1},
      {"phase_1_Machine_PArtical_1.png", true, {541, 232}, 3, 1, 1},
      {"pahse_1_Big_Button.png", false, {50, 378}, 0, 1, 1},
      {"pahse_1_Iron_POll.png", false, {53, 695}, 0, 1, 1},
      {"pahse_1_Up_Button.png", false, {57, 431}, 0, 1, 1},
      {"pahse_1_Down_Button.png", false, {57, 333}, 0, 1, 1},
      {"main_Bus_Undone.png", true, {532, 470}, 5, 1, 1},
  };
  for (const auto& r : rows) {
    eng::Node* n = game.findByPicture(r.picture);
    ASSERT_NE(n, nullptr) << r.picture;
    EXPECT_EQ(n->getParent(), r.inMachine ? static_cast<eng::Node*>(machine) : puzzle()) << r.picture;
    EXPECT_EQ(n->getPosition(), r.at) << r.picture;
    EXPECT_EQ(n->getZOrder(), r.z) << r.picture;
    EXPECT_FLOAT_EQ(n->getScaleY(), r.scaleY) << r.picture;
  }
  // The floor parts are flat until the machine is lifted; the poles grow from their foot.
  const struct {
    eng::Sprite* sprite;
    const char* picture;
    Vec2 at;
  } floor[] = {{puzzle()->groundPlate(), "phase_1_Ground_Shape.png", {533, 160}},
               {puzzle()->hole(1), "phase_1_Hole.png", {236, 130}},
               {puzzle()->hole(2), "phase_1_Hole.png", {774, 131}},
               {puzzle()->pole(1), "phase_1_Poll.png", {234, 124}},
               {puzzle()->pole(2), "phase_1_Poll.png", {773, 126}}};
  for (const auto& f : floor) {
    EXPECT_EQ(f.sprite->pictureName(), f.picture);
    EXPECT_EQ(f.sprite->getPosition(), f.at) << f.picture;
    EXPECT_FLOAT_EQ(f.sprite->getScaleX(), 1) << f.picture;
    EXPECT_FLOAT_EQ(f.sprite->getScaleY(), 0) << f.picture;
  }
  EXPECT_EQ(puzzle()->pole(1)->getAnchorPoint(), Vec2(0.5f, 0));
  EXPECT_EQ(puzzle()->upButton()->getOpacity(), 255);
  EXPECT_GT(puzzle()->upButton()->numberOfRunningActions(), 0u) << "the up button pulses";
  EXPECT_EQ(puzzle()->downButton()->getOpacity(), 150);

  for (int n = 1; n <= phase_1_jisgsaw::kPartCount; ++n) {
    SCOPED_TRACE(n);
    eng::Sprite* place = puzzle()->place(n);
    EXPECT_EQ(place->pictureName(), numbered("main_part_%d.png", n));
    EXPECT_EQ(place->getParent(), machine);
    EXPECT_EQ(place->getPosition(), phase_1_jisgsaw::placeOf(n));
    EXPECT_FLOAT_EQ(place->getScaleX(), 0.1f);
    EXPECT_FALSE(place->isVisible());
    eng::Sprite* piece = puzzle()->trayPiece(n);
    EXPECT_EQ(piece->pictureName(), numbered("panel_part_%d.png", n));
    EXPECT_EQ(piece->getPosition(), Vec2(-770, 78));
    EXPECT_EQ(piece->getZOrder(), 5);
  }
  const Vec2 places[] = {{734, 313}, {304, 328}, {531, 501}, {571, 493}, {889, 358}, {874, 615}, {216, 678},
                         {711, 689}, {735, 295}, {307, 292}, {404, 563}, {229, 564}, {572, 563}, {776, 574}};
  for (int n = 1; n <= 14; ++n) EXPECT_EQ(phase_1_jisgsaw::placeOf(n), places[n - 1]) << n;
  for (int n : {3, 4}) {
    eng::Sprite* large = puzzle()->largePiece(n);
    EXPECT_EQ(large->pictureName(), numbered("main_part_%d.png", n));
    EXPECT_FALSE(large->isVisible());
    EXPECT_EQ(large->getZOrder(), 20);
    EXPECT_FLOAT_EQ(large->getScaleX(), 1);
  }
  EXPECT_EQ(puzzle()->sparkle()->pictureName(), "ToolCompleteParticle.plist");
  EXPECT_FLOAT_EQ(puzzle()->sparkle()->getScaleX(), 0.5f);
  EXPECT_EQ(puzzle()->sparkle()->getZOrder(), 10);
  EXPECT_FALSE(puzzle()->sparkle()->isActive());
  ASSERT_NE(puzzle()->settingsPanel(), nullptr);
  EXPECT_EQ(puzzle()->settingsPanel()->getZOrder(), 100);
  EXPECT_TRUE(game.warnings().empty()) << game.warnings().front();
}

TEST_F(PuzzleTest, UpButtonLiftsTheMachineAndHandsOutPartOne) {
  game.advanceTo(0.95);
  game.tap(kUp);
  EXPECT_FALSE(game.played("other button.mp3")) << "input is off for the first second";

  game.advanceTo(1.05);
  game.touchDown(kUp);
  const double t0 = game.time();
  ASSERT_EQ(played("other button.mp3"), 1u);
  ASSERT_EQ(played("sound1.mp3"), 1u);
  EXPECT_NEAR(game.soundsOf("sound1.mp3")[0].start, t0, kSlack);
  EXPECT_EQ(puzzle()->handedOut(), 1);
  EXPECT_TRUE(puzzle()->isStarted());
  EXPECT_EQ(puzzle()->upButton()->getOpacity(), 150);
  EXPECT_EQ(puzzle()->downButton()->getOpacity(), 150);
  EXPECT_EQ(puzzle()->upButton()->numberOfRunningActions(), 0u) << "the pulse stops";
  EXPECT_FALSE(puzzle()->isTouchEnabled());

  eng::Sprite* part1 = puzzle()->trayPiece(1);
  const struct {
    double after;
    float poleY, holeY, groundY;  // vertical scales
    float machineY;
    float pieceX;
    bool touch;
  } timeline[] = {
      {0.28, 0, 0, 0.08f, -60, -770, false},  // only the ground plate has begun
      {0.48, 0.2f, 0, 0.28f, -60, -770, false}, {0.75, 0.5f, 0.25f, 0.55f, -47.5f, -433, false},
      {1.22, 1, 0.72f, 1, -24, 200, false},     {1.52, 1, 1, 1, -10, 577, false},
      {1.93, 1, 1, 1, -10, 577, false},         {2.03, 1, 1, 1, -10, 577, true},
  };
  for (const auto& s : timeline) {
    game.advanceTo(t0 + s.after);
    SCOPED_TRACE(s.after);
    for (int i = 1; i <= 2; ++i) {
      EXPECT_NEAR(puzzle()->pole(i)->getScaleY(), s.poleY, 0.04);
      EXPECT_NEAR(puzzle()->hole(i)->getScaleY(), s.holeY, 0.04);
    }
    EXPECT_NEAR(puzzle()->groundPlate()->getScaleY(), s.groundY, 0.04);
    EXPECT_NEAR(puzzle()->machineLayer()->getPositionY(), s.machineY, 1.5);
    EXPECT_NEAR(part1->getPositionX(), s.pieceX, 1347 * kSlack);  // 1347 points a second
    EXPECT_EQ(puzzle()->isTouchEnabled(), s.touch);
  }
  EXPECT_EQ(part1->getPosition(), kTray);
  EXPECT_GT(part1->numberOfRunningActions(), 0u) << "the tray pulse";
  EXPECT_FLOAT_EQ(puzzle()->pole(1)->getScaleX(), 1);
  EXPECT_FLOAT_EQ(puzzle()->hole(1)->getScaleX(), 1);
  EXPECT_EQ(puzzle()->trayPiece(2)->getPosition(), Vec2(-770, 78)) << "one part at a time";

  // The up button is spent: a second press does nothing.
  game.tap(kUp);
  EXPECT_EQ(played("other button.mp3"), 1u);
  EXPECT_EQ(puzzle()->handedOut(), 1);
  EXPECT_TRUE(puzzle()->isTouchEnabled());
  EXPECT_FLOAT_EQ(puzzle()->machineLayer()->getPositionY(), -10);
  // So is the down button until the bus is built.
  game.tap(kDown);
  EXPECT_EQ(played("other button.mp3"), 1u);
  EXPECT_TRUE(game.transitions().empty());
}

TEST_F(PuzzleTest, PartSnapsDuringTheMoveAndTheNextFollows) {
  lift();
  putUpTo(2);
  // Parts of a pair hand out the next part at once, the others 0.2 s later.
  const struct {
    int part;
    double nextAfter;
  } cases[] = {{3, 0.2}, {4, 0.2}, {5, 0.2}, {6, 0.2}, {7, 0.2}, {8, 0.2}, {9, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.part);
    const size_t sparkles = played("particle.mp3");
    dragOnto(c.part, c.part);  // the finger stays down
    const double snapped = game.time();
    eng::Sprite* place = puzzle()->place(c.part);
    EXPECT_TRUE(place->isVisible());
    EXPECT_FLOAT_EQ(place->getScaleX(), 1);
    EXPECT_FLOAT_EQ(place->getScaleY(), 1);
    EXPECT_FLOAT_EQ(puzzle()->trayPiece(c.part)->getScaleX(), 0);
    EXPECT_FALSE(puzzle()->isDragging());
    EXPECT_EQ(played("particle.mp3"), sparkles + 1);
    EXPECT_EQ(played("zbr_main_screen_put tap.mp3"), static_cast<size_t>(c.part));
    EXPECT_EQ(puzzle()->sparkle()->getPosition(), place->getPosition());
    EXPECT_TRUE(puzzle()->sparkle()->isActive());
    EXPECT_TRUE(puzzle()->settingsPanel()->isVisible());
    if (eng::Sprite* large = puzzle()->largePiece(c.part)) {
      EXPECT_FLOAT_EQ(large->getScaleX(), 0);
    }

    const std::string next = numbered("sound%d.mp3", c.part + 1);
    if (c.nextAfter > 0) {
      EXPECT_EQ(puzzle()->handedOut(), c.part);
      game.advanceTo(snapped + c.nextAfter - kSlack);
      EXPECT_EQ(puzzle()->handedOut(), c.part);
      game.advanceTo(snapped + c.nextAfter + kSlack);
    }
    EXPECT_EQ(puzzle()->handedOut(), c.part + 1);
    ASSERT_EQ(played(next), 1u);
    EXPECT_NEAR(game.soundsOf(next)[0].start, snapped + c.nextAfter, kSlack);

    // Lifting the finger after the snap returns nothing to the tray.
    game.touchUp(fingerOver(c.part, c.part));
    EXPECT_FLOAT_EQ(puzzle()->trayPiece(c.part)->getScaleX(), 0);
    EXPECT_NE(puzzle()->trayPiece(c.part)->getPosition(), kTray);
    game.advance(1.8);
    // A placed part is never picked up again, even where its piece vanished.
    const size_t picks = played("zbr_main_screen_tap button.mp3");
    game.tap(puzzle()->trayPiece(c.part)->getPosition());
    EXPECT_EQ(played("zbr_main_screen_tap button.mp3"), picks);
  }
}

TEST(Puzzle, InterchangeablePartsTakeTheirOwnPlaceFirstThenTheOther) {
  const struct {
    const char* label;
    int before;            // parts put on their own places first
    int first, firstOnto;  // one part of a pair goes onto the other's place
    Vec2 firstFrom;        // where that piece is picked up
    int second;            // then the other part of the pair
  } cases[] = {
      {"wheel 1 on place 2", 0, 1, 2, kTray, 2},
      {"wheel cap 9 on place 10", 8, 9, 10, kTray, 10},
      // As if wheel 2 came first: its piece is laid beside the tray before wheel 1 is put.
      {"wheel 2 on place 1", 0, 2, 1, {420, 78}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    PuzzleGame g;
    g.lift();
    g.putUpTo(c.before);
    phase_1_jisgsaw* puzzle = g.puzzle();
    if (c.firstFrom != kTray) puzzle->trayPiece(c.first)->setPosition(c.firstFrom);

    g.dragOnto(c.first, c.firstOnto, c.firstFrom);
    EXPECT_FALSE(puzzle->isDragging());
    EXPECT_TRUE(puzzle->place(c.firstOnto)->isVisible());
    EXPECT_FALSE(puzzle->place(c.first)->isVisible()) << "its own place stays free";
    EXPECT_TRUE(puzzle->pairPlaceTaken(c.firstOnto));
    EXPECT_FALSE(puzzle->pairPlaceTaken(c.first));
    EXPECT_EQ(puzzle->sparkle()->getPosition(), phase_1_jisgsaw::placeOf(c.firstOnto));
    EXPECT_EQ(puzzle->handedOut(), c.before + 2) << "the next part at once";
    g.game.touchUp(g.fingerOver(c.first, c.firstOnto));
    g.game.advance(1.8);

    // The other part of the pair: its own place is taken, so only the free one fits.
    const size_t sparkles = g.played("particle.mp3");
    g.dragOnto(c.second, c.firstOnto);
    EXPECT_TRUE(puzzle->isDragging()) << "a taken place does not take another part";
    EXPECT_EQ(g.played("particle.mp3"), sparkles);
    g.game.touchMove(g.fingerOver(c.second, c.first));
    EXPECT_FALSE(puzzle->isDragging());
    EXPECT_TRUE(puzzle->place(c.first)->isVisible());
    EXPECT_TRUE(puzzle->pairPlaceTaken(c.first));
    EXPECT_EQ(puzzle->sparkle()->getPosition(), phase_1_jisgsaw::placeOf(c.first));
    EXPECT_EQ(g.played("particle.mp3"), sparkles + 1);
  }
}

TEST_F(PuzzleTest, APieceIsCaughtWhileItStillSlides) {
  lift();
  dragOnto(1, 1);  // part 2 is handed out at once and slides from 0.5 s later
  game.touchUp(fingerOver(1, 1));
  const double handed = game.soundsOf("sound2.mp3").at(0).start;
  game.advanceTo(handed + 0.95);
  eng::Sprite* piece = puzzle()->trayPiece(2);
  const Vec2 sliding = piece->getPosition();
  ASSERT_GT(sliding.x, -770);
  ASSERT_LT(sliding.x, kTray.x);

  game.touchDown(GameHarness::centerOf(piece));
  EXPECT_TRUE(puzzle()->isDragging());
  EXPECT_EQ(puzzle()->heldPart(), 2);
  EXPECT_EQ(piece->numberOfRunningActions(), 0u) << "slide and pulse stop";
  EXPECT_EQ(piece->getZOrder(), 20);
  EXPECT_EQ(played("zbr_main_screen_tap button.mp3"), 2u);
  game.advance(1);
  EXPECT_EQ(piece->getPosition(), sliding);
  game.touchMove(fingerOver(2, 2));
  EXPECT_TRUE(puzzle()->place(2)->isVisible());
}

TEST_F(PuzzleTest, AReleaseAwayFromEveryFreePlaceReturnsThePieceToTheTray) {
  lift();
  putUpTo(2);
  const struct {
    int part;
    Vec2 away;  // the finger lifts here
  } cases[] = {{3, {900, 700}}, {4, {300, 200}}, {5, {150, 600}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.part);
    SettingPanel* panel = puzzle()->settingsPanel();
    eng::Sprite* piece = puzzle()->trayPiece(c.part);
    eng::Sprite* large = puzzle()->largePiece(c.part);
    game.touchDown(kTray);
    EXPECT_TRUE(panel->isVisible()) << "a touch alone leaves the panel";
    // Over another part's place first: only its own place takes it.
    game.touchMove(fingerOver(c.part, c.part == 5 ? 6 : 5));
    EXPECT_FALSE(panel->isVisible()) << "hidden while a piece is held";
    EXPECT_TRUE(puzzle()->isDragging());
    game.touchMove(c.away);
    const Vec2 held = c.part == 4 ? c.away : Vec2(c.away.x, c.away.y + 70);
    if (large) {
      EXPECT_TRUE(large->isVisible());
      EXPECT_EQ(large->getPosition(), held);
      EXPECT_FALSE(piece->isVisible());
    }
    EXPECT_EQ(piece->getPosition(), held);
    EXPECT_EQ(piece->getZOrder(), 20);

    game.touchUp(c.away);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(puzzle()->isDragging());
    EXPECT_EQ(piece->getPosition(), kTray);
    EXPECT_TRUE(piece->isVisible());
    EXPECT_EQ(piece->getZOrder(), 5);
    EXPECT_GT(piece->numberOfRunningActions(), 0u) << "the tray pulse";
    if (large) {
      EXPECT_FALSE(large->isVisible());
      EXPECT_EQ(large->getPosition(), kTray);
    }
    for (int k = c.part; k <= 14; ++k) EXPECT_FALSE(puzzle()->place(k)->isVisible()) << k;
    game.advance(0.5);
    EXPECT_LT(piece->getScaleX(), 0.99f) << "pulsing";
    // There is no limit on attempts: the next try goes in.
    put(c.part, c.part);
    EXPECT_TRUE(puzzle()->place(c.part)->isVisible());
  }
}

TEST_F(PuzzleTest, AfterTheLastPartTheDownButtonLowersTheLiftAndLeavesForTheMap) {
  lift();
  putUpTo(13);
  EXPECT_EQ(puzzle()->downButton()->getOpacity(), 150);
  dragOnto(14, 14);
  EXPECT_EQ(puzzle()->downButton()->getOpacity(), 150) << "0.2 s after the last snap";
  game.advance(0.25);
  EXPECT_EQ(puzzle()->handedOut(), 15);
  EXPECT_EQ(puzzle()->downButton()->getOpacity(), 255);
  EXPECT_EQ(puzzle()->upButton()->getOpacity(), 150);
  EXPECT_GT(puzzle()->downButton()->numberOfRunningActions(), 0u) << "it pulses";
  for (int n = 1; n <= 14; ++n) EXPECT_TRUE(puzzle()->place(n)->isVisible()) << n;
  EXPECT_EQ(played("sound14.mp3"), 1u);
  EXPECT_FALSE(game.played("sound15.mp3"));
  game.touchUp(fingerOver(14, 14));

  const size_t sparkles = played("particle.mp3");
  game.touchDown(kDown);
  const double t0 = game.time();
  game.touchUp(kDown);
  EXPECT_EQ(played("other button.mp3"), 2u);
  EXPECT_EQ(played("particle.mp3"), sparkles + 1);
  EXPECT_EQ(puzzle()->downButton()->getOpacity(), 150);
  EXPECT_EQ(puzzle()->downButton()->numberOfRunningActions(), 0u);
  EXPECT_FALSE(puzzle()->isTouchEnabled());
  std::vector<eng::ParticleSystem*> rain;
  for (eng::ParticleSystem* p : game.findAllOf<eng::ParticleSystem>())
    if (p->pictureName() == "Vurro_end2.plist") rain.push_back(p);
  ASSERT_EQ(rain.size(), 1u);
  EXPECT_EQ(rain[0]->getPosition(), Vec2(384, 1040));
  EXPECT_EQ(rain[0]->getZOrder(), 10);

  game.advanceTo(t0 + 0.95);
  EXPECT_TRUE(game.transitions().empty());
  phase_1_jisgsaw* leaving = puzzle();
  EXPECT_LT(leaving->machineLayer()->getPositionY(), -10);
  game.advanceTo(t0 + 1.02);
  ASSERT_EQ(game.transitions().size(), 1u);
  EXPECT_EQ(game.transitions()[0].kind, "round-fade");
  EXPECT_FLOAT_EQ(game.transitions()[0].duration, 1.0f);
  EXPECT_EQ(game.transitions()[0].to, "Level_Screen");
  EXPECT_FALSE(leaving->settingsPanel()->isVisible());
  EXPECT_FALSE(leaving->isKeypadEnabled());
  game.advanceTo(t0 + 1.45);  // the outgoing scene still runs its actions
  EXPECT_FLOAT_EQ(leaving->machineLayer()->getPositionY(), -80);
  for (int i = 1; i <= 2; ++i) EXPECT_FLOAT_EQ(leaving->pole(i)->getScaleY(), 0);
  EXPECT_FLOAT_EQ(leaving->groundPlate()->getScaleY(), 0.0f);
  game.advanceTo(t0 + 2.1);
  EXPECT_EQ(game.screenName(), "Level_Screen");
}

TEST_F(PuzzleTest, BackKeyFadesToTheMapOnceInputIsOn) {
  game.advanceTo(0.9);
  game.backKey();
  EXPECT_TRUE(game.transitions().empty()) << "the back key is off for the first second";
  lift();
  game.touchDown(kTray);
  game.backKey();
  ASSERT_EQ(game.transitions().size(), 1u);
  EXPECT_EQ(game.transitions()[0].kind, "fade");
  EXPECT_FLOAT_EQ(game.transitions()[0].duration, 1.0f);
  EXPECT_EQ(game.transitions()[0].to, "Level_Screen");
  EXPECT_TRUE(game.audio().playingEffects().empty());
  game.advance(1.1);
  EXPECT_EQ(game.screenName(), "Level_Screen");
}

// The back key or the settings panel's map button in the second between the
// down button and the puzzle's own way to the map: the first way out wins.
TEST(PuzzleLeaving, AWayOutWhileTheLiftGoesDownLeavesOnlyOnce) {
  const struct {
    bool panel;    // the panel's map button, else the back key
    double after;  // seconds after the down button
    const char* kind;
    float duration;
  } cases[] = {{false, 0.5, "fade", 1.0f}, {true, 0.5, "round-fade", 1.5f}, {true, 0.95, "round-fade", 1.5f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.after);
    PuzzleGame p;
    GameHarness& game = p.game;
    SettingPanel* panel = p.puzzle()->settingsPanel();
    p.lift();
    p.putUpTo(14);
    if (c.panel) {
      game.tap(panel->getSettingsItem());  // the row can be pressed 2 s later
      game.advance(2.1);
    }
    game.touchDown(kDown);
    const double down = game.time();
    game.touchUp(kDown);
    game.advanceTo(down + c.after);
    if (c.panel)
      game.tap(panel->getItem(SettingPanel::kMapTag));
    else
      game.backKey();
    game.advance(3);
    ASSERT_EQ(game.transitions().size(), 1u) << "the pending celebration does not leave a second time";
    EXPECT_EQ(game.transitions()[0].kind, c.kind);
    EXPECT_FLOAT_EQ(game.transitions()[0].duration, c.duration);
    EXPECT_LT(game.transitions()[0].at, down + 1.0);
    EXPECT_EQ(game.scenesRun(), (std::vector<std::string>{"phase_1_jisgsaw", "Level_Screen"}));
    EXPECT_EQ(game.hostCallCount("showInterstitialAd"), 1) << "one map built";
  }
}
