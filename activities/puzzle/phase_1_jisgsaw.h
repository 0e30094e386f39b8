// Puzzle: the child builds a bus from fourteen parts in a workshop. The up
// button lifts the machine under an empty bus outline; then the parts are
// handed out one at a time on a tray at the bottom, each announced by its own
// voice line. A part dragged over its place snaps in with a sparkle and the
// next part follows. After the last part the down button lights up; it lowers
// the machine, plays the celebration and goes back to the map.
#pragma once

#include "engine/scene/layer.h"
#include "engine/scene/particle_system.h"
#include "engine/scene/sprite.h"
#include "frame/screen.h"

class SettingPanel;

class phase_1_jisgsaw : public game::Screen {
 public:
  GAME_SCREEN(phase_1_jisgsaw)

  static constexpr int kPartCount = 14;
  static constexpr float kTrayX = 577, kTrayY = 78;         // where the part being handed out waits
  static constexpr float kWaitX = -770, kWaitY = 78;        // parts not handed out yet (off the left edge)
  static constexpr float kHoldOffset = 70;                  // a held piece floats this far above the finger
  static constexpr float kNextPartDelay = 0.2f;             // after a snap of a part that is not one of a pair
  static constexpr uint8_t kActive = 255, kInactive = 150;  // button opacity is the button's state
  static constexpr int kTaken = 9;                          // value of a filled_ flag whose place is taken
  static constexpr int kTrayZ = 5, kHeldZ = 20, kSettingsZ = 100;

  // Design position of place n (1..14) in the machine layer.
  static eng::Vec2 placeOf(int n);

  // What the child can do: lift the machine (the up button), build (drag
  // the parts handed out one by one), lower it (the down button), nothing.
  enum class Stage { kLift, kBuilding, kLower, kDone };

  bool init() override;

  // Back key and touches on: the end of the entry lock (1 s) and of the
  // machine's locks (2 s up, 2.5 s down).
  void touch_on(float dt = 0);
  // Hands out the next part, or lights the down button after the last one.
  void move_part(float dt = 0);
  // The final celebration: particles from above, then the map.
  void phase_complitionpartical();
  void navigate(float dt = 0);

  void ccTouchesBegan(const eng::TouchSet& touches) override;
  void ccTouchesMoved(const eng::TouchSet& touches) override;
  void ccTouchesEnded(const eng::TouchSet& touches) override;
  void keyBackClicked() override;

  // --- Read access for tests and tools -----------------------------------
  eng::Layer* machineLayer() const { return machineLayer_; }
  eng::Sprite* hole(int i) const { return holes_[i - 1]; }
  eng::Sprite* pole(int i) const { return poles_[i - 1]; }
  eng::Sprite* groundPlate() const { return groundPlate_; }
  eng::Sprite* upButton() const { return upButton_; }
  eng::Sprite* downButton() const { return downButton_; }
  eng::Sprite* trayPiece(int n) const { return trayPieces_[n - 1]; }
  eng::Sprite* place(int n) const { return places_[n - 1]; }
  // The large picture shown under the finger while part 3 or 4 is dragged.
  eng::Sprite* largePiece(int n) const { return n == 3 ? large3_ : n == 4 ? large4_ : nullptr; }
  eng::ParticleSystem* sparkle() const { return sparkle_; }
  SettingPanel* settingsPanel() const { return settingsPanel_; }
  Stage stage() const { return stage_; }
  int handedOut() const { return handedOut_; }
  bool isStarted() const { return stage_ != Stage::kLift; }
  bool isDragging() const { return dragging_ != 0; }
  int heldPart() const { return heldPart_; }
  // Whether place 1, 2, 9 or 10 is taken.
  bool pairPlaceTaken(int n) const;

 private:
  // The one place that runs a stage's entry steps.
  void enterStage(Stage next);
  // A button works while it is fully opaque.
  bool upButtonLit() const { return upButton_->getOpacity() == kActive; }
  bool downButtonLit() const { return downButton_->getOpacity() == kActive; }
  // A placed part's tray piece is scaled to nothing.
  bool isPlaced(int n) const { return trayPieces_[n - 1]->getScaleX() == 0; }
  void buildWorkshop();
  void buildParts();
  void pressUp();
  void pressDown();
  void pickUp(eng::Vec2 p);
  // The snap test of the held part during a move.
  void trySnap();
  // Place k of the pair that part n belongs to, own place first; 0 if none.
  int freePairPlaceFor(int n);
  // A part is in at place k: the tray piece vanishes, the place shows.
  void fillPlace(int k);
  // Index in `filled_` of place 1, 2, 9 or 10.
  static int flagIndex(int k);
  eng::Sprite* heldPiece() const { return trayPieces_[heldPart_ - 1]; }

  SettingPanel* settingsPanel_ = nullptr;
  eng::Vec2 touchPoint_;
  eng::Layer* machineLayer_ = nullptr;
  eng::Sprite* holes_[2] = {};
  eng::Sprite* poles_[2] = {};
  eng::Sprite* groundPlate_ = nullptr;
  eng::Sprite* upButton_ = nullptr;
  eng::Sprite* downButton_ = nullptr;
  eng::Sprite* trayPieces_[kPartCount] = {};
  eng::Sprite* places_[kPartCount] = {};
  eng::Sprite* large3_ = nullptr;
  eng::Sprite* large4_ = nullptr;
  eng::ParticleSystem* sparkle_ = nullptr;
  Stage stage_ = Stage::kLift;
  int handedOut_ = 0;
  bool dragging_ = false;
  int heldPart_ = 0;
  int filled_[4] = {};  // places 1, 2, 9, 10: 0 free, kTaken taken
};
