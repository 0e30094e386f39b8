#include "engine/scene/render_texture.h"

#include <algorithm>
#include <future>
#include <memory>
#include <system_error>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/core/file_utils.h"
#include "engine/core/log.h"
#include "engine/director/director.h"
#include "engine/render/texture.h"
#include "engine/scene/sprite.h"

namespace eng {

namespace {

// Live render textures, for restoring after a context loss.
std::unordered_set<RenderTexture*>& liveRenderTextures() {
  static std::unordered_set<RenderTexture*> all;
  return all;
}

size_t& lostTargets() {
  static size_t lost = 0;
  return lost;
}

uint8_t toByte(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

// Premultiplied pixels to straight alpha.
Image unpremultiplied(Image img) {
  auto& p = img.pixels();
  for (size_t i = 0; i + 3 < p.size(); i += 4) {
    unsigned a = p[i + 3];
    if (a == 0 || a == 255) continue;
    for (int k = 0; k < 3; ++k) p[i + k] = static_cast<uint8_t>(std::min(255u, (p[i + k] * 255u + a / 2) / a));
  }
  return img;
}

struct Written {
  bool ok = false;
  std::vector<std::string> warnings;  // in the order a save on the main thread logs them
};

// Encodes and writes premultiplied pixels; touches nothing but its arguments
// and the file, so it may run on any thread.
Written writePicture(Image pixels, const std::string& path, Image::Format format) {
  Written w;
  Image::WarningCapture capture;
  // JPEG has no alpha: the premultiplied pixels are the picture over black.
  w.ok = format == Image::Format::PNG ? unpremultiplied(std::move(pixels)).savePNG(path) : pixels.saveJPEG(path);
  w.warnings = capture.take();
  if (!w.ok) w.warnings.push_back("render texture: could not write " + path);
  return w;
}

Written refusedSave(const std::string& fileName) {
  return {false, {"render texture: cannot save as \"" + fileName + "\" (no writable path for it)"}};
}

// On the main thread, once the save is over: its warnings, then the file
// known as written.
void reportSave(const Written& w, const std::string& path) {
  for (const std::string& warning : w.warnings) logWarn("%s", warning.c_str());
  if (w.ok) FileUtils::instance().notifyFileWritten(path);
}

}  // namespace

RenderTexture* RenderTexture::create(int width, int height) {
  return createAutoreleasedBy<RenderTexture>(&RenderTexture::initWithSize, width, height);
}

bool RenderTexture::initWithSize(int width, int height) {
  if (width <= 0 || height <= 0 || width > Image::kMaxSide || height > Image::kMaxSide) {
    logWarn("render texture: refused size %dx%d", width, height);
    return false;
  }
  width_ = width;
  height_ = height;
  pixels_.reset(width, height);
  // The texture's own blank picture is moved in, not copied: a full-screen
  // target is megabytes of it.
  Image blank;
  blank.reset(width, height);
  texture_ = Texture2D::createWithImage(std::move(blank), "render-texture");
  if (!texture_) return false;
  texture_->retain();
  texture_->setRestoredByOwner();
  // The GPU target is made when something is first drawn into it: a blank
  // target shows nothing and needs no GPU memory.

  // The picture is shown by a sprite centred on the node; its content is
  // premultiplied (drawn with source-alpha blending into a cleared target).
  sprite_ = Sprite::createWithTexture(texture_);
  if (!sprite_) return false;
  sprite_->setBlendFunc(BlendFunc::alphaPremultiplied());
  sprite_->setPosition(width * 0.5f, height * 0.5f);
  setContentSize(Size(static_cast<float>(width), static_cast<float>(height)));
  addChild(sprite_);
  liveRenderTextures().insert(this);
  return true;
}

RenderTexture::~RenderTexture() {
  liveRenderTextures().erase(this);
  if (lost_) --lostTargets();
  if (drawing_) end();
  if (texture_) {
    texture_->setGLName(0);  // the target owns the GL texture
    if (Renderer* r = Renderer::current()) r->deleteRenderTarget(target_);
    texture_->release();
  }
}

void RenderTexture::ensureTarget(Renderer& renderer) {
  if (target_.framebuffer != 0 || renderer.isNull()) return;
  const bool restoring = std::exchange(lost_, false);
  if (restoring) --lostTargets();
  if (!renderer.createRenderTarget(target_, width_, height_)) {
    logWarn("render texture: no GPU target of %dx%d", width_, height_);
    return;
  }
  attachTargetTexture(renderer);
  if (restoring) renderer.updateTexture(target_.texture, width_, height_, pixels_.pixels().data());
}

void RenderTexture::attachTargetTexture(Renderer& renderer) {
  // A texture uploaded for the empty picture is replaced by the target's own.
  if (texture_->glName() != 0 && texture_->glName() != target_.texture) renderer.deleteTexture(texture_->glName());
  texture_->setGLName(target_.texture);
}

// --- Drawing into the target ---------------------------------------------------------
void RenderTexture::begin() {
  Renderer* r = Renderer::current();
  if (drawing_ || !r) return;
  ensureTarget(*r);
  if (!r->isNull() && target_.framebuffer == 0) return;  // no target: never draw on the screen instead
  r->beginRenderTarget(target_, Rect(0, 0, static_cast<float>(width_), static_cast<float>(height_)));
  drawing_ = true;
  drawingWith_ = r;
}

void RenderTexture::beginWithClear(float r, float g, float b, float a) {
  begin();
  clear(r, g, b, a);
}

void RenderTexture::clear(float r, float g, float b, float a) {
  bool wasDrawing = drawing_;
  if (!wasDrawing) begin();
  if (!drawing_) return;
  // The target holds premultiplied colour.
  Color4F c{r * a, g * a, b * a, a};
  drawingWith_->clearRenderTarget(c);
  // A cleared target is one known colour: the CPU copy follows without a read.
  const uint8_t px[4] = {toByte(c.r), toByte(c.g), toByte(c.b), toByte(c.a)};
  auto& p = pixels_.pixels();
  if (px[0] == px[1] && px[1] == px[2] && px[2] == px[3])
    std::fill(p.begin(), p.end(), px[0]);  // one byte value (transparent, white): a plain fill
  else
    for (size_t i = 0; i < p.size(); i += 4) std::copy(px, px + 4, p.begin() + static_cast<long>(i));
  gpuAhead_ = false;
  blank_ = c.a <= 0;
  if (!wasDrawing) end();
}

void RenderTexture::drawNode(Node* node) {
  if (!drawing_ || !node) return;
  // The target's pixels are the texture's own space: its content space when
  // it stands in a tree (so a shrunk or moved screen above both is not
  // applied twice), world space for a free-standing target (a picture of the
  // running scene).
  AffineTransform parentWorld = node->getParent() ? node->getParent()->nodeToWorldTransform() : AffineTransform();
  if (getParent()) parentWorld = worldToNodeTransform() * parentWorld;
  node->visit(*drawingWith_, parentWorld);
  blank_ = false;
  if (!drawingWith_->isNull()) gpuAhead_ = true;
}

void RenderTexture::end() {
  if (!drawing_) return;
  Renderer* r = drawingWith_;
  drawing_ = false;
  drawingWith_ = nullptr;
  // What was drawn stays on the GPU: it is read back only when it is wanted
  // (saved, or kept before a context loss), never per stroke.
  r->endRenderTarget();
}

void RenderTexture::keepPixels() const {
  if (!gpuAhead_ || drawing_) return;
  Renderer* r = Renderer::current();
  Image copy;
  if (r && r->readRenderTarget(target_, copy)) pixels_ = std::move(copy);
  gpuAhead_ = false;
}

void RenderTexture::keepAllPixels() {
  for (RenderTexture* rt : liveRenderTextures()) rt->keepPixels();
}

void RenderTexture::visit(Renderer& renderer, const AffineTransform& parentWorld) {
  // A target cannot show itself while it is being drawn into.
  if (drawing_) return;
  // A blank target with nothing else under it shows nothing.
  if (blank_ && children_.size() == 1 && children_[0] == sprite_) return;
  Node::visit(renderer, parentWorld);
}

// --- Pictures out ------------------------------------------------------------------------
Image RenderTexture::newImage() const {
  keepPixels();
  return unpremultiplied(pixels_);
}

bool RenderTexture::saveToFile(const std::string& fileName, Image::Format format) {
  const std::string path = FileUtils::instance().writablePathFor(fileName);
  Written w;
  if (path.empty()) {
    w = refusedSave(fileName);
  } else {
    if (drawing_) end();
    keepPixels();
    w = writePicture(pixels_, path, format);
  }
  reportSave(w, path);
  return w.ok;
}

void RenderTexture::saveToFileLater(const std::string& fileName, Image::Format format,
                                    std::function<void(bool saved)> done) {
  const FileUtils& files = FileUtils::instance();
  std::string path = files.writablePathFor(fileName);
  std::shared_future<Written> written;
  if (path.empty()) {
    std::promise<Written> refused;
    refused.set_value(refusedSave(fileName));
    written = refused.get_future().share();
  } else {
    if (drawing_) end();
    // GL, so here on the main thread: newer strokes on the GPU are read
    // straight into the worker's pixels (the copy kept for a context loss
    // stays as it was, the GPU still ahead of it); otherwise the worker gets
    // a copy of that one.
    Image pixels;
    Renderer* r = Renderer::current();
    if (!gpuAhead_ || !r || !r->readRenderTarget(target_, pixels)) {
      keepPixels();
      pixels = pixels_;
    }
    auto job = std::make_shared<Image>(std::move(pixels));
    try {
      written = std::async(std::launch::async, [job, path, format] {
                  return writePicture(std::move(*job), path, format);
                }).share();
    } catch (const std::system_error&) {
      // No thread to be had: written here and now instead.
      std::promise<Written> now;
      now.set_value(writePicture(std::move(*job), path, format));
      written = now.get_future().share();
    }
  }
  // Tasks run at the end of a frame; one queued from there runs at the end
  // of the frame after. A task dropped unrun (the director reset) still
  // waits for its worker as the future goes.
  auto finish = [written, path, done = std::move(done)] {
    const Written& w = written.get();
    reportSave(w, path);
    if (done) done(w.ok);
  };
  Director::instance().runOnMainThread(
      [finish = std::move(finish)]() mutable { Director::instance().runOnMainThread(std::move(finish)); });
}

// --- Context loss ------------------------------------------------------------------------
void RenderTexture::contextLost() {
  for (RenderTexture* rt : liveRenderTextures()) {
    rt->target_ = {};
    rt->gpuAhead_ = false;  // whatever the lost target held, the copy is what is left
    rt->drawing_ = false;
    rt->drawingWith_ = nullptr;
    if (!rt->lost_) ++lostTargets();
    rt->lost_ = true;
  }
}

size_t RenderTexture::restoreLost(size_t byteBudget, size_t used) {
  Renderer* r = Renderer::current();
  if (!r || r->isNull() || lostTargets() == 0) return used;
  for (RenderTexture* rt : liveRenderTextures()) {
    if (used >= byteBudget) break;
    if (!rt->lost_) continue;
    const size_t bytes = rt->pixels_.pixels().size();
    if (!fitsUploadBudget(used, bytes, byteBudget)) continue;
    rt->ensureTarget(*r);
    used += bytes;
  }
  return used;
}

size_t RenderTexture::lostCount() { return lostTargets(); }

}  // namespace eng
