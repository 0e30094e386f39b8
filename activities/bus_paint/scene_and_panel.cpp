// Bus Paint: composition, the stages and the touch dispatch, the lift, the
// tool panel, the four pick-lists, the done button, the voice prompts and the
// finale.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <utility>

#include "activities/bus_paint/phase_5_paint_the_bus.h"
#include "app/demo_class.h"
#include "engine/actions/actions.h"
#include "engine/audio/audio_engine.h"
#include "engine/director/director.h"
#include "frame/character.h"
#include "frame/leaving.h"
#include "frame/screen_registry.h"
#include "menus/setting_panel.h"

using namespace eng;
using game::P;

namespace {

// --- The garage and the lift ---------------------------------------------------------

struct Piece {
  const char* picture;
  // Design points; stretched turns them into screen points through P.
  float x, y;
};
constexpr Piece kGround{"phase_1_Ground_Shape.png", 533, 160};
constexpr Piece kHoles[2] = {{"phase_1_Hole.png", 236, 130}, {"phase_1_Hole.png", 774, 131}};
constexpr Piece kPoles[2] = {{"phase_1_Poll.png", 234, 124}, {"phase_1_Poll.png", 773, 126}};
constexpr Piece kDecorations[] = {{"pahse_1_Big_Button.png", 50, 378}, {"pahse_1_Iron_POll.png", 53, 695}};
// The lift layer's y at the start, raised, and after the finale's descent. The bus stands 60 above
// the layer's origin, so -60 puts it at its nominal height and -10 puts it 50 higher.
constexpr float kLayerDownY = -60, kLayerUpY = -10, kLayerLoweredY = -80;

// --- The tool panel: every piece's place when in and when out ----------------------------

constexpr float kPanelShownY = 66;
struct ToolPlace {
  // The out position mirrors the in position below the screen's bottom edge, for example 63 and
  // -63.
  float x, yIn, yOut;
};
constexpr ToolPlace kShowerPlace{190, 63, -63};
constexpr ToolPlace kTowelPlace{315, 65, -65};
constexpr ToolPlace kPanelPlace{509, kPanelShownY, -kPanelShownY};
// Shared by every piece of the panel, so they arrive and leave together.
constexpr float kPanelMoveTime = 1.0f;

// A decorating tool on the panel, and how its pick-list's box pops in: after
// `popDelay`, and on the tool's first use once more after `firstUsePop`
// (0: no second pop).
struct ToolRow {
  const char* picture;
  float x;
  float rotation;
  // Called when the tool is tapped; each of these handlers ends in openList for its own tool.
  SEL_MenuHandler open;
  float popDelay, firstUsePop;
  bool elasticInOut;  // else elastic out
};
constexpr float kToolY = 69;
// clang-format off
const ToolRow kTools[phase_5_Paint_The_Bus::kToolCount] = {
    {.picture = "phase5_Color_paint.png", .x = 444, .rotation = 0,
     .open = menu_selector(phase_5_Paint_The_Bus::color_paint), .popDelay = 0.5f, .firstUsePop = 1.98f,
     .elasticInOut = true},
    {.picture = "phase5_Brush.png", .x = 575, .rotation = -60,
     .open = menu_selector(phase_5_Paint_The_Bus::brush), .popDelay = 0.5f, .firstUsePop = 2.41f,
     .elasticInOut = false},
    {.picture = "phase5_Sticker.png", .x = 705, .rotation = 0,
     .open = menu_selector(phase_5_Paint_The_Bus::sticker), .popDelay = 0, .firstUsePop = 1.95f,
     .elasticInOut = false},
    {.picture = "phase5_panel_Tyre.png", .x = 835, .rotation = 0,
     .open = menu_selector(phase_5_Paint_The_Bus::tyre), .popDelay = 0, .firstUsePop = 0,
     .elasticInOut = false},
};
// clang-format on

// --- Pick-lists ----------------------------------------------------------------------------

struct PickList {
  const char* entryPicture;  // with %d for the entry number
  // Multiplied by the screen scale when the entry is built.
  float entryScale;
  bool meanScale;  // uniform (mean) scale instead of per axis
  SEL_MenuHandler choose;
};
// clang-format off
const PickList kLists[phase_5_Paint_The_Bus::kToolCount] = {
    {.entryPicture = "phase5_Color_%d.png", .entryScale = 0.6f, .meanScale = false,
     .choose = menu_selector(phase_5_Paint_The_Bus::color)},
    {.entryPicture = "phase5_Pattern_%d.png", .entryScale = 0.5f, .meanScale = false,
     .choose = menu_selector(phase_5_Paint_The_Bus::Pattern)},
    {.entryPicture = "phase5_Sticker_%d.png", .entryScale = 0.6f, .meanScale = true,
     .choose = menu_selector(phase_5_Paint_The_Bus::Sticker_use)},
    {.entryPicture = "phase5_Tyre_%d.png", .entryScale = 0.8f, .meanScale = false,
     .choose = menu_selector(phase_5_Paint_The_Bus::tyre_use)},
};
// clang-format on
constexpr const char* kListBackground = "tranparent_BG.png";
constexpr const char* kListBox = "phase5_Panel_box.png";
// Above the settings panel and the brush, both at 50, and the scratch texture at 8, so an open
// list covers them.
constexpr int kListZ = 100;
// The full-screen list item takes what its entries leave: it is asked after them.
constexpr int kListItemPriority = -127;

// Entry i (1..9) in the box: five in the top row, four below.
Vec2 entryPlace(int i) { return i <= 5 ? Vec2(110.0f * i - 10, 325) : Vec2(110.0f * i - 560, 125); }

// --- Voice prompts ------------------------------------------------------------------------

struct Prompt {
  int index;
  const char* sound;
};
// do_navigation looks rows up by index, not by position. There is no row for 0 or 2, and such an
// index plays nothing. The space before some extensions is part of the file name.
constexpr Prompt kPrompts[] = {{1, "wipe it properly .mp3"},
                               {3, "paint sound.mp3"},
                               {4, "stylish tire .mp3"},
                               {5, "let's make design on bus .mp3"}};

// --- Finale -------------------------------------------------------------------------------

struct Kid {
  const char* skeleton;
  const char* idle;
  // The starting x lies beyond the left or right edge of the 1024-point design width, so the
  // children walk in from outside.
  float startX, y;
  // The delay comes before the target x in each row; all four children walk to their places in the
  // same kKidWalk time.
  float walkDelay, x;
};
// clang-format off
constexpr Kid kKidRows[phase_5_Paint_The_Bus::kKids] = {
    {.skeleton = "boy_3", .idle = "idle_stand_with_iblink", .startX = -100, .y = 90, .walkDelay = 1, .x = 364},
    {.skeleton = "Girl_2", .idle = "Ideal_EB", .startX = -200, .y = 86, .walkDelay = 2, .x = 226},
    {.skeleton = "Girl_3", .idle = "Ideal_EB", .startX = 1100, .y = 86, .walkDelay = 2, .x = 864},
    {.skeleton = "boy_2", .idle = "idle_stand_with_iblink", .startX = 1115, .y = 90, .walkDelay = 1, .x = 708},
};
// clang-format on
constexpr float kKidScale = 0.3f;
constexpr float kKidTimeScale = 0.7f;
constexpr float kKidWalk = 0.3f;
// The screen leaves before the drive ends: navigate runs 5 + 1.5 = 6.5 s after the drive is set
// up, when the bus has been moving for 6 of its 10 s.
constexpr float kBusDriveTime = 10.0f;
constexpr float kBusDriveDistance = 1000;
constexpr float kClapTime = 5.0f;
constexpr float kLeaveDelay = 1.5f;

// The box is in the space of the node's parent, so this suits only direct children of the scene,
// tested with a scene point.
bool hits(const Node* node, Vec2 p) { return node->boundingBox().containsPoint(p); }

void play(const char* file) { AudioEngine::instance().playEffect(file); }

// Fits a picture to the screen axis by axis, so it may distort a little; pictures that must keep
// their proportions are scaled by U instead.
Sprite* stretched(const char* picture, float x, float y, float factor = 1) {
  Sprite* s = Sprite::create(picture);
  s->setScale(factor * game::SX(), factor * game::SY());
  s->setPosition(P(x, y));
  return s;
}

}  // namespace

// --- Construction -------------------------------------------------------------------------

bool phase_5_Paint_The_Bus::init() {
  if (!Screen::init()) return false;  // back key and touches off
  game::demoClass::PavoPromotion_HideMoreButton();

  // The order matters: the lift layer must exist before the bus, and the bus before the coats and
  // tyres. Touches are still off, so no handler can run against half-built members.
  buildLift();
  buildBus();
  buildWashing();
  buildPanel();
  buildLists();
  buildDecorating();

  done_button = Sprite::create("phase_5_Done.png");
  done_button->setScale(game::U());
  done_button->setPosition(P(970, 615));
  done_button->setTag(kDoneTag);
  // Stays hidden until showDoneIfReady finds all four tools used.
  done_button->setVisible(false);
  addChild(done_button, 0);

  shower_probe = Sprite::create("phase_5_Done.png");
  shower_probe->setScale(0.5f * game::U());
  // Starts above the 768-point design height and below the background in z, so it is not seen.
  shower_probe->setPosition(P(1000, 1000));
  addChild(shower_probe, -1);

  // The lists and the brush hide and show this panel without a null check, so it must be made
  // before touches come on.
  settings_panel = SettingPanel::create();
  addChild(settings_panel, kSettingsZ);

  // A render texture is refused only for a size beyond the engine's limits;
  // the screen's own size is always accepted.
  const Size screen = Director::instance().getWinSize();
  // The texture is as large as the window and centred on it, so an eraser stamp drawn at a scene
  // position lands on the same spot of the snapshot.
  scratch_texture = RenderTexture::create(static_cast<int>(screen.width), static_cast<int>(screen.height));
  scratch_texture->setPosition(P(512, 384));
  addChild(scratch_texture, 8);

  buildKids();
  finishEntry(1.0f);  // touches and the back key come on 1 s from now
  return true;
}

void phase_5_Paint_The_Bus::buildLift() {
  background = stretched("phase_1_Pad.png", 512, 384);
  addChild(background, 0);

  // Only what is added to this layer rises and sinks with the lift: the machine and the bus. The
  // ground, holes, poles and buttons belong to the scene and stay put.
  lift_layer = Layer::create();
  addChild(lift_layer, 2);
  lift_layer->setPosition(0, kLayerDownY);

  lift_ground = stretched(kGround.picture, kGround.x, kGround.y);
  // Replaces the height that stretched has just set. The ground, the holes and the poles start
  // flat, which makes them invisible until liftUp grows them.
  lift_ground->setScale(game::SX(), 0);
  addChild(lift_ground, 0);
  for (int i = 0; i < 2; ++i) {
    lift_holes[i] = stretched(kHoles[i].picture, kHoles[i].x, kHoles[i].y);
    lift_holes[i]->setScale(game::SX(), 0);
    addChild(lift_holes[i], 0);
  }
  for (int i = 0; i < 2; ++i) {
    lift_poles[i] = stretched(kPoles[i].picture, kPoles[i].x, kPoles[i].y);
    // Anchored at the foot, so that growing in height extends the pole upwards instead of both
    // ways.
    lift_poles[i]->setAnchorPoint({0.5f, 0});
    lift_poles[i]->setScale(game::SY(), 0);
    addChild(lift_poles[i], 0);
  }
  lift_layer->addChild(stretched("phase_1_Machine_PArtical_1.png", 541, 232), 3);
  for (const Piece& d : kDecorations) addChild(stretched(d.picture, d.x, d.y), 0);

  up_button = stretched("pahse_1_Up_Button.png", 57, 431);
  up_button->setOpacity(kLit);
  // Does not use pulse, because that scales both axes by U while this button is stretched by SX
  // and SY.
  up_button->runAction(RepeatForever::create(Sequence::create(
      ScaleTo::create(0.5f, 0.9f * game::SX(), 0.9f * game::SY()), ScaleTo::create(0.5f, game::SX(), game::SY()))));
  addChild(up_button, 0);
  down_button = stretched("pahse_1_Down_Button.png", 57, 333);
  // The opacity is also a switch: ccTouchesBegan accepts the down button only at exactly kLit.
  down_button->setOpacity(kDim);
  addChild(down_button, 0);
}

void phase_5_Paint_The_Bus::buildBus() {
  bus = Sprite::create("phase5_Default_bus.png");
  // One scale for both axes keeps the bus's proportions, and its children inherit it.
  bus->setScale(game::U());
  bus->setPosition(P(512, 384) + Vec2(0, kBusOffset));
  lift_layer->addChild(bus, 3);
  Sprite* window = Sprite::create("phase5_Bus (1_Window).png");
  // In the bus's own space, so it takes no screen scaling. At z 10 the window stays above the
  // colour coat at 3 and the pattern at 4.
  window->setPosition(417, 248);
  bus->addChild(window, 10);
  Sprite* shadow = Sprite::create("phase5_Bus_Shedow.png");
  shadow->setPosition(459, 38);
  bus->addChild(shadow, -1);
}

void phase_5_Paint_The_Bus::buildPanel() {
  panel_background = stretched("phase_5_panel.png", kPanelPlace.x, kPanelPlace.yOut, 0.9f);
  // A half turn together with the vertical flip below amounts to a left-right mirror of the
  // picture, still upright.
  panel_background->setRotation(180);
  panel_background->setFlipY(true);
  addChild(panel_background, 0);

  shower_tool = Sprite::create("phase5_panel_Shower.png");
  shower_tool->setScale(0.7f * game::U());
  shower_tool->setPosition(P(kShowerPlace.x, kShowerPlace.yOut));
  addChild(shower_tool, 3);
  towel_tool = Sprite::create("phase5_panel_Towel.png");
  towel_tool->setScale(game::U());
  towel_tool->setPosition(P(kTowelPlace.x, kTowelPlace.yOut));
  // Dimmed while the shower comes first; its touch is accepted only in the towel stage.
  towel_tool->setOpacity(kDim);
  addChild(towel_tool, 3);

  for (int t = 0; t < kToolCount; ++t) {
    const ToolRow& row = kTools[t];
    DecoratingTool& tool = tools_[t];
    tool.item = MenuItemImage::create(row.picture, row.picture, this, row.open);
    tool.item->setScale(game::U());
    tool.item->setRotation(row.rotation);
    tool.item->setOpacity(kDim);
    // One menu for each tool, with the item at its origin. The menu does the sliding, so stopping
    // or pulsing the item never disturbs the slide.
    tool.menu = Menu::create({tool.item});
    tool.menu->setPosition(P(row.x, -kToolY));
    // The tools take no taps until Touch_enable runs, even after they have slid into view.
    tool.menu->setEnabled(false);
    addChild(tool.menu, 0);
  }
  buildWashingTools();
}

// Builds each list as a full-screen item that holds the box, which in turn holds nine small menus.
// Showing or hiding the item therefore covers the whole list.
void phase_5_Paint_The_Bus::buildLists() {
  for (int t = 0; t < kToolCount; ++t) {
    const PickList& l = kLists[t];
    MenuItemImage* item =
        MenuItemImage::create(kListBackground, kListBackground, this, menu_selector(phase_5_Paint_The_Bus::popup_menu));
    item->setScale(game::SX(), game::SY());
    // popup_menu recovers the tool from this tag, 103 - 101 = 2 for the stickers.
    item->setTag(kListTagBase + t);
    item->setVisible(false);
    Menu* menu = Menu::create({item});
    menu->setPosition(P(512, 384));
    menu->setHandlerPriority(kListItemPriority);
    addChild(menu, kListZ);
    tools_[t].list = item;

    Sprite* box = Sprite::create(kListBox);
    const Size size = item->getContentSize();
    box->setPosition(size.width / 2, size.height / 2);
    // The box has no size until openList pops it in, and closeList returns it to this state.
    box->setScale(0);
    item->addChild(box, kListZ);
    tools_[t].box = box;

    for (int i = 1; i <= kEntries; ++i) {
      char picture[40];
      std::snprintf(picture, sizeof picture, l.entryPicture, i);
      MenuItemSprite* entry = MenuItemSprite::create(Sprite::create(picture), nullptr, this, l.choose);
      // The choice handlers subtract the same base to get the number back, so the two must agree.
      entry->setTag(kEntryBase[t] + i);
      // Stickers keep their proportions, as they will on the bus; the other entries stretch with
      // the screen.
      if (l.meanScale)
        entry->setScale(l.entryScale * game::U());
      else
        entry->setScale(l.entryScale * game::SX(), l.entryScale * game::SY());
      // Each entry sits alone in a menu of its own, and setEntriesEnabled relies on that menu
      // being the entry's parent.
      Menu* entryMenu = Menu::create({entry});
      entryMenu->setPosition(entryPlace(i));
      box->addChild(entryMenu, 3);
      tools_[t].entries[i - 1] = entry;
    }
  }
}

void phase_5_Paint_The_Bus::buildKids() {
  for (int k = 0; k < kKids; ++k) {
    const Kid& r = kKidRows[k];
    kids[k] = game::createCharacter(r.skeleton, r.idle, true, kKidScale * game::U(), kKidTimeScale);
    kids[k]->setPosition(P(r.startX, r.y));
    // Hidden and off to the side until animation brings the children in.
    kids[k]->setVisible(false);
    addChild(kids[k], 100);
  }
}

// --- Entry, leaving ---------------------------------------------------------------------------

void phase_5_Paint_The_Bus::setTouchON() { Screen::setTouchON(); }

// Turns touches on, despite its name. liftUp schedules it for 2 s, but kPanelArriving ignores
// every touch, so nothing reacts before the shower stage at 3 s.
void phase_5_Paint_The_Bus::touch_no(float) { setTouchEnabled(true); }

// Ends the pause that brushLifted makes for the praise.
void phase_5_Paint_The_Bus::settouch(float) { setTouchEnabled(true); }

void phase_5_Paint_The_Bus::keyBackClicked() { game::backKeyToMap(this); }

// Scheduled as the last step of the finale.
void phase_5_Paint_The_Bus::navigate(float) { game::navigateToMap(this, settings_panel); }

void phase_5_Paint_The_Bus::pulse(Node* node, float delay, float first, float second, float time) {
  // A new pulse replaces the node's running one instead of fighting it.
  node->stopAllActions();
  // Both target scales are multiples of U, so the node should be one that normally stands at scale
  // U.
  const float u = game::U();
  // Captures by value because, with a delay, it runs long after this method has returned.
  auto start = [node, first, second, time, u] {
    node->runAction(
        RepeatForever::create(Sequence::create(ScaleTo::create(time, first * u), ScaleTo::create(time, second * u))));
  };
  if (delay <= 0)
    start();
  else
    node->runAction(Sequence::create(DelayTime::create(delay), CallFunc::create(start)));
}

void phase_5_Paint_The_Bus::burst(const char* plist, Vec2 at, float scale, int z, float rotation, bool grow) {
  ParticleSystem* p = ParticleSystem::create(plist);
  p->setPosition(at);
  p->setRotation(rotation);
  addChild(p, z);
  if (grow) {
    // A growing burst waits 0.1 s at zero size and then takes 0.12 s, so it is full after 0.22 s.
    p->setScale(0);
    p->runAction(Sequence::create(DelayTime::create(0.1f), ScaleTo::create(0.12f, scale)));
  } else {
    p->setScale(scale);
  }
}

// --- Stages ------------------------------------------------------------------------------------

void phase_5_Paint_The_Bus::enterStage(Stage next) {
  // Set before the entry steps, so whatever they call already sees the new stage.
  stage_ = next;
  // There is no default case, which lets a compiler warn when a new stage is not handled here.
  switch (next) {
    case Stage::kLift:  // where init leaves the screen
      break;
    case Stage::kPanelArriving:  // the up button's tap
      liftUp();
      break;
    case Stage::kShower:  // 3 s after the up tap
      slidePanel(true);
      break;
    case Stage::kTowel:  // the stroke that washed the dust off
      showerFinished();
      break;
    case Stage::kDecorating:  // the wipe that took the last drop
      towelFinished();
      break;
    case Stage::kPanelLeaving:  // the done button's tap
      doneTapped();
      break;
    case Stage::kFinale:  // the down button's tap
      lowerLift();
      break;
  }
}

// --- Touches ------------------------------------------------------------------------------------

void phase_5_Paint_The_Bus::ccTouchesBegan(const TouchSet& touches) {
  touch_point = touchPoint(touches);
  rub_anchor = touch_point;
  switch (stage_) {
    case Stage::kLift:
      if (hits(up_button, touch_point)) enterStage(Stage::kPanelArriving);
      break;
    case Stage::kShower:
      if (hits(shower_tool, touch_point)) pickUpShower();
      break;
    case Stage::kTowel:
      if (hits(towel_tool, touch_point)) pickUpTowel();
      break;
    case Stage::kDecorating:
      // The brush, the done button and the stickers all listen.
      brushBegan(touch_point);
      // Only a button the child can see reacts.
      if (doneArmed() && doneShown() && hits(done_button, touch_point)) enterStage(Stage::kPanelLeaving);
      stickerBegan(touches, touch_point);
      break;
    case Stage::kPanelLeaving:
      // The down button reacts once lit; until the finale the stickers still move.
      if (downButtonLit() && hits(down_button, touch_point)) enterStage(Stage::kFinale);
      stickerBegan(touches, touch_point);
      break;
    case Stage::kPanelArriving:
    case Stage::kFinale:
      break;
  }
}

void phase_5_Paint_The_Bus::ccTouchesMoved(const TouchSet& touches) {
  touch_point = touchPoint(touches);
  switch (stage_) {
    case Stage::kShower:
      // A finger that went down beside the shower holds nothing, and its moves are ignored.
      if (shower_held) scrub(touch_point);
      break;
    case Stage::kTowel:
      if (towel_held) wipe(touch_point);
      break;
    case Stage::kDecorating:
      paintMove(touches);
      stickerMoved(touches, touch_point);
      break;
    case Stage::kPanelLeaving:
      stickerMoved(touches, touch_point);
      break;
    case Stage::kLift:
    case Stage::kPanelArriving:
    case Stage::kFinale:
      break;
  }
}

void phase_5_Paint_The_Bus::ccTouchesEnded(const TouchSet& touches) {
  touch_point = touchPoint(touches);
  switch (stage_) {
    case Stage::kShower:
      if (shower_held) putShowerDown();
      break;
    case Stage::kTowel:
      if (towel_held) putTowelDown();
      break;
    case Stage::kDecorating:
      // The towel is still in hand when its last wipe ended washing.
      if (towel_held) putTowelDown();
      // Returns at once unless the brush is in hand, so no test is needed here.
      brushLifted();
      break;
    case Stage::kLift:
    case Stage::kPanelArriving:
    case Stage::kPanelLeaving:
    case Stage::kFinale:
      break;
  }
  // Outside the switch, so a drag also ends in stages that have nothing else to finish, such as
  // kPanelLeaving.
  dragged_sticker = 0;
}

// --- Lift -----------------------------------------------------------------------------------------

void phase_5_Paint_The_Bus::liftUp() {
  play("other button.mp3");
  setTouchEnabled(false);
  // The lift stops moving after 0.5 + 1.0 = 1.5 s, half a second before touches return.
  scheduleOnce(schedule_selector(phase_5_Paint_The_Bus::touch_no), 2.0f);
  for (Sprite* pole : lift_poles)
    pole->runAction(Sequence::create(DelayTime::create(0.3f), ScaleTo::create(0.9f, game::SY())));
  // Raises the layer, and with it the bus, by 50 to the height rendertexture assumes for its
  // snapshot. Washing and decorating both happen up here.
  lift_layer->runAction(Sequence::create(DelayTime::create(0.5f), MoveTo::create(1.0f, P(0, kLayerUpY))));
  for (Sprite* hole : lift_holes)
    hole->runAction(Sequence::create(DelayTime::create(0.5f), ScaleTo::create(1.0f, game::U())));
  lift_ground->runAction(Sequence::create(DelayTime::create(0.2f), ScaleTo::create(1.0f, game::U())));
  up_button->stopAllActions();
  // The pulse may have been stopped at any size between 0.9 and 1, so the scale is set back by
  // hand.
  up_button->setScale(game::SX(), game::SY());
  // Leads to kShower; the panel does not start to slide before the lift has come to rest.
  scheduleOnce(schedule_selector(phase_5_Paint_The_Bus::move_the_main_panel), 3.0f);
  up_button->setOpacity(kDim);
  down_button->setOpacity(kDim);
}

void phase_5_Paint_The_Bus::lowerLift() {
  play("other button.mp3");
  down_button->stopAllActions();
  down_button->setScale(game::SX(), game::SY());
  up_button->setOpacity(kDim);
  down_button->setOpacity(kDim);
  // The slowest piece, the second hole, is done after 0.5 + 1.1 = 1.6 s, so the bus sets off only
  // once the lift is down.
  scheduleOnce(schedule_selector(phase_5_Paint_The_Bus::animation), 2.2f);
  // Nothing turns touches on again in the finale, since the screen leaves by itself.
  setTouchEnabled(false);
  for (Sprite* pole : lift_poles)
    pole->runAction(Sequence::create(DelayTime::create(0.5f), ScaleTo::create(0.9f, game::SY(), 0)));
  // Ends lower than the lift began, at -80 instead of -60.
  lift_layer->runAction(Sequence::create(DelayTime::create(0.5f), MoveTo::create(0.9f, Vec2(0, kLayerLoweredY))));
  lift_holes[0]->runAction(Sequence::create(DelayTime::create(0.5f), ScaleTo::create(1.0f, game::SX(), 0)));
  lift_holes[1]->runAction(Sequence::create(DelayTime::create(0.5f), ScaleTo::create(1.1f, game::SX(), 0)));
  lift_ground->runAction(Sequence::create(DelayTime::create(0.2f), ScaleTo::create(1.1f, game::SX(), 0)));
}

// --- Tool panel ----------------------------------------------------------------------------------

void phase_5_Paint_The_Bus::slidePanel(bool in) {
  // Picks the end position for the direction asked; running the method twice the same way would
  // simply move each piece to where it already is.
  const auto y = [in](const ToolPlace& place) { return in ? place.yIn : place.yOut; };
  shower_tool->runAction(MoveTo::create(kPanelMoveTime, P(kShowerPlace.x, y(kShowerPlace))));
  panel_background->runAction(MoveTo::create(kPanelMoveTime, P(kPanelPlace.x, y(kPanelPlace))));
  towel_tool->runAction(MoveTo::create(kPanelMoveTime, P(kTowelPlace.x, y(kTowelPlace))));
  for (int t = 0; t < kToolCount; ++t)
    tools_[t].menu->runAction(MoveTo::create(kPanelMoveTime, P(kTools[t].x, in ? kToolY : -kToolY)));
}

// The scheduler's way into kShower: entering that stage is what slides the panel in.
void phase_5_Paint_The_Bus::move_the_main_panel(float) { enterStage(Stage::kShower); }

void phase_5_Paint_The_Bus::move_the_main_panel_down(float) {
  slidePanel(false);
  // This lights the button and so makes it tappable as the slide out begins, 1.87 s after done was
  // tapped, without waiting for the panel to be gone.
  down_button->setOpacity(kLit);
  up_button->setOpacity(kDim);
  down_button->runAction(RepeatForever::create(
      Sequence::create(ScaleTo::create(0.5f, 0.8f * game::U()), ScaleTo::create(0.5f, 0.9f * game::U()))));
}

// Undoes what openList switched off. All four tools come on together, so the child may use them in
// any order and as often as wanted.
void phase_5_Paint_The_Bus::Touch_enable(float) {
  for (DecoratingTool& tool : tools_) {
    tool.item->setOpacity(kLit);
    tool.menu->setEnabled(true);
  }
  setTouchEnabled(true);
}

// --- Pick-lists ------------------------------------------------------------------------------------

bool phase_5_Paint_The_Bus::firstUse(int tool) { return !std::exchange(tools_[tool].used, true); }

void phase_5_Paint_The_Bus::openList(int tool, bool first) {
  DecoratingTool& t = tools_[tool];
  settings_panel->HideSettingPanel();
  done_button->setVisible(false);
  t.list->setVisible(true);
  // The brush of a pattern in progress comes back when the list closes.
  brushBeforeList_ = brush_cursor->isVisible();
  eraser->setVisible(false);
  brush_cursor->setVisible(false);
  t.item->stopAllActions();
  t.item->setScale(game::U());
  play("tap button.mp3");

  setTouchEnabled(false);
  for (DecoratingTool& other : tools_) other.menu->setEnabled(false);

  Sprite* box = t.box;
  box->stopAllActions();
  // A box at scale 0 maps every point onto its entries: they take touches
  // only once it has popped in, until then a touch closes the list.
  setEntriesEnabled(tool, false);
  const Size size = t.list->getContentSize();
  const Vec2 centre(size.width / 2, size.height / 2);
  const ToolRow& row = kTools[tool];
  auto pop = [this, tool, box, centre, &row](float delay) {
    ActionInterval* move = MoveTo::create(0.3f, centre);
    ActionInterval* eased = row.elasticInOut ? static_cast<ActionInterval*>(EaseElasticInOut::create(move))
                                             : static_cast<ActionInterval*>(EaseElasticOut::create(move));
    box->runAction(Sequence::create(DelayTime::create(delay), ScaleTo::create(0.2f, 1.0f),
                                    CallFunc::create([this, tool] { setEntriesEnabled(tool, true); }), eased));
  };
  pop(row.popDelay);
  if (first && row.firstUsePop > 0) pop(row.firstUsePop);

  t.item->runAction(Sequence::create(ScaleTo::create(0.2f, 0.9f * game::U()), ScaleTo::create(0.2f, game::U())));
}

void phase_5_Paint_The_Bus::color_paint(Ref*) {
  // Silences what is still playing before the prompt and the tap sound below.
  AudioEngine::instance().stopAllEffects();
  const bool first = firstUse(kColour);
  if (first) play("choose your favorite color .mp3");
  openList(kColour, first);
}

void phase_5_Paint_The_Bus::brush(Ref*) {
  const bool first = firstUse(kBrush);
  if (first) {
    // Set before the direct call, because do_navigation takes its sound from this member. The
    // other three tools play their prompt by file name.
    prompt_index = 5;
    do_navigation();
  }
  // The brush is put down and painting may start once a pattern is chosen.
  painting_ = Painting::kBrushDown;
  openList(kBrush, first);
}

void phase_5_Paint_The_Bus::sticker(Ref*) {
  const bool first = firstUse(kSticker);
  if (first) play("choose your favorite sticker .mp3");
  openList(kSticker, first);
}

void phase_5_Paint_The_Bus::tyre(Ref*) {
  const bool first = firstUse(kTyre);
  if (first) play("it's time to change the tires.mp3");
  openList(kTyre, first);
}

void phase_5_Paint_The_Bus::setEntriesEnabled(int tool, bool on) {
  // The cast holds because buildLists gave every entry its own menu as parent.
  for (MenuItemSprite* entry : tools_[tool].entries) static_cast<Menu*>(entry->getParent())->setEnabled(on);
}

void phase_5_Paint_The_Bus::closeList(int tool) {
  Sprite* box = tools_[tool].box;
  // A pop still pending from the opening would bring the box back while hidden.
  box->stopAllActions();
  box->setScale(0);
  tools_[tool].list->setVisible(false);
  settings_panel->ShowSettingPanel();
  // Back as it was before the list, unless the choice put the pattern away.
  if (std::exchange(brushBeforeList_, false) && pattern_coat->isVisible() && painting_ == Painting::kBrushDown) {
    eraser->setVisible(true);
    brush_cursor->setVisible(true);
  }
}

void phase_5_Paint_The_Bus::popup_menu(Ref* sender) {
  settings_panel->HideSettingPanel();
  // Tags 101..104 become tools 0..3; a tag outside that range closes nothing.
  const int tool = static_cast<Node*>(sender)->getTag() - kListTagBase;
  if (tool >= 0 && tool < kToolCount) closeList(tool);
  // openList left the scene and the tools switched off, and a dismissal needs them back just as a
  // choice does.
  scheduleOnce(schedule_selector(phase_5_Paint_The_Bus::Touch_enable), 1.0f);
  showDoneIfReady();
}

void phase_5_Paint_The_Bus::showDoneIfReady() {
  // Never hides the button, only shows it. A tool's chosen flag is not cleared again, so once all
  // four are set every later call shows it.
  if (std::all_of(std::begin(tools_), std::end(tools_), [](const DecoratingTool& t) { return t.chosen; }))
    done_button->setVisible(true);
}

// --- Done ---------------------------------------------------------------------------------------------

void phase_5_Paint_The_Bus::doneTapped() {
  play("other button.mp3");
  done_button->setVisible(false);
  eraser->setVisible(false);
  brush_cursor->setVisible(false);
  // Disables the items and not just the menus: a Touch_enable still pending from the last choice
  // may switch the menus on again, and the tools must stay dead.
  for (DecoratingTool& tool : tools_) tool.item->setEnabled(false);
  done_button->stopAllActions();
  for (DecoratingTool& tool : tools_) {
    tool.item->stopAllActions();
    // The stopped pulse may have left the tool between its two sizes.
    tool.item->setScale(game::U());
  }
  scheduleOnce(schedule_selector(phase_5_Paint_The_Bus::move_the_main_panel_down), 1.87f);
}

// --- Voice prompts --------------------------------------------------------------------------------------

void phase_5_Paint_The_Bus::do_navigation(float) {
  // Reads prompt_index when the timer fires, not when it was scheduled. If the brush's first use
  // sets 5 while the tyre prompt with 4 is still waiting, the later call plays the sound for 5.
  for (const Prompt& p : kPrompts)
    if (p.index == prompt_index) play(p.sound);
}

// --- Finale ----------------------------------------------------------------------------------------------

void phase_5_Paint_The_Bus::animation(float) {
  for (DecoratingTool& tool : tools_) {
    tool.menu->setEnabled(false);
    tool.item->setOpacity(kDim);
  }
  play("the bus looks so clean and beautiful good job .mp3");

  // In the space of the lift layer; only x changes, so the bus leaves level and to the right.
  const Vec2 target = bus->getPosition() + Vec2(kBusDriveDistance * game::SX(), 0);
  bus->runAction(Sequence::create(DelayTime::create(0.5f), MoveTo::create(kBusDriveTime, target)));
  scratch_texture->runAction(Sequence::create(DelayTime::create(0.5f), MoveTo::create(kBusDriveTime, target)));
  // The same 0.5 s as the bus's delay, so the wheels begin to turn as it begins to move.
  scheduleOnce(schedule_selector(phase_5_Paint_The_Bus::tyre_animation), 0.5f);
  setTouchEnabled(false);

  for (int k = 0; k < kKids; ++k) {
    const Kid& r = kKidRows[k];
    kids[k]->setVisible(true);
    kids[k]->runAction(Sequence::create(DelayTime::create(r.walkDelay), MoveTo::create(kKidWalk, P(r.x, r.y))));
    if (k > 0) kids[k]->setSlotsToSetupPose();
    // Replaces the idle loop with a single clap; the happy and idle animations queued after it
    // follow in turn, and the last one loops.
    kids[k]->setAnimation(game::kCharacterTrack, "Claiping", false);
    game::queueAnimation(kids[k], "Happy", false, 0);
    game::queueAnimation(kids[k], "Idle", true, 0);
  }
  // Gives the first clap, the walk and part of the drive 5 s before the closing round of clapping.
  scheduleOnce(schedule_selector(phase_5_Paint_The_Bus::animation_schedule), kClapTime);

  ParticleSystem* stars = ParticleSystem::create("Vurro_end2.plist");
  stars->setPosition(P(512, 784));
  stars->setScale(0);
  addChild(stars, 20);
  stars->runAction(ScaleTo::create(0.12f, game::U()));
  play("particle 3.mp3");
}

void phase_5_Paint_The_Bus::tyre_animation(float) {
  // One full turn every 3 s. The chosen tyres are the visible ones by now, because the done button
  // works only after a tyre choice.
  for (Sprite* t : chosen_tyres) t->runAction(RepeatForever::create(RotateBy::create(3.0f, 360)));
}

void phase_5_Paint_The_Bus::animation_schedule(float) {
  for (SkeletonAnimation* k : kids) {
    // This time the clap loops, to last until the screen leaves.
    k->setAnimation(game::kCharacterTrack, "Claiping", true);
    game::queueAnimation(k, "Idle", true, 0);
  }
  // Must come before the line below, or it would also cancel the timer that leaves the screen.
  unscheduleAllSelectors();
  scheduleOnce(schedule_selector(phase_5_Paint_The_Bus::navigate), kLeaveDelay);
}

GAME_REGISTER_SCREEN(phase_5_Paint_The_Bus);
