#include "engine/render/gl/egl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include <cstring>

#include "engine/core/log.h"

namespace eng {

namespace {

// Matches whole names in a space-separated list. A search for "EGL_KHR_image" in
// "EGL_KHR_image_base" finds the text, but the next character is '_', so the search goes on behind
// it.
bool hasExtension(const char* list, const char* name) {
  // EGL returns null instead of a list when the query fails, for instance where client extensions
  // are not supported.
  if (!list) return false;
  size_t n = std::strlen(name);
  for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n) {
    bool startOk = p == list || p[-1] == ' ';
    bool endOk = p[n] == ' ' || p[n] == '\0';
    if (startOk && endOk) return true;
  }
  return false;
}

const EGLint kContextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};

// The first GLES2 config with 8-bit RGBA channels and these surface types.
bool chooseRgba8Config(EGLDisplay dpy, EGLint surfaceType, EGLConfig* config) {
  // The channel sizes are minimums under EGL's matching rules. EGL_SURFACE_TYPE is a bit mask, so
  // the 0 passed by the surfaceless path asks for no particular surface support.
  const EGLint attribs[] = {EGL_RENDERABLE_TYPE,
                            EGL_OPENGL_ES2_BIT,
                            EGL_SURFACE_TYPE,
                            surfaceType,
                            EGL_RED_SIZE,
                            8,
                            EGL_GREEN_SIZE,
                            8,
                            EGL_BLUE_SIZE,
                            8,
                            EGL_ALPHA_SIZE,
                            8,
                            EGL_NONE};
  EGLint count = 0;
  // eglChooseConfig also succeeds when nothing matches, so the count has to be checked as well.
  return eglChooseConfig(dpy, attribs, config, 1, &count) && count >= 1;
}

}  // namespace

bool EglHeadlessContext::create(int width, int height, Mode mode) {
  // Comes before the size check, so a call with a bad size also ends with no context.
  destroy();
  if (width <= 0 || height <= 0) {
    logError("egl: bad surface size %dx%d", width, height);
    return false;
  }
  // Set before either attempt, because createFramebuffer() and createPbuffer() take their size
  // from these members.
  width_ = width;
  height_ = height;
  // A failed surfaceless attempt has already released what it made, so the pbuffer attempt starts
  // with empty members.
  if ((mode == Mode::Auto && createSurfaceless()) || createPbuffer()) {
    makeCurrent();
    return true;
  }
  logError("egl: no GLES2 context could be created (neither surfaceless nor pbuffer)");
  destroy();
  return false;
}

// --- Surfaceless: context without a surface, drawing into an FBO --------------
bool EglHeadlessContext::createSurfaceless() {
  // Client extensions are queried without a display, since the answer decides whether a
  // surfaceless display can be requested at all.
  const char* clientExts = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!hasExtension(clientExts, "EGL_MESA_platform_surfaceless")) return false;
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!getPlatformDisplay) return false;
  EGLDisplay dpy = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (dpy == EGL_NO_DISPLAY || !eglInitialize(dpy, nullptr, nullptr)) return false;
  // releaseDisplay() does nothing while display_ is null, so it must be set before the first step
  // that may need undoing.
  display_ = dpy;
  if (!hasExtension(eglQueryString(dpy, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context")) {
    releaseDisplay();
    return false;
  }
  EGLConfig config = nullptr;
  if (!chooseRgba8Config(dpy, 0, &config) || !createContext(config)) {
    releaseDisplay();
    return false;
  }
  // The context must be current before createFramebuffer(), whose GL calls act on the current
  // context.
  if (!eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, static_cast<EGLContext>(context_))) {
    releaseDisplay();
    return false;
  }
  surfaceless_ = true;
  if (!createFramebuffer()) {
    releaseDisplay();
    return false;
  }
  return true;
}

// --- Pbuffer on the default display ---------------------------------------------
bool EglHeadlessContext::createPbuffer() {
  EGLDisplay dpy = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  if (dpy == EGL_NO_DISPLAY || !eglInitialize(dpy, nullptr, nullptr)) return false;
  display_ = dpy;
  EGLConfig config = nullptr;
  if (!chooseRgba8Config(dpy, EGL_PBUFFER_BIT, &config)) {
    releaseDisplay();
    return false;
  }
  const EGLint surfAttribs[] = {EGL_WIDTH, width_, EGL_HEIGHT, height_, EGL_NONE};
  EGLSurface surf = eglCreatePbufferSurface(dpy, config, surfAttribs);
  if (surf == EGL_NO_SURFACE) {
    releaseDisplay();
    return false;
  }
  // Stored before the context is created, so a failure in the next step destroys the surface too.
  surface_ = surf;
  if (!createContext(config) || !eglMakeCurrent(dpy, surf, surf, static_cast<EGLContext>(context_))) {
    releaseDisplay();
    return false;
  }
  surfaceless_ = false;
  return true;
}

bool EglHeadlessContext::createContext(void* config) {
  // eglCreateContext makes a context for the API bound to the calling thread, so OpenGL ES is
  // selected first.
  if (!eglBindAPI(EGL_OPENGL_ES_API)) return false;
  EGLContext ctx = eglCreateContext(static_cast<EGLDisplay>(display_), static_cast<EGLConfig>(config), EGL_NO_CONTEXT,
                                    kContextAttribs);
  if (ctx == EGL_NO_CONTEXT) return false;
  context_ = ctx;
  return true;
}

bool EglHeadlessContext::createFramebuffer() {
  glGenTextures(1, &colorTex_);
  glBindTexture(GL_TEXTURE_2D, colorTex_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width_, height_, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  // The default minifying filter expects mipmaps, which this texture does not have.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glGenFramebuffers(1, &fbo_);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTex_, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  // On failure the names stay in fbo_ and colorTex_; the caller's releaseDisplay() deletes them
  // while the context is still current.
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    logError("egl: off-screen framebuffer %dx%d is incomplete", width_, height_);
    return false;
  }
  return true;
}

namespace {
thread_local const EglHeadlessContext* currentContext = nullptr;
}  // namespace

const EglHeadlessContext* EglHeadlessContext::currentOnThisThread() {
  if (!currentContext || eglGetCurrentContext() != static_cast<EGLContext>(currentContext->context_)) return nullptr;
  return currentContext;
}

void EglHeadlessContext::endFrame() {
  if (!context_) return;
  // Without a surface nothing waits for the frame: the driver would queue
  // frame after frame (a software rasteriser keeps each queued frame's
  // commands in memory, hundreds of MB). Waiting for it here holds one frame
  // in flight, as a device's swap does.
  if (surface_)
    eglSwapBuffers(static_cast<EGLDisplay>(display_), static_cast<EGLSurface>(surface_));
  else
    glFinish();
  if (!swapPreserves_) {
    // The picture is gone after the swap: magenta, which no frame draws.
    GLfloat clear[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(1, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    if (scissor) glEnable(GL_SCISSOR_TEST);
  }
}

void EglHeadlessContext::makeCurrent() {
  if (!context_) return;
  auto dpy = static_cast<EGLDisplay>(display_);
  auto surf = surface_ ? static_cast<EGLSurface>(surface_) : EGL_NO_SURFACE;
  eglMakeCurrent(dpy, surf, surf, static_cast<EGLContext>(context_));
  currentContext = this;
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glViewport(0, 0, width_, height_);
}

void EglHeadlessContext::releaseDisplay() {
  auto dpy = static_cast<EGLDisplay>(display_);
  if (!dpy) return;
  // GL names mean something only in their own context: with another one current, these deletes
  // could hit its objects. In that case the names are just forgotten and go with the context.
  if (context_ && eglGetCurrentContext() == static_cast<EGLContext>(context_) && fbo_) {
    glDeleteFramebuffers(1, &fbo_);
    glDeleteTextures(1, &colorTex_);
  }
  fbo_ = colorTex_ = 0;
  // Unbound first, because EGL puts off destroying a context or surface for as long as it is
  // current.
  eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (context_) eglDestroyContext(dpy, static_cast<EGLContext>(context_));
  if (surface_) eglDestroySurface(dpy, static_cast<EGLSurface>(surface_));
  // The display stays initialised: EGL shares it process-wide, and another
  // context may still use it.
  context_ = surface_ = display_ = nullptr;
  surfaceless_ = false;
}

void EglHeadlessContext::destroy() {
  if (currentContext == this) currentContext = nullptr;
  releaseDisplay();
}

}  // namespace eng
