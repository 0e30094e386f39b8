// Touch and back-key dispatch: menus claim touches on their items, screens
// get the rest all at once; multi-touch and the touch switch.
#include <gtest/gtest.h>

#include "engine/director/director.h"
#include "engine/render/texture.h"
#include "engine/scene/layer.h"
#include "engine/scene/menu.h"
#include "engine/scene/scene.h"
#include "engine/scene/sprite.h"
#include "tests/core/core_test_util.h"

namespace {

using namespace eng;
using coretest::EngineTest;

// A screen that records the touches it gets.
class Pad : public Layer {
 public:
  // The object is autoreleased, so a pad lives on only once a parent or another owner holds it.
  static Pad* create() { return createAutoreleased<Pad>(); }
  void ccTouchesBegan(const TouchSet& t) override { record("began", t); }
  void ccTouchesMoved(const TouchSet& t) override { record("moved", t); }
  void ccTouchesEnded(const TouchSet& t) override { record("ended", t); }
  void ccTouchesCancelled(const TouchSet& t) override { record("cancelled", t); }
  void keyBackClicked() override { ++backs; }
  // Each call adds one string holding the phase and the ids of its touches in order, so a single
  // event with two fingers reads "moved 1 2", while two separate events give two entries.
  void record(const char* phase, const TouchSet& touches) {
    std::string e = phase;
    for (Touch* t : touches) e += " " + std::to_string(t->getID());
    events.push_back(e);
    last = touches.empty() ? nullptr : touches[0];
    if (last) {
      // Copied by value, so a test can check the positions after the dispatch is over. They belong
      // to the first touch of the event only.
      lastLocation = last->getLocation();
      lastPrevious = last->getPreviousLocation();
    }
  }
  std::vector<std::string> events;
  Touch* last = nullptr;
  Vec2 lastLocation, lastPrevious;
  int backs = 0;
};

class InputTest : public EngineTest {
 protected:
  // The base SetUp has to run first, because it provides the director used below. The pad is
  // touch-enabled from the start, so an empty event list means that a menu claimed the touch, not
  // that the pad wasn't listening.
  void SetUp() override {
    EngineTest::SetUp();
    Scene* scene = Scene::create();
    pad_ = Pad::create();
    pad_->setTouchEnabled(true);
    scene->addChild(pad_);
    Director::instance().runWithScene(scene);
  }
  // A 100 x 50 item centred at GL (512, 384) in a menu at the centre.
  MenuItemSprite* addButton(Node* parent, int* clicks) {
    Texture2D* tex = coretest::makeTexture(100, 50, "button");
    auto* item =
        MenuItemSprite::create(Sprite::createWithTexture(tex), Sprite::createWithTexture(tex), nullptr, nullptr);
    // The counter is held by pointer and must outlive every touch that can reach the item.
    item->setCallback([clicks](Ref*) { ++*clicks; });
    // menu_ refers to the newest menu only. A test that adds two buttons has to configure the
    // first menu before adding the second.
    menu_ = Menu::create({item});
    parent->addChild(menu_);
    return item;
  }
  // Touches in GL points (y up), sent as view pixels.
  void down(Vec2 gl, int id = 1) {
    // The view's y axis points down, so on this 768-high view GL (100, 100) is sent as (100, 668).
    // The frame that follows lets the touch be dispatched before the helper returns.
    Vec2 v = Director::instance().convertToUI(gl);
    Director::instance().handleTouchesBegin(id, v.x, v.y);
    frames(1);
  }
  void move(Vec2 gl, int id = 1) {
    Vec2 v = Director::instance().convertToUI(gl);
    // Moves take lists because one event can carry several fingers; this helper always sends one.
    Director::instance().handleTouchesMove({id}, {v.x}, {v.y});
    frames(1);
  }
  void up(Vec2 gl, int id = 1) {
    Vec2 v = Director::instance().convertToUI(gl);
    Director::instance().handleTouchesEnd(id, v.x, v.y);
    frames(1);
  }
  Pad* pad_ = nullptr;
  Menu* menu_ = nullptr;
};

// The cases fill these fields by position, so their order must match the initialisers below.
struct ClaimCase {
  const char* name;
  bool menuEnabled, menuVisible, ancestorVisible, itemEnabled, itemVisible;
  Vec2 at;
  bool claimed;
};

class MenuClaimTest : public InputTest, public ::testing::WithParamInterface<ClaimCase> {};

// The menu sits under a separate holder node so that an ancestor can be hidden without hiding the
// pad, which must still receive unclaimed touches. The touch goes down and up at the same point,
// so a claimed one gives exactly one click and no pad events, and an unclaimed one gives no click
// and at least one pad event.
TEST_P(MenuClaimTest, ClaimsOnlyOnAnEnabledVisibleItemOfAnEnabledVisibleMenu) {
  const ClaimCase& c = GetParam();
  Node* holder = Node::create();
  pad_->addChild(holder);
  int clicks = 0;
  MenuItemSprite* item = addButton(holder, &clicks);
  menu_->setEnabled(c.menuEnabled);
  menu_->setVisible(c.menuVisible);
  holder->setVisible(c.ancestorVisible);
  item->setEnabled(c.itemEnabled);
  item->setVisible(c.itemVisible);
  down(c.at);
  EXPECT_EQ(item->isSelected(), c.claimed);
  up(c.at);
  EXPECT_EQ(clicks, c.claimed ? 1 : 0);
  EXPECT_EQ(pad_->events.empty(), c.claimed);
}

// Each unclaimed case differs from "on_item" in a single field, so a failure points at one
// condition. The item spans x 462 to 562 and y 359 to 409, which makes (562, 409) its corner and
// shows that the border counts as inside; x = 600 lies 38 points beyond it.
INSTANTIATE_TEST_SUITE_P(Input, MenuClaimTest,
                         ::testing::Values(ClaimCase{"on_item", true, true, true, true, true, {512, 384}, true},
                                           ClaimCase{"on_item_edge", true, true, true, true, true, {562, 409}, true},
                                           ClaimCase{"beside_item", true, true, true, true, true, {600, 384}, false},
                                           ClaimCase{"menu_disabled", false, true, true, true, true, {512, 384}, false},
                                           ClaimCase{"menu_hidden", true, false, true, true, true, {512, 384}, false},
                                           ClaimCase{
                                               "ancestor_hidden", true, true, false, true, true, {512, 384}, false},
                                           ClaimCase{"item_disabled", true, true, true, false, true, {512, 384}, false},
                                           ClaimCase{"item_hidden", true, true, true, true, false, {512, 384}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InputTest, ItemIsSelectedWhileTheTouchIsOverItAndFiresOnReleaseOverIt) {
  int clicks = 0;
  MenuItemSprite* item = addButton(pad_, &clicks);
  down({512, 384});
  EXPECT_TRUE(item->isSelected());
  EXPECT_TRUE(item->getSelectedImage()->isVisible());
  EXPECT_FALSE(item->getNormalImage()->isVisible());
  move({700, 384});
  EXPECT_FALSE(item->isSelected());
  up({700, 384});
  EXPECT_EQ(clicks, 0);

  // The second gesture leaves the item and comes back. (520, 390) is still within its bounds, so
  // the selection returns and the release counts as a click.
  down({512, 384});
  move({700, 384});
  move({520, 390});
  EXPECT_TRUE(item->isSelected());
  up({520, 390});
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(item->isSelected());
  EXPECT_TRUE(pad_->events.empty());  // claimed touches never reach the screen
}

// Both buttons cover the same spot, so the handler order alone decides. With -128 twice the later
// menu wins; -200 against -128 lets the first win, and -128 against -300 the second. The loser
// must get no click, as one touch has one claimant.
TEST_F(InputTest, MenuWithTheLowerPriorityNumberOrTheLaterOneWins) {
  struct Case {
    int firstPriority, secondPriority;
    int winner;  // 0 or 1
  };
  for (const Case& c : {Case{-128, -128, 1}, Case{-200, -128, 0}, Case{-128, -300, 1}}) {
    int clicks[2] = {0, 0};
    addButton(pad_, &clicks[0]);
    menu_->setHandlerPriority(c.firstPriority);
    addButton(pad_, &clicks[1]);
    menu_->setHandlerPriority(c.secondPriority);
    down({512, 384});
    up({512, 384});
    EXPECT_EQ(clicks[c.winner], 1);
    EXPECT_EQ(clicks[1 - c.winner], 0);
    // Without this, the menus of earlier cases would still lie under the touch and compete with
    // the next pair. Their callbacks also point into the clicks array that ends with this pass.
    pad_->removeAllChildrenWithCleanup(true);
  }
}

TEST_F(InputTest, ItemCallbackWithTargetSelectorGetsTheItem) {
  struct Receiver : Layer {
    void clicked(Ref* sender) { got = sender; }
    Ref* got = nullptr;
  };
  auto* r = createAutoreleased<Receiver>();
  pad_->addChild(r);
  Texture2D* tex = coretest::makeTexture(10, 10, "b");
  // The selected image may be null, and the target and selector take the place of setCallback. The
  // callback's sender is the item itself, not the menu.
  auto* item = MenuItemSprite::create(Sprite::createWithTexture(tex), nullptr, r, menu_selector(Receiver::clicked));
  pad_->addChild(Menu::create({item}));
  down({512, 384});
  up({512, 384});
  EXPECT_EQ(r->got, item);
}

TEST_F(InputTest, CallbackMayRemoveItsOwnMenu) {
  Texture2D* tex = coretest::makeTexture(10, 10, "b");
  auto* item = MenuItemSprite::create(Sprite::createWithTexture(tex), nullptr, nullptr, nullptr);
  Menu* menu = Menu::create({item});
  // The lambda holds a plain pointer and adds no reference, so removal inside the callback can
  // destroy the menu while its own touch is still being handled.
  item->setCallback([menu](Ref*) { menu->removeFromParent(); });
  pad_->addChild(menu);
  frames(1);  // the pool lets go: the tree owns the menu alone
  down({512, 384});
  up({512, 384});
  EXPECT_EQ(pad_->getChildrenCount(), 0u);
}

TEST_F(InputTest, MenuPassesItsOpacityToItsItems) {
  int clicks = 0;
  MenuItemSprite* item = addButton(pad_, &clicks);
  menu_->setOpacity(100);
  auto* r = new coretest::RecordingRenderer();
  // The director takes ownership. The raw pointer stays usable for reading the recorded quads as
  // long as this renderer is installed.
  Director::instance().setRenderer(std::unique_ptr<Renderer>(r));
  Director::instance().drawScene();
  // One quad means that only one of the item's two images was drawn. The assertion also guards the
  // index below.
  ASSERT_EQ(r->quads.size(), 1u);
  EXPECT_EQ(r->quads[0].v[0].a, 100);
  EXPECT_EQ(item->pictureName(), "button");
}

TEST_F(InputTest, ScreensGetEveryTouchOfAnEventWithPreviousLocations) {
  Director& d = Director::instance();
  d.setMultipleTouchEnabled(true);
  down({100, 100}, 1);
  down({200, 200}, 2);
  // These are view coordinates: 768 - 668 = 100 and 768 - 568 = 200. Both fingers travel in one
  // event, so the pad must log a single "moved 1 2", and the stored locations are those of finger
  // 1, which went from x 100 to 110.
  d.handleTouchesMove({1, 2}, {110, 210}, {668, 568});
  frames(1);
  EXPECT_VEC_NEAR(pad_->lastLocation, 110, 100, 1e-3);
  EXPECT_VEC_NEAR(pad_->lastPrevious, 100, 100, 1e-3);
  d.handleTouchesCancel({1, 2}, {110, 210}, {668, 568});
  frames(1);
  EXPECT_EQ(pad_->events, (std::vector<std::string>{"began 1", "began 2", "moved 1 2", "cancelled 1 2"}));
}

// Multi-touch is left at its default here. Finger 2 goes down while finger 1 is held, so its whole
// gesture is dropped, including the release. Once finger 1 has lifted, a new touch with id 2 is
// delivered.
TEST_F(InputTest, WithMultiTouchOffOnlyTheFirstFingerIsDeliveredUntilItLifts) {
  down({100, 100}, 1);
  down({200, 200}, 2);
  move({210, 210}, 2);
  move({110, 110}, 1);
  up({200, 200}, 2);
  up({110, 110}, 1);
  down({300, 300}, 2);
  EXPECT_EQ(pad_->events, (std::vector<std::string>{"began 1", "moved 1", "ended 1", "began 2"}));
}

TEST_F(InputTest, TouchSwitchTakesEffectForTheNextEvent) {
  down({100, 100});
  // The release and the press sent while the switch is off are both dropped, so the "ended" in the
  // list comes from the second release.
  pad_->setTouchEnabled(false);
  up({100, 100});
  down({100, 100});
  pad_->setTouchEnabled(true);
  up({100, 100});
  down({100, 100});
  // The touch that began while off still ends here: screens see every ended.
  EXPECT_EQ(pad_->events, (std::vector<std::string>{"began 1", "ended 1", "began 1"}));
}

// The key goes to the nested pad although its parent never enabled the keypad, so the setting
// belongs to each layer and isn't taken from its parent. Switching it off again leaves the count
// at 1.
TEST_F(InputTest, BackKeyReachesKeypadEnabledScreensOnly) {
  Pad* other = Pad::create();
  pad_->addChild(other);
  other->setKeypadEnabled(true);
  Director::instance().handleKeyBack();
  frames(1);
  EXPECT_EQ(other->backs, 1);
  EXPECT_EQ(pad_->backs, 0);
  other->setKeypadEnabled(false);
  Director::instance().handleKeyBack();
  frames(1);
  EXPECT_EQ(other->backs, 1);
}

}  // namespace
