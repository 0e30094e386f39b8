// Animation state: replacing and queueing on a track, loop ends, delays,
// time scale, unknown names.
#include "skeleton_test_util.h"

using namespace eng::spine;

namespace {

// "walk" lasts 1 s, "idle" 0.5 s.
const char* kJson = R"({"bones": [{"name": "b"}], "animations": {
  "walk": {"bones": {"b": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 90}]}}},
  "idle": {"bones": {"b": {"translate": [{"time": 0}, {"time": 0.5, "x": 50}]}}}}})";

class SkeletonState : public ::testing::Test {
 protected:
  std::shared_ptr<SkeletonData> data = sktest::load(kJson);
  AnimationState state{data};
  float clock = 0;

  void frames(int n) {
    for (int i = 0; i < n; ++i) state.update(sktest::kFrame), clock += sktest::kFrame;
  }
  std::string current() const {
    const TrackEntry* e = state.current(1);
    return e ? e->animation->name : "";
  }
  // Runs frames until the track shows `name`; the clock when it did.
  float runUntil(const std::string& name, int maxFrames = 600) {
    for (int i = 0; i < maxFrames && current() != name; ++i) frames(1);
    return clock;
  }
};

struct QueueCase {
  const char* name;
  bool loop;       // the current "walk" loops
  int queueFrame;  // frame at which "idle" is queued
  float delay;
  float switchAt;  // seconds from the start when "idle" takes over
};

const QueueCase kQueue[] = {
    {"looping entry gives way at its loop end", true, 18, 0, 1.0f},
    {"queued in the second loop waits for its end", true, 78, 0, 2.0f},
    {"delay counts from the loop end", true, 18, 0.5f, 1.5f},
    {"non-looping entry gives way at its end", false, 18, 0, 1.0f},
    {"after a finished entry the delay counts from now", false, 150, 0.25f, 2.75f},
};

TEST_F(SkeletonState, QueueTiming) {
  for (const QueueCase& c : kQueue) {
    SCOPED_TRACE(c.name);
    clock = 0;
    ASSERT_TRUE(state.setAnimation(1, "walk", c.loop));
    frames(c.queueFrame);
    ASSERT_TRUE(state.addAnimation(1, "idle", true, c.delay));
    EXPECT_EQ(current(), "walk");
    float at = runUntil("idle");
    EXPECT_GE(at, c.switchAt - 1e-4f);
    EXPECT_LT(at, c.switchAt + sktest::kFrame + 1e-4f);
    // The time past the switch point is carried into the new entry.
    EXPECT_NEAR(state.current(1)->trackTime, at - c.switchAt, 1e-4);
  }
}

TEST_F(SkeletonState, QueuedEntriesPlayInTurn) {
  state.setAnimation(1, "walk", true);
  state.addAnimation(1, "idle", false, 0);
  state.addAnimation(1, "walk", false, 0);
  EXPECT_EQ(state.queued(1), 2u);
  EXPECT_NEAR(runUntil("idle"), 1.0f, sktest::kFrame + 1e-4);
  EXPECT_NEAR(runUntil("walk"), 1.5f, sktest::kFrame + 1e-4);
  EXPECT_EQ(state.queued(1), 0u);
  // A finished non-looping entry stays on its last frame.
  frames(120);
  EXPECT_EQ(current(), "walk");
  EXPECT_TRUE(state.current(1)->finished());
  EXPECT_FLOAT_EQ(state.current(1)->animationTime(), 1.0f);
}

TEST_F(SkeletonState, SetReplacesCurrentAndDropsQueue) {
  state.setAnimation(1, "walk", true);
  state.addAnimation(1, "idle", true, 0);
  frames(30);
  state.setAnimation(1, "idle", false);
  EXPECT_EQ(current(), "idle");
  EXPECT_EQ(state.queued(1), 0u);
  EXPECT_FLOAT_EQ(state.current(1)->trackTime, 0);
}

TEST_F(SkeletonState, QueueOnEmptyTrackStartsAfterItsDelay) {
  state.addAnimation(1, "walk", false, 0.5f);
  EXPECT_EQ(current(), "walk");
  frames(15);  // 0.25 s: still waiting, shown at its first frame
  EXPECT_FLOAT_EQ(state.current(1)->animationTime(), 0);
  frames(45);  // 1 s in all: played 0.5 s
  EXPECT_NEAR(state.current(1)->animationTime(), 0.5f, 1e-4);
}

TEST_F(SkeletonState, TimeScaleAndLooping) {
  state.timeScale = 2;
  state.setAnimation(1, "walk", true);
  frames(45);  // 0.75 s at double speed: 1.5 s, half-way through the second loop
  EXPECT_NEAR(state.current(1)->animationTime(), 0.5f, 1e-4);
  state.timeScale = 0;
  frames(10);
  EXPECT_NEAR(state.current(1)->animationTime(), 0.5f, 1e-4);
  // Hours of looping keep the phase.
  state.timeScale = 1;
  for (int i = 0; i < 60 * 60 * 60; ++i) state.update(sktest::kFrame);
  EXPECT_NEAR(state.current(1)->animationTime(), 0.5f, 0.01);
}

TEST_F(SkeletonState, UnknownNamesAreLoggedOnceAndChangeNothing) {
  sktest::LogCapture log;
  state.setAnimation(1, "walk", true);
  state.addAnimation(1, "idle", true, 0);
  EXPECT_FALSE(state.setAnimation(1, "fly", true));
  EXPECT_FALSE(state.setAnimation(1, "fly", false));
  EXPECT_FALSE(state.addAnimation(1, "fly", true, 0));
  EXPECT_EQ(current(), "walk");
  EXPECT_EQ(state.queued(1), 1u);
  EXPECT_EQ(log.count("no animation 'fly'"), 1) << log.all();
  EXPECT_FALSE(state.setAnimation(-1, "walk", true));
  EXPECT_FALSE(state.setAnimation(AnimationState::kMaxTracks, "walk", true));
  EXPECT_EQ(log.count("out of range"), 2) << log.all();
}

TEST_F(SkeletonState, ApplyPosesFromTheCurrentEntry) {
  Skeleton sk(data);
  state.setAnimation(1, "walk", true);
  frames(30);
  state.apply(sk);
  EXPECT_NEAR(sk.bones()[0].rotation, 45, 1e-3);
  // A new animation leaves what it does not key where it was.
  state.setAnimation(1, "idle", false);
  frames(15);
  state.apply(sk);
  EXPECT_NEAR(sk.bones()[0].x, 25, 1e-3);
  EXPECT_NEAR(sk.bones()[0].rotation, 45, 1e-3);
  state.clearTrack(1);
  EXPECT_EQ(state.current(1), nullptr);
}

}  // namespace

namespace {

// "hold" keys b at 10, "raise" at 50. With a 0.5 s crossfade from hold to
// raise, 0.25 s in the pose is halfway: 10 + (50 - 10) * 0.5 = 30; at 0.5 s
// it is raise's alone. Without a mix the switch is at once.
TEST(SkeletonStateMix, CrossfadeBlendsTheReplacedAnimationOut) {
  auto data = sktest::load(R"({"skeleton": {"spine": "3.8.99"}, "bones": [{"name": "b"}],
    "animations": {"hold": {"bones": {"b": {"rotate": [{"time": 0, "angle": 10}, {"time": 1, "angle": 10}]}}},
                   "raise": {"bones": {"b": {"rotate": [{"time": 0, "angle": 50}, {"time": 1, "angle": 50}]}}}}})");
  ASSERT_TRUE(data);
  struct Case {
    bool mixed, queued;
    float after, rotation;
  };
  const Case cases[] = {{true, false, 0.25f, 30},
                        {true, false, 0.5f, 50},
                        {false, false, 0.25f, 50},
                        {true, true, 0.25f, 30},
                        {true, true, 0.75f, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mixed ? "mixed" : "plain") + (c.queued ? " queued" : " set") + " after " +
                 std::to_string(c.after));
    eng::spine::Skeleton sk(data);
    eng::spine::AnimationState state(data);
    if (c.mixed) state.setMix("hold", "raise", 0.5f);
    state.setAnimation(1, "hold", true);
    state.update(0.25f);
    if (c.queued) {
      state.addAnimation(1, "raise", true, -0.75f);  // a negative delay counts as none: after hold's loop (1 s)
      state.update(0.75f);
    } else {
      state.setAnimation(1, "raise", true);
    }
    state.update(c.after);
    state.apply(sk);
    EXPECT_NEAR(sk.bones()[0].rotation, c.rotation, 1e-3);
  }
}

}  // namespace
