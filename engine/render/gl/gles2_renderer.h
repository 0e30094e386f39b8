// GLES2 renderer: draws on whatever GLES2 context is current (an EGL headless
// context, an SDL2 window, the Android host's surface). Quads and triangles
// are collected into one vertex batch; the batch goes out as one draw call
// until the texture, the blend function or the need for blending changes.
//
// What a frame draws on the screen is kept until its end, then drawn:
// - a quad wholly covered by an opaque axis-aligned quad drawn after it is
//   left out, and the clear too when one opaque quad covers the screen;
// - a plain rectangle of a picture is drawn in parts: what samples clear
//   pixels only is left out, what samples opaque pixels only (and any quad
//   of an opaque picture, or plain colour, at full opacity with an "over"
//   blend function) is drawn with blending off: the same pixels, no read of
//   the framebuffer; a part partly under an opaque rectangle is cut;
// - with setSkipsUnchangedFrames, a frame that would draw exactly what the
//   last one drew, over textures unchanged since, is not drawn at all.
// What a picture's alpha allows is seen once, at its upload, which also
// picks its format on the GPU (16-bit where its alpha allows) and leaves its
// clear borders behind; a picture file is mostly seen and converted before
// (upload_form.h), on the worker that decoded it, and goes up as it is. Drawing into a render target goes out as it comes.
//
// The frame's framebuffer is the one bound when beginFrame is called (0 for a
// window, an FBO for surfaceless EGL), so the renderer assumes no platform.
// Render targets are drawn with the picture's top row first in texture memory,
// the same layout uploaded pictures have, so sprites show them unflipped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/render/renderer.h"
#include "engine/render/upload_form.h"

namespace eng {

class GLES2Renderer : public Renderer {
 public:
  GLES2Renderer();
  ~GLES2Renderer() override;

  bool isNull() const override { return false; }
  bool uploadsOnFirstDraw() const override { return true; }
  bool initGL() override;

  void beginFrame(int surfaceW, int surfaceH, const Size& design, const Color4F& clear) override;
  void endFrame() override;

  void drawQuads(Texture2D* texture, const Vertex* vertices, int quadCount, const BlendFunc& blend) override;
  void drawTriangles(Texture2D* texture, const Vertex* vertices, int vertexCount, const uint16_t* indices,
                     int indexCount, const BlendFunc& blend) override;
  void flush() override;

  uint32_t createTexture(int w, int h, const uint8_t* rgba) override;
  uint32_t uploadImage(const Image& image) override;
  bool packsPictures() const override { return compactTextures_; }
  void updateTexture(uint32_t tex, int w, int h, const uint8_t* rgba) override;
  void deleteTexture(uint32_t tex) override;

  bool createRenderTarget(RenderTarget& target, int w, int h) override;
  void deleteRenderTarget(RenderTarget& target) override;
  void beginRenderTarget(const RenderTarget& target, const Rect& designViewport) override;
  void clearRenderTarget(const Color4F& color) override;
  void endRenderTarget() override;
  bool readRenderTarget(const RenderTarget& target, Image& out) override;
  bool readFramebuffer(Image& out) override;

  // Deletes every GPU object this renderer made (programs, buffers, textures,
  // targets) while the CPU copies stay: what a context loss leaves behind.
  // After the next initGL it all comes back over a few frames.
  void dropGPUObjects();
  void forgetShownPicture() override { shownValid_ = false; }
  size_t textureBytes(uint32_t texture, int w, int h) const override;
  // Pictures go up in 16-bit formats where their alpha allows and without
  // their clear borders (on by default); off, every picture is RGBA8888 whole.
  void setCompactTextures(bool on) { compactTextures_ = on; }

  bool isReady() const { return ready_; }
  // After a context loss, until every lost texture and render target is back.
  bool isRestoring() const { return restoring_; }
  // False when the last frame showed the clear colour alone because a
  // picture the scene draws was not back yet.
  bool lastFrameShowedScene() const { return !screenIncomplete_; }

  // A frame's share of the upload time: after a context loss, or sending up
  // pictures not drawn yet, uploads stop once this many bytes went up.
  // After a loss, decodes are waited for after this many frames.
  static constexpr size_t kUploadBytesPerFrame = size_t(4) << 20;
  static constexpr int kRestorePatienceFrames = 20;

 private:
  struct Program {
    uint32_t id = 0;
    int transform = -1;  // uniform vec4: clip = pos * xy + zw
    int sampler = -1;
    unsigned projectionVersion = 0;  // last projection set on it
  };
  // Maps a design-space rectangle onto clip space (flipY: top row first).
  struct Projection {
    float sx = 1, sy = 1, tx = 0, ty = 0;
  };
  struct SavedTarget {
    int framebuffer = 0;
    int viewport[4] = {0, 0, 0, 0};
    Projection projection;
    Rect viewRect;
  };

  bool buildProgram(Program& p, const char* fragmentSource, bool textured);
  void setProjection(const Rect& design, bool flipY);
  // What the screen gets this frame, drawn at its end.
  struct FrameItem {
    uint32_t texture = 0;
    BlendFunc blend;
    bool textured = false;
    bool opaque = false;  // drawn without blending
    bool quad = false;
    bool rect = false;       // an axis-aligned quad (opaque ones cover what lies under them)
    bool trimmable = false;  // a plain rectangle of its picture in one colour: may be cut
    uint32_t firstVertex = 0, vertexCount = 0, firstIndex = 0, indexCount = 0;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;  // bounds, design points
    float area = 0;                                // inside the view, design points squared
    bool operator==(const FrameItem&) const = default;
  };
  struct ScreenFrame {
    std::vector<FrameItem> items;
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;  // each item's from its own first vertex
    void clear() {
      items.clear();
      vertices.clear();
      indices.clear();
    }
    bool sameAs(const ScreenFrame& o) const;
  };
  // Keeps a quad or a mesh for the end of the frame.
  void record(uint32_t texture, const BlendFunc& blend, const Vertex* vertices, int vertexCount,
              const uint16_t* indices, int indexCount, bool quad);
  // Draws what is kept (the clear first, once a frame).
  void drawRecorded();
  // Draws what is kept now: something is about to change a texture it uses
  // or read the screen. The frame can then not be compared with the last.
  void drawRecordedEarly();
  bool recording() const { return inFrame_ && targetStack_.empty(); }
  // What a picture's alpha allows, seen at its upload (or on the worker
  // that packed it for its upload).
  using Shape = PictureShape;
  bool blendsAsOpaque(uint32_t texture, const BlendFunc& blend, const Vertex* vertices, int vertexCount) const;
  void noteOpacity(uint32_t texture, int w, int h, const uint8_t* rgba);
  // Records a quad of a picture in parts: what samples clear pixels only is
  // left out, what samples opaque pixels only is drawn without blending.
  // False when the quad is not a plain rectangle of the picture.
  bool recordShaped(uint32_t texture, const BlendFunc& blend, const Vertex* quad);
  // Sends a picture's pixels up in the format it needs (16-bit where its
  // alpha allows) and without its clear borders.
  void uploadPixels(uint32_t texture, int w, int h, const uint8_t* rgba);
  // A texture name bound for an upload of w x h pixels; 0 when there is
  // no GPU or the GPU does not take the size.
  uint32_t newTexture(int w, int h);
  // Sends texels of a layout up (bound already) and notes what they hold.
  void uploadTexels(uint32_t texture, const TexelLayout& layout, const uint8_t* texels);
  // What the GPU holds of a texture: its bytes, and where the picture's
  // texture coordinates fall in it when its borders were left out.
  struct Stored {
    size_t bytes = 0;
    bool cropped = false;
    float su = 1, sv = 1, ou = 0, ov = 0;  // stored = picture * s + o
  };
  // Vertices into the open batch, their texture coordinates mapped onto the stored pixels.
  void appendVertices(uint32_t texture, const Vertex* vertices, int count);

  // Starts a new batch when the state differs from the open one.
  void prepareBatch(uint32_t texture, const BlendFunc& blend, int vertexCount, bool opaque = false);
  // 0 for a lost texture drawn on the screen (the frame is then incomplete).
  uint32_t textureName(Texture2D* texture);
  // True when the screen's frame is incomplete and further drawing on it is moot.
  bool skipsScreenDrawing(Texture2D* texture);
  // Uploads a share of what a context loss took (each frame while restoring).
  void restoreStep();
  void applyBlend(const BlendFunc& blend);
  bool readPixels(int framebuffer, int w, int h, bool flipRows, Image& out);

  bool ready_ = false;
  bool restoring_ = false;
  int restoreFrames_ = 0;
  uint64_t madeAtLastFrame_ = 0;   // Texture2D::madeCount() then
  bool screenIncomplete_ = false;  // this frame met a lost texture on the screen
  Color4F frameClear_;
  Program textured_, colored_;
  uint32_t vbo_ = 0, ibo_ = 0;
  int maxTextureSize_ = 0;
  Projection projection_;
  unsigned projectionVersion_ = 1;

  // The open batch.
  std::vector<Vertex> vertices_;
  std::vector<uint16_t> indices_;
  uint32_t batchTexture_ = 0;
  BlendFunc batchBlend_;
  bool batchTextured_ = false;
  bool batchOpaque_ = false;

  // The screen's frame: kept while the scene draws, and the one last shown.
  bool inFrame_ = false;
  bool compactTextures_ = true;
  bool cleared_ = false;    // this frame's clear is done
  bool drewEarly_ = false;  // part of this frame went out before its end
  ScreenFrame frame_, shown_;
  bool shownValid_ = false;      // shown_ is what the framebuffer holds
  uint64_t contentVersion_ = 0;  // counts changes of texture contents
  uint64_t shownVersion_ = 0;
  int shownW_ = 0, shownH_ = 0, shownFramebuffer_ = -1;
  Color4F shownClear_;
  std::unordered_map<uint32_t, Shape> shapes_;   // pictures uploaded from pixels
  std::unordered_map<uint32_t, Stored> stored_;  // every texture made here
  std::vector<uint8_t> converted_;               // pixels on their way up
  std::unordered_set<uint32_t> targetTextures_;  // render targets' colour (never taken as opaque)
  std::vector<char> covered_;                    // per item: 1 left out, 2 cut (corners in trims_)
  std::vector<Vertex> trims_;                    // per item of the frame being drawn

  // GL state as last set, to skip redundant calls.
  uint32_t boundProgram_ = 0, boundTexture_ = 0;
  bool buffersBound_ = false;
  BlendFunc currentBlend_{0xffffffffu, 0xffffffffu};
  int blendEnabled_ = -1;  // -1: not known

  int screenFramebuffer_ = 0;
  int surfaceW_ = 0, surfaceH_ = 0;
  std::vector<SavedTarget> targetStack_;
  std::unordered_set<uint32_t> liveTextures_;
  std::unordered_set<uint32_t> liveFramebuffers_;
};

}  // namespace eng
