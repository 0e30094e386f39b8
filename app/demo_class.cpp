#include "app/demo_class.h"

#include <cstdlib>
#include <optional>
#include <vector>

#include "app/globals.h"
#include "engine/director/director.h"
#include "engine/host/host_bridge.h"

namespace game {

namespace {
eng::HostBridge& bridge() { return eng::HostBridge::instance(); }
std::optional<std::string> handedLanguage;  // set before launch, read at launch (main thread)

bool call(const HostMethod& m, const std::vector<std::string>& args = {}) {
  return bridge().callStatic(m.className, m.name, m.signature, args);
}
}  // namespace

void demoClass::PavoPromotion_HideMoreButton() { call(host_method::kHideMore); }

void demoClass::ShowFullScreenAd() { call(host_method::kShowInterstitialAd); }

void demoClass::My_LanguageCodeIs(int id) { call(host_method::kCallMultilang, {std::to_string(id)}); }

void demoClass::Open_Share_Sheet() { call(host_method::kSaveImage, {"Image_Save.png"}); }

void demoClass::setMultiTouchOn(bool on) {
  call(on ? host_method::kMultitouchOn : host_method::kMultitouchOff);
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
