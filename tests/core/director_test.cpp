// Scene changes, transitions, pause and end, the clock, the autorelease pool.
#include "engine/director/director.h"

#include <gtest/gtest.h>

#include <thread>

#include "engine/actions/actions.h"
#include "engine/core/ref.h"
#include "engine/director/action_manager.h"
#include "engine/director/scheduler.h"
#include "engine/director/transition.h"
#include "engine/scene/layer.h"
#include "engine/scene/scene.h"
#include "tests/core/core_test_util.h"

namespace {

using namespace eng;
using coretest::EngineTest;

// A screen that records its life and counts time through a timer.
class Screen : public Layer {
 public:
  // Kept outside the Screen so that a test can still read the counts after the screen is
  // destroyed.
  struct Life {
    int enters = 0, exits = 0, finished = 0, destroyed = 0, ticks = 0, touches = 0;
  };
  // Returns an autoreleased scene whose only child is the Screen. life must not be null and must
  // outlive the screen, as even the destructor writes to it.
  static Scene* scene(const std::string& name, Life* life, Screen** out = nullptr) {
    Scene* s = Scene::create();
    auto* l = new Screen();
    l->init();
    l->life_ = life;
    l->setName(name);
    l->setTouchEnabled(true);
    // No interval is given, so tick runs once per updated frame and ticks counts the frames this
    // screen has lived through.
    l->schedule(schedule_selector(Screen::tick));
    l->autorelease();
    s->addChild(l);
    if (out) *out = l;
    return s;
  }
  ~Screen() override { ++life_->destroyed; }
  void onEnter() override {
    Layer::onEnter();
    ++life_->enters;
  }
  void onEnterTransitionDidFinish() override {
    Layer::onEnterTransitionDidFinish();
    ++life_->finished;
  }
  void onExit() override {
    Layer::onExit();
    ++life_->exits;
  }
  void tick(float) { ++life_->ticks; }
  void ccTouchesBegan(const TouchSet&) override { ++life_->touches; }

 private:
  Life* life_ = nullptr;
};

class DirectorTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Must come after the base SetUp, which clears the observer. The observer turns each event
    // into a line of text, with the duration in milliseconds: a one-second fade to B becomes
    // "transition fade 1000 B".
    Director::instance().setSceneObserver({[this](const std::string& kind, float d, const std::string& to) {
                                             events.push_back("transition " + kind + " " +
                                                              std::to_string(int(d * 1000)) + " " + to);
                                           },
                                           [this](const std::string& name) { events.push_back("running " + name); },
                                           [this] { events.push_back("end"); }});
  }
  // One finger down and up at the same point; a Screen counts only the touch beginning.
  void touch() {
    Director::instance().handleTouchesBegin(1, 100, 100);
    Director::instance().handleTouchesEnd(1, 100, 100);
  }
  std::vector<std::string> events;
  // Outlive the scenes, which the fixture's tear-down may still release.
  Screen::Life a, b, kept, dropped;
};

TEST_F(DirectorTest, ReplaceAtOnceSwapsBetweenUpdatesAndDrawing) {
  Director& d = Director::instance();
  d.runWithScene(Screen::scene("A", &a));
  frames(1);
  d.replaceScene(Screen::scene("B", &b));
  EXPECT_EQ(d.getRunningScene()->screenName(), "A");  // the change waits for the frame
  frames(1);
  EXPECT_EQ(d.getRunningScene()->screenName(), "B");
  // In the second frame A still gets its timer before the swap, hence 2 ticks. B enters after that
  // frame's timers have run, so its first tick comes one frame later.
  EXPECT_EQ(a.ticks, 2);
  EXPECT_EQ(a.exits, 1);
  EXPECT_EQ(a.destroyed, 1);
  EXPECT_EQ(b.enters, 1);
  EXPECT_EQ(b.finished, 1);
  frames(1);
  EXPECT_EQ(b.ticks, 1);
  EXPECT_EQ(events, (std::vector<std::string>{"running A", "transition none 0 B", "running B"}));
}

// kind is the word the scene observer should report for the transition that make builds.
struct TransitionCase {
  const char* name;
  std::function<TransitionScene*(Scene*)> make;
  const char* kind;
};

class TransitionTest : public DirectorTest, public ::testing::WithParamInterface<TransitionCase> {};

// Both scenes are alive during a transition: the incoming one has entered and its timers run,
// while the outgoing one exits only at the end. onEnter comes once, at the start, and
// onEnterTransitionDidFinish waits for the end.
TEST_P(TransitionTest, IncomingEntersAtStartInputDroppedOutgoingDestroyedAtEnd) {
  const TransitionCase& c = GetParam();
  Director& d = Director::instance();
  d.runWithScene(Screen::scene("A", &a));
  frames(1);
  Scene* incoming = Screen::scene("B", &b);
  d.replaceScene(c.make(incoming));
  frames(1);  // the transition starts
  ASSERT_NE(d.getRunningTransition(), nullptr);
  EXPECT_EQ(b.enters, 1);
  EXPECT_EQ(b.finished, 0);
  EXPECT_EQ(a.exits, 0);

  // Input during the transition must reach neither screen; the same touch is repeated after the
  // end, where B has to receive it.
  touch();
  frames(20);  // 0.33 s: outgoing shown
  EXPECT_EQ(a.touches + b.touches, 0);
  EXPECT_GT(b.ticks, 0);
  EXPECT_TRUE(d.getRunningTransition()->getOutScene()->isVisible());
  EXPECT_FALSE(incoming->isVisible());
  frames(20);  // 0.66 s: incoming shown
  EXPECT_FALSE(d.getRunningTransition()->getOutScene()->isVisible());
  EXPECT_TRUE(incoming->isVisible());

  // Together with the 40 frames above this makes 65, safely past the 60 frames of a one-second
  // transition.
  frames(25);
  EXPECT_EQ(d.getRunningTransition(), nullptr);
  EXPECT_EQ(d.getRunningScene(), incoming);
  EXPECT_EQ(a.exits, 1);
  EXPECT_EQ(a.destroyed, 1);
  EXPECT_EQ(b.finished, 1);
  EXPECT_EQ(b.enters, 1);
  touch();
  frames(1);
  EXPECT_EQ(b.touches, 1);
  EXPECT_EQ(events,
            (std::vector<std::string>{"running A", std::string("transition ") + c.kind + " 1000 B", "running B"}));
}

INSTANTIATE_TEST_SUITE_P(
    Director, TransitionTest,
    ::testing::Values(TransitionCase{"base", [](Scene* s) -> TransitionScene* { return TransitionScene::create(1, s); },
                                     "transition"},
                      TransitionCase{"fade", [](Scene* s) -> TransitionScene* { return TransitionFade::create(1, s); },
                                     "fade"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DirectorTest, FadeGoesToTheColourAndBack) {
  Director& d = Director::instance();
  d.runWithScene(Screen::scene("A", &a));
  d.replaceScene(TransitionFade::create(1, Screen::scene("B", &b), colors::red));
  // This frame only starts the transition, so the samples below count from its beginning.
  frames(1);
  TransitionScene* t = d.getRunningTransition();
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->getChildrenCount(), 1u);
  RefPtr<Node> cover(t->getChildren()[0]);  // outlives the transition
  EXPECT_EQ(cover->getColor(), colors::red);
  std::vector<int> opacity;
  for (int i = 0; i < 4; ++i) {
    // The cover reaches full opacity at half time and fades out again. After 15 of 60 frames it is
    // halfway up, 127.5 rounded to 128; after 30 it is 255, then 128 and 0.
    frames(15);
    opacity.push_back(cover->getOpacity());
  }
  // A quarter, half, three quarters and all of a one-second fade.
  EXPECT_EQ(opacity, (std::vector<int>{128, 255, 128, 0}));
  EXPECT_EQ(d.getRunningTransition(), nullptr);
}

TEST_F(DirectorTest, PauseStopsTimeAndResumeContinues) {
  Director& d = Director::instance();
  d.runWithScene(Screen::scene("A", &a));
  frames(10);
  d.pause();
  // The main loop is still called while paused, yet neither timers nor the frame count nor the
  // total time may move on; after resume, counting goes on from 10.
  frames(30);
  EXPECT_EQ(a.ticks, 10);
  EXPECT_EQ(d.getTotalFrames(), 10u);
  EXPECT_NEAR(d.getTotalTime(), 10.0 / 60, 1e-6);
  d.resume();
  frames(5);
  EXPECT_EQ(a.ticks, 15);
  d.stopAnimation();
  frames(5);
  EXPECT_EQ(a.ticks, 15);
}

TEST_F(DirectorTest, EndLetsTheSceneGoAndStopsFrames) {
  Director& d = Director::instance();
  d.runWithScene(Screen::scene("A", &a));
  frames(2);
  // Called between frames, end() takes effect at once: the scene is gone before another frame
  // runs.
  d.end();
  EXPECT_TRUE(d.isEnded());
  EXPECT_EQ(a.destroyed, 1);
  EXPECT_EQ(d.getRunningScene(), nullptr);
  frames(3);
  EXPECT_EQ(a.ticks, 2);
  EXPECT_EQ(events.back(), "end");
}

// A screen that ends the director from its own callback.
class Quitter : public Layer {
 public:
  void quit(float) { Director::instance().end(); }
};

// The callback belongs to a layer in the running scene, so letting the scene go on the spot would
// destroy the object whose method is still running. The end therefore has to wait until the frame
// is over.
TEST_F(DirectorTest, EndFromInsideAFrameWaitsForTheFrameToFinish) {
  Layer* layer = stage();
  auto* q = createAutoreleased<Quitter>();
  layer->addChild(q);
  q->scheduleOnce(schedule_selector(Quitter::quit), 0);
  frames(1);
  EXPECT_TRUE(Director::instance().isEnded());
  EXPECT_EQ(Director::instance().getRunningScene(), nullptr);
}

TEST_F(DirectorTest, ViewToGLConversion) {
  struct Case {
    Size frame;
    Vec2 view, gl;
  };
  Director& d = Director::instance();
  // Each axis is scaled on its own from the frame size to the 1024 by 768 design size, and y is
  // flipped to count from the bottom. For an 800 by 1200 frame, the point (200, 300) gives x = 200
  // * 1024 / 800 = 256 and y = 768 - 300 * 768 / 1200 = 576.
  for (const Case& c : {Case{{1024, 768}, {0, 0}, {0, 768}}, Case{{1024, 768}, {100, 700}, {100, 68}},
                        Case{{2048, 1536}, {2048, 1536}, {1024, 0}}, Case{{1280, 800}, {640, 400}, {512, 384}},
                        Case{{800, 1200}, {200, 300}, {256, 576}}}) {
    d.setFrameSize(c.frame.width, c.frame.height);
    EXPECT_VEC_NEAR(d.convertToGL(c.view), c.gl.x, c.gl.y, 1e-3);
    EXPECT_VEC_NEAR(d.convertToUI(c.gl), c.view.x, c.view.y, 1e-3);
  }
}

// Both scenes start out owned by the pool alone. Running one gives it a second owner; the other
// goes, with its Screen, when the pool is drained at the end of the frame.
TEST_F(DirectorTest, AutoreleasedObjectsLiveUntilTheEndOfTheFrameUnlessOwned) {
  Scene* owned = Screen::scene("kept", &kept);
  Screen::scene("dropped", &dropped);
  Director::instance().runWithScene(owned);
  EXPECT_EQ(dropped.destroyed, 0);
  frames(1);
  EXPECT_EQ(dropped.destroyed, 1);
  EXPECT_EQ(kept.destroyed, 0);
  EXPECT_EQ(AutoreleasePool::instance().size(), 0u);
}

TEST_F(DirectorTest, TasksFromOtherThreadsRunOnTheFrame) {
  int ran = 0;
  std::thread worker([&] { Director::instance().runOnMainThread([&] { ++ran; }); });
  // Joining first makes sure the task is already queued, so a count of 0 shows that it waits for a
  // frame and doesn't run on the calling thread.
  worker.join();
  EXPECT_EQ(ran, 0);
  stage();
  frames(1);
  EXPECT_EQ(ran, 1);
}

TEST_F(DirectorTest, ResetClearsForAFreshBoot) {
  Director& d = Director::instance();
  d.runWithScene(Screen::scene("A", &a));
  d.setMultipleTouchEnabled(true);
  // These nodes belong to no scene, and the references keep them alive through the reset. Their
  // actions therefore don't disappear with the running scene; reset has to clear them from the
  // action manager itself.
  std::vector<RefPtr<Node>> offStage(3, nullptr);
  for (auto& n : offStage) {
    n = Node::create();
    n->runAction(MoveBy::create(1, {10, 0}));
  }
  frames(3);
  d.reset();
  EXPECT_EQ(d.getActionManager().actionCount(), 0u);
  EXPECT_EQ(offStage[0]->numberOfRunningActions(), 0u);
  EXPECT_EQ(a.destroyed, 1);
  EXPECT_EQ(d.getRunningScene(), nullptr);
  EXPECT_EQ(d.getTotalFrames(), 0u);
  EXPECT_EQ(d.getScheduler().timerCount(), 0u);
  EXPECT_FALSE(d.isMultipleTouchEnabled());
}

}  // namespace
