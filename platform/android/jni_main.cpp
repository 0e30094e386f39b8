// JNI adapter: the native methods of the Java host and of the engine's Java
// renderer, forwarded to the game's entry points. The natives are registered
// from tables when the library loads (a class or method the Java side lacks
// is named in the log, the rest still registered); at start the host's Java
// methods the game calls are checked the same way.
#include <EGL/egl.h>
#include <jni.h>
#ifdef __ANDROID__
#include <android/log.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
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
#include "engine/host/jni_env.h"
#include "engine/render/gl/egl_context.h"
#include "engine/render/gl/gles2_renderer.h"
#include "engine/render/renderer.h"
#include "platform/android/java_host.h"

namespace {

// Where the host has no GL context of its own (a desktop JVM), frames go
// into a headless one. Lives as long as the library.
std::unique_ptr<eng::EglHeadlessContext> headless;

// What GameHost.nativeStart hands over (UI thread), applied on the GL thread
// when a game launches: the first in the process, or a new one after the
// last ended.
struct HostHandOver {
  std::shared_ptr<android_host::GameHostClass> host;
  std::string writableDir, language;
};
std::mutex handOverMutex;
std::optional<HostHandOver> handedOver;

void applyHandOver() {
  std::optional<HostHandOver> h;
  {
    std::lock_guard<std::mutex> lock(handOverMutex);
    h.swap(handedOver);
  }
  if (!h) return;
  eng::FileUtils& files = eng::FileUtils::instance();
  files.setAssetSource(std::make_shared<android_host::JavaAssetSource>(h->host));
  files.setWritablePath(h->writableDir);
  eng::Settings::instance().setBackend(std::make_shared<android_host::JavaSettingsBackend>(h->host));
  eng::AudioEngine::instance().setBackend(std::make_unique<eng::JavaAudioBackend>());
  game::demoClass::setDeviceLanguageCode(h->language);
}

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
  headless.reset();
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
// surface made with a config that allows EGL_BUFFER_PRESERVED (the view's
// config chooser asks for one) is switched to it here; on any other every
// frame is drawn. A context without a surface is a headless one standing in
// for the device's: it says itself what its swap keeps.
bool swapPreservesPicture() {
  EGLDisplay display = eglGetCurrentDisplay();
  EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
  if (display != EGL_NO_DISPLAY && surface == EGL_NO_SURFACE) {
    const eng::EglHeadlessContext* standIn = eng::EglHeadlessContext::currentOnThisThread();
    return standIn && standIn->swapPreserves();
  }
  if (display == EGL_NO_DISPLAY) return false;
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

// Every static Java method the game calls on the host, looked up once on a
// thread that knows the app's classes: one log line names those missing (each
// call to one is then a no-op).
void checkHostMethods(JNIEnv* env) {
  std::string missing;
  for (const game::HostMethod& m : game::host_method::kAll) {
    jclass cls = env->FindClass(m.className);
    jmethodID id = nullptr;
    if (cls) {
      id = env->GetStaticMethodID(cls, m.name, m.signature);
      eng::clearJavaException(env);
      env->DeleteLocalRef(cls);
    } else {
      eng::clearJavaException(env);
    }
    if (!id) missing += std::string(missing.empty() ? "" : ", ") + m.className + "." + m.name + m.signature;
  }
  if (!missing.empty()) eng::logWarn("host: the app lacks %s; the game goes on without them", missing.c_str());
}

// --- org.busbuddies.engine.GameHost (the activity, before the GL thread starts) --

// The host's side of everything the library needs: the package's assets, the
// app's files directory, the device language, the shared preferences and the
// Java media classes. Every activity hands them over; they are taken when a
// game launches (a re-created activity finds its game running and changes
// nothing; after the game ended, the next activity's game starts with them).
void GameHost_nativeStart(JNIEnv* env, jclass cls, jstring writableDir, jstring language) {
  auto host = android_host::GameHostClass::resolve(env, cls);
  if (!host) return;  // logged
  checkHostMethods(env);
  std::lock_guard<std::mutex> lock(handOverMutex);
  handedOver = HostHandOver{std::move(host), toString(env, writableDir), toString(env, language)};
}

// --- org.busbuddies.engine.GameRenderer (GL thread) ----------------------------

void GameRenderer_nativeInit(JNIEnv*, jclass, jint width, jint height) {
  // The game ended in an earlier activity of this process: a new one starts.
  if (game::hasEnded()) game::resetForNewLaunch();
  if (!game::isLaunched()) {
    applyHandOver();
    prepareHost(width, height);
  }
  game::rendererInit(width, height);
  // The surface presents whatever the frame leaves in its back buffer.
  eng::Director::instance().renderer().setSkipsUnchangedFrames(!headless && swapPreservesPicture());
}

void GameRenderer_nativeResize(JNIEnv*, jclass, jint width, jint height) { game::surfaceChanged(width, height); }

void GameRenderer_nativeRender(JNIEnv*, jclass) { game::renderFrame(); }

void GameRenderer_nativeOnPause(JNIEnv*, jclass) { game::onPause(); }

void GameRenderer_nativeOnResume(JNIEnv*, jclass) { game::onResume(); }

void GameRenderer_nativeTouchesBegin(JNIEnv*, jclass, jint id, jfloat x, jfloat y) { game::touchesBegin(id, x, y); }

void GameRenderer_nativeTouchesMove(JNIEnv* env, jclass, jintArray ids, jfloatArray xs, jfloatArray ys) {
  TouchArrays t = toTouches(env, ids, xs, ys);
  game::touchesMove(t.ids, t.xs, t.ys);
}

void GameRenderer_nativeTouchesEnd(JNIEnv*, jclass, jint id, jfloat x, jfloat y) { game::touchesEnd(id, x, y); }

void GameRenderer_nativeTouchesCancel(JNIEnv* env, jclass, jintArray ids, jfloatArray xs, jfloatArray ys) {
  TouchArrays t = toTouches(env, ids, xs, ys);
  game::touchesCancel(t.ids, t.xs, t.ys);
}

jboolean GameRenderer_nativeKeyDown(JNIEnv*, jclass, jint keyCode) {
  return game::keyDown(keyCode) ? JNI_TRUE : JNI_FALSE;
}

jboolean GameRenderer_nativeHasEnded(JNIEnv*, jclass) { return game::hasEnded() ? JNI_TRUE : JNI_FALSE; }

// Any thread (the UI thread asks before handing a back key over).
jboolean GameRenderer_nativeTakesBackKey(JNIEnv*, jclass) { return game::takesBackKey() ? JNI_TRUE : JNI_FALSE; }

// --- org.busbuddies.app.AndroidJNI (called on the host's UI thread) ----------

void AndroidJNI_ScaleMyView(JNIEnv* env, jclass, jstring text) { game::scaleMyView(toString(env, text)); }

void AndroidJNI_saveShareCallback(JNIEnv*, jclass) { game::saveShareCallback(); }

template <typename F>
void* fn(F f) {
  return reinterpret_cast<void*>(f);
}

struct Native {
  const char* name;
  const char* signature;
  void* fn;
};

struct NativeClass {
  const char* name;
  std::vector<Native> natives;
};

// The desktop JDK's JNINativeMethod has char* fields, the NDK's const char*.
JNINativeMethod toJni(const Native& n) { return {const_cast<char*>(n.name), const_cast<char*>(n.signature), n.fn}; }

// Registers each class's natives; a class or method the Java side lacks is
// named once in the log and left out, never an abort.
void registerNatives(JNIEnv* env) {
  const NativeClass classes[] = {
      {"org/busbuddies/engine/GameHost",
       {{"nativeStart", "(Ljava/lang/String;Ljava/lang/String;)V", fn(GameHost_nativeStart)}}},
      {"org/busbuddies/engine/GameRenderer",
       {
           {"nativeInit", "(II)V", fn(GameRenderer_nativeInit)},
           {"nativeResize", "(II)V", fn(GameRenderer_nativeResize)},
           {"nativeRender", "()V", fn(GameRenderer_nativeRender)},
           {"nativeOnPause", "()V", fn(GameRenderer_nativeOnPause)},
           {"nativeOnResume", "()V", fn(GameRenderer_nativeOnResume)},
           {"nativeTouchesBegin", "(IFF)V", fn(GameRenderer_nativeTouchesBegin)},
           {"nativeTouchesMove", "([I[F[F)V", fn(GameRenderer_nativeTouchesMove)},
           {"nativeTouchesEnd", "(IFF)V", fn(GameRenderer_nativeTouchesEnd)},
           {"nativeTouchesCancel", "([I[F[F)V", fn(GameRenderer_nativeTouchesCancel)},
           {"nativeKeyDown", "(I)Z", fn(GameRenderer_nativeKeyDown)},
           {"nativeHasEnded", "()Z", fn(GameRenderer_nativeHasEnded)},
           {"nativeTakesBackKey", "()Z", fn(GameRenderer_nativeTakesBackKey)},
       }},
      {"org/busbuddies/app/AndroidJNI",
       {
           {"ScaleMyView", "(Ljava/lang/String;)V", fn(AndroidJNI_ScaleMyView)},
           {"saveShareCallback", "()V", fn(AndroidJNI_saveShareCallback)},
       }},
  };
  for (const NativeClass& c : classes) {
    jclass cls = env->FindClass(c.name);
    if (!cls) {
      eng::clearJavaException(env);
      eng::logWarn("jni: no class %s: its natives are not registered", c.name);
      continue;
    }
    std::vector<JNINativeMethod> methods;
    for (const Native& n : c.natives) methods.push_back(toJni(n));
    if (env->RegisterNatives(cls, methods.data(), jint(methods.size())) != JNI_OK) {
      // One at a time, to name the ones the class does not declare.
      eng::clearJavaException(env);
      for (const JNINativeMethod& m : methods)
        if (env->RegisterNatives(cls, &m, 1) != JNI_OK) {
          eng::clearJavaException(env);
          eng::logWarn("jni: %s has no native %s%s", c.name, m.name, m.signature);
        }
    }
    env->DeleteLocalRef(cls);
  }
}

}  // namespace

extern "C" JNIEXPORT jint JNI_OnLoad(JavaVM* vm, void*) {
  eng::HostBridge::instance().setJavaVM(vm);
#ifdef __ANDROID__
  // A device process has no standard error: the engine's lines go to logcat.
  eng::setLogToStderr(false);
  eng::addLogSink([](eng::LogLevel level, std::string_view message) {
    static constexpr int kPriority[] = {ANDROID_LOG_DEBUG, ANDROID_LOG_INFO, ANDROID_LOG_WARN, ANDROID_LOG_ERROR};
    __android_log_print(kPriority[static_cast<int>(level)], "busbuddies", "%.*s", int(message.size()), message.data());
  });
#endif
  JNIEnv* env = nullptr;
  if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_4) != JNI_OK || !env) return JNI_ERR;
  registerNatives(env);
  return JNI_VERSION_1_4;
}
