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
  shapes_.clear();
  stored_.clear();
  targetTextures_.clear();
  targetStack_.clear();
  vertices_.clear();
  indices_.clear();
  frame_.clear();
  inFrame_ = false;
  shownValid_ = false;
  ++contentVersion_;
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
  blendEnabled_ = -1;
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
  shapes_.clear();
  stored_.clear();
  targetTextures_.clear();
  frame_.clear();
  inFrame_ = false;
  shownValid_ = false;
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
  blendEnabled_ = -1;
  targetStack_.clear();
  screenFramebuffer_ = currentFramebuffer();
  surfaceW_ = surfaceW;
  surfaceH_ = surfaceH;
  glViewport(0, 0, surfaceW, surfaceH);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_SCISSOR_TEST);
  setProjection(Rect(0, 0, design.width, design.height), false);
  if (restoring_) restoreStep();
  frameClear_ = clear;
  screenIncomplete_ = false;
  lastFrameSkipped_ = false;
  // The clear and the scene go out at the end of the frame (drawRecorded).
  frame_.clear();
  cleared_ = false;
  drewEarly_ = false;
  inFrame_ = true;
}

void GLES2Renderer::endFrame() {
  if (!inFrame_) {
    // No frame began (no GL): nothing was drawn.
    closeFrameStats();
    return;
  }
  inFrame_ = false;
  if (screenIncomplete_) {
    // A picture the scene draws is not back yet: the frame shows the clear
    // colour alone rather than a scene with holes.
    frame_.clear();
    vertices_.clear();
    indices_.clear();
    glClearColor(frameClear_.r, frameClear_.g, frameClear_.b, frameClear_.a);
    {
      RasterTimer timer(stats_);
      glClear(GL_COLOR_BUFFER_BIT);
    }
    shownValid_ = false;
    ++stats_.framesDrawn;
  } else if (skipsUnchanged_ && !drewEarly_ && shownValid_ && shownVersion_ == contentVersion_ &&
             shownW_ == surfaceW_ && shownH_ == surfaceH_ && shownFramebuffer_ == screenFramebuffer_ &&
             shownClear_ == frameClear_ && frame_.sameAs(shown_)) {
    // The picture in the framebuffer is what this frame would draw.
    frame_.clear();
    lastFrameSkipped_ = true;
    ++stats_.framesSkipped;
  } else {
    drawRecorded();
    shownValid_ = !drewEarly_;
    if (shownValid_) {
      std::swap(frame_, shown_);
      shownVersion_ = contentVersion_;
      shownW_ = surfaceW_;
      shownH_ = surfaceH_;
      shownFramebuffer_ = screenFramebuffer_;
      shownClear_ = frameClear_;
    }
    frame_.clear();
    ++stats_.framesDrawn;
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
  closeFrameStats();
}

// --- The screen's frame -------------------------------------------------------------
bool GLES2Renderer::ScreenFrame::sameAs(const ScreenFrame& o) const {
  return vertices.size() == o.vertices.size() && indices.size() == o.indices.size() && items == o.items &&
         (vertices.empty() || std::memcmp(vertices.data(), o.vertices.data(), vertices.size() * sizeof(Vertex)) == 0) &&
         (indices.empty() || std::memcmp(indices.data(), o.indices.data(), indices.size() * sizeof(uint16_t)) == 0);
}

bool GLES2Renderer::blendsAsOpaque(uint32_t texture, const BlendFunc& blend, const Vertex* vertices,
                                   int vertexCount) const {
  // "Over" with a source alpha of 1 keeps nothing of the destination.
  if (!(blend == BlendFunc::alphaNonPremultiplied() || blend == BlendFunc::alphaPremultiplied())) return false;
  for (int i = 0; i < vertexCount; ++i)
    if (vertices[i].a != 255) return false;
  if (texture == 0) return true;
  auto it = shapes_.find(texture);
  return it != shapes_.end() && it->second.opaque;
}

void GLES2Renderer::noteOpacity(uint32_t texture, int w, int h, const uint8_t* rgba) {
  if (!rgba || targetTextures_.count(texture) || w <= 0 || h <= 0) {
    shapes_.erase(texture);
    return;
  }
  shapes_[texture] = pictureShape(w, h, rgba);
}

namespace {

// A point of a quad at (s, t) of its sides (s along BL->BR, t along BL->TL).
Vertex lerpQuad(const Vertex* q, float s, float t) {
  Vertex v = q[0];
  v.x = q[0].x + s * (q[1].x - q[0].x) + t * (q[2].x - q[0].x);
  v.y = q[0].y + s * (q[1].y - q[0].y) + t * (q[2].y - q[0].y);
  v.u = q[0].u + s * (q[1].u - q[0].u) + t * (q[2].u - q[0].u);
  v.v = q[0].v + s * (q[1].v - q[0].v) + t * (q[2].v - q[0].v);
  return v;
}

void subQuad(const Vertex* q, float s0, float s1, float t0, float t1, Vertex* out) {
  out[0] = lerpQuad(q, s0, t0);
  out[1] = lerpQuad(q, s1, t0);
  out[2] = lerpQuad(q, s0, t1);
  out[3] = lerpQuad(q, s1, t1);
}

bool sameColour(const Vertex& a, const Vertex& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// A rectangle of the picture in one colour: u along BL->BR, v along BL->TL.
bool plainRectangle(const Vertex* q) {
  return q[0].u == q[2].u && q[1].u == q[3].u && q[0].v == q[1].v && q[2].v == q[3].v && q[0].u != q[1].u &&
         q[0].v != q[2].v && sameColour(q[0], q[1]) && sameColour(q[0], q[2]) && sameColour(q[0], q[3]);
}

// Where coordinates [a0, a1] fall on a side running from c0 to c1, as a part [p0, p1] of it.
void sideRange(float c0, float c1, float a0, float a1, float& p0, float& p1) {
  const float x = (a0 - c0) / (c1 - c0), y = (a1 - c0) / (c1 - c0);
  p0 = std::clamp(std::min(x, y), 0.0f, 1.0f);
  p1 = std::clamp(std::max(x, y), 0.0f, 1.0f);
}

}  // namespace

bool GLES2Renderer::recordShaped(uint32_t texture, const BlendFunc& blend, const Vertex* q) {
  auto found = shapes_.find(texture);
  if (found == shapes_.end() || !plainRectangle(q)) return false;
  const bool alongX = q[0].x != q[1].x && q[0].y == q[1].y && q[0].x == q[2].x && q[1].x == q[3].x &&
                      q[2].y == q[3].y;  // s runs along x, t along y
  const bool alongY = q[0].y != q[1].y && q[0].x == q[1].x && q[0].y == q[2].y && q[1].y == q[3].y &&
                      q[2].x == q[3].x;  // turned by a right angle
  if (!alongX && !alongY) return false;
  const Shape& shape = found->second;
  // Texel coordinates of the quad's sides.
  const float u0 = q[0].u * shape.w, u1 = q[1].u * shape.w, v0 = q[0].v * shape.h, v1 = q[2].v * shape.h;
  // With a source factor of source alpha a clear sample changes nothing:
  // what samples only clear pixels need not be drawn.
  struct Part {
    float s0, s1, t0, t1;
  };
  Part parts[32];
  int partCount = 0;
  Part bands[8] = {{0, 1, 0, 1}};
  int bandCount = 1;
  const bool clearIsNothing = blend.src == blend::kSrcAlpha;
  if (clearIsNothing) {
    // The bands of rows where something shows.
    bandCount = 0;
    for (int k = 0; k < shape.bandCount; ++k) {
      Part& p = bands[bandCount];
      sideRange(u0, u1, shape.bands[k][0], shape.bands[k][2], p.s0, p.s1);
      sideRange(v0, v1, shape.bands[k][1], shape.bands[k][3], p.t0, p.t1);
      if (p.s1 > p.s0 && p.t1 > p.t0) ++bandCount;
    }
    if (bandCount == 0) return true;  // nothing of it shows
  }
  Part h{};
  if (clearIsNothing && shape.hole[2] > shape.hole[0]) {
    sideRange(u0, u1, shape.hole[0], shape.hole[2], h.s0, h.s1);
    sideRange(v0, v1, shape.hole[1], shape.hole[3], h.t0, h.t1);
  }
  for (int k = 0; k < bandCount; ++k) {
    const Part& whole = bands[k];
    // Around a clear opening: up to four strips (above and below it, then
    // left and right of it).
    const Part in{std::max(h.s0, whole.s0), std::min(h.s1, whole.s1), std::max(h.t0, whole.t0),
                  std::min(h.t1, whole.t1)};
    if (in.s1 > in.s0 && in.t1 > in.t0) {
      const Part strips[4] = {{whole.s0, whole.s1, whole.t0, in.t0},
                              {whole.s0, whole.s1, in.t1, whole.t1},
                              {whole.s0, in.s0, in.t0, in.t1},
                              {in.s1, whole.s1, in.t0, in.t1}};
      for (const Part& p : strips)
        if (p.s1 > p.s0 && p.t1 > p.t0) parts[partCount++] = p;
    } else {
      parts[partCount++] = whole;
    }
  }
  const bool canBeOpaque =
      q[0].a == 255 && (blend == BlendFunc::alphaNonPremultiplied() || blend == BlendFunc::alphaPremultiplied());
  Part solid{0, 0, 0, 0};
  if (canBeOpaque && shape.solid[2] > shape.solid[0] && shape.solid[3] > shape.solid[1]) {
    sideRange(u0, u1, shape.solid[0], shape.solid[2], solid.s0, solid.s1);
    sideRange(v0, v1, shape.solid[1], shape.solid[3], solid.t0, solid.t1);
  }
  Vertex piece[4];
  auto add = [&](float a0, float a1, float b0, float b1, bool opaque) {
    if (a1 <= a0 || b1 <= b0) return;
    subQuad(q, a0, a1, b0, b1, piece);
    if (culls(piece)) return;
    record(texture, blend, piece, 4, nullptr, 0, true);
    frame_.items.back().opaque = opaque;
    frame_.items.back().trimmable = true;
  };
  for (int k = 0; k < partCount; ++k) {
    const Part& p = parts[k];
    const Part o{std::max(solid.s0, p.s0), std::min(solid.s1, p.s1), std::max(solid.t0, p.t0),
                 std::min(solid.t1, p.t1)};
    if (o.s1 <= o.s0 || o.t1 <= o.t0) {
      add(p.s0, p.s1, p.t0, p.t1, false);
      continue;
    }
    // The opaque part, and what is around it in up to four strips.
    add(o.s0, o.s1, o.t0, o.t1, true);
    add(p.s0, p.s1, p.t0, o.t0, false);
    add(p.s0, p.s1, o.t1, p.t1, false);
    add(p.s0, o.s0, o.t0, o.t1, false);
    add(o.s1, p.s1, o.t0, o.t1, false);
  }
  return true;
}

void GLES2Renderer::record(uint32_t texture, const BlendFunc& blend, const Vertex* v, int vertexCount,
                           const uint16_t* indices, int indexCount, bool quad) {
  FrameItem it;
  it.texture = texture;
  it.blend = blend;
  it.textured = texture != 0;
  it.opaque = blendsAsOpaque(texture, blend, v, vertexCount);
  it.quad = quad;
  it.firstVertex = static_cast<uint32_t>(frame_.vertices.size());
  it.vertexCount = static_cast<uint32_t>(vertexCount);
  it.firstIndex = static_cast<uint32_t>(frame_.indices.size());
  it.minX = it.maxX = v[0].x;
  it.minY = it.maxY = v[0].y;
  for (int i = 1; i < vertexCount; ++i) {
    it.minX = std::min(it.minX, v[i].x);
    it.maxX = std::max(it.maxX, v[i].x);
    it.minY = std::min(it.minY, v[i].y);
    it.maxY = std::max(it.maxY, v[i].y);
  }
  if (quad) {
    // Corners BL, BR, TL, TR; unrotated (or turned by a right angle), their
    // coordinates pair up exactly.
    it.rect = (v[0].x == v[2].x && v[1].x == v[3].x && v[0].y == v[1].y && v[2].y == v[3].y) ||
              (v[0].x == v[1].x && v[2].x == v[3].x && v[0].y == v[2].y && v[1].y == v[3].y);
    const Vertex* corners[4] = {&v[0], &v[1], &v[3], &v[2]};
    it.area = areaInView(corners, 4);
    frame_.indices.insert(frame_.indices.end(), kQuadIndices, kQuadIndices + 6);
    it.indexCount = 6;
  } else {
    const int whole = indexCount - indexCount % 3;
    for (int i = 0; i < whole; ++i) {
      // An index past the mesh's own vertices would read another mesh's.
      frame_.indices.push_back(indices[i] < vertexCount ? indices[i] : 0);
    }
    const uint16_t* local = frame_.indices.data() + it.firstIndex;
    for (int t = 0; t + 2 < whole; t += 3) {
      const Vertex* corners[3] = {&v[local[t]], &v[local[t + 1]], &v[local[t + 2]]};
      it.area += areaInView(corners, 3);
    }
    it.indexCount = static_cast<uint32_t>(whole);
  }
  frame_.vertices.insert(frame_.vertices.end(), v, v + vertexCount);
  frame_.items.push_back(it);
}

void GLES2Renderer::drawRecorded() {
  const size_t n = frame_.items.size();
  // From the top down: what an opaque rectangle drawn later covers wholly
  // is left out. The largest few rectangles are kept as covers.
  struct Cover {
    float x0, y0, x1, y1, area;
  };
  constexpr int kMaxCovers = 16;
  Cover covers[kMaxCovers];
  int coverCount = 0;
  bool screenCovered = false;
  covered_.assign(n, 0);
  for (size_t i = n; i-- > 0;) {
    const FrameItem& it = frame_.items[i];
    bool hidden = false;
    for (int c = 0; c < coverCount && !hidden; ++c)
      hidden = it.minX >= covers[c].x0 && it.maxX <= covers[c].x1 && it.minY >= covers[c].y0 && it.maxY <= covers[c].y1;
    if (hidden) {
      covered_[i] = 1;
      continue;
    }
    if (it.trimmable && coverCount > 0) {
      // A side under an opaque rectangle that spans it is cut off.
      float x0 = it.minX, x1 = it.maxX, y0 = it.minY, y1 = it.maxY;
      for (int pass = 0; pass < 2; ++pass)
        for (int c = 0; c < coverCount; ++c) {
          const Cover& k = covers[c];
          if (k.x0 <= x0 && k.x1 >= x1) {
            if (k.y0 <= y0 && k.y1 > y0) y0 = k.y1;
            if (k.y1 >= y1 && k.y0 < y1) y1 = k.y0;
          }
          if (k.y0 <= y0 && k.y1 >= y1) {
            if (k.x0 <= x0 && k.x1 > x0) x0 = k.x1;
            if (k.x1 >= x1 && k.x0 < x1) x1 = k.x0;
          }
        }
      if (x1 <= x0 || y1 <= y0) {
        covered_[i] = 1;
        continue;
      }
      if (x0 != it.minX || x1 != it.maxX || y0 != it.minY || y1 != it.maxY) {
        const Vertex* q = &frame_.vertices[it.firstVertex];
        float s0 = 0, s1 = 1, t0 = 0, t1 = 1;
        if (q[0].y == q[1].y) {
          sideRange(q[0].x, q[1].x, x0, x1, s0, s1);
          sideRange(q[0].y, q[2].y, y0, y1, t0, t1);
        } else {
          sideRange(q[0].y, q[1].y, y0, y1, s0, s1);
          sideRange(q[0].x, q[2].x, x0, x1, t0, t1);
        }
        if (trims_.size() < 4 * n) trims_.resize(4 * n);
        subQuad(q, s0, s1, t0, t1, &trims_[4 * i]);
        covered_[i] = 2;
      }
    }
    if (!it.opaque || !it.rect || it.area <= 0) continue;
    const Cover cover{it.minX, it.minY, it.maxX, it.maxY, it.area};
    if (coverCount < kMaxCovers) {
      covers[coverCount++] = cover;
    } else {
      Cover* smallest =
          std::min_element(covers, covers + kMaxCovers, [](const Cover& a, const Cover& b) { return a.area < b.area; });
      if (smallest->area < cover.area) *smallest = cover;
    }
    screenCovered = screenCovered || (cover.x0 <= viewRect_.minX() && cover.x1 >= viewRect_.maxX() &&
                                      cover.y0 <= viewRect_.minY() && cover.y1 >= viewRect_.maxY());
  }
  if (!cleared_) {
    cleared_ = true;
    // An opaque picture over the whole screen leaves nothing of the clear.
    if (!screenCovered) {
      glClearColor(frameClear_.r, frameClear_.g, frameClear_.b, frameClear_.a);
      RasterTimer timer(stats_);
      glClear(GL_COLOR_BUFFER_BIT);
    }
  }
  const float viewArea = std::max(viewRect_.size.width * viewRect_.size.height, 1.0f);
  for (size_t i = 0; i < n; ++i) {
    const FrameItem& it = frame_.items[i];
    stats_.submittedArea += it.area / viewArea;
    if (covered_[i] == 1) {
      if (it.quad) ++stats_.coveredQuads;
      continue;
    }
    // A quad cut under a cover is drawn from its cut corners.
    const bool cut = covered_[i] == 2;
    const Vertex* source = cut ? &trims_[4 * i] : &frame_.vertices[it.firstVertex];
    double share = it.area / viewArea;
    if (cut) {
      const Vertex* corners[4] = {&source[0], &source[1], &source[3], &source[2]};
      share = areaInView(corners, 4) / viewArea;
    }
    if (it.quad)
      ++stats_.quads;
    else
      stats_.triangles += static_cast<int>(it.indexCount / 3);
    stats_.drawnArea += share;
    if (!it.opaque) stats_.blendedArea += share;
    prepareBatch(it.texture, it.blend, static_cast<int>(it.vertexCount), it.opaque);
    const auto base = static_cast<uint16_t>(vertices_.size());
    appendVertices(it.texture, source, static_cast<int>(it.vertexCount));
    for (uint32_t k = 0; k < it.indexCount; ++k)
      indices_.push_back(static_cast<uint16_t>(base + frame_.indices[it.firstIndex + k]));
  }
  flush();
}

void GLES2Renderer::drawRecordedEarly() {
  if (!recording() || frame_.items.empty()) return;
  if (screenIncomplete_) {
    frame_.clear();  // the frame shows the clear colour alone anyway
    return;
  }
  drawRecorded();
  frame_.clear();
  drewEarly_ = true;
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
    texture->uploaded(uploadImage(texture->image()));
  }
  return texture->glName();
}

void GLES2Renderer::prepareBatch(uint32_t texture, const BlendFunc& blend, int vertexCount, bool opaque) {
  bool textured = texture != 0;
  if (!vertices_.empty() &&
      (texture != batchTexture_ || textured != batchTextured_ || opaque != batchOpaque_ ||
       (!opaque && !(blend == batchBlend_)) || vertices_.size() + vertexCount > kMaxBatchVertices)) {
    flush();
  }
  batchTexture_ = texture;
  batchTextured_ = textured;
  batchBlend_ = blend;
  batchOpaque_ = opaque;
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
    if (recording()) {
      if (!recordShaped(tex, blend, vertices + q * 4)) record(tex, blend, vertices + q * 4, 4, nullptr, 0, true);
      continue;
    }
    prepareBatch(tex, blend, 4);
    auto base = static_cast<uint16_t>(vertices_.size());
    appendVertices(tex, vertices + q * 4, 4);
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
  if (recording()) {
    record(tex, blend, vertices, vertexCount, indices, indexCount, false);
    return;
  }
  prepareBatch(tex, blend, vertexCount);
  auto base = static_cast<uint16_t>(vertices_.size());
  appendVertices(tex, vertices, vertexCount);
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
  if (batchOpaque_) {
    if (blendEnabled_ != 0) glDisable(GL_BLEND);
    blendEnabled_ = 0;
  } else {
    if (blendEnabled_ != 1) glEnable(GL_BLEND);
    blendEnabled_ = 1;
    applyBlend(batchBlend_);
  }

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
uint32_t GLES2Renderer::newTexture(int w, int h) {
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
  return tex;
}

uint32_t GLES2Renderer::createTexture(int w, int h, const uint8_t* rgba) {
  const uint32_t tex = newTexture(w, h);
  if (!tex) return 0;
  const int64_t start = threadCpuNanos();
  uploadPixels(tex, w, h, rgba);
  stats_.uploadNanos += threadCpuNanos() - start;
  liveTextures_.insert(tex);
  return tex;
}

uint32_t GLES2Renderer::uploadImage(const Image& image) {
  const UploadForm* form = image.uploadForm();
  if (!form) return createTexture(image.width(), image.height(), image.pixels().data());
  // Packed on the worker that decoded it: its shape seen there, its texels
  // ready as they go up.
  const uint32_t tex = newTexture(image.width(), image.height());
  if (!tex) return 0;
  const int64_t start = threadCpuNanos();
  shapes_[tex] = form->shape;
  uploadTexels(tex, form->layout, image.pixels().data());
  stats_.uploadNanos += threadCpuNanos() - start;
  liveTextures_.insert(tex);
  return tex;
}

void GLES2Renderer::updateTexture(uint32_t tex, int w, int h, const uint8_t* rgba) {
  if (!ready_ || !liveTextures_.count(tex) || w <= 0 || h <= 0) return;
  drawRecordedEarly();  // what is kept of the frame shows the old pixels
  flush();
  ++contentVersion_;
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, tex);
  boundTexture_ = tex;
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  uploadPixels(tex, w, h, rgba);
}

void GLES2Renderer::uploadPixels(uint32_t tex, int w, int h, const uint8_t* rgba) {
  noteOpacity(tex, w, h, rgba);
  auto found = shapes_.find(tex);
  if (!compactTextures_ || !rgba || found == shapes_.end()) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    Stored st;
    st.bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
    stored_[tex] = st;
    return;
  }
  const TexelLayout layout = packTexels(found->second, w, h, rgba, converted_);
  uploadTexels(tex, layout, layout.whole() ? rgba : converted_.data());
  // Keep big buffers from lingering between uploads.
  if (converted_.capacity() > (size_t(8) << 20)) std::vector<uint8_t>().swap(converted_);
}

void GLES2Renderer::uploadTexels(uint32_t tex, const TexelLayout& layout, const uint8_t* texels) {
  const int cw = layout.x1 - layout.x0, ch = layout.y1 - layout.y0;
  // GLES 2 takes the same format as internal format and as data format.
  GLenum format = GL_RGBA, type = GL_UNSIGNED_BYTE;
  switch (layout.format) {
    case TexelFormat::LA88:
      format = GL_LUMINANCE_ALPHA;
      break;
    case TexelFormat::RGBA4444:
      type = GL_UNSIGNED_SHORT_4_4_4_4;
      break;
    case TexelFormat::RGB565:
      format = GL_RGB;
      type = GL_UNSIGNED_SHORT_5_6_5;
      break;
    case TexelFormat::RGBA5551:
      type = GL_UNSIGNED_SHORT_5_5_5_1;
      break;
    case TexelFormat::RGBA8888:
      break;
  }
  glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), cw, ch, 0, format, type, texels);
  Stored st;
  st.bytes = layout.bytes();
  st.cropped = layout.cropped;
  st.su = layout.su, st.sv = layout.sv, st.ou = layout.ou, st.ov = layout.ov;
  stored_[tex] = st;
}

size_t GLES2Renderer::textureBytes(uint32_t tex, int w, int h) const {
  auto it = stored_.find(tex);
  return it != stored_.end() ? it->second.bytes : Renderer::textureBytes(tex, w, h);
}

void GLES2Renderer::appendVertices(uint32_t texture, const Vertex* v, int count) {
  const size_t first = vertices_.size();
  vertices_.insert(vertices_.end(), v, v + count);
  if (texture == 0) return;
  auto it = stored_.find(texture);
  if (it == stored_.end() || !it->second.cropped) return;
  const Stored& st = it->second;
  for (size_t i = first; i < vertices_.size(); ++i) {
    vertices_[i].u = vertices_[i].u * st.su + st.ou;
    vertices_[i].v = vertices_[i].v * st.sv + st.ov;
  }
}

void GLES2Renderer::deleteTexture(uint32_t tex) {
  // Only names made in this context: a lost context's numbers may already
  // belong to restored textures.
  if (!liveTextures_.erase(tex)) return;
  drawRecordedEarly();
  flush();
  // The name may be handed out again for other pixels.
  ++contentVersion_;
  shapes_.erase(tex);
  stored_.erase(tex);
  targetTextures_.erase(tex);
  if (boundTexture_ == tex) boundTexture_ = 0;
  glDeleteTextures(1, &tex);
}

// --- Render targets --------------------------------------------------------------------
bool GLES2Renderer::createRenderTarget(RenderTarget& target, int w, int h) {
  target = {};
  uint32_t tex = createTexture(w, h, nullptr);
  if (!tex) return false;
  targetTextures_.insert(tex);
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
  drawRecordedEarly();  // the frame so far shows the target as it was
  flush();
  ++contentVersion_;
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
  setProjection(designViewport, true);
}

void GLES2Renderer::clearRenderTarget(const Color4F& c) {
  if (!ready_) return;
  flush();
  ++contentVersion_;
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
  if (framebuffer == screenFramebuffer_) drawRecordedEarly();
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
