// Renderer interface. The scene tree never talks to the GPU: nodes submit
// textured or coloured triangles here. Consecutive quads with the same texture
// and blend function go out in one draw call. Two implementations: GLES2 (EGL
// headless, an SDL2 window, the host's surface) and a null renderer that only
// counts (logic tests).
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/core/types.h"

namespace eng {

class Texture2D;
class Image;

struct Vertex {
  float x = 0, y = 0;  // design points (world space)
  float u = 0, v = 0;  // texture coordinates, v = 0 at the top of the picture
  uint8_t r = 255, g = 255, b = 255, a = 255;
};

struct RenderStats {
  int drawCalls = 0;
  int quads = 0;
  int triangles = 0;
  int culledQuads = 0;      // sprites left out because they lie outside the view
  int readBacks = 0;        // pixel reads from the GPU (each one waits for it)
  int stateSets = 0;        // times the vertex buffers and layout were bound
  int64_t uploadNanos = 0;  // this thread's CPU time uploading pixels (ours: copying them over)
  int64_t rasterNanos = 0;  // this thread's CPU time inside the driver's draw, clear and read calls
  int coveredQuads = 0;     // left out because an opaque picture drawn later covers them wholly
  int framesDrawn = 0;      // screen frames drawn
  int framesSkipped = 0;    // screen frames not drawn again: the same as the one shown
  // Screen area, in whole screens: sent by the scene (inside the view), drawn
  // (less what was covered), and of that drawn with blending on.
  double submittedArea = 0, drawnArea = 0, blendedArea = 0;

  RenderStats& operator+=(const RenderStats& o);
  RenderStats& operator-=(const RenderStats& o);
};
inline RenderStats operator-(RenderStats a, const RenderStats& b) { return a -= b; }

// CPU time this thread has used, in nanoseconds (for frame statistics).
int64_t threadCpuNanos();

// An off-screen colour target (GPU side of a RenderTexture).
struct RenderTarget {
  uint32_t framebuffer = 0;
  uint32_t texture = 0;
  int width = 0, height = 0;
};

class Renderer {
 public:
  virtual ~Renderer() = default;
  // The renderer in use (set by the director), or null.
  static Renderer* current();
  static void setCurrent(Renderer* r);

  virtual bool isNull() const = 0;
  // True when textures may be made without GPU pixels and are uploaded the
  // first time they are drawn (the picture's CPU copy waits till then).
  virtual bool uploadsOnFirstDraw() const { return false; }
  // (Re)creates GPU state: shaders; after a context loss every live texture
  // and render texture comes back over the next frames (until then a frame
  // that would draw one shows the clear colour alone).
  virtual bool initGL() = 0;

  // Frame on the default framebuffer: surface size in pixels, design size
  // mapped onto it.
  virtual void beginFrame(int surfaceW, int surfaceH, const Size& design, const Color4F& clear) = 0;
  virtual void endFrame() = 0;

  // Four vertices per quad in the order bottom-left, bottom-right, top-left,
  // top-right. A null texture draws plain colour.
  virtual void drawQuads(Texture2D* texture, const Vertex* vertices, int quadCount, const BlendFunc& blend) = 0;
  virtual void drawTriangles(Texture2D* texture, const Vertex* vertices, int vertexCount, const uint16_t* indices,
                             int indexCount, const BlendFunc& blend) = 0;
  virtual void flush() = 0;

  // GPU textures (0 when there is no GPU).
  virtual uint32_t createTexture(int w, int h, const uint8_t* rgba) = 0;
  // A decoded picture's texture: RGBA pixels as createTexture takes them,
  // or pixels held in their upload form (Image::packForUpload), which a
  // renderer that packs pictures takes as they are.
  virtual uint32_t uploadImage(const Image& image);
  // Whether picture files are best held in their upload form ahead of the
  // upload (decoded ahead, waiting for it): the GPU takes 16-bit formats
  // and cropped pictures, so they wait at the bytes they will have there.
  virtual bool packsPictures() const { return false; }
  virtual void updateTexture(uint32_t tex, int w, int h, const uint8_t* rgba) = 0;
  virtual void deleteTexture(uint32_t tex) = 0;
  // Bytes the GPU holds for a texture of w x h pixels.
  virtual size_t textureBytes(uint32_t tex, int w, int h) const {
    (void)tex;
    return static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
  }

  // Render targets: draw into `target` with the given design-space viewport.
  virtual bool createRenderTarget(RenderTarget& target, int w, int h) = 0;
  virtual void deleteRenderTarget(RenderTarget& target) = 0;
  virtual void beginRenderTarget(const RenderTarget& target, const Rect& designViewport) = 0;
  virtual void clearRenderTarget(const Color4F& color) = 0;
  virtual void endRenderTarget() = 0;
  // RGBA pixels of a target (top row first); false without a GPU.
  virtual bool readRenderTarget(const RenderTarget& target, Image& out) = 0;
  // RGBA pixels of the default framebuffer after the last frame (top row first).
  virtual bool readFramebuffer(Image& out) = 0;

  const RenderStats& lastFrameStats() const { return lastStats_; }
  const RenderStats& currentStats() const { return stats_; }
  // Everything counted since the renderer was made: the difference of two
  // readings is what happened between them, frames drawn or not.
  RenderStats totalStats() const {
    RenderStats t = totals_;
    t += stats_;
    return t;
  }

  // When on, a frame whose drawing would be the same as the picture shown
  // (the same quads and textures, nothing uploaded or drawn into a target
  // since) is not drawn again: the framebuffer keeps the last picture, and
  // the host must not present a new buffer unless its swap preserves it.
  void setSkipsUnchangedFrames(bool on) { skipsUnchanged_ = on; }
  bool skipsUnchangedFrames() const { return skipsUnchanged_; }
  // The last frame was not drawn: the picture shown before still stands.
  bool lastFrameSkipped() const { return lastFrameSkipped_; }
  // The picture shown is gone or damaged (a window uncovered): the next
  // frame is drawn whatever it holds.
  virtual void forgetShownPicture() {}

  // The design-space rectangle being drawn now (the screen, or a render
  // target's viewport): quads wholly outside it need not be sent.
  const Rect& viewRect() const { return viewRect_; }
  // True (and counted) when a quad's corners all lie on one outer side of the view.
  bool culls(const Vertex* quad);

 protected:
  // Ends a frame's figures: they become lastFrameStats() and count in the totals.
  void closeFrameStats() {
    totals_ += stats_;
    lastStats_ = std::exchange(stats_, {});
  }
  // Area of the part of a convex polygon (n <= 8 corners) inside the view.
  float areaInView(const Vertex* const* corners, int n) const;

  RenderStats stats_, lastStats_, totals_;
  Rect viewRect_{0, 0, 1024, 768};
  bool skipsUnchanged_ = false;
  bool lastFrameSkipped_ = false;
};

// Counts what would be drawn; draws nothing.
class NullRenderer : public Renderer {
 public:
  bool isNull() const override { return true; }
  bool initGL() override { return true; }
  void beginFrame(int, int, const Size& design, const Color4F&) override {
    viewRect_ = Rect(0, 0, design.width, design.height);
  }
  void endFrame() override {
    ++stats_.framesDrawn;
    closeFrameStats();
  }
  void drawQuads(Texture2D*, const Vertex* v, int quadCount, const BlendFunc&) override {
    for (int q = 0; v && q < quadCount; ++q)
      if (!culls(v + q * 4)) ++stats_.quads;
  }
  void drawTriangles(Texture2D*, const Vertex*, int, const uint16_t*, int indexCount, const BlendFunc&) override {
    stats_.triangles += indexCount / 3;
  }
  void flush() override {}
  uint32_t createTexture(int, int, const uint8_t*) override { return 0; }
  void updateTexture(uint32_t, int, int, const uint8_t*) override {}
  void deleteTexture(uint32_t) override {}
  bool createRenderTarget(RenderTarget& t, int w, int h) override {
    t.width = w;
    t.height = h;
    return true;
  }
  void deleteRenderTarget(RenderTarget& t) override { t = {}; }
  void beginRenderTarget(const RenderTarget&, const Rect&) override {}
  void clearRenderTarget(const Color4F&) override {}
  void endRenderTarget() override {}
  bool readRenderTarget(const RenderTarget&, Image&) override { return false; }
  bool readFramebuffer(Image&) override { return false; }
};

}  // namespace eng
