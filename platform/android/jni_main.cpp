// JNI adapter: the native methods of the Java host and of the engine's Java
// renderer, forwarded to the game's entry points.
#include <EGL/egl.h>
#include <jni.h>
#ifdef __ANDROID__
#include <android/log.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/demo_class.h"
#include "app/entry.h"
#include "engine/audio/audio_engine.h"
#include "engine/audio/java_backend.h"
#include "engine/core/file_utils.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/director/director.h"
#include "engine/host/host_bridge.h"
#include "engine/render/gl/egl_context.h"
#include "engine/render/gl/gles2_renderer.h"
#include "engine/render/renderer.h"
#include "platform/android/java_host.h"

namespace {

// Where the host has no GL context of its own (a desktop JVM), frames go
// into a headless one. Lives as long as the library.
std::unique_ptr<eng::EglHeadlessContext> headless;

bool envIs(const char* name, const char* value) {
  const char* v = std::getenv(name);
  return v && std::strcmp(v, value) == 0;
}

// Renderer and clock, chosen once before the first launch: GLES2 on the
// host's current context, else on a headless EGL context, else (or with
// BB_RENDERER=null) the null renderer that draws nothing. The game clock is
// real time on a device; BB_CLOCK=fixed gives the 1/60 s step (tests).
void prepareHost(int width, int height) {
  eng::Director& director = eng::Director::instance();
  bool gl = false;
  if (!envIs("BB_RENDERER", "null")) {
    gl = eglGetCurrentContext() != EGL_NO_CONTEXT;
    if (!gl) {
      headless = std::make_unique<eng::EglHeadlessContext>();
      gl = headless->create(width, height);
      if (gl)
        headless->makeCurrent();
      else
        headless.reset();
    }
  }
  if (gl)
    director.setRenderer(std::make_unique<eng::GLES2Renderer>());
  else
    director.setRenderer(std::make_unique<eng::NullRenderer>());
  director.setFixedTimeStep(envIs("BB_CLOCK", "fixed") ? 1.0f / 60.0f : 0.0f);
}

// GLSurfaceView swaps after every frame, drawn or not. A frame may be left
// undrawn (the picture unchanged) only where the swap keeps the colour
// buffer, so the buffer presented still holds the whole last picture: a
// surface made with a config that allows EGL_BUFFER_PRESERVED is switched to
// it here; on any other every frame is drawn.
bool swapPreservesPicture() {
  EGLDisplay display = eglGetCurrentDisplay();
  EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
  if (display == EGL_NO_DISPLAY || surface == EGL_NO_SURFACE) return false;
  EGLint behaviour = 0;
  if (eglQuerySurface(display, surface, EGL_SWAP_BEHAVIOR, &behaviour) && behaviour == EGL_BUFFER_PRESERVED)
    return true;
  EGLint configId = 0, surfaceType = 0;
  EGLConfig config = nullptr;
  EGLint found = 0;
  if (!eglQuerySurface(display, surface, EGL_CONFIG_ID, &configId)) return false;
  const EGLint wanted[] = {EGL_CONFIG_ID, configId, EGL_NONE};
  if (!eglChooseConfig(display, wanted, &config, 1, &found) || found != 1 ||
      !eglGetConfigAttrib(display, config, EGL_SURFACE_TYPE, &surfaceType) ||
      (surfaceType & EGL_SWAP_BEHAVIOR_PRESERVED_BIT) == 0)
    return false;
  return eglSurfaceAttrib(display, surface, EGL_SWAP_BEHAVIOR, EGL_BUFFER_PRESERVED) == EGL_TRUE;
}

std::string toString(JNIEnv* env, jstring s) {
  if (!s) return {};
  const char* chars = env->GetStringUTFChars(s, nullptr);
  if (!chars) return {};
  std::string out(chars);
  env->ReleaseStringUTFChars(s, chars);
  return out;
}

// Touch arrays from Java; a short array limits the count instead of being read past.
struct TouchArrays {
  std::vector<int> ids;
  std::vector<float> xs, ys;
};

TouchArrays toTouches(JNIEnv* env, jintArray ids, jfloatArray xs, jfloatArray ys) {
  TouchArrays t;
  if (!ids || !xs || !ys) return t;
  const jsize n = std::min({env->GetArrayLength(ids), env->GetArrayLength(xs), env->GetArrayLength(ys)});
  t.ids.resize(n);
  t.xs.resize(n);
  t.ys.resize(n);
  static_assert(sizeof(jint) == sizeof(int) && sizeof(jfloat) == sizeof(float));
  env->GetIntArrayRegion(ids, 0, n, reinterpret_cast<jint*>(t.ids.data()));
  env->GetFloatArrayRegion(xs, 0, n, t.xs.data());
  env->GetFloatArrayRegion(ys, 0, n, t.ys.data());
  return t;
}

}  // namespace

extern "C" {

JNIEXPORT jint JNI_OnLoad(JavaVM* vm, void*) {
  eng::HostBridge::instance().setJavaVM(vm);
#ifdef __ANDROID__
  // A device process has no standard error: the engine's lines go to logcat.
  eng::setLogToStderr(false);
  eng::addLogSink([](eng::LogLevel level, std::string_view message) {
    static constexpr int kPriority[] = {ANDROID_LOG_DEBUG, ANDROID_LOG_INFO, ANDROID_LOG_WARN, ANDROID_LOG_ERROR};
    __android_log_print(kPriority[static_cast<int>(level)], "busbuddies", "%.*s", int(message.size()), message.data());
  });
#endif
  return JNI_VERSION_1_4;
}

// --- org.busbuddies.engine.GameHost (the activity, before the GL thread starts) --

// The host's side of everything the library needs: the package's assets, the
// app's files directory, the device language, the shared preferences and the
// Java media classes. Only the first call counts: a re-created activity finds
// the game already running on the GL thread.
JNIEXPORT void JNICALL Java_org_busbuddies_engine_GameHost_nativeStart(JNIEnv* env, jclass cls, jstring writableDir,
                                                                       jstring language) {
  static bool started = false;
  if (started || game::isLaunched()) return;
  started = true;
  auto host = android_host::GameHostClass::resolve(env, cls);
  if (!host) {
    eng::logError("GameHost lacks hasAsset, readAsset or setting: the package cannot be read");
    return;
  }
  eng::FileUtils& files = eng::FileUtils::instance();
  files.setAssetSource(std::make_shared<android_host::JavaAssetSource>(host));
  files.setWritablePath(toString(env, writableDir));
  eng::Settings::instance().setBackend(std::make_shared<android_host::JavaSettingsBackend>(host));
  eng::AudioEngine::instance().setBackend(std::make_unique<eng::JavaAudioBackend>());
  game::demoClass::setDeviceLanguageCode(toString(env, language));
}

// --- org.busbuddies.engine.GameRenderer -------------------------------------

JNIEXPORT void JNICALL Java_org_busbuddies_engine_GameRenderer_nativeInit(JNIEnv*, jclass, jint width, jint height) {
  if (!game::isLaunched()) prepareHost(width, height);
  game::rendererInit(width, height);
  // The surface presents whatever the frame leaves in its back buffer.
  eng::Director::instance().renderer().setSkipsUnchangedFrames(!headless && swapPreservesPicture());
}

JNIEXPORT void JNICALL Java_org_busbuddies_engine_GameRenderer_nativeRender(JNIEnv*, jclass) { game::renderFrame(); }

JNIEXPORT void JNICALL Java_org_busbuddies_engine_GameRenderer_nativeOnPause(JNIEnv*, jclass) { game::onPause(); }

JNIEXPORT void JNICALL Java_org_busbuddies_engine_GameRenderer_nativeOnResume(JNIEnv*, jclass) { game::onResume(); }

JNIEXPORT void JNICALL Java_org_busbuddies_engine_GameRenderer_nativeTouchesBegin(JNIEnv*, jclass, jint id, jfloat x,
                                                                                  jfloat y) {
  game::touchesBegin(id, x, y);
}

JNIEXPORT void JNICALL Java_org_busbuddies_engine_GameRenderer_nativeTouchesMove(JNIEnv* env, jclass, jintArray ids,
                                                                                 jfloatArray xs, jfloatArray ys) {
  TouchArrays t = toTouches(env, ids, xs, ys);
  game::touchesMove(t.ids, t.xs, t.ys);
}

JNIEXPORT void JNICALL Java_org_busbuddies_engine_GameRenderer_nativeTouchesEnd(JNIEnv*, jclass, jint id, jfloat x,
                                                                                jfloat y) {
  game::touchesEnd(id, x, y);
}

JNIEXPORT void JNICALL Java_org_busbuddies_engine_GameRenderer_nativeTouchesCancel(JNIEnv* env, jclass, jintArray ids,
                                                                                   jfloatArray xs, jfloatArray ys) {
  TouchArrays t = toTouches(env, ids, xs, ys);
  game::touchesCancel(t.ids, t.xs, t.ys);
}

JNIEXPORT jboolean JNICALL Java_org_busbuddies_engine_GameRenderer_nativeKeyDown(JNIEnv*, jclass, jint keyCode) {
  return game::keyDown(keyCode) ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jboolean JNICALL Java_org_busbuddies_engine_GameRenderer_nativeHasEnded(JNIEnv*, jclass) {
  return game::hasEnded() ? JNI_TRUE : JNI_FALSE;
}

// --- org.busbuddies.app.AndroidJNI (called on the host's UI thread) ----------

JNIEXPORT void JNICALL Java_org_busbuddies_app_AndroidJNI_ScaleMyView(JNIEnv* env, jclass, jstring text) {
  game::scaleMyView(toString(env, text));
}

JNIEXPORT void JNICALL Java_org_busbuddies_app_AndroidJNI_saveShareCallback(JNIEnv*, jclass) {
  game::saveShareCallback();
}

}  // extern "C"
