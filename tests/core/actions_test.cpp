// Actions against expected values at chosen frames (60 frames a second).
#include "engine/actions/actions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/director/action_manager.h"
#include "engine/director/director.h"
#include "engine/render/texture.h"
#include "engine/scene/layer.h"
#include "engine/scene/sprite.h"
#include "tests/core/core_test_util.h"

namespace {

using namespace eng;
using coretest::EngineTest;

// A node with a progress value, as progress timers have.
class Gauge : public Sprite {
 public:
  // The new object starts with one reference, which autorelease hands to the pool; the scene must
  // take its own through addChild before a frame ends, or the gauge goes with the pool.
  static Gauge* create() {
    auto* g = new Gauge();
    g->init();
    g->autorelease();
    return g;
  }
  // Progress is reached through virtual methods of Node, so the progress actions and the progress
  // reader below work on a Gauge through a plain Node pointer. Storing the value in percent lets a
  // test set a start value and read back what an action wrote.
  void setProgressPercentage(float p) override { percent = p; }
  float getProgressPercentage() const override { return percent; }
  float percent = 0;
};

using Make = std::function<void(Node*)>;  // runs the actions on the node
using Read = std::function<float(const Node*)>;

// One row of the value table: run sets the node up and starts its actions, read picks the one
// number to compare, and expected lists that number at chosen frames. Frames count from the start
// of the case and must rise, because the test runs only the difference between neighbours.
struct ActionCase {
  const char* name;
  Make run;
  Read read;
  std::vector<std::pair<int, float>> expected;  // (frame, value)
};

float posX(const Node* n) { return n->getPositionX(); }
float posY(const Node* n) { return n->getPositionY(); }
float rot(const Node* n) { return n->getRotation(); }
float scaleX(const Node* n) { return n->getScaleX(); }
float scaleY(const Node* n) { return n->getScaleY(); }
float opacity(const Node* n) { return n->getOpacity(); }
// Visibility becomes 1 or 0 so that it fits the same float comparison as the other readers.
float shown(const Node* n) { return n->isVisible() ? 1.0f : 0.0f; }
float progress(const Node* n) { return n->getProgressPercentage(); }

// Takes a function that makes the action, not the action itself, so nothing is created while the
// parameter table is being built; the action appears when the case runs on its node. The lambdas
// passed in must capture nothing and must spell out FiniteTimeAction* as their return type, or
// they don't convert to this function pointer.
Make rotatedThen(float start, FiniteTimeAction* (*make)()) {
  return [start, make](Node* n) {
    // The start angle has to be in place before the action runs, as RotateTo picks its direction
    // from it. From 10 to 350 the short way is -20, so the node passes 0 and ends at -10; from 350
    // to 10 it is +20, ending at 370; from -170 to 170 it is -20, ending at -190. Angles are not
    // wrapped back into one turn. RotateBy takes no short way: 30 plus 720 ends at 750.
    n->setRotation(start);
    n->runAction(make());
  };
}

class ActionValueTest : public EngineTest, public ::testing::WithParamInterface<ActionCase> {};

// Every case gets a fresh stage and a Gauge at its default position, scale, rotation and opacity,
// so the values in the table count from those defaults unless run changes them first.
TEST_P(ActionValueTest, ValuesAtChosenFrames) {
  const ActionCase& c = GetParam();
  Gauge* node = Gauge::create();
  stage()->addChild(node);
  c.run(node);
  int at = 0;
  for (auto [frame, value] : c.expected) {
    // Table frames are absolute, so only the missing ones are run: for frames 1, 30, 60 and 90 the
    // steps are 1, 29, 30 and 30.
    frames(frame - at);
    at = frame;
    EXPECT_NEAR(c.read(node), value, 1e-2) << "at frame " << frame;
  }
}

// Expected values follow from 60 frames a second: MoveTo over 120 units in one second moves 2 a
// frame, giving 2 at frame 1 and 60 at frame 30. Entries past the end, such as frame 90 there,
// check that the final value stays. A jump of height 50 peaks halfway, at frame 30, and is back at
// 0 on landing. Blink::create(1, 2) spends 30 frames on each blink, hidden for the first half and
// shown for the second, so frames 6 and 36 read 0 while 24 and 54 read 1.
INSTANTIATE_TEST_SUITE_P(
    Actions, ActionValueTest,
    ::testing::Values(
        ActionCase{"move_to", [](Node* n) { n->runAction(MoveTo::create(1, {120, 0})); }, posX,
                   {{1, 2}, {30, 60}, {60, 120}, {90, 120}}},
        ActionCase{"move_by_from_current",
                   [](Node* n) {
                     // A start away from the origin tells a relative move from an absolute one: 60
                     // units in 30 frames are 2 a frame, so y is 10 + 30 = 40 at frame 15 and 70
                     // at frame 30.
                     n->setPosition(10, 10);
                     n->runAction(MoveBy::create(0.5f, {0, 60}));
                   },
                   posY, {{15, 40}, {30, 70}}},
        ActionCase{"zero_duration_finishes_at_once", [](Node* n) { n->runAction(MoveTo::create(0, {7, 0})); }, posX,
                   {{1, 7}}},
        ActionCase{"concurrent_moves_add_up",
                   [](Node* n) {
                     // Both moves start at x = 0 and each adds its own share per frame, so x is 50
                     // + 50 at frame 30 and 200 at frame 60. If MoveTo wrote absolute positions
                     // instead, it would wipe out the other move and the node would end at 100.
                     n->runAction(MoveBy::create(1, {100, 0}));
                     n->runAction(MoveTo::create(1, {100, 0}));
                   },
                   posX, {{30, 100}, {60, 200}}},
        ActionCase{"endless_moves_add_up",
                   [](Node* n) {
                     // Three moves of 60 a second give 180 after one second. The 360 after two
                     // seconds needs each repeat to go on from where the node is, without losing
                     // what the other two added.
                     for (int i = 0; i < 3; ++i) n->runAction(RepeatForever::create(MoveBy::create(1, {60, 0})));
                   },
                   posX, {{60, 180}, {120, 360}}},
        ActionCase{"sequence_starts_later_steps_where_earlier_left",
                   [](Node* n) {
                     // The second step must take its start position when it begins, not when the
                     // sequence is created. Only y is read: it stays 0 through the first step, is
                     // 30 halfway through the second and ends at 60.
                     n->runAction(Sequence::create(MoveBy::create(0.5f, {60, 0}), MoveTo::create(0.5f, {60, 60})));
                   },
                   posY, {{30, 0}, {45, 30}, {60, 60}}},
        ActionCase{"sequences_of_moves_inside_a_spawn",
                   [](Node* n) {
                     // The reader folds both axes into one number, x + 10 y. At frame 15, x is 30
                     // from the first sequence plus 7.5 from the plain move, and y is 30, which
                     // gives 337.5. At frame 30, x is 60 + 15 and y is 30 + 30, one third of the
                     // 90 being done. At frame 60 the first sequence has cancelled itself out,
                     // leaving x = 30 and y = 120.
                     n->runAction(Spawn::create(
                         Sequence::create(MoveBy::create(0.5f, {60, 0}), MoveBy::create(0.5f, {-60, 0})),
                         Sequence::create(MoveBy::create(0.25f, {0, 30}), MoveBy::create(0.75f, {0, 90})),
                         MoveBy::create(1, {30, 0})));
                   },
                   [](const Node* n) { return n->getPositionX() + 10 * n->getPositionY(); },  // x + 10 y
                   {{15, 37.5f + 300}, {30, 75 + 600}, {60, 30 + 1200}}},
        ActionCase{"spawn_lasts_as_long_as_the_longest",
                   [](Node* n) { n->runAction(Spawn::create(MoveBy::create(0.25f, {10, 0}), MoveBy::create(1, {0, 60}))); },
                   posY, {{30, 30}, {60, 60}, {90, 60}}},
        ActionCase{"repeat_forever_restarts",
                   [](Node* n) {
                     // One round trip takes 60 frames and ends where it began. Frame 6000 is the
                     // end of the hundredth round, so any time or distance lost at a restart would
                     // have added up by then.
                     n->runAction(RepeatForever::create(
                         Sequence::create(MoveBy::create(0.5f, {10, 0}), MoveBy::create(0.5f, {-10, 0}))));
                   },
                   posX, {{15, 5}, {30, 10}, {60, 0}, {75, 5}, {6000, 0}}},
        ActionCase{"repeat_n_times", [](Node* n) { n->runAction(Repeat::create(MoveBy::create(0.25f, {4, 0}), 3)); },
                   posX, {{15, 4}, {30, 8}, {45, 12}, {90, 12}}},
        ActionCase{"jump_to_arcs_and_lands",
                   [](Node* n) { n->runAction(JumpTo::create(1, {100, 0}, 50, 1)); }, posY,
                   {{30, 50}, {60, 0}}},
        ActionCase{"jump_to_without_duration_places", [](Node* n) { n->runAction(JumpTo::create(0, {0, 40}, 0, 1)); },
                   posY, {{1, 40}}},
        ActionCase{"scale_to_uniform", [](Node* n) { n->runAction(ScaleTo::create(1, 2)); }, scaleX,
                   {{30, 1.5f}, {60, 2}}},
        ActionCase{"scale_to_per_axis", [](Node* n) { n->runAction(ScaleTo::create(1, 2, 0.5f)); }, scaleY,
                   {{30, 0.75f}, {60, 0.5f}}},
        ActionCase{"rotate_to_plain", rotatedThen(0, []() -> FiniteTimeAction* { return RotateTo::create(1, 90); }), rot,
                   {{30, 45}, {60, 90}}},
        ActionCase{"rotate_to_short_way_down",
                   rotatedThen(10, []() -> FiniteTimeAction* { return RotateTo::create(1, 350); }), rot,
                   {{30, 0}, {60, -10}}},
        ActionCase{"rotate_to_short_way_up",
                   rotatedThen(350, []() -> FiniteTimeAction* { return RotateTo::create(1, 10); }), rot,
                   {{30, 360}, {60, 370}}},
        ActionCase{"rotate_to_across_the_back",
                   rotatedThen(-170, []() -> FiniteTimeAction* { return RotateTo::create(1, 170); }), rot,
                   {{30, -180}, {60, -190}}},
        ActionCase{"rotate_by_adds", rotatedThen(30, []() -> FiniteTimeAction* { return RotateBy::create(1, 720); }),
                   rot, {{30, 390}, {60, 750}}},
        ActionCase{"fade_to", [](Node* n) { n->runAction(FadeTo::create(1, 55)); }, opacity, {{30, 155}, {60, 55}}},
        ActionCase{"eased_move", [](Node* n) { n->runAction(EaseIn::create(MoveBy::create(1, {100, 0}), 2)); }, posX,
                   {{30, 25}, {60, 100}}},
        ActionCase{"eased_sequence_of_scales_ends_exactly",
                   [](Node* n) {
                     // The steps take 0.2 + 0.1 + 0.1 seconds, 24 frames in all. The elastic curve
                     // goes above 1 before it settles, so the sequence is driven past its end and
                     // back again; the scale still has to land on the last step's target of 1 and
                     // stay there.
                     n->setScale(0.5f);
                     n->runAction(EaseElasticOut::create(Sequence::create(
                         ScaleTo::create(0.2f, 1), ScaleTo::create(0.1f, 1.1f), ScaleTo::create(0.1f, 1))));
                   },
                   scaleX, {{24, 1}, {30, 1}}},
        ActionCase{"delay_then_hide",
                   [](Node* n) { n->runAction(Sequence::create(DelayTime::create(0.5f), Hide::create())); }, shown,
                   {{29, 1}, {30, 0}}},
        ActionCase{"blink_toggles",
                   [](Node* n) { n->runAction(Blink::create(1, 2)); }, shown,
                   {{6, 0}, {24, 1}, {36, 0}, {54, 1}, {61, 1}}},
        ActionCase{"progress_from_to", [](Node* n) { n->runAction(ProgressFromTo::create(1, 20, 100)); }, progress,
                   {{30, 60}, {60, 100}}},
        ActionCase{"progress_to_from_current",
                   [](Node* n) {
                     // ProgressTo has no start argument and takes the node's current value, so
                     // this must come first. From 40 to 80 the halfway value at frame 30 is 60.
                     n->setProgressPercentage(40);
                     n->runAction(ProgressTo::create(1, 80));
                   },
                   progress, {{30, 60}, {60, 80}}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Easing curves --------------------------------------------------------------

struct EaseCase {
  // A curve under test: make wraps a given action in the easing, and value is what the curve
  // should return at t, with t running from 0 to 1.
  const char* name;
  std::function<ActionEase*(ActionInterval*)> make;
  float t, value;
};

// Needs no engine fixture, since ease() is called directly and no action is run on a node.
class EaseCurveTest : public ::testing::TestWithParam<EaseCase> {};

TEST_P(EaseCurveTest, ValueAndEnds) {
  const EaseCase& c = GetParam();
  // The DelayTime only gives the easing something to wrap. The RefPtr holds the easing for the
  // length of the test, whatever the pool does.
  RefPtr<ActionEase> e(c.make(DelayTime::create(1)));
  EXPECT_NEAR(e->ease(c.t), c.value, 1e-4);
  // Whatever a curve does in between, it must start at 0 and end at 1; otherwise an eased action
  // would jump at its start or miss its target.
  EXPECT_NEAR(e->ease(0), 0, 1e-5);
  EXPECT_NEAR(e->ease(1), 1, 1e-5);
}

// Many values can be worked out from one another. EaseIn with rate 3 gives 0.5 cubed = 0.125, and
// EaseOut with rate 2 gives the square root of 0.25 = 0.5. The out curves mirror the in curves:
// bounce in at 0.5 is 1 - 0.765625 = 0.234375, and back out is 1 + 0.0876975. In the first half an
// in-out curve is half the in curve at twice the time, so bounce in-out at 0.25 is 0.234375 / 2 =
// 0.1171875.
INSTANTIATE_TEST_SUITE_P(
    Actions, EaseCurveTest,
    ::testing::Values(
        EaseCase{"in", [](ActionInterval* a) -> ActionEase* { return EaseIn::create(a, 3); }, 0.5f, 0.125f},
        EaseCase{"out", [](ActionInterval* a) -> ActionEase* { return EaseOut::create(a, 2); }, 0.25f, 0.5f},
        EaseCase{"in_out", [](ActionInterval* a) -> ActionEase* { return EaseInOut::create(a, 2); }, 0.25f, 0.125f},
        EaseCase{"elastic_in", [](ActionInterval* a) -> ActionEase* { return EaseElasticIn::create(a); }, 0.5f,
                 -0.015625f},
        EaseCase{"elastic_out", [](ActionInterval* a) -> ActionEase* { return EaseElasticOut::create(a); }, 0.5f,
                 1.015625f},
        EaseCase{"elastic_in_out", [](ActionInterval* a) -> ActionEase* { return EaseElasticInOut::create(a); }, 0.25f,
                 -0.0078125f},
        EaseCase{"elastic_out_other_period",
                 [](ActionInterval* a) -> ActionEase* { return EaseElasticOut::create(a, 0.5f); }, 0.25f, 1.1767767f},
        EaseCase{"bounce_out", [](ActionInterval* a) -> ActionEase* { return EaseBounceOut::create(a); }, 0.5f,
                 0.765625f},
        EaseCase{"bounce_in", [](ActionInterval* a) -> ActionEase* { return EaseBounceIn::create(a); }, 0.5f,
                 0.234375f},
        EaseCase{"bounce_in_out", [](ActionInterval* a) -> ActionEase* { return EaseBounceInOut::create(a); }, 0.25f,
                 0.1171875f},
        EaseCase{"back_in", [](ActionInterval* a) -> ActionEase* { return EaseBackIn::create(a); }, 0.5f, -0.0876975f},
        EaseCase{"back_out", [](ActionInterval* a) -> ActionEase* { return EaseBackOut::create(a); }, 0.5f, 1.0876975f},
        EaseCase{"back_in_out", [](ActionInterval* a) -> ActionEase* { return EaseBackInOut::create(a); }, 0.5f, 0.5f},
        EaseCase{"sine_out", [](ActionInterval* a) -> ActionEase* { return EaseSineOut::create(a); }, 0.5f,
                 0.7071068f}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Stopping, tags, instants ---------------------------------------------------

using ActionTest = EngineTest;

// The stop comes at frame 45, halfway through the second step: the first step has finished, and
// the move in y has done 15 of its 30. Stopping must neither finish the step nor undo it.
TEST_F(ActionTest, StopAllKeepsCurrentValuesWhereverTheSequenceIs) {
  Node* n = Node::create();
  stage()->addChild(n);
  n->runAction(Sequence::create(MoveBy::create(0.5f, {30, 0}), MoveBy::create(0.5f, {0, 30})));
  n->runAction(RepeatForever::create(RotateBy::create(1, 360)));
  frames(45);
  n->stopAllActions();
  EXPECT_EQ(n->numberOfRunningActions(), 0u);
  const Vec2 p = n->getPosition();
  const float r = n->getRotation();
  frames(60);
  // Exact comparison is right here: with no action left nothing may write to the node, so not even
  // rounding can change these values.
  EXPECT_EQ(n->getPosition(), p);
  EXPECT_EQ(n->getRotation(), r);
  EXPECT_NEAR(p.y, 15, 1e-3);
}

// Blink changes visibility as it runs, so a stop partway must put back the value the node had when
// the blink began. Both start values are tried, because always showing the node on stop would pass
// only the first.
TEST_F(ActionTest, BlinkRestoresVisibilityWhenStopped) {
  for (bool startVisible : {true, false}) {
    Node* n = Node::create();
    stage()->addChild(n);
    n->setVisible(startVisible);
    n->runAction(Blink::create(1, 5));
    frames(20);
    n->stopAllActions();
    EXPECT_EQ(n->isVisible(), startVisible);
    // The fixture sets up once per test, not once per pass, so each pass clears its scene before
    // the next one calls stage() again.
    Director::instance().reset();
  }
}

// Both nodes change the list of running actions while the action manager is stepping it. Node a
// stops the very sequence that is calling it; node b leaves the scene at 0.1 seconds, in the
// middle of its sequence. In neither case may the following MoveBy start. Node b may be gone after
// the frames, so only the layer's child count is checked for it.
TEST_F(ActionTest, CallbackMayStopItsOwnSequenceOrRemoveItsNode) {
  Layer* layer = stage();
  Node* a = Node::create();
  Node* b = Node::create();
  layer->addChild(a);
  layer->addChild(b);
  a->runAction(Sequence::create(CallFunc::create([a] { a->stopAllActions(); }), MoveBy::create(1, {50, 0})));
  b->runAction(Sequence::create(DelayTime::create(0.1f), RemoveSelf::create(), MoveBy::create(1, {50, 0})));
  frames(30);
  EXPECT_EQ(a->getPositionX(), 0);
  EXPECT_EQ(layer->getChildrenCount(), 1u);
  EXPECT_EQ(Director::instance().getActionManager().actionCount(), 0u);
}

// The frame number recorded by the callback shows both when it ran and how often. Running 90
// frames goes well past the 60-frame sequence, so a second call would show up as an extra entry.
TEST_F(ActionTest, CallFuncRunsOnceAtItsTime) {
  Node* n = Node::create();
  stage()->addChild(n);
  std::vector<uint64_t> calls;
  n->runAction(Sequence::create(DelayTime::create(0.5f),
                                CallFunc::create([&] { calls.push_back(Director::instance().getTotalFrames()); }),
                                DelayTime::create(0.5f)));
  // Instants take no time, so all three repeats push their 0 before the delayed callback records
  // frame 30. That gives the order 0, 0, 0, 30.
  n->runAction(Repeat::create(CallFunc::create([&] { calls.push_back(0); }), 3));
  frames(90);
  EXPECT_EQ(calls, (std::vector<uint64_t>{0, 0, 0, 30}));
}

// Only the tagged move in x stops at frame 30, so x stays at 30 while the untagged move carries y
// on to 60.
TEST_F(ActionTest, TagsFindAndStopOneAction) {
  Node* n = Node::create();
  stage()->addChild(n);
  Action* move = MoveBy::create(1, {60, 0});
  move->setTag(7);
  n->runAction(move);
  n->runAction(MoveBy::create(1, {0, 60}));
  EXPECT_EQ(n->getActionByTag(7), move);
  frames(30);
  n->stopActionByTag(7);
  EXPECT_EQ(n->getActionByTag(7), nullptr);
  frames(30);
  EXPECT_VEC_NEAR(n->getPosition(), 30, 60, 1e-3);
}

TEST_F(ActionTest, ActionsSetUpOffStageStartWhenTheNodeEnters) {
  Layer* layer = stage();
  // Without a parent nothing else owns the node, and the pool would release it at the end of the
  // first frame, so the test holds a reference itself. That reference also keeps the node alive
  // after it is removed below.
  RefPtr<Node> n(Node::create());
  n->runAction(MoveBy::create(1, {60, 0}));
  // Time that passes off stage must not count: after these 30 frames the move is still at its
  // start, and it reaches 30 only after 30 frames on stage.
  frames(30);
  EXPECT_EQ(n->getPositionX(), 0);
  layer->addChild(n.get());
  frames(30);
  EXPECT_NEAR(n->getPositionX(), 30, 1e-3);
  n->removeFromParentAndCleanup(false);  // paused, kept
  frames(30);
  EXPECT_NEAR(n->getPositionX(), 30, 1e-3);
  EXPECT_EQ(n->numberOfRunningActions(), 1u);
}

TEST_F(ActionTest, InstantsShowHideFlipPlace) {
  Sprite* s = Sprite::create();
  stage()->addChild(s);
  // A sequence made only of instants has no length, so one frame must carry out all four steps,
  // not one step a frame.
  s->runAction(Sequence::create(Hide::create(), FlipX::create(true), FlipY::create(true), Place::create({3, 4})));
  frames(1);
  EXPECT_FALSE(s->isVisible());
  EXPECT_TRUE(s->isFlipX());
  EXPECT_TRUE(s->isFlipY());
  EXPECT_EQ(s->getPosition(), Vec2(3, 4));
  s->runAction(Show::create());
  frames(1);
  EXPECT_TRUE(s->isVisible());
}

TEST_F(ActionTest, CreateWithNullInnerGivesNull) {
  EXPECT_EQ(RepeatForever::create(nullptr), nullptr);
  EXPECT_EQ(Repeat::create(nullptr, 2), nullptr);
  EXPECT_EQ(EaseIn::create(nullptr), nullptr);
  // Null entries in a list are skipped rather than refused: the result is null only when nothing
  // is left, and the last check shows that one real action is enough.
  EXPECT_EQ(Sequence::create({nullptr, nullptr}), nullptr);
  EXPECT_EQ(Follow::create(nullptr), nullptr);
  EXPECT_NE(Sequence::create({nullptr, DelayTime::create(1)}), nullptr);
}

TEST_F(ActionTest, FollowKeepsTheFollowedNodeAtTheCentre) {
  struct Case {
    Vec2 followed;
    bool bounded, horizontalOnly;
    Vec2 expected;
  };
  // The world moves by the screen centre (512, 384) minus the followed position: for (800, 300)
  // that is (-288, 84), and horizontalOnly leaves y at 0. With a boundary of 2048 by 768, x is
  // held between 1024 - 2048 = -1024 and 0, and y has no room to move. So 512 - 2000 = -1488
  // becomes -1024, and 512 - 100 = 412 becomes 0.
  for (const Case& c : {Case{{800, 300}, false, false, {-288, 84}}, Case{{800, 300}, false, true, {-288, 0}},
                        Case{{2000, 300}, true, false, {-1024, 0}}, Case{{100, 300}, true, false, {0, 0}}}) {
    Layer* world = stage();
    Node* bus = Node::create();
    bus->setPosition(c.followed);
    world->addChild(bus);
    Follow* f = c.bounded ? Follow::create(bus, Rect(0, 0, 2048, 768)) : Follow::create(bus);
    f->setHorizontalOnly(c.horizontalOnly);
    // Follow runs on the layer that moves, not on the node it follows.
    world->runAction(f);
    frames(1);
    EXPECT_VEC_NEAR(world->getPosition(), c.expected.x, c.expected.y, 1e-3);
    // Where the bus is on screen: the centre unless the boundary holds the world.
    if (!c.bounded && !c.horizontalOnly) EXPECT_VEC_NEAR(bus->convertToWorldSpace({0, 0}), 512, 384, 1e-3);
    Director::instance().reset();
  }
}

TEST_F(ActionTest, AnimateShowsFramesInTurnAndKeepsTheLast) {
  for (bool restore : {false, true}) {
    Texture2D* start = coretest::makeTexture(9, 9, "start");
    Animation* anim = Animation::create();
    // Each frame has its own texture name and size, so the name tells which frame is showing and
    // the content size tells whether the sprite took over the frame's rectangle.
    for (int i = 1; i <= 3; ++i) anim->addFrame(coretest::makeTexture(i, i, "f" + std::to_string(i)), Rect(0, 0, i, i));
    anim->setDelayPerUnit(0.1f);
    anim->setRestoreOriginalFrame(restore);
    Sprite* s = Sprite::createWithTexture(start);
    stage()->addChild(s);
    s->runAction(Animate::create(anim));
    std::vector<std::string> seen;
    // At 0.1 seconds each picture lasts 6 engine frames, so the samples fall in the middle of each
    // picture, and the last one 3 frames after the end, where restore decides between f3 and the
    // start texture.
    for (int f : {3, 6, 6, 6}) {  // frames 3, 9, 15 and 21 of an 18-frame animation
      frames(f);
      seen.push_back(s->getTexture()->name());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"f1", "f2", "f3", restore ? "start" : "f3"}));
    EXPECT_EQ(s->getContentSize(), restore ? Size(9, 9) : Size(3, 3));
    Director::instance().reset();
  }
}

}  // namespace
