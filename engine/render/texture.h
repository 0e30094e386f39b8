// Textures and the texture cache. A texture keeps its picture's size even
// without a GPU (headless logic runs), so sprites have the right size.
// Every live texture is known to the registry so a context loss can re-upload it.
// A texture decoded from a picture file keeps no CPU copy once it is on the
// GPU: a context loss decodes the file again. Other textures (made from
// pixels) keep theirs.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/ref.h"
#include "engine/render/image.h"
#include "engine/render/image_budget.h"

namespace eng {

class Texture2D : public Ref {
 public:
  static Texture2D* createWithImage(const Image& image, const std::string& name);
  static Texture2D* createWithImage(Image&& image, const std::string& name);
  // A texture of a picture file: once uploaded it drops its CPU copy and
  // comes back from the file after a context loss.
  static Texture2D* createFromFile(Image&& image, const std::string& fileName);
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
  // CPU copy of the pixels: kept for re-uploads and pixel reads, except for a
  // picture file's texture that is on the GPU (then empty).
  const Image& image() const { return image_; }
  // Called by the renderer once it has uploaded the pixels itself.
  void uploaded(uint32_t glName);

  // Live textures (for context loss).
  static void reloadAll();
  static size_t liveCount();
  // What the live textures hold: bytes on the GPU and CPU copies of pixels.
  struct Residency {
    size_t textures = 0;
    size_t gpuBytes = 0;
    size_t cpuBytes = 0;
  };
  static Residency residency();

 private:
  Texture2D() = default;
  static Texture2D* make(Image&& image, const std::string& name, bool fromFile);
  void dropCopyIfReloadable();
  int width_ = 0, height_ = 0;
  bool fromFile_ = false;
  uint32_t glName_ = 0;
  std::string name_;
  Image image_;
  ImageBudget::Charge budget_;  // the decoded pixels, on the CPU or the GPU
};

class TextureCache {
 public:
  static TextureCache& instance();
  // The cached texture for a picture file, loading it on first use; null if
  // the file is missing or broken (logged once).
  Texture2D* addImage(const std::string& fileName);
  Texture2D* textureForKey(const std::string& fileName) const;
  // What removeAllTextures does with the pictures kept for a screen the game
  // comes back to (keepPicturesInUse): forgets them like every other, or has
  // them decoded again ahead of need on the loader's workers and held until
  // they are asked for (or everything decoded ahead is dropped), so coming
  // back decodes none of them on the main thread.
  enum class KeptPictures { Forget, DecodeAhead };
  // Drops the cache's references; textures still shown stay alive.
  void removeAllTextures(KeptPictures kept = KeptPictures::Forget);
  void removeTextureForKey(const std::string& fileName);
  // Drops the cache's reference to every texture nothing else holds (no
  // running scene shows it) and not kept below; returns how many went. The
  // director calls it after each scene change.
  size_t removeUnusedTextures();
  // The pictures in use now (by the running screen) stay cached after it
  // goes, until removeAllTextures: for a screen the game keeps coming back to.
  void keepPicturesInUse();
  // Has the pictures decoded on worker threads ahead of need (those not
  // cached yet); addImage then takes them instead of decoding.
  // `tag`: the scene generation asked in (decodes never taken are dropped
  // once the screen they were asked for has gone).
  void prefetch(const std::vector<std::string>& fileNames, uint64_t tag = 0);
  size_t size() const { return textures_.size(); }

 private:
  struct Entry {
    Texture2D* texture = nullptr;
    bool kept = false;  // by keepPicturesInUse
  };
  std::unordered_map<std::string, Entry> textures_;
};

}  // namespace eng
