#include "engine/render/gl/gles2_renderer.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "engine/core/log.h"
#include "engine/render/image.h"
#include "engine/render/texture.h"
#include "engine/scene/render_texture.h"

namespace eng {

namespace {

// --- Shaders ---------------------------------------------------------------------
// One vertex shader; textured quads are tinted by their vertex colour (opacity
// in its alpha), plain quads take the vertex colour alone.
const char* kVertexShader = R"(
attribute vec2 a_position;
attribute vec2 a_texCoord;
attribute vec4 a_color;
uniform vec4 u_transform;
varying vec2 v_texCoord;
varying vec4 v_color;
void main() {
  gl_Position = vec4(a_position * u_transform.xy + u_transform.zw, 0.0, 1.0);
  v_texCoord = a_texCoord;
  v_color = a_color;
}
)";

const char* kTexturedFragment = R"(
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
varying vec2 v_texCoord;
varying vec4 v_color;
uniform sampler2D u_texture;
void main() { gl_FragColor = texture2D(u_texture, v_texCoord) * v_color; }
)";

const char* kColoredFragment = R"(
precision mediump float;
varying vec2 v_texCoord;
varying vec4 v_color;
void main() { gl_FragColor = v_color; }
)";

enum Attrib : GLuint { kPosition = 0, kTexCoord = 1, kColor = 2 };

constexpr size_t kMaxBatchVertices = 65535;               // 16-bit indices
constexpr uint16_t kQuadIndices[6] = {0, 1, 2, 2, 1, 3};  // BL, BR, TL, TR

GLuint compileShader(GLenum type, const char* source) {
  GLuint s = glCreateShader(type);
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char msg[512] = {};
    glGetShaderInfoLog(s, sizeof msg, nullptr, msg);
    logError("gles2: shader does not compile: %s", msg);
    glDeleteShader(s);
    return 0;
  }
  return s;
}

GLint currentFramebuffer() {
  GLint fb = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fb);
  return fb;
}

// Adds the calling thread's CPU time spent in a driver call that draws,
// clears or reads pixels: on a software rasteriser that is the rasteriser's
// work, not ours, and frame statistics keep the two apart.
class RasterTimer {
 public:
  explicit RasterTimer(RenderStats& stats) : stats_(stats), start_(threadCpuNanos()) {}
  ~RasterTimer() { stats_.rasterNanos += threadCpuNanos() - start_; }
  RasterTimer(const RasterTimer&) = delete;
  RasterTimer& operator=(const RasterTimer&) = delete;

 private:
  RenderStats& stats_;
  int64_t start_;
};

// Alpha is blended as in premultiplied "over" when the colour uses source
// alpha, so render targets keep a usable alpha channel.
GLenum alphaSourceFactor(uint32_t src) { return src == blend::kSrcAlpha ? GL_ONE : src; }

}  // namespace

GLES2Renderer::GLES2Renderer() {
  vertices_.reserve(4 * 2048);
  indices_.reserve(6 * 2048);
}

GLES2Renderer::~GLES2Renderer() {
  if (current() == this) setCurrent(nullptr);
}

// --- Context set-up and restoring after a loss -------------------------------------
bool GLES2Renderer::initGL() {
  // Names from a lost context mean nothing now (and may be handed out again).
  liveTextures_.clear();
  liveFramebuffers_.clear();
  targetStack_.clear();
  vertices_.clear();
  indices_.clear();
  // Compiling shaders is the driver's work: counted with the next frame's
  // rasteriser time.
  const int64_t compileStart = threadCpuNanos();
  ready_ = buildProgram(textured_, kTexturedFragment, true) && buildProgram(colored_, kColoredFragment, false);
  stats_.rasterNanos += threadCpuNanos() - compileStart;
  if (!ready_) return false;
  glGenBuffers(1, &vbo_);
  glGenBuffers(1, &ibo_);
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize_);
  Image::setMaxDecodeSide(maxTextureSize_);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  boundProgram_ = boundTexture_ = 0;
  buffersBound_ = false;
  currentBlend_ = {0xffffffffu, 0xffffffffu};
  ++projectionVersion_;

  // What was on the GPU comes back over the next frames (restoreStep):
  // here it is only marked lost, textures before render targets (a target's
  // texture is lost with it and waits for it).
  setCurrent(this);
  Texture2D::contextLost();
  RenderTexture::contextLost();
  restoreFrames_ = 0;
  restoring_ = Texture2D::lostCount() + RenderTexture::lostCount() > 0;
  return true;
}

void GLES2Renderer::restoreStep() {
  // Past the patience, decodes still under way are waited for (the workers
  // are slow, not stuck), so a scene always comes back in a bounded number
  // of frames.
  const bool wait = ++restoreFrames_ > kRestorePatienceFrames;
  RenderTexture::restoreLost(kUploadBytesPerFrame, Texture2D::restoreLost(kUploadBytesPerFrame, wait));
  restoring_ = Texture2D::lostCount() + RenderTexture::lostCount() > 0;
}

bool GLES2Renderer::buildProgram(Program& p, const char* fragmentSource, bool textured) {
  GLuint vs = compileShader(GL_VERTEX_SHADER, kVertexShader);
  GLuint fs = compileShader(GL_FRAGMENT_SHADER, fragmentSource);
  if (!vs || !fs) return false;
  GLuint prog = glCreateProgram();
  glAttachShader(prog, vs);
  glAttachShader(prog, fs);
  glBindAttribLocation(prog, kPosition, "a_position");
  glBindAttribLocation(prog, kTexCoord, "a_texCoord");
  glBindAttribLocation(prog, kColor, "a_color");
  glLinkProgram(prog);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(prog, GL_LINK_STATUS, &ok);
  if (!ok) {
    char msg[512] = {};
    glGetProgramInfoLog(prog, sizeof msg, nullptr, msg);
    logError("gles2: program does not link: %s", msg);
    glDeleteProgram(prog);
    return false;
  }
  p.id = prog;
  p.transform = glGetUniformLocation(prog, "u_transform");
  p.sampler = textured ? glGetUniformLocation(prog, "u_texture") : -1;
  p.projectionVersion = 0;
  glUseProgram(prog);
  if (p.sampler >= 0) glUniform1i(p.sampler, 0);
  return true;
}

void GLES2Renderer::dropGPUObjects() {
  flush();
  RenderTexture::keepAllPixels();  // what is drawn only on the GPU goes with it
  for (uint32_t t : liveTextures_) glDeleteTextures(1, &t);
  for (uint32_t f : liveFramebuffers_) glDeleteFramebuffers(1, &f);
  liveTextures_.clear();
  liveFramebuffers_.clear();
  for (Program* p : {&textured_, &colored_}) {
    if (p->id) glDeleteProgram(p->id);
    *p = {};
  }
  glDeleteBuffers(1, &vbo_);
  glDeleteBuffers(1, &ibo_);
  vbo_ = ibo_ = 0;
  ready_ = false;
}

// --- Frames and projection --------------------------------------------------------
void GLES2Renderer::setProjection(const Rect& design, bool flipY) {
  float w = design.size.width > 0 ? design.size.width : 1;
  float h = design.size.height > 0 ? design.size.height : 1;
  projection_.sx = 2.0f / w;
  projection_.tx = -1.0f - design.origin.x * projection_.sx;
  projection_.sy = (flipY ? -2.0f : 2.0f) / h;
  projection_.ty = flipY ? 1.0f + design.origin.y * 2.0f / h : -1.0f - design.origin.y * projection_.sy;
  ++projectionVersion_;
  viewRect_ = design;
}

void GLES2Renderer::beginFrame(int surfaceW, int surfaceH, const Size& design, const Color4F& clear) {
  if (!ready_ && !initGL()) return;
  // Someone else (the host, a UI layer) may have touched GL between frames.
  boundProgram_ = boundTexture_ = 0;
  buffersBound_ = false;
  currentBlend_ = {0xffffffffu, 0xffffffffu};
  targetStack_.clear();
  screenFramebuffer_ = currentFramebuffer();
  surfaceW_ = surfaceW;
  surfaceH_ = surfaceH;
  glViewport(0, 0, surfaceW, surfaceH);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_SCISSOR_TEST);
  glEnable(GL_BLEND);
  setProjection(Rect(0, 0, design.width, design.height), false);
  if (restoring_) restoreStep();
  frameClear_ = clear;
  screenIncomplete_ = false;
  glClearColor(clear.r, clear.g, clear.b, clear.a);
  RasterTimer timer(stats_);
  glClear(GL_COLOR_BUFFER_BIT);
}

void GLES2Renderer::endFrame() {
  if (screenIncomplete_) {
    // A picture the scene draws is not back yet: the frame shows the clear
    // colour alone rather than a scene with holes.
    vertices_.clear();
    indices_.clear();
    glClearColor(frameClear_.r, frameClear_.g, frameClear_.b, frameClear_.a);
    RasterTimer timer(stats_);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  flush();
  // A quiet frame (no texture made in it, nothing being restored) uploads
  // some of what is not on the GPU yet: a scene built a frame ago, or
  // pictures it shows later, then go up a few megabytes a frame instead of
  // all in the frame that first draws them (mid-transition).
  const uint64_t made = Texture2D::madeCount();
  if (!restoring_ && made == madeAtLastFrame_) Texture2D::uploadAhead(kUploadBytesPerFrame);
  madeAtLastFrame_ = made;
  // A frame's figures run from the end of the one before: what the game
  // uploads or draws into targets while it updates counts with it.
  lastStats_ = std::exchange(stats_, {});
}

// --- Batching --------------------------------------------------------------------------
uint32_t GLES2Renderer::textureName(Texture2D* texture) {
  if (!texture) return 0;
  if (texture->isLost()) {
    if (targetStack_.empty()) {
      // On the screen: wanted first by the next restore step.
      texture->want();
      screenIncomplete_ = true;
      return 0;
    }
    // A render target keeps what is drawn into it: the picture comes back
    // now, a render texture's own with every lost target.
    texture->restoreNow();
    if (texture->isLost()) RenderTexture::restoreLost(SIZE_MAX);
    if (texture->isLost()) return 0;
  }
  if (texture->needsUpload()) {
    // Made before there was a GPU: upload on first use.
    const Image& img = texture->image();
    texture->uploaded(createTexture(img.width(), img.height(), img.pixels().data()));
  }
  return texture->glName();
}

void GLES2Renderer::prepareBatch(uint32_t texture, const BlendFunc& blend, int vertexCount) {
  bool textured = texture != 0;
  if (!vertices_.empty() && (texture != batchTexture_ || textured != batchTextured_ || !(blend == batchBlend_) ||
                             vertices_.size() + vertexCount > kMaxBatchVertices)) {
    flush();
  }
  batchTexture_ = texture;
  batchTextured_ = textured;
  batchBlend_ = blend;
}

bool GLES2Renderer::skipsScreenDrawing(Texture2D* texture) {
  if (!screenIncomplete_ || !targetStack_.empty()) return false;
  // The frame shows nothing of the scene: only the pictures it would draw are noted.
  if (texture && texture->isLost()) texture->want();
  return true;
}

void GLES2Renderer::drawQuads(Texture2D* texture, const Vertex* vertices, int quadCount, const BlendFunc& blend) {
  if (!ready_ || quadCount <= 0 || !vertices || skipsScreenDrawing(texture)) return;
  // Quads wholly outside the view are left out before anything is uploaded.
  int first = 0;
  while (first < quadCount && culls(vertices + first * 4)) ++first;
  if (first == quadCount) return;
  uint32_t tex = textureName(texture);
  if (texture && !tex) return;  // a texture with nothing on the GPU shows nothing
  for (int q = first; q < quadCount; ++q) {
    if (q > first && culls(vertices + q * 4)) continue;
    prepareBatch(tex, blend, 4);
    auto base = static_cast<uint16_t>(vertices_.size());
    vertices_.insert(vertices_.end(), vertices + q * 4, vertices + q * 4 + 4);
    for (uint16_t k : kQuadIndices) indices_.push_back(static_cast<uint16_t>(base + k));
    ++stats_.quads;
  }
}

void GLES2Renderer::drawTriangles(Texture2D* texture, const Vertex* vertices, int vertexCount, const uint16_t* indices,
                                  int indexCount, const BlendFunc& blend) {
  if (!ready_ || vertexCount <= 0 || indexCount < 3 || !vertices || !indices || skipsScreenDrawing(texture)) return;
  if (static_cast<size_t>(vertexCount) > kMaxBatchVertices) {
    logWarnOnce("gles2:triangles", "gles2: %d vertices in one mesh exceed the batch limit; not drawn", vertexCount);
    return;
  }
  uint32_t tex = textureName(texture);
  if (texture && !tex) return;
  prepareBatch(tex, blend, vertexCount);
  auto base = static_cast<uint16_t>(vertices_.size());
  vertices_.insert(vertices_.end(), vertices, vertices + vertexCount);
  int whole = indexCount - indexCount % 3;
  for (int i = 0; i < whole; ++i) {
    // An index past the mesh's own vertices would read another mesh's.
    uint16_t k = indices[i] < vertexCount ? indices[i] : 0;
    indices_.push_back(static_cast<uint16_t>(base + k));
  }
  stats_.triangles += whole / 3;
}

void GLES2Renderer::applyBlend(const BlendFunc& b) {
  if (b == currentBlend_) return;
  glBlendFuncSeparate(b.src, b.dst, alphaSourceFactor(b.src), b.dst);
  currentBlend_ = b;
}

void GLES2Renderer::flush() {
  if (vertices_.empty()) return;
  Program& p = batchTextured_ ? textured_ : colored_;
  if (boundProgram_ != p.id) {
    glUseProgram(p.id);
    boundProgram_ = p.id;
  }
  if (p.projectionVersion != projectionVersion_) {
    glUniform4f(p.transform, projection_.sx, projection_.sy, projection_.tx, projection_.ty);
    p.projectionVersion = projectionVersion_;
  }
  if (batchTextured_ && boundTexture_ != batchTexture_) {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, batchTexture_);
    boundTexture_ = batchTexture_;
  }
  applyBlend(batchBlend_);

  if (!buffersBound_) {
    // The buffers and the vertex layout stay bound for the rest of the frame:
    // only the data changes from batch to batch.
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
    const auto stride = static_cast<GLsizei>(sizeof(Vertex));
    glEnableVertexAttribArray(kPosition);
    glEnableVertexAttribArray(kTexCoord);
    glEnableVertexAttribArray(kColor);
    glVertexAttribPointer(kPosition, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, x)));
    glVertexAttribPointer(kTexCoord, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, u)));
    glVertexAttribPointer(kColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(Vertex, r)));
    buffersBound_ = true;
    ++stats_.stateSets;
  }
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices_.size() * sizeof(Vertex)), vertices_.data(),
               GL_STREAM_DRAW);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices_.size() * sizeof(uint16_t)), indices_.data(),
               GL_STREAM_DRAW);
  {
    RasterTimer timer(stats_);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices_.size()), GL_UNSIGNED_SHORT, nullptr);
  }
  ++stats_.drawCalls;
  vertices_.clear();
  indices_.clear();
}

// --- Textures ------------------------------------------------------------------------
uint32_t GLES2Renderer::createTexture(int w, int h, const uint8_t* rgba) {
  if (!ready_ || w <= 0 || h <= 0) return 0;
  flush();
  if (w > maxTextureSize_ || h > maxTextureSize_) {
    logWarnOnce("gles2:size:" + std::to_string(w) + "x" + std::to_string(h),
                "gles2: texture %dx%d exceeds the GPU's limit of %d; not drawn", w, h, maxTextureSize_);
    return 0;
  }
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, tex);
  boundTexture_ = tex;
  // Linear filtering and edge clamping: what GLES2 allows for any size.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const int64_t start = threadCpuNanos();
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  stats_.uploadNanos += threadCpuNanos() - start;
  liveTextures_.insert(tex);
  return tex;
}

void GLES2Renderer::updateTexture(uint32_t tex, int w, int h, const uint8_t* rgba) {
  if (!ready_ || !liveTextures_.count(tex) || w <= 0 || h <= 0) return;
  flush();
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, tex);
  boundTexture_ = tex;
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

void GLES2Renderer::deleteTexture(uint32_t tex) {
  // Only names made in this context: a lost context's numbers may already
  // belong to restored textures.
  if (!liveTextures_.erase(tex)) return;
  flush();
  if (boundTexture_ == tex) boundTexture_ = 0;
  glDeleteTextures(1, &tex);
}

// --- Render targets --------------------------------------------------------------------
bool GLES2Renderer::createRenderTarget(RenderTarget& target, int w, int h) {
  target = {};
  uint32_t tex = createTexture(w, h, nullptr);
  if (!tex) return false;
  GLint previous = currentFramebuffer();
  GLuint fb = 0;
  glGenFramebuffers(1, &fb);
  glBindFramebuffer(GL_FRAMEBUFFER, fb);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
  bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (complete) {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, previous);
  if (!complete) {
    logError("gles2: render target %dx%d is incomplete", w, h);
    glDeleteFramebuffers(1, &fb);
    deleteTexture(tex);
    return false;
  }
  liveFramebuffers_.insert(fb);
  target = {fb, tex, w, h};
  return true;
}

void GLES2Renderer::deleteRenderTarget(RenderTarget& target) {
  if (liveFramebuffers_.erase(target.framebuffer)) {
    flush();
    glDeleteFramebuffers(1, &target.framebuffer);
  }
  deleteTexture(target.texture);
  target = {};
}

void GLES2Renderer::beginRenderTarget(const RenderTarget& target, const Rect& designViewport) {
  if (!ready_) return;
  flush();
  SavedTarget saved;
  saved.framebuffer = currentFramebuffer();
  glGetIntegerv(GL_VIEWPORT, saved.viewport);
  saved.projection = projection_;
  saved.viewRect = viewRect_;
  targetStack_.push_back(saved);
  // Drawing into a target may come between frames (from a touch): bind afresh.
  buffersBound_ = false;
  glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
  glViewport(0, 0, target.width, target.height);
  glEnable(GL_BLEND);
  setProjection(designViewport, true);
}

void GLES2Renderer::clearRenderTarget(const Color4F& c) {
  if (!ready_) return;
  flush();
  glClearColor(c.r, c.g, c.b, c.a);
  RasterTimer timer(stats_);
  glClear(GL_COLOR_BUFFER_BIT);
}

void GLES2Renderer::endRenderTarget() {
  if (!ready_ || targetStack_.empty()) return;
  flush();
  SavedTarget saved = targetStack_.back();
  targetStack_.pop_back();
  glBindFramebuffer(GL_FRAMEBUFFER, saved.framebuffer);
  glViewport(saved.viewport[0], saved.viewport[1], saved.viewport[2], saved.viewport[3]);
  projection_ = saved.projection;
  viewRect_ = saved.viewRect;
  ++projectionVersion_;
}

bool GLES2Renderer::readPixels(int framebuffer, int w, int h, bool flipRows, Image& out) {
  if (!ready_ || w <= 0 || h <= 0) return false;
  flush();
  while (glGetError() != GL_NO_ERROR) {
  }
  GLint previous = currentFramebuffer();
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  out.reset(w, h);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  {
    RasterTimer timer(stats_);
    ++stats_.readBacks;
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.pixels().data());
  }
  glBindFramebuffer(GL_FRAMEBUFFER, previous);
  if (flipRows) {
    // GL's row 0 is the bottom of the screen; images start at the top.
    const size_t row = static_cast<size_t>(w) * 4;
    std::vector<uint8_t> tmp(row);
    uint8_t* px = out.pixels().data();
    for (int y = 0; y < h / 2; ++y) {
      uint8_t* a = px + y * row;
      uint8_t* b = px + (h - 1 - y) * row;
      std::memcpy(tmp.data(), a, row);
      std::memcpy(a, b, row);
      std::memcpy(b, tmp.data(), row);
    }
  }
  return glGetError() == GL_NO_ERROR;
}

bool GLES2Renderer::readRenderTarget(const RenderTarget& target, Image& out) {
  if (!liveFramebuffers_.count(target.framebuffer)) return false;
  return readPixels(static_cast<int>(target.framebuffer), target.width, target.height, false, out);
}

bool GLES2Renderer::readFramebuffer(Image& out) {
  return readPixels(screenFramebuffer_, surfaceW_, surfaceH_, true, out);
}

}  // namespace eng
