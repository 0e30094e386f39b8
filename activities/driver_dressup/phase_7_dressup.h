// Driver Dressup: the bus driver stands on the right, a picker panel on the
// left offers five categories of clothing (cap, glasses, pants, shirt,
// shoes), nine choices each, five on the first page and four on the second.
// Tapping a choice dresses the driver with a sparkle and a sound, now and
// then a spoken compliment; tapping the worn choice again takes it off. The
// driver's eyes follow the finger outside the panel. Once every category has
// been chosen at least once the Done button pulses; it slides the panel away,
// celebrates and returns to the activity map 4 s later.
#pragma once

#include <cstdint>

#include "engine/scene/layer.h"
#include "engine/scene/particle_system.h"
#include "engine/scene/sprite.h"
#include "frame/screen.h"

class SettingPanel;

class Phase_7_Dressup : public game::Screen {
 public:
  GAME_SCREEN(Phase_7_Dressup)

  // Categories, numbered as the panel buttons "phase_7_main_%d.png".
  static constexpr int kCap = 1, kGlasses = 2, kPants = 3, kShirt = 4, kShoes = 5;
  static constexpr int kCategoryCount = 5;
  // Choice numbers 2..10 (1 is the default outfit); page 2 starts at 7.
  static constexpr int kFirstChoice = 2, kLastChoice = 10, kFirstOnPage2 = 7;
  static constexpr int kChoiceCount = kLastChoice - kFirstChoice + 1;
  static constexpr int kDefaultPicture = 1;

  static constexpr float kChoiceX = 171;
  static constexpr float kChoiceStep = 90;       // between the rows of a page
  static constexpr float kAway = 10000;          // hidden choices wait here, unscaled
  static constexpr float kEyeFollow = 0.0035f;   // part of the finger's distance the pupils move
  static constexpr float kSlideOut = 500;        // the panel leaves to the left, unscaled
  static constexpr float kSoundLockTime = 3.0f;  // a prompt or compliment may play this long
  static constexpr float kComplimentDelay = 0.5f;
  static constexpr float kNavigateDelay = 4.0f;
  static constexpr uint8_t kInactive = 150;  // opacity of an unusable page button
  static constexpr int kSettingsZ = 100;

  // Start: touch off for a second. Dressing: every category, page and
  // choice may be tapped. Ready: every category has been chosen once, Done
  // pulses. Leaving: Done was tapped; the panel slides away, the map follows.
  enum class Stage { kStart, kDressing, kReady, kLeaving };

  bool init() override;

  // The entry lock's end (1 s): dressing begins.
  void setTouchON() override;
  // The end of the short locks of category (0.3 s) and page (0.2 s) taps.
  void touc_on(float dt = 0);

  // Choose (or take off, when it is worn) the choice whose number the
  // category's global holds.
  void cap_choise();
  void glass_choise();
  void pent_choise();
  void shirt_choise();
  void shoes_choise();

  void appreciation_sound(float dt = 0);  // a random compliment
  void sound_value(float dt = 0);         // frees the prompt/compliment lock

  // Every choice to scale 0 and far away; all categories back on page 1.
  void all_img_move();
  // The same for a page change, pages left as they are.
  void img_move_wokr_scroll();

  void fun_eyeRotateStart();
  void fun_eyeRotateStop();

  void pahse_compet(float dt = 0);  // shows Done once every category was chosen
  void phase_complitionpartical();
  void Navigate(float dt = 0);

  void ccTouchesBegan(const eng::TouchSet& touches) override;
  void ccTouchesMoved(const eng::TouchSet& touches) override;
  void ccTouchesEnded(const eng::TouchSet& touches) override;
  void keyBackClicked() override;

  // --- Read access for tests and tools -----------------------------------
  Stage stage() const { return stage_; }
  int openCategory() const { return category; }
  bool onSecondPage(int cat) const { return on_second_page[cat - 1]; }
  int chosenOf(int cat) const { return chosen[cat - 1]; }
  bool categoryDone(int cat) const { return category_done[cat - 1]; }
  int soundLock() const { return sound_lock; }
  eng::Sprite* panelSprite() const { return panel; }
  eng::Sprite* categoryButton(int cat) const { return category_button[cat - 1]; }
  eng::Sprite* choiceSprite(int cat, int n) const { return choice[cat - 1][n - kFirstChoice]; }
  // The worn picture of a category on the driver.
  eng::Sprite* wornPart(int cat) const { return worn_[cat - 1]; }
  eng::Sprite* bodySprite() const { return body_; }
  eng::Layer* headLayer() const { return head_layer; }
  eng::Sprite* eyeball(int i) const { return eyeballs_[i]; }
  eng::Vec2 eyeballHome(int i) const { return eyeball_home[i]; }
  eng::Sprite* eyelid(int i) const { return eyelids_[i]; }
  eng::Sprite* doneButton() const { return done_button; }
  eng::ParticleSystem* sparkleSystem() const { return sparkle; }
  eng::Sprite* nextButton() const { return next_button; }
  eng::Sprite* previousButton() const { return previous_button; }
  SettingPanel* settingsPanel() const { return settings_panel; }

 private:
  // The one place that runs a stage's entry steps.
  void enterStage(Stage next);
  // A page button or Done can be used while it is fully opaque.
  bool doneLit() const { return done_button->getOpacity() == 255; }
  bool previousLit() const { return previous_button->getOpacity() == 255; }
  bool nextLit() const { return next_button->getOpacity() == 255; }
  // Done tapped: the panel with everything on it slides out to the left.
  void slidePanelAway();
  // Category, page and choice taps at the point.
  void tapPanel(eng::Vec2 p);
  void buildPanel();
  void buildChoices();
  void buildDriver();
  void buildHead();
  void buildControls();

  void tapCategory(int cat);
  void tapPrevious();
  void tapNext();
  void tapChoice(int n);
  void choose(int cat);
  // Shows the choices first..last of the open category in the page's rows,
  // scaling in from 0; `stopFirst` stops their actions before.
  void showPage(int first, int last, float topY, bool stopFirst, eng::Vec2 scale);
  eng::Vec2 pageScale(int cat) const;
  void lockTouch(float seconds);
  // Starts a prompt or compliment when no other may still be playing.
  bool takeSoundLock();

  Stage stage_ = Stage::kStart;
  int category = kShirt;
  eng::Sprite* category_button[kCategoryCount] = {};
  eng::Sprite* panel = nullptr;
  eng::Sprite* choice[kCategoryCount][kChoiceCount] = {};
  bool on_second_page[kCategoryCount] = {};
  int chosen[kCategoryCount] = {0, 0, kDefaultPicture, kDefaultPicture, kDefaultPicture};  // cap, glasses off
  bool category_done[kCategoryCount] = {};
  eng::Sprite* body_ = nullptr;
  eng::Sprite* worn_[kCategoryCount] = {};
  eng::Layer* head_layer = nullptr;
  eng::Sprite* eyeballs_[2] = {};
  eng::Vec2 eyeball_home[2] = {};
  eng::Sprite* eyelids_[2] = {};
  eng::Sprite* done_button = nullptr;
  eng::ParticleSystem* sparkle = nullptr;
  eng::Sprite* next_button = nullptr;
  eng::Sprite* previous_button = nullptr;
  int sound_lock = 0;
  SettingPanel* settings_panel = nullptr;
  eng::Vec2 touch_point;
};
