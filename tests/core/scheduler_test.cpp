// Timer rules: repeat counts, one firing per frame, delays, the keep-first-time
// rule, changes made from inside callbacks, and timers of nodes off stage.
#include "engine/director/scheduler.h"

#include <gtest/gtest.h>

#include "engine/actions/actions.h"
#include "engine/director/director.h"
#include "engine/scene/layer.h"
#include "tests/core/core_test_util.h"

namespace {

using namespace eng;
using coretest::EngineTest;
using coretest::kFrame;

// A node whose callbacks record the frame they ran in.
class Clock : public Node {
 public:
  // Autoreleased: a test that keeps a clock off stage across frames must hold it in a RefPtr.
  static Clock* create() { return createAutoreleased<Clock>(); }
  void tick(float) { ticks.push_back(frame()); }
  void other(float) { others.push_back(frame()); }
  // The director's count already includes the frame being run, so a callback in the first frame of
  // a test records 1.
  static int frame() { return static_cast<int>(Director::instance().getTotalFrames()); }
  std::vector<int> ticks, others;
};

struct TimerCase {
  const char* name;
  float interval;
  // Counts the firings after the first, so 2 means three firings and 0 means one.
  unsigned repeat;
  float delay;
  std::vector<int> firstFrames;  // frames of the first firings (60 frames a second)
  size_t firingsIn120Frames;
};

// The plain TEST_F tests below share this fixture; they must not call GetParam(), which is valid
// only in a TEST_P.
class TimerRuleTest : public EngineTest, public ::testing::WithParamInterface<TimerCase> {};

TEST_P(TimerRuleTest, FiresAtTheExpectedFrames) {
  const TimerCase& c = GetParam();
  Clock* clock = Clock::create();
  stage()->addChild(clock);
  clock->schedule(schedule_selector(Clock::tick), c.interval, c.repeat, c.delay);
  frames(120);
  // The size check comes first because the next line copies that many elements and would otherwise
  // read past the end.
  ASSERT_GE(clock->ticks.size(), c.firstFrames.size());
  EXPECT_EQ(std::vector<int>(clock->ticks.begin(), clock->ticks.begin() + c.firstFrames.size()), c.firstFrames);
  EXPECT_EQ(clock->ticks.size(), c.firingsIn120Frames);
}

// With no delay the first firing waits a full interval: 0.5 s is frame 30. A delay replaces that
// first wait only, so 0.5 s followed by 0.2 s gives frames 30 and 30 + 12 = 42. In
// "restart_at_zero" two frames make 0.033 s and the surplus is dropped, giving 60 firings in 120
// frames, where carrying it over would give about 66.
INSTANTIATE_TEST_SUITE_P(Scheduler, TimerRuleTest,
                         ::testing::Values(
                             // Shorter than a frame: still one firing per frame, so 60 a second.
                             TimerCase{"faster_than_frames", 0.01f, kRepeatForever, 0, {1, 2, 3}, 120},
                             TimerCase{"every_frame", 0, kRepeatForever, 0, {1, 2}, 120},
                             TimerCase{"half_second", 0.5f, kRepeatForever, 0, {30, 60, 90, 120}, 4},
                             // Elapsed time restarts at 0 on each firing: 0.03 s fires every second frame.
                             TimerCase{"restart_at_zero", 0.03f, kRepeatForever, 0, {2, 4, 6}, 60},
                             TimerCase{"repeat_two_fires_three_times", 0.1f, 2, 0, {6, 12, 18}, 3},
                             TimerCase{"delay_then_interval", 0.2f, 1, 0.5f, {30, 42}, 2},
                             TimerCase{"one_shot_is_repeat_zero", 1.0f, 0, 0, {60}, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// 0.25 s is 15 frames. After firing, the timer no longer counts as scheduled, so the selector is
// free to be scheduled again.
TEST_F(TimerRuleTest, ScheduleOnceFiresOnceAfterItsDelay) {
  Clock* clock = Clock::create();
  stage()->addChild(clock);
  clock->scheduleOnce(schedule_selector(Clock::tick), 0.25f);
  frames(120);
  EXPECT_EQ(clock->ticks, std::vector<int>{15});
  EXPECT_FALSE(clock->isScheduled(schedule_selector(Clock::tick)));
}

TEST_F(TimerRuleTest, SchedulingAgainKeepsThePendingTime) {
  Clock* clock = Clock::create();
  stage()->addChild(clock);
  clock->schedule(schedule_selector(Clock::tick), 1.0f);
  // Half of the first interval has passed when the other calls come. The timer still fires at
  // frame 60, so neither the elapsed time nor the interval was reset; a restart with the old
  // interval would have moved it to frame 90.
  frames(30);
  clock->schedule(schedule_selector(Clock::tick), 0.1f);  // changes nothing
  clock->scheduleOnce(schedule_selector(Clock::tick), 0.0f);
  frames(90);
  EXPECT_EQ(clock->ticks, (std::vector<int>{60, 120}));
}

// Covers a selector that was never scheduled and an unknown function key, both on a target that
// does have a timer. That timer must survive and fire once at frame 30.
TEST_F(TimerRuleTest, UnschedulingWhatIsNotScheduledIsANoOp) {
  Clock* clock = Clock::create();
  stage()->addChild(clock);
  clock->schedule(schedule_selector(Clock::tick), 0.5f);
  clock->unschedule(schedule_selector(Clock::other));
  Director::instance().getScheduler().unscheduleFunction("nothing", clock);
  frames(30);
  EXPECT_EQ(clock->ticks.size(), 1u);
}

// Callbacks that change the timers while timers run.
class Juggler : public Clock {
 public:
  static Juggler* create() { return createAutoreleased<Juggler>(); }
  void stopSelfAfterThree(float) {
    ticks.push_back(frame());
    // The count includes the current firing, so the third call is the last one.
    if (ticks.size() == 3) unschedule(schedule_selector(Juggler::stopSelfAfterThree));
  }
  void startOther(float) {
    ticks.push_back(frame());
    schedule(schedule_selector(Clock::other));
  }
  void stopOther(float) {
    ticks.push_back(frame());
    unschedule(schedule_selector(Clock::other));
  }
  void rearmOnce(float) {
    ticks.push_back(frame());
    // Asks for a new one-shot from inside the old one. This works only if the old timer has
    // stopped counting as scheduled by the time its callback runs; otherwise the keep-first-time
    // rule would ignore the request.
    if (ticks.size() < 3) scheduleOnce(schedule_selector(Juggler::rearmOnce), 0.1f);
  }
};

TEST_F(TimerRuleTest, CallbackMayUnscheduleItself) {
  Juggler* j = Juggler::create();
  stage()->addChild(j);
  j->schedule(schedule_selector(Juggler::stopSelfAfterThree));
  frames(10);
  EXPECT_EQ(j->ticks, (std::vector<int>{1, 2, 3}));
}

// The starter fires in frame 1 and adds a timer that runs every frame. Its first firing is in
// frame 2, so a timer added during the pass isn't run in that same pass.
TEST_F(TimerRuleTest, TimerScheduledDuringATickStartsCountingNextFrame) {
  Juggler* j = Juggler::create();
  stage()->addChild(j);
  j->scheduleOnce(schedule_selector(Juggler::startOther), 0.0f);
  frames(3);
  EXPECT_EQ(j->ticks, std::vector<int>{1});
  EXPECT_EQ(j->others, (std::vector<int>{2, 3}));
}

TEST_F(TimerRuleTest, TimerUnscheduledByAnEarlierOneInTheSameFrameDoesNotFire) {
  Juggler* j = Juggler::create();
  stage()->addChild(j);
  // Scheduled before the other timer on purpose: timers due in the same frame run in the order
  // they were added, so this one removes the other in frame 3 before its turn comes.
  j->scheduleOnce(schedule_selector(Juggler::stopOther), 0.05f);  // frame 3
  j->schedule(schedule_selector(Clock::other));
  frames(6);
  EXPECT_EQ(j->others, (std::vector<int>{1, 2}));
}

// Each firing schedules the next one 0.1 s, or 6 frames, later, until the third leaves nothing
// scheduled.
TEST_F(TimerRuleTest, OneShotMayScheduleItselfAgain) {
  Juggler* j = Juggler::create();
  stage()->addChild(j);
  j->scheduleOnce(schedule_selector(Juggler::rearmOnce), 0.1f);
  frames(30);
  EXPECT_EQ(j->ticks, (std::vector<int>{6, 12, 18}));
}

TEST_F(TimerRuleTest, FunctionTimersHaveAKeyedIdentity) {
  Layer* layer = stage();
  Scheduler& s = Director::instance().getScheduler();
  int fired = 0;
  s.scheduleFunction([&](float) { ++fired; }, layer, "k", 0.5f, kRepeatForever, 0, false);
  // Same key and same target, so this call is ignored even though its function and interval
  // differ. Had it replaced or joined the first timer, fired would have grown by 100 a frame
  // instead of reaching 2 after one second.
  s.scheduleFunction([&](float) { fired += 100; }, layer, "k", 0.0f, kRepeatForever, 0, false);
  EXPECT_TRUE(s.isScheduled("k", layer));
  frames(60);
  EXPECT_EQ(fired, 2);
  // The lambda refers to the local counter, so the timer has to be gone before the test returns.
  s.unscheduleFunction("k", layer);
  frames(60);
  EXPECT_EQ(fired, 2);
}

TEST_F(TimerRuleTest, TimersSetUpOffStageWaitForTheStage) {
  Layer* layer = stage();
  // No parent owns the clock yet, so this reference keeps it alive when the pool lets go.
  RefPtr<Clock> clock(Clock::create());
  clock->schedule(schedule_selector(Clock::tick), 0.5f);
  frames(60);
  EXPECT_TRUE(clock->ticks.empty());
  layer->addChild(clock.get());
  frames(30);
  // The 60 frames off stage count for nothing. The half second starts when the node is added, so
  // 60 + 30 = 90.
  EXPECT_EQ(clock->ticks, std::vector<int>{90});
}

TEST_F(TimerRuleTest, LeavingTheStagePausesAndReturningResumes) {
  Layer* layer = stage();
  RefPtr<Clock> clock(Clock::create());
  layer->addChild(clock.get());
  clock->schedule(schedule_selector(Clock::tick), 0.5f);
  frames(15);
  // Without cleanup the timer is paused with its elapsed time kept. 15 frames before, 60 away and
  // 15 after the return make frame 90, with only 30 of them counted. The RefPtr keeps the node
  // alive meanwhile.
  clock->removeFromParentAndCleanup(false);
  frames(60);
  EXPECT_TRUE(clock->ticks.empty());
  layer->addChild(clock.get());
  frames(15);
  EXPECT_EQ(clock->ticks, std::vector<int>{90});
}

TEST_F(TimerRuleTest, RemovingWithCleanupOrDestroyingDropsTimers) {
  Layer* layer = stage();
  Clock* clock = Clock::create();
  layer->addChild(clock);
  clock->schedule(schedule_selector(Clock::tick), 0.5f);
  clock->scheduleUpdate();
  Scheduler& s = Director::instance().getScheduler();
  // One rather than two: the per-frame update isn't included in timerCount.
  EXPECT_EQ(s.timerCount(), 1u);
  clock->removeFromParent();  // cleanup, then the last reference goes
  EXPECT_EQ(s.timerCount(), 0u);
  frames(60);  // nothing calls into the dead node (sanitizers watch)
}

// Timers started from every place a game starts them: a delay d counts from
// the frame it was scheduled in, so it fires d * 60 frames later (never a
// frame early for having been set before that frame's timers ran), and a
// repeating timer keeps its interval from its first firing on.
enum class StartFrom { BetweenFrames, Touch, PerFrameUpdate, Timer, Action };

class Starter : public Layer {
 public:
  static Starter* create() { return createAutoreleased<Starter>(); }
  static int frame() { return static_cast<int>(Director::instance().getTotalFrames()); }
  void start() {
    // Stored before scheduling, so that tick can log distances from the start instead of absolute
    // frames. The expected values are then the same for every source, whichever frame it ran in.
    startedAt = frame();
    if (repeating)
      schedule(schedule_selector(Starter::tick), 0.5f);
    else
      scheduleOnce(schedule_selector(Starter::tick), 0.2f);
  }
  void tick(float) { fired.push_back(frame() - startedAt); }
  void kick(float) { start(); }
  void update(float) override {
    // Per-frame updates keep coming, so the flag is cleared to let only the first of them start
    // the timer and set startedAt.
    if (armed) start();
    armed = false;
  }
  void ccTouchesBegan(const TouchSet&) override { start(); }
  bool repeating = false, armed = false;
  int startedAt = -1;
  std::vector<int> fired;
};

TEST_F(TimerRuleTest, ADelayCountsFromTheFrameItWasScheduledInWhereverItWasScheduled) {
  const StartFrom sources[] = {StartFrom::BetweenFrames, StartFrom::Touch, StartFrom::PerFrameUpdate, StartFrom::Timer,
                               StartFrom::Action};
  for (bool repeating : {false, true}) {
    for (StartFrom from : sources) {
      SCOPED_TRACE(std::to_string(static_cast<int>(from)) + (repeating ? " repeating" : " once"));
      // The pairs stay balanced: this TearDown answers the SetUp made by the test framework or by
      // the previous pass, and the framework's final TearDown answers the last SetUp. Nodes from
      // an earlier pass must not be used afterwards.
      TearDown();  // a fresh director for each case
      SetUp();
      Starter* s = Starter::create();
      s->repeating = repeating;
      s->setTouchEnabled(true);
      stage()->addChild(s);
      // Moves the clock away from frame 0, so a delay counted from the director's start instead of
      // the scheduling frame would show up.
      frames(10);
      switch (from) {
        case StartFrom::BetweenFrames:
          s->start();
          break;
        case StartFrom::Touch:
          Director::instance().handleTouchesBegin(1, 10, 10);
          break;
        case StartFrom::PerFrameUpdate:
          s->armed = true;
          s->scheduleUpdate();
          break;
        case StartFrom::Timer:
          // The zero delay makes kick run in the timer pass, so start() adds a timer while timers
          // are being run.
          s->scheduleOnce(schedule_selector(Starter::kick), 0);
          break;
        case StartFrom::Action:
          s->runAction(CallFunc::create([s] { s->start(); }));
          break;
      }
      // Long enough for the third repeat at 90 and too short for a fourth at 120, so the whole
      // list can be compared.
      frames(100);
      // startedAt begins at -1, so this also proves that the chosen source really called start().
      ASSERT_GE(s->startedAt, 10);
      // 0.5 s is 30 frames for each repeat, and 0.2 s is 12 frames for the one-shot.
      const std::vector<int> expected = repeating ? std::vector<int>{30, 60, 90} : std::vector<int>{12};
      EXPECT_EQ(s->fired, expected);
    }
  }
}

// One frame's order: per-frame updates, then timers, then actions.
class Ordered : public Node {
 public:
  static Ordered* create() { return createAutoreleased<Ordered>(); }
  void update(float dt) override {
    log.push_back("update");
    lastDt = dt;
  }
  void timer(float) { log.push_back("timer"); }
  std::vector<std::string> log;
  float lastDt = 0;
};

TEST_F(TimerRuleTest, UpdatesThenTimersThenActions) {
  Ordered* o = Ordered::create();
  stage()->addChild(o);
  // Set up in the reverse of the expected order, so the log reflects the phases of a frame and not
  // the order of these calls.
  o->runAction(CallFunc::create([o] { o->log.push_back("action"); }));
  o->schedule(schedule_selector(Ordered::timer));
  o->scheduleUpdate();
  frames(1);
  EXPECT_EQ(o->log, (std::vector<std::string>{"update", "timer", "action"}));
  EXPECT_FLOAT_EQ(o->lastDt, coretest::kFrame);
}

}  // namespace
