#include "engine/render/texture.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "engine/core/file_utils.h"
#include "engine/core/log.h"
#include "engine/render/renderer.h"
#include "engine/scene/sprite.h"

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

uint32_t upload(const Image& image) {
  Renderer* r = Renderer::current();
  if (!r || image.empty()) return 0;
  return r->createTexture(image.width(), image.height(), image.pixels().data());
}

}  // namespace

Texture2D* Texture2D::make(Image&& image, const std::string& name, bool fromFile) {
  auto* t = new Texture2D();
  t->name_ = name;
  t->fromFile_ = fromFile;
  t->image_ = std::move(image);
  t->width_ = t->image_.width();
  t->height_ = t->image_.height();
  t->glName_ = upload(t->image_);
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
  if (glName_ != 0)
    if (Renderer* r = Renderer::current()) r->deleteTexture(glName_);
}

void Texture2D::update(const Image& image) {
  fromFile_ = false;  // no longer the file's pixels
  image_ = image;
  width_ = image.width();
  height_ = image.height();
  Renderer* r = Renderer::current();
  if (!r) return;
  if (glName_ != 0 && !image_.empty())
    r->updateTexture(glName_, width_, height_, image_.pixels().data());
  else if (glName_ == 0)
    glName_ = upload(image_);
}

void Texture2D::reload() {
  // The old GPU name died with the lost context: never delete it.
  glName_ = 0;
  if (fromFile_ && image_.empty()) {
    // Decoded again from its file; it was read fine before, so a failure now
    // (the file gone) leaves the texture blank with the warning it gives.
    Image again;
    if (!again.loadFile(name_) || again.width() != width_ || again.height() != height_) return;
    glName_ = upload(again);
    return;
  }
  glName_ = upload(image_);
  dropCopyIfReloadable();
}

void Texture2D::reloadAll() {
  for (Texture2D* t : liveTextures()) t->reload();
}

size_t Texture2D::liveCount() { return liveTextures().size(); }

Texture2D::Residency Texture2D::residency() {
  Residency r;
  for (const Texture2D* t : liveTextures()) {
    ++r.textures;
    if (t->glName_ != 0) r.gpuBytes += size_t(t->width_) * size_t(t->height_) * 4;
    r.cpuBytes += t->image_.pixels().size();
  }
  return r;
}

TextureCache& TextureCache::instance() {
  static TextureCache* cache = new TextureCache();
  return *cache;
}

Texture2D* TextureCache::addImage(const std::string& fileName) {
  if (Texture2D* t = textureForKey(fileName)) return t;
  if (fileName.empty() || brokenPictures().count(fileName)) return nullptr;
  auto data = FileUtils::instance().getData(fileName);  // logs a missing file once
  if (!data) return nullptr;
  Image img;
  if (!img.decodePNG(data->data(), data->size(), fileName)) {
    brokenPictures().insert(fileName);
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

void TextureCache::removeAllTextures() {
  auto textures = std::move(textures_);
  textures_.clear();
  brokenPictures().clear();
  for (auto& [name, e] : textures) e.texture->release();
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

void TextureCache::keepPicturesOf(const Node* tree) {
  if (!tree) return;
  if (const auto* sprite = dynamic_cast<const Sprite*>(tree))
    if (Texture2D* t = sprite->getTexture())
      if (auto it = textures_.find(t->name()); it != textures_.end() && it->second.texture == t) it->second.kept = true;
  for (const Node* child : tree->getChildren()) keepPicturesOf(child);
}

void TextureCache::removeTextureForKey(const std::string& fileName) {
  auto it = textures_.find(fileName);
  if (it == textures_.end()) return;
  Texture2D* t = it->second.texture;
  textures_.erase(it);
  t->release();
}

}  // namespace eng
