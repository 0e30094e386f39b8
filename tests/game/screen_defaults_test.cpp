// Each screen and the settings panel start, before init, with the values their
// fields are declared with. The object is built on memory filled with a
// pattern and through default-initialisation (`new (p) T`, no value-
// initialising parentheses), so a field that relied on zero-filled memory
// would show the pattern.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <new>

#include "activities/bus_race/phase9.h"
#include "activities/drive_bus/phase_4bus.h"
#include "activities/driver_dressup/phase_7_dressup.h"
#include "activities/drop_passengers/view3.h"
#include "activities/puzzle/phase_1_jisgsaw.h"
#include "activities/traffic_rules/phase8.h"
#include "menus/level_screen.h"
#include "menus/main_screen.h"
#include "menus/setting_panel.h"

namespace {

constexpr unsigned char kDirt = 0xA5;

// Builds a T on dirty memory, checks it with `expect` and destroys it again
// (never through release: the memory is ours).
template <class T>
void expectDeclaredDefaults(const char* screen, const std::function<void(const T&)>& expect) {
  SCOPED_TRACE(screen);
  void* memory = ::operator new(sizeof(T), std::align_val_t(alignof(T)));
  std::memset(memory, kDirt, sizeof(T));
  // Keeps the compiler from dropping the fill as a store before the object's life.
  asm volatile("" : : "r"(memory) : "memory");
  T* object = new (memory) T;
  EXPECT_FALSE(object->wayOutTaken());
  expect(*object);
  object->~T();
  ::operator delete(memory, std::align_val_t(alignof(T)));
}

}  // namespace

TEST(ScreenDefaults, EveryScreenStartsWithItsDeclaredValues) {
  expectDeclaredDefaults<Phase_4Bus>("Phase_4Bus", [](const Phase_4Bus& s) {
    EXPECT_EQ(s.stage(), Phase_4Bus::Stage::kWaitingForStart);
    EXPECT_EQ(s.currentGear(), 1);
    EXPECT_TRUE(s.isStartAllowed());
    EXPECT_FALSE(s.isMoving());
    EXPECT_FALSE(s.isGearDragArmed());
    EXPECT_TRUE(s.isSoundGateOpen());
    EXPECT_TRUE(s.isPickupAllowed());
    EXPECT_EQ(s.routeStep(), 0);
    EXPECT_EQ(s.passengers(), 0);
    EXPECT_EQ(s.hurdleTicks(), 0);
    EXPECT_EQ(s.engineSoundId(), 0u);
    EXPECT_EQ(s.road(), nullptr);
    EXPECT_EQ(s.hurdle(2), nullptr);
    EXPECT_EQ(s.seatPicture(4), nullptr);
    EXPECT_EQ(s.completionBurst(), nullptr);
    EXPECT_EQ(s.settingsPanel(), nullptr);
  });
  expectDeclaredDefaults<Phase9>("Phase9", [](const Phase9& s) {
    EXPECT_EQ(s.currentGear(), 1);
    EXPECT_EQ(s.speedSound(), 1);
    EXPECT_FALSE(s.pedalDown());
    EXPECT_FALSE(s.gearDrag());
    EXPECT_FALSE(s.onStick());
    EXPECT_EQ(s.touchCount(), 0);
    EXPECT_FALSE(s.hasWon());
    EXPECT_FALSE(s.hasLost());
    EXPECT_EQ(s.playerPercent(), 0);
    EXPECT_EQ(s.pinkPercent(), 0);
    EXPECT_EQ(s.playerBus(), nullptr);
    EXPECT_EQ(s.resultLabel(), nullptr);
    EXPECT_EQ(s.settingsPanel(), nullptr);
  });
  expectDeclaredDefaults<phase_1_jisgsaw>("phase_1_jisgsaw", [](const phase_1_jisgsaw& s) {
    EXPECT_EQ(s.handedOut(), 0);
    EXPECT_FALSE(s.isStarted());
    EXPECT_FALSE(s.isDragging());
    EXPECT_EQ(s.heldPart(), 0);
    for (int n : {1, 2, 9, 10}) EXPECT_FALSE(s.pairPlaceTaken(n)) << n;
    EXPECT_EQ(s.machineLayer(), nullptr);
    EXPECT_EQ(s.place(14), nullptr);
    EXPECT_EQ(s.sparkle(), nullptr);
  });
  expectDeclaredDefaults<View3>("View3", [](const View3& s) {
    EXPECT_FALSE(s.isAcceleratorDown());
    EXPECT_FALSE(s.isWaitingAtStop());
    EXPECT_FALSE(s.wasReleasedSinceStop());
    for (int stop = 1; stop <= View3::kStops; ++stop) EXPECT_FALSE(s.isStopHandled(stop)) << stop;
    EXPECT_EQ(s.droppedCount(), 0);
    EXPECT_EQ(s.engineSound(), 0u);
    EXPECT_EQ(s.getWorldLayer(), nullptr);
    EXPECT_EQ(s.lastBurst(), nullptr);
  });
  expectDeclaredDefaults<Phase8>("Phase8", [](const Phase8& s) {
    EXPECT_EQ(s.turn(), 0);
    EXPECT_EQ(s.redLamp(), nullptr);
    EXPECT_EQ(s.completionBurst(), nullptr);
  });
  expectDeclaredDefaults<Phase_7_Dressup>("Phase_7_Dressup", [](const Phase_7_Dressup& s) {
    EXPECT_EQ(s.openCategory(), Phase_7_Dressup::kShirt);
    const int worn[] = {0, 0, 1, 1, 1};  // cap, glasses, pants, shirt, shoes
    for (int cat = 1; cat <= Phase_7_Dressup::kCategoryCount; ++cat) {
      EXPECT_EQ(s.chosenOf(cat), worn[cat - 1]) << cat;
      EXPECT_FALSE(s.onSecondPage(cat)) << cat;
      EXPECT_FALSE(s.categoryDone(cat)) << cat;
      EXPECT_EQ(s.wornPart(cat), nullptr) << cat;
    }
    EXPECT_EQ(s.soundLock(), 0);
    EXPECT_EQ(s.sparkleSystem(), nullptr);
  });
  expectDeclaredDefaults<Level_Screen>("Level_Screen", [](const Level_Screen& s) {
    EXPECT_EQ(s.token(), nullptr);
    EXPECT_EQ(s.spot(8), nullptr);
    EXPECT_EQ(s.route(1, 2), nullptr);
  });
  expectDeclaredDefaults<Main_Screen>("Main_Screen", [](const Main_Screen& s) {
    EXPECT_EQ(s.title(), nullptr);
    EXPECT_EQ(s.bus(), nullptr);
  });
  expectDeclaredDefaults<SettingPanel>("SettingPanel", [](const SettingPanel& s) {
    EXPECT_FALSE(s.isOpen());
    EXPECT_EQ(s.getMenu(), nullptr);
    EXPECT_EQ(s.getSettingsItem(), nullptr);
  });
}
