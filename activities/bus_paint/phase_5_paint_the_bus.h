// Bus Paint: a dirty bus stands on the lift of a garage. The child lifts it,
// showers the dust off, towels the drops away, then decorates it from a tool
// panel: a colour, a pattern brushed on over a snapshot of the old coat,
// stickers that can be dragged about, and new tyres. Done slides the panel
// out, the lift goes down, the bus drives off and four children clap.
//
// The screen is split by stage:
//   scene_and_panel.cpp  composition, lift, tool panel, pick-lists, done
//                        button, voice prompts, finale, touch dispatch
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
  eng::Layer* liftLayer() const { return lift_layer; }
  eng::Sprite* busSprite() const { return bus; }
  eng::Sprite* upButton() const { return up_button; }
  eng::Sprite* downButton() const { return down_button; }
  eng::Sprite* showerTool() const { return shower_tool; }
  eng::Sprite* towelTool() const { return towel_tool; }
  // The decorating tools, their list items and boxes in panel order (kColour..kTyre).
  eng::MenuItemImage* toolItem(int tool) const {
    return byTool(tool, colour_tool, brush_tool, sticker_tool, tyre_tool);
  }
  eng::Menu* toolMenu(int tool) const { return tool_menus[tool]; }
  eng::MenuItemImage* listItem(int tool) const {
    return byTool(tool, colour_list, pattern_list, sticker_list, tyre_list);
  }
  eng::Sprite* listBox(int tool) const { return byTool(tool, colour_box, pattern_box, sticker_box, tyre_box); }
  // Entry i (1..9) of a pick-list.
  eng::MenuItemSprite* listEntry(int tool, int i) const { return entries[tool][i - 1]; }
  eng::Sprite* doneButton() const { return done_button; }
  bool doneArmed() const { return done_armed; }
  int promptIndex() const { return prompt_index; }
  eng::SkeletonAnimation* kid(int i) const { return kids[i]; }
  SettingPanel* settingsPanel() const { return settings_panel; }
  int liftIsUp() const { return lift_is_up; }
  bool choiceDone(int tool) const;

  eng::Sprite* dustSprite() const { return dust; }
  eng::Sprite* bigDrop(int i) const { return big_drops[i]; }
  eng::Sprite* smallDrop(int i) const { return small_drops[i]; }
  eng::Sprite* puddle(int i) const { return puddles[i]; }
  eng::Sprite* showerInHand() const { return shower_in_hand; }
  eng::Sprite* towelInHand() const { return towel_in_hand; }
  eng::Sprite* showerProbe() const { return shower_probe; }
  eng::Sprite* towelProbe() const { return towel_probe; }
  eng::ParticleSystem* sprayParticles() const { return spray; }
  int washStage() const { return wash_stage; }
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
  int colourIndex() const { return colour_index; }
  int patternIndex() const { return pattern_index; }
  int stickerIndex() const { return sticker_index; }
  int tyreIndex() const { return tyre_index; }
  int paintMode() const { return paint_mode; }
  int brushState() const { return brush_state; }
  int checkpoint(int k) const { return checkpoints[k]; }
  int paintMoves() const { return paint_moves; }
  int nextStickerTag() const { return next_sticker_tag; }
  int draggedSticker() const { return dragged_sticker; }
  // Design point of checkpoint k's 3 x 3 rectangle (its lower-left corner).
  static eng::Vec2 checkpointPoint(int k);

 private:
  template <class T>
  static T byTool(int tool, T colour, T brush, T sticker, T tyre) {
    return tool == kColour ? colour : tool == kBrush ? brush : tool == kSticker ? sticker : tyre;
  }
  // The same fields for building them.
  eng::MenuItemImage*& toolAt(int tool);
  eng::MenuItemImage*& listAt(int tool);
  eng::Sprite*& boxAt(int tool);

  // scene_and_panel.cpp
  void buildLift();
  void buildBus();
  void buildPanel();
  void buildLists();
  void buildKids();
  void upTapped();
  void downTapped();
  void doneTapped();
  // The steps every tool's opening shares: `firstUsePop` is the delay of the
  // second pop on the first use (0: none).
  void openList(int tool, float popDelay, float firstUsePop, bool elasticInOut);
  // A choice or a dismissal: box to scale 0, list hidden, settings panel back.
  void closeList(int tool);
  void setEntriesEnabled(int tool, bool on);
  void showDoneIfReady();
  // Forever: to mean scale `first` in `time`, back to `second` in `time`.
  void pulse(eng::Node* node, float delay, float first, float second, float time);

  // washing.cpp
  void buildWashing();       // dust, drops and puddles
  void buildWashingTools();  // tools in hand, spray, towel probe
  void washBegan(eng::Vec2 p);
  void washMoved(eng::Vec2 p);
  void washEnded();
  void showerFinished();
  void towelFinished();
  bool dropsGone() const;

  // decorating.cpp
  void buildDecorating();
  void stickersAway();
  void brushBegan(eng::Vec2 p);
  void paintMove(const eng::TouchSet& touches);
  void paintingFinished();
  void brushLifted();
  void stickerBegan(const eng::TouchSet& touches, eng::Vec2 p);
  void stickerMoved(const eng::TouchSet& touches, eng::Vec2 p);
  void burst(const char* plist, eng::Vec2 at, float scale, int z, float rotation = 0, bool grow = false);

  // --- Scene and panel ---
  eng::Sprite* background;
  eng::Layer* lift_layer;
  eng::Sprite* bus;
  eng::Sprite* up_button;
  eng::Sprite* down_button;
  eng::Sprite* lift_poles[2];
  eng::Sprite* lift_holes[2];
  eng::Sprite* lift_ground;
  int lift_is_up;
  eng::Sprite* shower_tool;
  eng::Sprite* towel_tool;
  eng::Sprite* panel_background;
  eng::MenuItemImage *colour_tool, *brush_tool, *sticker_tool, *tyre_tool;
  eng::Menu* tool_menus[kToolCount];
  eng::MenuItemImage *colour_list, *pattern_list, *sticker_list, *tyre_list;
  eng::Sprite *colour_box, *pattern_box, *sticker_box, *tyre_box;
  eng::MenuItemSprite* entries[kToolCount][kEntries];
  bool tool_used[kToolCount];  // the tool's first-use prompt has played
  eng::Sprite* done_button;
  bool done_armed;
  int prompt_index;
  eng::SkeletonAnimation* kids[kKids];
  SettingPanel* settings_panel;
  eng::Vec2 touch_point;
  int colour_done, pattern_done, tyre_done, sticker_done;

  // --- Washing ---
  eng::Sprite* dust;
  eng::Sprite* big_drops[kBigDrops];
  eng::Sprite* small_drops[kSmallDrops];
  eng::Sprite* puddles[kPuddles];
  eng::Sprite* shower_in_hand;
  eng::Sprite* towel_in_hand;
  eng::ParticleSystem* spray;
  eng::Sprite* shower_probe;
  eng::Sprite* towel_probe;
  int wash_stage;
  bool shower_held, towel_held;
  eng::Vec2 rub_anchor;
  bool shower_finished, towel_finished;
  int big_drops_wiped;
  bool shower_sound_on;
  unsigned shower_sound_id;
  bool shower_prompt_wait, towel_prompt_wait;

  // --- Decorating ---
  eng::Sprite* colour_coat;
  eng::Sprite* colour_window;
  eng::Sprite* pattern_coat;
  eng::Sprite* default_tyres[2];
  eng::Sprite* chosen_tyres[2];
  eng::RenderTexture* scratch_texture;
  eng::Sprite* eraser;
  eng::Sprite* brush_cursor;
  int colour_index, pattern_index, sticker_index, tyre_index;
  int paint_mode;
  int brush_state;
  int checkpoints[kCheckpoints];
  int paint_moves;
  int next_sticker_tag;
  int dragged_sticker;
  bool tyre_prompted;
};
