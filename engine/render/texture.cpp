#include "engine/render/texture.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "engine/core/file_utils.h"
#include "engine/core/log.h"
#include "engine/render/picture_loader.h"
#include "engine/render/renderer.h"

namespace eng {
namespace {

std::vector<Texture2D*>& liveTextures() {
  static std::vector<Texture2D*>* live = new std::vector<Texture2D*>();
  return *live;
}

// Broken pictures are reported once and not decoded again.
std::unordered_set<std::string>& brokenPictures() {
  static auto* broken = new std::unordered_set<std::string>();
  return *broken;
}

// A picture file's pixels: decoded ahead by the loader, or now. Warnings
// from a decode ahead are logged here, as a decode now would log them.
bool decodePicture(const std::string& fileName, Image& out) {
  if (std::optional<PictureLoader::Result> ahead = PictureLoader::instance().take(fileName)) {
    for (const std::string& w : ahead->warnings) logWarn("%s", w.c_str());
    if (ahead->ok) out = std::move(ahead->image);
    return ahead->ok;
  }
  auto data = FileUtils::instance().getData(fileName);  // logs a missing file once
  return data && out.decodePNG(data->data(), data->size(), fileName);
}

// Queues a picture file for the loader when it exists (a missing one is
// left to be reported when it is asked for); `first`: ahead of the others
// and never dropped untaken.
void queuePicture(const std::string& fileName, uint64_t tag, bool first = false) {
  // Asked again: only its tag changes (no second read of a package's bytes).
  if (PictureLoader::instance().has(fileName)) {
    PictureLoader::instance().prefetch(fileName, {}, tag, first);
    return;
  }
  const FileUtils& files = FileUtils::instance();
  if (!files.isFileExist(fileName)) return;
  if (std::string path = files.fullPathForFilename(fileName); !path.empty()) {
    PictureLoader::instance().prefetch(fileName, path, tag, first);
  } else if (auto data = files.getData(fileName)) {
    // Not a file (inside the application package): read here, decoded there.
    PictureLoader::instance().prefetchBytes(fileName, std::move(*data), tag, first);
  }
}

size_t& lostTextures() {
  static size_t lost = 0;
  return lost;
}

uint64_t& texturesMade() {
  static uint64_t made = 0;
  return made;
}

uint32_t upload(const Image& image) {
  Renderer* r = Renderer::current();
  if (!r || image.empty()) return 0;
  return r->createTexture(image.width(), image.height(), image.pixels().data());
}

}  // namespace

Texture2D* Texture2D::make(Image&& image, const std::string& name, bool fromFile) {
  auto* t = new Texture2D();
  ++texturesMade();
  t->name_ = name;
  t->fromFile_ = fromFile;
  t->image_ = std::move(image);
  t->width_ = t->image_.width();
  t->height_ = t->image_.height();
  // Charged for as long as the picture is resident, on the CPU or the GPU.
  t->budget_.set(size_t(t->width_) * size_t(t->height_) * 4);
  // A renderer that uploads on first draw gets pictures never shown (hidden
  // until a tool is picked) only when they are shown.
  Renderer* r = Renderer::current();
  if (!r || !r->uploadsOnFirstDraw()) t->glName_ = upload(t->image_);
  t->dropCopyIfReloadable();
  liveTextures().push_back(t);
  t->autorelease();
  return t;
}

Texture2D* Texture2D::createWithImage(const Image& image, const std::string& name) {
  return make(Image(image), name, false);
}

Texture2D* Texture2D::createWithImage(Image&& image, const std::string& name) {
  return make(std::move(image), name, false);
}

Texture2D* Texture2D::createFromFile(Image&& image, const std::string& fileName) {
  return make(std::move(image), fileName, true);
}

void Texture2D::dropCopyIfReloadable() {
  if (fromFile_ && glName_ != 0) image_ = Image();
}

void Texture2D::uploaded(uint32_t glName) {
  glName_ = glName;
  dropCopyIfReloadable();
}

Texture2D* Texture2D::createEmpty(int w, int h, const std::string& name) {
  Image img;
  img.reset(w, h);
  return createWithImage(img, name);
}

Texture2D::~Texture2D() {
  auto& live = liveTextures();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  if (lost_) {
    setLost(false);
    // Its decode is of no use now unless another lost texture of the file waits for it.
    if (fromFile_ && std::none_of(live.begin(), live.end(),
                                  [this](const Texture2D* t) { return t->lost_ && t->fromFile_ && t->name_ == name_; }))
      PictureLoader::instance().forget(name_);
  }
  if (glName_ != 0)
    if (Renderer* r = Renderer::current()) r->deleteTexture(glName_);
}

void Texture2D::setGLName(uint32_t n) {
  glName_ = n;
  if (n != 0) setLost(false);
}

void Texture2D::setLost(bool lost) {
  if (lost == lost_) return;
  lost_ = lost;
  wanted_ = false;
  lostTextures() += lost ? 1 : size_t(-1);
}

void Texture2D::update(const Image& image) {
  setLost(false);     // the new pixels replace the lost ones
  fromFile_ = false;  // no longer the file's pixels
  image_ = image;
  budget_.set(image_.pixels().size());
  width_ = image.width();
  height_ = image.height();
  Renderer* r = Renderer::current();
  if (!r) return;
  if (glName_ != 0 && !image_.empty())
    r->updateTexture(glName_, width_, height_, image_.pixels().data());
  else if (glName_ == 0)
    glName_ = upload(image_);
}

// --- Context loss ---------------------------------------------------------------------
void Texture2D::contextLost() {
  auto& live = liveTextures();
  for (Texture2D* t : live) {
    // The old GPU name died with the lost context: never delete it.
    if (t->glName_ == 0) continue;  // never uploaded (or still lost)
    t->glName_ = 0;
    t->setLost(true);
  }
  // Queued first, in reverse so the oldest (backgrounds, mostly) come first.
  for (auto it = live.rbegin(); it != live.rend(); ++it) {
    Texture2D* t = *it;
    if (t->lost_ && !t->restoredByOwner_ && t->fromFile_ && t->image_.empty()) queuePicture(t->name_, 0, true);
  }
}

bool Texture2D::restore(bool wait) {
  if (fromFile_ && image_.empty()) {
    PictureLoader& loader = PictureLoader::instance();
    if (!loader.isReady(name_)) {
      // Taken meanwhile by another texture of the same file (or never
      // queued): queued again; a file that is gone is decoded below and fails.
      if (!loader.has(name_)) queuePicture(name_, 0, true);
      if (loader.has(name_)) {
        if (!wait) return false;
        loader.waitFor(name_);
      }
    }
    // It was read fine before, so a failure now (the file gone, changed)
    // leaves the texture blank with the warning it gives.
    Image again;
    const bool ok = decodePicture(name_, again) && again.width() == width_ && again.height() == height_;
    setLost(false);
    if (ok) glName_ = upload(again);
    return true;
  }
  setLost(false);
  glName_ = upload(image_);
  dropCopyIfReloadable();
  return true;
}

void Texture2D::restoreNow() {
  if (lost_ && !restoredByOwner_) restore(true);
}

size_t Texture2D::restoreLost(size_t byteBudget, bool wait) {
  size_t used = 0;
  for (bool wantedPass : {true, false}) {
    if (lostTextures() == 0) break;
    for (Texture2D* t : liveTextures()) {
      if (used >= byteBudget) return used;
      if (!t->lost_ || t->restoredByOwner_ || t->wanted_ != wantedPass) continue;
      const size_t bytes = size_t(t->width_) * size_t(t->height_) * 4;
      if (!fitsUploadBudget(used, bytes, byteBudget)) continue;
      if (t->restore(wait)) used += bytes;
    }
  }
  return used;
}

size_t Texture2D::lostCount() { return lostTextures(); }

size_t Texture2D::uploadAhead(size_t byteBudget) {
  size_t used = 0;
  for (Texture2D* t : liveTextures()) {
    if (used >= byteBudget) break;
    if (t->glName_ != 0 || t->lost_ || t->restoredByOwner_ || t->image_.empty()) continue;
    const size_t bytes = t->image_.pixels().size();
    if (!fitsUploadBudget(used, bytes, byteBudget)) continue;
    t->glName_ = upload(t->image_);
    if (t->glName_ == 0) continue;  // refused (too big for the GPU): drawn as before
    t->dropCopyIfReloadable();
    used += bytes;
  }
  return used;
}

uint64_t Texture2D::madeCount() { return texturesMade(); }

size_t Texture2D::liveCount() { return liveTextures().size(); }

Texture2D::Residency Texture2D::residency() {
  Residency r;
  const Renderer* renderer = Renderer::current();
  for (const Texture2D* t : liveTextures()) {
    ++r.textures;
    if (t->glName_ != 0)
      r.gpuBytes += renderer ? renderer->textureBytes(t->glName_, t->width_, t->height_)
                             : size_t(t->width_) * size_t(t->height_) * 4;
    r.cpuBytes += t->image_.pixels().size();
  }
  return r;
}

TextureCache& TextureCache::instance() {
  static TextureCache* cache = [] {
    auto* c = new TextureCache();
    // Short of picture budget, pictures only the cache holds are let go.
    ImageBudget::setReclaimer([c] {
      for (auto it = c->textures_.begin(); it != c->textures_.end();)
        if (it->second.texture->referenceCount() == 1) {
          it->second.texture->release();
          it = c->textures_.erase(it);
        } else {
          ++it;
        }
    });
    return c;
  }();
  return *cache;
}

Texture2D* TextureCache::addImage(const std::string& fileName) {
  if (Texture2D* t = textureForKey(fileName)) {
    // Held until the frame ends, so letting go of unused pictures never
    // frees one a caller was just given.
    t->retain();
    t->autorelease();
    return t;
  }
  if (fileName.empty() || brokenPictures().count(fileName)) return nullptr;
  Image img;
  if (!decodePicture(fileName, img)) {
    if (FileUtils::instance().isFileExist(fileName)) brokenPictures().insert(fileName);
    return nullptr;
  }
  Texture2D* t = Texture2D::createFromFile(std::move(img), fileName);
  t->retain();
  textures_[fileName] = {t, false};
  return t;
}

Texture2D* TextureCache::textureForKey(const std::string& fileName) const {
  auto it = textures_.find(fileName);
  return it == textures_.end() ? nullptr : it->second.texture;
}

namespace {
// Tag of the kept pictures decoded again ahead: past every scene generation,
// they wait through the scene changes until the screen comes back.
constexpr uint64_t kUntilAskedFor = UINT64_MAX;
}  // namespace

void TextureCache::removeAllTextures(KeptPictures kept) {
  // Kept pictures already decoded again (a second emptying before the
  // return) stay when they would be queued again.
  PictureLoader::instance().dropUntaken(kept == KeptPictures::DecodeAhead ? kUntilAskedFor - 1 : UINT64_MAX);
  auto textures = std::move(textures_);
  textures_.clear();
  brokenPictures().clear();
  // Only those this frees: a kept texture something else still holds (a
  // skeleton's atlas page) comes back through its holder.
  std::vector<std::string> again;
  for (auto& [name, e] : textures) {
    if (e.kept && kept == KeptPictures::DecodeAhead && e.texture->referenceCount() == 1) again.push_back(name);
    e.texture->release();
  }
  // They go only when everything decoded ahead is dropped.
  if (!again.empty()) prefetch(again, kUntilAskedFor);
}

void TextureCache::prefetch(const std::vector<std::string>& fileNames, uint64_t tag) {
  for (const std::string& name : fileNames)
    if (!name.empty() && !textures_.count(name) && !brokenPictures().count(name)) queuePicture(name, tag);
}

size_t TextureCache::removeUnusedTextures() {
  size_t removed = 0;
  for (auto it = textures_.begin(); it != textures_.end();) {
    Entry& e = it->second;
    if (e.texture->referenceCount() == 1 && !e.kept) {
      e.texture->release();
      it = textures_.erase(it);
      ++removed;
    } else {
      ++it;
    }
  }
  return removed;
}

void TextureCache::keepPicturesInUse() {
  for (auto& [name, e] : textures_)
    if (e.texture->referenceCount() > 1) e.kept = true;
}

void TextureCache::keep(const std::string& fileName) {
  if (auto it = textures_.find(fileName); it != textures_.end()) it->second.kept = true;
}

void TextureCache::removeTextureForKey(const std::string& fileName) {
  auto it = textures_.find(fileName);
  if (it == textures_.end()) return;
  Texture2D* t = it->second.texture;
  textures_.erase(it);
  t->release();
}

}  // namespace eng
