// Textures and the texture cache. A texture keeps its picture's size even
// without a GPU (headless logic runs), so sprites have the right size.
// Every live texture is known to the registry so a context loss can re-upload it.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>

#include "engine/core/ref.h"
#include "engine/render/image.h"
#include "engine/render/image_budget.h"

namespace eng {

class Texture2D : public Ref {
 public:
  static Texture2D* createWithImage(const Image& image, const std::string& name);
  // Empty texture of a size (render textures).
  static Texture2D* createEmpty(int w, int h, const std::string& name);
  ~Texture2D() override;

  int width() const { return width_; }
  int height() const { return height_; }
  const std::string& name() const { return name_; }
  uint32_t glName() const { return glName_; }
  void setGLName(uint32_t n) { glName_ = n; }
  bool premultipliedAlpha() const { return false; }
  // Replaces the pixels (and re-uploads).
  void update(const Image& image);
  // Re-uploads after a context loss.
  void reload();
  // CPU copy of the pixels, kept for re-uploads and pixel reads.
  const Image& image() const { return image_; }

  // Live textures (for context loss).
  static void reloadAll();
  static size_t liveCount();

 private:
  Texture2D() = default;
  int width_ = 0, height_ = 0;
  uint32_t glName_ = 0;
  std::string name_;
  Image image_;
  ImageBudget::Charge budget_;  // the decoded pixels of image_
};

class TextureCache {
 public:
  static TextureCache& instance();
  // The cached texture for a picture file, loading it on first use; null if
  // the file is missing or broken (logged once).
  Texture2D* addImage(const std::string& fileName);
  Texture2D* textureForKey(const std::string& fileName) const;
  // Drops the cache's references; textures still shown stay alive.
  void removeAllTextures();
  void removeTextureForKey(const std::string& fileName);
  size_t size() const { return textures_.size(); }

 private:
  std::unordered_map<std::string, Texture2D*> textures_;
};

}  // namespace eng
