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
  static constexpr int kTaken = 9;                          // value of a filled flag whose place is taken
  static constexpr int kTrayZ = 5, kHeldZ = 20, kSettingsZ = 100;

  // Design position of place n (1..14) in the machine layer.
  static eng::Vec2 placeOf(int n);

  bool init() override;

  // This screen's setTouchON.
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
  eng::Layer* machineLayer() const { return machine_layer; }
  eng::Sprite* hole(int i) const { return holes[i - 1]; }
  eng::Sprite* pole(int i) const { return poles[i - 1]; }
  eng::Sprite* groundPlate() const { return ground_plate; }
  eng::Sprite* upButton() const { return up_button; }
  eng::Sprite* downButton() const { return down_button; }
  eng::Sprite* trayPiece(int n) const { return tray_pieces[n - 1]; }
  eng::Sprite* place(int n) const { return places[n - 1]; }
  // The large picture shown under the finger while part 3 or 4 is dragged.
  eng::Sprite* largePiece(int n) const { return n == 3 ? large_3 : n == 4 ? large_4 : nullptr; }
  eng::ParticleSystem* sparkle() const { return sparkle_; }
  SettingPanel* settingsPanel() const { return settings_panel; }
  int handedOut() const { return handed_out; }
  bool isStarted() const { return started != 0; }
  bool isDragging() const { return dragging != 0; }
  int heldPart() const { return held_part; }
  // Whether place 1, 2, 9 or 10 is taken.
  bool pairPlaceTaken(int n) const;

 private:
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
  // Index in `filled` of place 1, 2, 9 or 10.
  static int flagIndex(int k);
  eng::Sprite* heldPiece() const { return tray_pieces[held_part - 1]; }

  SettingPanel* settings_panel;
  eng::Vec2 touch_point;
  eng::Layer* machine_layer;
  eng::Sprite* holes[2];
  eng::Sprite* poles[2];
  eng::Sprite* ground_plate;
  eng::Sprite* up_button;
  eng::Sprite* down_button;
  eng::Sprite* tray_pieces[kPartCount];
  eng::Sprite* places[kPartCount];
  eng::Sprite* large_3;
  eng::Sprite* large_4;
  eng::ParticleSystem* sparkle_;
  int handed_out;
  int started;
  bool dragging;
  int held_part;
  int filled[4];  // places 1, 2, 9, 10: 0 free, kTaken taken
};
