// Test-only natives of org.busbuddies.test.Probe: they read the game running
// inside libbusbuddies.so (this library links to it, sharing its state).
#include <jni.h>

#include <string>

#include "app/demo_class.h"
#include "app/globals.h"
#include "engine/core/notification_center.h"
#include "engine/director/director.h"
#include "engine/host/host_bridge.h"
#include "engine/render/renderer.h"
#include "engine/scene/scene.h"

namespace {

eng::Node* runningScreen() {
  eng::Scene* scene = eng::Director::instance().getRunningScene();
  if (!scene || scene->getChildren().empty()) return nullptr;
  return scene->getChildren().front();
}

std::string toString(JNIEnv* env, jstring s) {
  const char* chars = s ? env->GetStringUTFChars(s, nullptr) : nullptr;
  std::string out = chars ? chars : "";
  if (chars) env->ReleaseStringUTFChars(s, chars);
  return out;
}

}  // namespace

extern "C" {

JNIEXPORT jfloat JNICALL Java_org_busbuddies_test_Probe_screenScaleY(JNIEnv*, jclass) {
  eng::Node* screen = runningScreen();
  return screen ? screen->getScaleY() : -1.0f;
}

JNIEXPORT jfloat JNICALL Java_org_busbuddies_test_Probe_screenTop(JNIEnv*, jclass) {
  eng::Node* screen = runningScreen();
  return screen ? screen->worldBoundingBox().maxY() : -1.0f;
}

JNIEXPORT jfloat JNICALL Java_org_busbuddies_test_Probe_screenBottom(JNIEnv*, jclass) {
  eng::Node* screen = runningScreen();
  return screen ? screen->worldBoundingBox().minY() : -1.0f;
}

JNIEXPORT jstring JNICALL Java_org_busbuddies_test_Probe_runningScreen(JNIEnv* env, jclass) {
  eng::Scene* scene = eng::Director::instance().getRunningScene();
  return env->NewStringUTF(scene ? scene->screenName().c_str() : "");
}

JNIEXPORT jboolean JNICALL Java_org_busbuddies_test_Probe_hasEnded(JNIEnv*, jclass) {
  return eng::Director::instance().isEnded() ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jboolean JNICALL Java_org_busbuddies_test_Probe_drawsWithGL(JNIEnv*, jclass) {
  return eng::Director::instance().renderer().isNull() ? JNI_FALSE : JNI_TRUE;
}

JNIEXPORT jint JNICALL Java_org_busbuddies_test_Probe_notificationCount(JNIEnv* env, jclass, jstring name) {
  return eng::NotificationCenter::instance().postCount(toString(env, name));
}

JNIEXPORT jint JNICALL Java_org_busbuddies_test_Probe_music(JNIEnv*, jclass) { return music; }

JNIEXPORT jboolean JNICALL Java_org_busbuddies_test_Probe_callHost(JNIEnv* env, jclass, jstring request) {
  const std::string r = toString(env, request);
  using game::demoClass;
  if (r == "PavoPromotion_HideMoreButton")
    demoClass::PavoPromotion_HideMoreButton();
  else if (r == "ShowFullScreenAd")
    demoClass::ShowFullScreenAd();
  else if (r == "My_LanguageCodeIs")
    demoClass::My_LanguageCodeIs(LanguageID);
  else if (r == "Open_Share_Sheet")
    demoClass::Open_Share_Sheet();
  else if (r == "setMultiTouchOn")
    demoClass::setMultiTouchOn(true);
  else
    return JNI_FALSE;
  const auto& calls = eng::HostBridge::instance().recordedCalls();
  return !calls.empty() && calls.back().found ? JNI_TRUE : JNI_FALSE;
}

}  // extern "C"
