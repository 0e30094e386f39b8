#include "app/demo_class.h"

#include <climits>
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

void demoClass::ScaleMyView(const std::string& text) {
  // strtol instead of atoi: same digits rule, but no undefined behaviour on
  // out-of-range text (clamped to the int range).
  long n = std::strtol(text.c_str(), nullptr, 10);
  if (n > INT_MAX) n = INT_MAX;
  if (n < INT_MIN) n = INT_MIN;
  // Value first, flag second: the frame that sees the flag sees this value
  // (or a later one).
  ScalePixels.store(static_cast<float>(static_cast<double>(n) + 1.0));
  IsScaleWithAnimation.store(true);
}

void demoClass::saveShareCallback() {}

}  // namespace game
