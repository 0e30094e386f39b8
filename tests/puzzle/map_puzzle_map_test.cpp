// The whole puzzle through `busbuddies --headless`, read from its trace: the
// map starts it from spot 1, a script lifts the machine and drags all
// fourteen parts onto their places, the down button leads back to the map.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/trace_run.h"

namespace {

using bbtest::at;
using bbtest::Json;
using bbtest::select;

const bbtest::TraceRun kRun{BB_RUNNER, BB_PUZZLE_E2E_DIR, BB_PUZZLE_E2E_OUT};
constexpr double kSlack = 0.05;  // a few frames

using bbtest::plays;

}  // namespace

TEST(PuzzleEndToEnd, FromTheMapThroughAllFourteenPartsAndBackToTheMap) {
  const std::vector<Json> events = kRun.run("map_puzzle_map", {"--scene", "Level_Screen"});
  ASSERT_FALSE(events.empty());

  const auto transitions = bbtest::fromTheMapAndBack(events, "phase_1_jisgsaw");
  ASSERT_EQ(transitions.size(), 3u);
  const auto chime = plays(events, "particle 2.mp3");
  ASSERT_EQ(chime.size(), 1u);
  EXPECT_NEAR(at(transitions[1]), at(chime[0]) + 2.0, kSlack) << "the token already stands at spot 1";
  const auto hideMore = select(events, "host", {{"method", "hideMore"}});
  ASSERT_FALSE(hideMore.empty());
  EXPECT_NEAR(at(hideMore.back()), at(transitions[1]), kSlack);

  // The lift, then each part announced once, in order, each after the previous snap.
  const auto buttons = plays(events, "other button.mp3");
  ASSERT_EQ(buttons.size(), 2u) << "up, then down";
  double previous = at(buttons[0]);
  const auto snaps = plays(events, "zbr_main_screen_put tap.mp3");
  ASSERT_EQ(snaps.size(), 14u);
  for (int n = 1; n <= 14; ++n) {
    const auto voice = plays(events, "sound" + std::to_string(n) + ".mp3");
    ASSERT_EQ(voice.size(), 1u) << n;
    EXPECT_GE(at(voice[0]), previous) << n;
    // After a part of a pair (1, 2, 9, 10) at once, after the others 0.2 s later.
    const int before = n - 1;
    const bool pair = before == 1 || before == 2 || before == 9 || before == 10;
    if (n > 1) {
      EXPECT_NEAR(at(voice[0]), at(snaps[n - 2]) + (pair ? 0 : 0.2), kSlack) << n;
    }
    previous = at(voice[0]);
  }
  EXPECT_EQ(plays(events, "zbr_main_screen_tap button.mp3").size(), 14u) << "each part picked up once";
  EXPECT_EQ(plays(events, "particle.mp3").size(), 15u) << "fourteen sparkles and the celebration";

  // The down button comes after the last part; the map 1 s after it.
  EXPECT_GT(at(buttons[1]), at(snaps.back()));
  EXPECT_NEAR(at(transitions[2]), at(buttons[1]) + 1.0, kSlack);

  bbtest::expectNoWarnings(events);
}
