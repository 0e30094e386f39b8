// Headless GL: an EGL display, a GLES2 context and something to draw into,
// with no window. Tries Mesa's surfaceless platform first (drawing then goes
// into an off-screen framebuffer of the requested size, bound on makeCurrent),
// then a pbuffer on the default display. Used by tests, benchmarks and the
// headless runner; windowed hosts bring their own context.
#pragma once

#include <cstdint>
#include <string>

namespace eng {

class EglHeadlessContext {
 public:
  EglHeadlessContext() = default;
  EglHeadlessContext(const EglHeadlessContext&) = delete;
  EglHeadlessContext& operator=(const EglHeadlessContext&) = delete;
  ~EglHeadlessContext() { destroy(); }

  enum class Mode { Auto, PbufferOnly };
  // False (logged) when no GLES2 context can be had. Auto tries surfaceless
  // first; PbufferOnly skips it (to exercise the fallback).
  bool create(int width, int height, Mode mode = Mode::Auto);
  // Makes the context current and binds its framebuffer.
  void makeCurrent();
  // Ends a frame as a device does (a swap, or a flush of the off-screen
  // framebuffer), so the driver runs the queued work and its memory stays
  // bounded however long the run.
  void endFrame();
  // Releases the context and everything in it (a context loss, in tests).
  void destroy();

  // What endFrame leaves in the buffer frames are drawn into, as a window
  // surface's swap behaviour: kept (the default: an off-screen buffer keeps
  // its pixels) or not (endFrame then fills it with a colour no frame draws,
  // as a device's swap may leave anything in the next back buffer). A host
  // standing in for a device's surface sets it from the config it chose.
  void setSwapPreserves(bool preserves) { swapPreserves_ = preserves; }
  bool swapPreserves() const { return swapPreserves_; }
  // The context of this kind current on the calling thread (made current by
  // makeCurrent and still current), else null.
  static const EglHeadlessContext* currentOnThisThread();

  bool isValid() const { return context_ != nullptr; }
  bool isSurfaceless() const { return surfaceless_; }
  int width() const { return width_; }
  int height() const { return height_; }
  // The framebuffer frames are drawn into: an FBO when surfaceless, else 0.
  uint32_t framebuffer() const { return fbo_; }
  // "surfaceless" or "pbuffer", for logs and reports.
  const char* kind() const { return surfaceless_ ? "surfaceless" : "pbuffer"; }

 private:
  bool createSurfaceless();
  bool createPbuffer();
  bool createContext(void* config);
  bool createFramebuffer();
  void releaseDisplay();

  void* display_ = nullptr;  // EGLDisplay
  void* context_ = nullptr;  // EGLContext
  void* surface_ = nullptr;  // EGLSurface (pbuffer) or null
  bool surfaceless_ = false;
  bool swapPreserves_ = true;
  int width_ = 0, height_ = 0;
  uint32_t fbo_ = 0, colorTex_ = 0;
};

}  // namespace eng
