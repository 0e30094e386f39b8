#include "engine/render/texture.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "engine/core/file_utils.h"
#include "engine/core/log.h"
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

uint32_t upload(const Image& image) {
  Renderer* r = Renderer::current();
  if (!r || image.empty()) return 0;
  return r->createTexture(image.width(), image.height(), image.pixels().data());
}

}  // namespace

Texture2D* Texture2D::createWithImage(const Image& image, const std::string& name) {
  auto* t = new Texture2D();
  t->name_ = name;
  t->image_ = image;
  t->width_ = image.width();
  t->height_ = image.height();
  t->budget_.set(t->image_.pixels().size());
  t->glName_ = upload(t->image_);
  liveTextures().push_back(t);
  t->autorelease();
  return t;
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

void Texture2D::reload() {
  // The old GPU name died with the lost context: never delete it.
  glName_ = upload(image_);
}

void Texture2D::reloadAll() {
  for (Texture2D* t : liveTextures()) t->reload();
}

size_t Texture2D::liveCount() { return liveTextures().size(); }

TextureCache& TextureCache::instance() {
  static TextureCache* cache = [] {
    auto* c = new TextureCache();
    // Short of picture budget, pictures only the cache holds are let go.
    ImageBudget::setReclaimer([c] {
      for (auto it = c->textures_.begin(); it != c->textures_.end();)
        if (it->second->referenceCount() == 1) {
          it->second->release();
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
  auto data = FileUtils::instance().getData(fileName);  // logs a missing file once
  if (!data) return nullptr;
  Image img;
  if (!img.decodePNG(data->data(), data->size(), fileName)) {
    brokenPictures().insert(fileName);
    return nullptr;
  }
  Texture2D* t = Texture2D::createWithImage(img, fileName);
  t->retain();
  textures_[fileName] = t;
  return t;
}

Texture2D* TextureCache::textureForKey(const std::string& fileName) const {
  auto it = textures_.find(fileName);
  return it == textures_.end() ? nullptr : it->second;
}

void TextureCache::removeAllTextures() {
  auto textures = std::move(textures_);
  textures_.clear();
  brokenPictures().clear();
  for (auto& [name, t] : textures) t->release();
}

void TextureCache::removeTextureForKey(const std::string& fileName) {
  auto it = textures_.find(fileName);
  if (it == textures_.end()) return;
  Texture2D* t = it->second;
  textures_.erase(it);
  t->release();
}

}  // namespace eng
