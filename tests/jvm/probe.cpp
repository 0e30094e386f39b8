// Test-only natives of org.busbuddies.test.Probe: they read the game running
// inside libbusbuddies.so (this library links to it, sharing its state).
#include <GLES2/gl2.h>
#include <jni.h>

#include <mutex>
#include <string>
#include <vector>

#include "app/demo_class.h"
#include "app/entry.h"
#include "app/globals.h"
#include "engine/audio/audio_engine.h"
#include "engine/audio/java_backend.h"
#include "engine/core/file_utils.h"
#include "engine/core/log.h"
#include "engine/core/notification_center.h"
#include "engine/core/settings.h"
#include "engine/director/director.h"
#include "engine/host/host_bridge.h"
#include "engine/render/gl/egl_context.h"
#include "engine/render/renderer.h"
#include "engine/scene/scene.h"

namespace {

// The screen is taken to be the first child of the running scene. The result is null while no
// scene runs or the scene is still empty, so a caller checks it before use and reports -1 instead.
eng::Node* runningScreen() {
  eng::Scene* scene = eng::Director::instance().getRunningScene();
  if (!scene || scene->getChildren().empty()) return nullptr;
  return scene->getChildren().front();
}

// Warnings the engine logged since this library was loaded.
std::mutex warningsMutex;
// Filled by the sink that JNI_OnLoad installs and read by Probe.warnings, both under
// warningsMutex. Nothing here clears it, so each read returns the full list again.
std::vector<std::string> warnings;

// Depth-first search that tests a node before its children, so with duplicate tags the first match
// in child order wins. Null is accepted, which lets boxOfTag pass the running scene unchecked.
eng::Node* findTag(eng::Node* node, int tag) {
  if (!node) return nullptr;
  if (node->getTag() == tag) return node;
  for (eng::Node* child : node->getChildren())
    if (eng::Node* found = findTag(child, tag)) return found;
  return nullptr;
}

// A null Java string, or one whose characters cannot be obtained, becomes an empty string.
std::string toString(JNIEnv* env, jstring s) {
  const char* chars = s ? env->GetStringUTFChars(s, nullptr) : nullptr;
  std::string out = chars ? chars : "";
  // The characters belong to the VM and are given back only if they were obtained. By now `out`
  // holds its own copy.
  if (chars) env->ReleaseStringUTFChars(s, chars);
  return out;
}

}  // namespace

extern "C" {

// The VM calls this while loading the library, before any of the natives below can run, so the
// sink is already collecting when a test makes its first call.
JNIEXPORT jint JNI_OnLoad(JavaVM*, void*) {
  eng::addLogSink([](eng::LogLevel level, std::string_view message) {
    // Just the Warn level is kept; messages of every other level, errors included, are skipped.
    if (level != eng::LogLevel::Warn) return;
    std::lock_guard<std::mutex> lock(warningsMutex);
    // The message is a view, so its text is copied into the list to outlive this call.
    warnings.emplace_back(message);
  });
  return JNI_VERSION_1_4;
}

JNIEXPORT jobjectArray JNICALL Java_org_busbuddies_test_Probe_warnings(JNIEnv* env, jclass) {
  // Held for the whole copy, so the array's size still matches the list while the loop fills it.
  std::lock_guard<std::mutex> lock(warningsMutex);
  jobjectArray out = env->NewObjectArray(jsize(warnings.size()), env->FindClass("java/lang/String"), nullptr);
  for (size_t i = 0; i < warnings.size(); ++i) {
    jstring s = env->NewStringUTF(warnings[i].c_str());
    env->SetObjectArrayElement(out, jsize(i), s);
    // The array keeps the string alive. Dropping the local reference each round stops a long list
    // from filling the VM's limited local reference table.
    env->DeleteLocalRef(s);
  }
  return out;
}

JNIEXPORT jdouble JNICALL Java_org_busbuddies_test_Probe_gameTime(JNIEnv*, jclass) {
  return eng::Director::instance().getTotalTime();
}

JNIEXPORT jboolean JNICALL Java_org_busbuddies_test_Probe_waitForLaunch(JNIEnv*, jclass) {
  return game::waitForLaunch() ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jboolean JNICALL Java_org_busbuddies_test_Probe_isLaunching(JNIEnv*, jclass) {
  return game::isLaunching() ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT void JNICALL Java_org_busbuddies_test_Probe_useFixedClock(JNIEnv*, jclass) {
  eng::Director::instance().setFixedTimeStep(1.0f / 60.0f);
}

// Reads the scene itself, whereas screenScaleY reads the scene's first child. -1 means that no
// scene is running.
JNIEXPORT jfloat JNICALL Java_org_busbuddies_test_Probe_sceneScaleY(JNIEnv*, jclass) {
  eng::Scene* scene = eng::Director::instance().getRunningScene();
  return scene ? scene->getScaleY() : -1.0f;
}

// Returns null when no scene runs or no node in it has the tag.
JNIEXPORT jfloatArray JNICALL Java_org_busbuddies_test_Probe_boxOfTag(JNIEnv* env, jclass, jint tag) {
  eng::Node* node = findTag(eng::Director::instance().getRunningScene(), tag);
  if (!node) return nullptr;
  eng::Rect box = node->worldBoundingBox();
  // Order is left, bottom, width, height: a box from (10, 20) to (110, 70) gives {10, 20, 100,
  // 50}.
  const float values[] = {box.minX(), box.minY(), box.maxX() - box.minX(), box.maxY() - box.minY()};
  jfloatArray out = env->NewFloatArray(4);
  env->SetFloatArrayRegion(out, 0, 4, values);
  return out;
}

JNIEXPORT jfloat JNICALL Java_org_busbuddies_test_Probe_settingFloat(JNIEnv* env, jclass, jstring key, jfloat def) {
  return eng::Settings::instance().getFloat(toString(env, key), def);
}

// The fallback is fixed at false here, while settingFloat lets the caller choose it.
JNIEXPORT jboolean JNICALL Java_org_busbuddies_test_Probe_settingBool(JNIEnv* env, jclass, jstring key) {
  return eng::Settings::instance().getBool(toString(env, key), false) ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jstring JNICALL Java_org_busbuddies_test_Probe_writablePath(JNIEnv* env, jclass) {
  return env->NewStringUTF(eng::FileUtils::instance().getWritablePath().c_str());
}

JNIEXPORT jfloat JNICALL Java_org_busbuddies_test_Probe_screenScaleY(JNIEnv*, jclass) {
  eng::Node* screen = runningScreen();
  return screen ? screen->getScaleY() : -1.0f;
}

JNIEXPORT jfloat JNICALL Java_org_busbuddies_test_Probe_screenTop(JNIEnv*, jclass) {
  eng::Node* screen = runningScreen();
  return screen ? screen->worldBoundingBox().maxY() : -1.0f;
}

// Measured in world coordinates like screenTop, so the difference of the two is the screen's
// height after its parents' transforms.
JNIEXPORT jfloat JNICALL Java_org_busbuddies_test_Probe_screenBottom(JNIEnv*, jclass) {
  eng::Node* screen = runningScreen();
  return screen ? screen->worldBoundingBox().minY() : -1.0f;
}

// Asks the scene for its name and not the node found by the helper runningScreen(), so an empty
// scene can still answer. No scene gives an empty string.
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

// Runs one host call chosen by an exact, case-sensitive name and tells whether the bridge found
// its target. An unknown name returns false without calling anything.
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
  // The last record is taken as the call just made. The empty check comes first because back() on
  // an empty list is undefined.
  return !calls.empty() && calls.back().found ? JNI_TRUE : JNI_FALSE;
}

// On the GL thread: n effects of the file at once; the number that got an id.
JNIEXPORT jint JNICALL Java_org_busbuddies_test_Probe_playEffects(JNIEnv* env, jclass, jstring file, jint n) {
  const std::string f = toString(env, file);
  jint started = 0;
  for (jint i = 0; i < n; ++i)
    if (eng::AudioEngine::instance().playEffect(f) != 0) ++started;
  return started;
}

// Effect ids the Java audio backend counts as playing; -1 with another backend.
JNIEXPORT jint JNICALL Java_org_busbuddies_test_Probe_trackedEffects(JNIEnv*, jclass) {
  auto* java = dynamic_cast<eng::JavaAudioBackend*>(&eng::AudioEngine::instance().backend());
  return java ? jint(java->trackedEffects()) : -1;
}

// --- android.opengl.SimEgl: the stand-in GL thread's own context ---------------------

JNIEXPORT jlong JNICALL Java_android_opengl_SimEgl_create(JNIEnv*, jclass, jint width, jint height,
                                                           jboolean swapPreserves) {
  auto* context = new eng::EglHeadlessContext();
  if (!context->create(width, height)) {
    delete context;
    return 0;
  }
  // As the surface of the config the view chose: its swap keeps the picture or not.
  context->setSwapPreserves(swapPreserves == JNI_TRUE);
  context->makeCurrent();
  return reinterpret_cast<jlong>(context);
}

JNIEXPORT void JNICALL Java_android_opengl_SimEgl_destroy(JNIEnv*, jclass, jlong context) {
  delete reinterpret_cast<eng::EglHeadlessContext*>(context);
}

JNIEXPORT void JNICALL Java_android_opengl_SimEgl_swap(JNIEnv*, jclass, jlong context) {
  reinterpret_cast<eng::EglHeadlessContext*>(context)->endFrame();
}

// Screen frames drawn and frames not drawn again (the picture unchanged), since the start.
JNIEXPORT jintArray JNICALL Java_org_busbuddies_test_Probe_frames(JNIEnv* env, jclass) {
  const eng::RenderStats stats = eng::Director::instance().renderer().totalStats();
  const jint v[2] = {stats.framesDrawn, stats.framesSkipped};
  jintArray out = env->NewIntArray(2);
  if (out) env->SetIntArrayRegion(out, 0, 2, v);
  return out;
}

// On the GL thread: the pixel at (x, y) of the last frame, 0xRRGGBBAA.
JNIEXPORT jint JNICALL Java_org_busbuddies_test_Probe_pixel(JNIEnv*, jclass, jint x, jint y) {
  GLubyte p[4] = {};
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  return jint((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]);
}

// On the GL thread: the viewport the last frame drew into {x, y, w, h}.
JNIEXPORT jintArray JNICALL Java_org_busbuddies_test_Probe_viewport(JNIEnv* env, jclass) {
  GLint v[4] = {};
  glGetIntegerv(GL_VIEWPORT, v);
  jintArray out = env->NewIntArray(4);
  if (out) env->SetIntArrayRegion(out, 0, 4, v);
  return out;
}

}  // extern "C"
