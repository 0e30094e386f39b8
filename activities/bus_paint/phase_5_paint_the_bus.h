// Bus Paint: a dirty bus stands on the lift of a garage. The child lifts it,
// showers the dust off, towels the drops away, then decorates it from a tool
// panel: a colour, a pattern brushed on over a snapshot of the old coat,
// stickers that can be dragged about, and new tyres. Done slides the panel
// out, the lift goes down, the bus drives off and four children clap.
//
// The activity walks through the stages of `Stage`, one after another, each
// begun by enterStage; the screen's touch callbacks hand a touch to the
// handlers of the current stage only. While decorating, the brush, the placed
// stickers and the done button listen side by side, and the brush keeps its
// own small flow (`Painting`). The decorating tools and their pick-lists are
// menus that take their own taps once Touch_enable has switched them on.
//
// The screen is split by topic:
//   scene_and_panel.cpp  composition, stage entry, touch dispatch, lift, tool
//                        panel, pick-lists, done button, voice prompts, finale
//   washing.cpp          shower and towel
//   decorating.cpp       the four choices, painting, sticker dragging
#pragma once

#include "engine/scene/layer.h"
#include "engine/scene/menu.h"
#include "engine/scene/particle_system.h"
#include "engine/scene/render_texture.h"
#include "engine/scene/sprite.h"
#include "engine/skeleton/skeleton_node.h"
#include "frame/screen.h"

class SettingPanel;

class phase_5_Paint_The_Bus : public game::Screen {
 public:
  GAME_SCREEN(phase_5_Paint_The_Bus)

  // The four decorating tools and their pick-lists, in panel order.
  enum Tool { kColour = 0, kBrush = 1, kSticker = 2, kTyre = 3, kToolCount = 4 };
  // The stages in the order the child meets them.
  enum class Stage {
    kLift,           // the up button pulses
    kPanelArriving,  // the lift rises; nothing reacts until the panel slides in
    kShower,         // the shower scrubs the dust off
    kTowel,          // the towel wipes the drops away
    kDecorating,     // tools, pick-lists, the brush, placed stickers, done
    kPanelLeaving,   // the panel slides out; the down button lights, stickers still move
    kFinale,         // the lift goes down, the bus drives off, the children clap
  };
  // The brush while decorating: laid down by the brush tool, picked up by
  // the finger, and put away when all eleven checkpoints are painted.
  enum class Painting { kNone, kBrushDown, kBrushHeld, kFinished };

  static constexpr int kEntries = 9;
  static constexpr int kListTagBase = 101;  // list items 101..104
  // Entry tags are base + 1..9.
  static constexpr int kEntryBase[kToolCount] = {1000, 1010, 1020, 1030};
  static constexpr int kDoneTag = 4444;
  static constexpr int kFirstStickerTag = 9999;
  static constexpr int kCheckpoints = 11;
  static constexpr int kBigDrops = 20, kSmallDrops = 8, kPuddles = 4;
  static constexpr int kKids = 4;
  static constexpr float kBusOffset = 60;  // the bus stands this far above its layer's origin
  static constexpr int kSettingsZ = 50;
  static constexpr uint8_t kLit = 255, kDim = 150;
  // Washing.
  static constexpr int kDustStep = 5;         // opacity taken by one counted stroke
  static constexpr int kDustGone = 20;        // below this the dust is washed off
  static constexpr float kStrokeRight = 125;  // a counted stroke to the right
  static constexpr float kStrokeLeft = 145;   // ... or to the left of the last one
  static constexpr float kShowerMaxX = 800;   // the held shower stops here
  // Sticker drag bands (scene design points).
  static constexpr float kBandLeft = 150, kBandRight = 800;
  static constexpr float kPickBottom = 300, kPickTop = 950;
  static constexpr float kDragBottom = 300, kDragTop = 590;

  bool init() override;
  void setTouchON() override;
  void keyBackClicked() override;
  void navigate(float dt = 0);

  void ccTouchesBegan(const eng::TouchSet& touches) override;
  void ccTouchesMoved(const eng::TouchSet& touches) override;
  void ccTouchesEnded(const eng::TouchSet& touches) override;

  // --- Lift, panel, pick-lists, done, prompts, finale ------------------------
  // Both turn touch on, whatever the first name says: touch_no 2 s after the
  // up button, settouch after the brush's praise.
  void touch_no(float dt = 0);
  void settouch(float dt = 0);
  void move_the_main_panel(float dt = 0);
  void move_the_main_panel_down(float dt = 0);
  void color_paint(eng::Ref* sender);
  void brush(eng::Ref* sender);
  void sticker(eng::Ref* sender);
  void tyre(eng::Ref* sender);
  void popup_menu(eng::Ref* sender);
  void Touch_enable(float dt = 0);
  void do_navigation(float dt = 0);
  void animation(float dt = 0);
  void tyre_animation(float dt = 0);
  void animation_schedule(float dt = 0);

  // --- Washing ---------------------------------------------------------------
  void shower_tapsound(float dt = 0);
  void wipe_sound(float dt = 0);
  void towel_sound(float dt = 0);

  // --- Decorating ------------------------------------------------------------
  void color(eng::Ref* sender);
  void Pattern(eng::Ref* sender);
  void rendertexture();
  void Sticker_use(eng::Ref* sender);
  void sticker_select();
  void tyre_use(eng::Ref* sender);

  // --- Read access for tests and tools ---------------------------------------
  Stage stage() const { return stage_; }
  Painting painting() const { return painting_; }
  eng::Layer* liftLayer() const { return lift_layer; }
  eng::Sprite* busSprite() const { return bus; }
  eng::Sprite* upButton() const { return up_button; }
  eng::Sprite* downButton() const { return down_button; }
  eng::Sprite* showerTool() const { return shower_tool; }
  eng::Sprite* towelTool() const { return towel_tool; }
  // The decorating tools, their menus, list items and boxes (kColour..kTyre).
  eng::MenuItemImage* toolItem(int tool) const { return tools_[tool].item; }
  eng::Menu* toolMenu(int tool) const { return tools_[tool].menu; }
  eng::MenuItemImage* listItem(int tool) const { return tools_[tool].list; }
  eng::Sprite* listBox(int tool) const { return tools_[tool].box; }
  // Entry i (1..9) of a pick-list.
  eng::MenuItemSprite* listEntry(int tool, int i) const { return tools_[tool].entries[i - 1]; }
  // A colour, a pattern, a sticker or a tyre has been chosen.
  bool choiceDone(int tool) const { return tools_[tool].chosen; }
  eng::Sprite* doneButton() const { return done_button; }
  // The done button takes a tap (once it is shown): from the first tyre
  // choice until the tap.
  bool doneArmed() const { return stage_ == Stage::kDecorating && tools_[kTyre].chosen; }
  int promptIndex() const { return prompt_index; }
  eng::SkeletonAnimation* kid(int i) const { return kids[i]; }
  SettingPanel* settingsPanel() const { return settings_panel; }
  // 1 once the up button has been tapped.
  int liftIsUp() const { return stage_ == Stage::kLift ? 0 : 1; }

  eng::Sprite* dustSprite() const { return dust; }
  eng::Sprite* bigDrop(int i) const { return big_drops[i]; }
  eng::Sprite* smallDrop(int i) const { return small_drops[i]; }
  eng::Sprite* puddle(int i) const { return puddles[i]; }
  eng::Sprite* showerInHand() const { return shower_in_hand; }
  eng::Sprite* towelInHand() const { return towel_in_hand; }
  eng::Sprite* showerProbe() const { return shower_probe; }
  eng::Sprite* towelProbe() const { return towel_probe; }
  eng::ParticleSystem* sprayParticles() const { return spray; }
  // The washing stage as a number: 0 shower (and before), 1 towel, 2 washed.
  int washStage() const { return stage_ <= Stage::kShower ? 0 : stage_ == Stage::kTowel ? 1 : 2; }
  bool showerHeld() const { return shower_held; }
  bool towelHeld() const { return towel_held; }
  int bigDropsWiped() const { return big_drops_wiped; }

  eng::Sprite* colourCoat() const { return colour_coat; }
  eng::Sprite* colourWindow() const { return colour_window; }
  eng::Sprite* patternCoat() const { return pattern_coat; }
  eng::Sprite* defaultTyre(int i) const { return default_tyres[i]; }
  eng::Sprite* chosenTyre(int i) const { return chosen_tyres[i]; }
  eng::RenderTexture* scratchTexture() const { return scratch_texture; }
  eng::Sprite* eraserStamp() const { return eraser; }
  eng::Sprite* brushCursor() const { return brush_cursor; }
  // The last choice of each list, 1..9 (0: none yet).
  int colourIndex() const { return tools_[kColour].choice; }
  int patternIndex() const { return tools_[kBrush].choice; }
  int stickerIndex() const { return tools_[kSticker].choice; }
  int tyreIndex() const { return tools_[kTyre].choice; }
  // The brush's flow as numbers: painting 1 while a pattern may be painted,
  // 3 once painted; the brush 0 resting, 1 held, 3 put away painted.
  int paintMode() const;
  int brushState() const;
  int checkpoint(int k) const { return checkpoints[k]; }
  int paintMoves() const { return paint_moves; }
  int nextStickerTag() const { return next_sticker_tag; }
  int draggedSticker() const { return dragged_sticker; }
  // Design point of checkpoint k's 3 x 3 rectangle (its lower-left corner).
  static eng::Vec2 checkpointPoint(int k);

 private:
  // One decorating tool with its pick-list.
  struct DecoratingTool {
    eng::MenuItemImage* item = nullptr;  // the tool on the panel
    eng::Menu* menu = nullptr;           // holds the item alone
    eng::MenuItemImage* list = nullptr;  // full-screen pick-list background
    eng::Sprite* box = nullptr;          // the list's box of nine entries
    eng::MenuItemSprite* entries[kEntries] = {};
    bool used = false;    // the tool's first-use prompt has played
    bool chosen = false;  // an entry of its list has been chosen
    int choice = 0;       // the last entry chosen, 1..9
  };

  // The one place a stage begins: sets `stage_` and runs the stage's entry steps.
  void enterStage(Stage next);

  // scene_and_panel.cpp
  void buildLift();
  void buildBus();
  void buildPanel();
  void buildLists();
  void buildKids();
  void liftUp();      // entry of kPanelArriving
  void doneTapped();  // entry of kPanelLeaving
  void lowerLift();   // entry of kFinale
  // The shower, the towel and the four tool menus slide in or out in 1 s.
  void slidePanel(bool in);
  // True on the tool's first opening, false ever after.
  bool firstUse(int tool);
  // The steps every tool's opening shares; the first use pops the box twice.
  void openList(int tool, bool first);
  // A choice or a dismissal: box to scale 0, list hidden, settings panel back.
  void closeList(int tool);
  void setEntriesEnabled(int tool, bool on);
  void showDoneIfReady();
  // Forever: to mean scale `first` in `time`, back to `second` in `time`.
  void pulse(eng::Node* node, float delay, float first, float second, float time);
  // A particle burst added to the scene; `grow`: from scale 0 after 0.1 s.
  void burst(const char* plist, eng::Vec2 at, float scale, int z, float rotation = 0, bool grow = false);

  // washing.cpp
  void buildWashing();       // dust, drops and puddles
  void buildWashingTools();  // tools in hand, spray, towel probe
  void pickUpShower();
  void scrub(eng::Vec2 p);
  void putShowerDown();
  void showerFinished();  // entry of kTowel
  void pickUpTowel();
  void wipe(eng::Vec2 p);
  void putTowelDown();
  void towelFinished();  // entry of kDecorating
  bool dropsGone() const;
  // Gates the design reads from pictures, named: Done shows once every tool
  // has been chosen and a pick-list closed, the down button is lit while the
  // panel leaves, a drop is on the bus while opaque and wiped once
  // transparent, and the dust's opacity is what is left of it.
  bool doneShown() const { return done_button->isVisible(); }
  bool downButtonLit() const { return down_button->getOpacity() == kLit; }
  static bool onTheBus(const eng::Sprite* drop) { return drop->getOpacity() == 255; }
  static bool wiped(const eng::Sprite* drop) { return drop->getOpacity() == 0; }
  int dustLeft() const { return dust->getOpacity(); }

  // decorating.cpp
  void buildDecorating();
  void stickersAway();
  void brushBegan(eng::Vec2 p);
  void paintMove(const eng::TouchSet& touches);
  void paintingFinished();
  void brushLifted();
  void stickerBegan(const eng::TouchSet& touches, eng::Vec2 p);
  void stickerMoved(const eng::TouchSet& touches, eng::Vec2 p);

  Stage stage_ = Stage::kLift;
  Painting painting_ = Painting::kNone;

  // --- Scene and panel ---
  eng::Sprite* background = nullptr;
  eng::Layer* lift_layer = nullptr;
  eng::Sprite* bus = nullptr;
  eng::Sprite* up_button = nullptr;
  eng::Sprite* down_button = nullptr;
  eng::Sprite* lift_poles[2] = {};
  eng::Sprite* lift_holes[2] = {};
  eng::Sprite* lift_ground = nullptr;
  eng::Sprite* shower_tool = nullptr;
  eng::Sprite* towel_tool = nullptr;
  eng::Sprite* panel_background = nullptr;
  DecoratingTool tools_[kToolCount];  // colour, brush, sticker, tyre
  eng::Sprite* done_button = nullptr;
  int prompt_index = 0;
  eng::SkeletonAnimation* kids[kKids] = {};
  SettingPanel* settings_panel = nullptr;
  eng::Vec2 touch_point;

  // --- Washing ---
  eng::Sprite* dust = nullptr;
  eng::Sprite* big_drops[kBigDrops] = {};
  eng::Sprite* small_drops[kSmallDrops] = {};
  eng::Sprite* puddles[kPuddles] = {};
  eng::Sprite* shower_in_hand = nullptr;
  eng::Sprite* towel_in_hand = nullptr;
  eng::ParticleSystem* spray = nullptr;
  eng::Sprite* shower_probe = nullptr;
  eng::Sprite* towel_probe = nullptr;
  bool shower_held = false;  // also: the looping shower sound plays
  bool towel_held = false;
  eng::Vec2 rub_anchor;
  int big_drops_wiped = 0;
  unsigned shower_sound_id = 0;
  bool shower_prompt_wait = false;
  bool towel_prompt_wait = false;

  // --- Decorating ---
  eng::Sprite* colour_coat = nullptr;
  eng::Sprite* colour_window = nullptr;
  eng::Sprite* pattern_coat = nullptr;
  eng::Sprite* default_tyres[2] = {};
  eng::Sprite* chosen_tyres[2] = {};
  eng::RenderTexture* scratch_texture = nullptr;
  eng::Sprite* eraser = nullptr;
  eng::Sprite* brush_cursor = nullptr;
  bool brushBeforeList_ = false;  // the brush showed when the open pick-list opened
  int checkpoints[kCheckpoints] = {};
  int paint_moves = 0;
  int next_sticker_tag = kFirstStickerTag;
  int dragged_sticker = 0;
  bool tyre_prompted = false;
};
