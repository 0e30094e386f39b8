// Plays Bus Paint through the harness the way a child does: lift, shower,
// towel, open a tool, pick an entry, pick up the brush. Shared by the screen
// tests and the scratch-texture test on the GPU.
#pragma once

#include <gtest/gtest.h>

#include "activities/bus_paint/phase_5_paint_the_bus.h"
#include "tests/support/game_harness.h"

namespace bptest {

using bbtest::GameHarness;
using eng::Vec2;
using Paint = phase_5_Paint_The_Bus;

inline GameHarness::Options paintFirst() {
  GameHarness::Options options;
  options.firstScene = &Paint::scene;
  return options;
}

constexpr double kTouchOn = 1.05;    // the entry lock is over
constexpr double kPanelIn = 4.1;     // after the up tap: the panel has slid in
constexpr double kToolsOn = 2.05;    // after the last drop: the decorating tools are active
constexpr double kListOpen = 0.8;    // the box has popped in
constexpr double kListClosed = 1.6;  // after a choice: the tools react again
// The towel's probe stands this far above the finger (its anchor is at 0.7).
constexpr float kTowelReach = 43.5f;
// The shower's probe trails 130 points below the finger: strokes at y 500
// pass over the dust.
constexpr float kStrokeY = 500;

struct Driver {
  GameHarness& game;

  Paint* paint() const { return game.screenAs<Paint>(); }
  Vec2 at(const eng::Node* n) const { return GameHarness::centerOf(n); }

  void liftUp() {
    game.advanceTo(kTouchOn);
    game.tap(paint()->upButton());
    game.advance(kPanelIn);
  }
  // Picks up the shower and makes `strokes` counted strokes; the finger stays down.
  void scrub(int strokes) {
    game.touchDown(at(paint()->showerTool()));
    game.touchMove({300, kStrokeY});
    for (int i = 0; i < strokes; ++i) game.touchMove({i % 2 ? 250.0f : 450.0f, kStrokeY});
  }
  void shower() {
    scrub(48);
    game.touchUp({250, kStrokeY});
  }
  Vec2 reach(const eng::Node* drop) const { return at(drop) - Vec2(0, kTowelReach); }
  // Picks up the towel and wipes every drop; the finger stays down.
  void wipeAll() {
    game.touchDown(at(paint()->towelTool()));
    for (int i = 0; i < Paint::kBigDrops; ++i) game.touchMove(reach(paint()->bigDrop(i)));
    for (int i = 0; i < Paint::kSmallDrops; ++i) game.touchMove(reach(paint()->smallDrop(i)));
  }
  void wash() {
    shower();
    wipeAll();
    game.touchUp({500, 300});
    game.advance(kToolsOn);
  }
  void readyToDecorate() {
    liftUp();
    wash();
    ASSERT_EQ(paint()->washStage(), 2);
  }
  void open(int tool) {
    game.tap(paint()->toolItem(tool));
    game.advance(kListOpen);
  }
  void pick(int tool, int entry) {
    game.tap(paint()->listEntry(tool, entry));
    game.advance(kListClosed);
  }
  void choose(int tool, int entry) {
    open(tool);
    pick(tool, entry);
  }
  // Where checkpoint k's rectangle is touched by the brush.
  static Vec2 onCheckpoint(int k) { return Paint::checkpointPoint(k) + Vec2(1.5f, 1.5f); }
  // A place on the bus that touches no checkpoint.
  static Vec2 offCheckpoints() { return {450, 430}; }
  void pickUpBrush() { game.touchDown(at(paint()->brushCursor())); }
};

}  // namespace bptest
