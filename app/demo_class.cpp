#include "app/demo_class.h"

#include <cstdlib>
#include <optional>

#include "app/globals.h"
#include "engine/director/director.h"
#include "engine/host/host_bridge.h"

namespace game {

namespace {
eng::HostBridge& bridge() { return eng::HostBridge::instance(); }
constexpr const char* kStringArgVoid = "(Ljava/lang/String;)V";
std::optional<std::string> handedLanguage;  // set before launch, read at launch (main thread)
}  // namespace

void demoClass::PavoPromotion_HideMoreButton() {
  bridge().callStatic(host_class::kActivity, "hideMore", "()Lorg/busbuddies/app/BusBuddiesActivity;");
}

void demoClass::ShowFullScreenAd() { bridge().callStatic(host_class::kEngineActivity, "showInterstitialAd", "()V"); }

void demoClass::My_LanguageCodeIs(int id) {
  bridge().callStatic(host_class::kActivity, "call_multilang", kStringArgVoid, {std::to_string(id)});
}

void demoClass::Open_Share_Sheet() {
  bridge().callStatic(host_class::kNativeBridge, "SaveImageAndroidJNI", kStringArgVoid, {"Image_Save.png"});
}

void demoClass::setMultiTouchOn(bool on) {
  bridge().callStatic(host_class::kSurfaceView, on ? "multitouchon" : "multitouchoff", "()V");
  eng::Director::instance().setMultipleTouchEnabled(on);
}

void demoClass::setDeviceLanguageCode(const std::string& code) { handedLanguage = code; }

std::string demoClass::DeviceLanguageCode() {
  if (handedLanguage) return *handedLanguage;
  return bridge().callStaticString(host_class::kHelper, "getCurrentLanguage", "()Ljava/lang/String;");
}

bool demoClass::ScaleMyView(const std::string& text) {
  // The C library's integer conversion (strtol: same digits rule as atoi,
  // without its undefined behaviour on long texts); no digits gives 0.
  const long n = std::strtol(text.c_str(), nullptr, 10);
  // Banner room is 1..100 % of the height, the sign choosing the fixed edge:
  // n in 0..99 or -101..-2. Anything else (0 %, more than the screen, a
  // number no float holds exactly) would leave the screen invisible, larger
  // than the view or wrongly scaled, and is not a word on the banner room.
  const bool inRange = (n >= 0 && n <= 99) || (n >= -101 && n <= -2);
  if (!inRange) return false;
  // Value first, flag second: the frame that sees the flag sees this value
  // (or a later one).
  ScalePixels.store(static_cast<float>(n + 1));
  IsScaleWithAnimation.store(true);
  return true;
}

void demoClass::saveShareCallback() {}

}  // namespace game
