// The host bridge of the game: game-to-host requests (static Java methods of
// the host, through eng::HostBridge) and the two host-to-game callbacks.
#pragma once

#include <string>

namespace game {

// Java classes the bridge addresses (JNI names).
namespace host_class {
inline constexpr const char* kActivity = "org/busbuddies/app/BusBuddiesActivity";
inline constexpr const char* kNativeBridge = "org/busbuddies/app/AndroidJNI";
inline constexpr const char* kEngineActivity = "org/busbuddies/engine/GameActivity";
inline constexpr const char* kSurfaceView = "org/busbuddies/engine/GameGLSurfaceView";
inline constexpr const char* kHelper = "org/busbuddies/engine/GameHelper";
}  // namespace host_class

// A static Java method the bridge calls: class, name and JNI signature.
struct HostMethod {
  const char* className;
  const char* name;
  const char* signature;
};

namespace host_method {
inline constexpr HostMethod kHideMore{host_class::kActivity, "hideMore", "()Lorg/busbuddies/app/BusBuddiesActivity;"};
inline constexpr HostMethod kCallMultilang{host_class::kActivity, "call_multilang", "(Ljava/lang/String;)V"};
inline constexpr HostMethod kShowInterstitialAd{host_class::kEngineActivity, "showInterstitialAd", "()V"};
inline constexpr HostMethod kSaveImage{host_class::kNativeBridge, "SaveImageAndroidJNI", "(Ljava/lang/String;)V"};
inline constexpr HostMethod kMultitouchOn{host_class::kSurfaceView, "multitouchon", "()V"};
inline constexpr HostMethod kMultitouchOff{host_class::kSurfaceView, "multitouchoff", "()V"};
// Every method above: a host checks at start that it has them all.
inline constexpr HostMethod kAll[] = {kHideMore,  kCallMultilang, kShowInterstitialAd,
                                      kSaveImage, kMultitouchOn,  kMultitouchOff};
}  // namespace host_method

class demoClass {
 public:
  // Game to host. A method the host lacks makes the call a silent no-op.
  static void PavoPromotion_HideMoreButton();  // "hideMore"
  static void ShowFullScreenAd();              // "showInterstitialAd"
  static void My_LanguageCodeIs(int id);       // "call_multilang" with the index as text
  static void Open_Share_Sheet();              // "SaveImageAndroidJNI" with "Image_Save.png"
  // "multitouchon" / "multitouchoff". Also switches the director's own
  // multi-touch, so hosts without a Java view (the desktop) get it too.
  static void setMultiTouchOn(bool on);
  // The device language code ("fr"): the one the host handed over at start,
  // else asked of the host ("getCurrentLanguage"); "" when it cannot tell.
  static std::string DeviceLanguageCode();
  static void setDeviceLanguageCode(const std::string& code);

  // Host to game; may be called from any thread.
  // Banner room: the leading integer n of `text` (C integer conversion, 0
  // without digits) gives ScalePixels = n + 1, animated on the next frame.
  // Only 1..100 % either way counts (n in 0..99 or -101..-2); other texts
  // change nothing and give false.
  static bool ScaleMyView(const std::string& text);
  static void saveShareCallback();  // sharing finished: nothing to do
};

}  // namespace game
