// Helpers of the map's screen tests: the game started on the activity map
// with a chosen lastPos, and what the map does when its redirect comes.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "app/globals.h"
#include "menus/level_screen.h"
#include "tests/support/game_harness.h"

namespace maptest {

// Screen class started by each spot, in map order.
inline const char* const kActivityClass[Level_Screen::kSpotCount] = {
    "phase_1_jisgsaw",    "View3",           "Phase8", "Phase_4Bus", "phase_5_Paint_The_Bus",
    "Phase_6_Travelling", "Phase_7_Dressup", "Phase9",
};

// The game launched straight onto the map with the token at `position`;
// `prepare` may write test pictures before launch.
struct MapGame {
  explicit MapGame(int position, const std::function<void(bbtest::GameHarness&)>& prepare = {},
                   double untilTime = 1.05) {
    bbtest::GameHarness::Options options;
    options.firstScene = &Level_Screen::scene;
    game = std::make_unique<bbtest::GameHarness>(options);
    lastPos = position;
    if (prepare) prepare(*game);
    game->launch();
    game->advanceTo(untilTime);  // input comes on at 1 s
  }
  Level_Screen* map() const { return game->screenAs<Level_Screen>(); }
  std::unique_ptr<bbtest::GameHarness> game;
};

// Has the redirect for spot `index` happened by now: a 1 s round fade to its activity?
inline ::testing::AssertionResult redirected(const bbtest::GameHarness& game, int index) {
  const std::string expected = kActivityClass[index - 1];
  for (const bbtest::TransitionSeen& t : game.transitions())
    if (t.to == expected && t.kind == "round-fade" && t.duration == 1.0f) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "no round fade to " << expected;
}

}  // namespace maptest
