// Textures and the texture cache. A texture keeps its picture's size even
// without a GPU (headless logic runs), so sprites have the right size.
// Every live texture is known to the registry so a context loss can re-upload it.
// A texture decoded from a picture file keeps no CPU copy once it is on the
// GPU: a context loss decodes the file again. Other textures (made from
// pixels) keep theirs.
//
// A context loss never re-uploads everything in one frame: the textures that
// were on the GPU are only marked lost (GL name 0), picture files are queued
// on the picture loader's workers, and the renderer brings them back a few
// megabytes a frame, the ones the screen draws first.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/ref.h"
#include "engine/render/image.h"
#include "engine/render/image_budget.h"

namespace eng {

// The uploads a frame may make (a context loss's restores, pictures sent up
// ahead): `bytes` more fit after `used` within `budget`, or as the frame's
// first upload even when larger (a picture bigger than the budget).
inline bool fitsUploadBudget(size_t used, size_t bytes, size_t budget) { return used == 0 || used + bytes <= budget; }

class Texture2D : public Ref {
 public:
  // Where a texture is in its life. Only OnGpu has a GL name.
  enum class State {
    Unsent,   // pixels on the CPU only: no GPU yet, or sent up ahead or on first draw
    OnGpu,    // uploaded (a picture file's CPU copy then dropped)
    Lost,     // was on the GPU when the context died: draws nothing until it is back
    Refused,  // larger than the GPU takes: its CPU copy stays, nothing is drawn; or a
              // picture file refused for the budget of decoded pictures (awaitsBudget):
              // no pixels yet, it loads once there is room
    Blank,    // a picture file that could not be read again after a loss: no pixels at all
  };
  // Where its pixels come back from when it is lost.
  enum class Source {
    Pixels,  // its own CPU copy, kept
    File,    // its picture file, decoded again (no CPU copy once on the GPU)
    Target,  // the render target owning its GL name, which brings it back
  };

  static Texture2D* createWithImage(const Image& image, const std::string& name);
  static Texture2D* createWithImage(Image&& image, const std::string& name);
  // A texture of a picture file: once uploaded it drops its CPU copy and
  // comes back from the file after a context loss. It takes over the decoded
  // pixels' charge of the budget of decoded pictures.
  static Texture2D* createFromFile(Image&& image, const std::string& fileName);
  // A picture file of `w` x `h` that the budget of decoded pictures had no
  // room for (its warning said so): Refused, of size 0 x 0 (what a picture
  // that did not load has) and no pixels, until retryRefused or loadIfRoom
  // finds the room; then it has its size, which sprites showing it take.
  static Texture2D* createRefusedForBudget(const std::string& fileName, int w, int h);
  // Empty texture of a size (render textures).
  static Texture2D* createEmpty(int w, int h, const std::string& name);
  ~Texture2D() override;

  int width() const { return width_; }
  int height() const { return height_; }
  const std::string& name() const { return name_; }
  State state() const { return state_; }
  Source source() const { return source_; }
  // The GL name when on the GPU, else 0.
  uint32_t glName() const { return state_ == State::OnGpu ? glName_ : 0; }
  // For a texture whose name belongs to another object (see
  // setRestoredByOwner): its owner's name, or 0 when the owner has none.
  // A non-zero name also ends a loss (the owner brought it back).
  void setGLName(uint32_t n);
  // The GL name belongs to another object (a render target's colour buffer),
  // which also brings it back after a context loss.
  void setRestoredByOwner() { source_ = Source::Target; }
  bool premultipliedAlpha() const { return false; }
  // Replaces the pixels (and re-uploads); they are the texture's own from now on.
  void update(const Image& image);
  // CPU copy of the pixels: kept for re-uploads and pixel reads, except for a
  // picture file's texture that is on the GPU (then empty).
  const Image& image() const { return image_; }
  // Pixels waiting to be uploaded (Unsent with a CPU copy).
  bool needsUpload() const { return state_ == State::Unsent && !image_.empty(); }
  // Called by the renderer once it has uploaded the pixels itself (0: it
  // could not).
  void uploaded(uint32_t glName);

  // --- Context loss -------------------------------------------------------
  // Every live texture that was on the GPU is lost (its name died with the
  // context): picture files are queued for decoding on the loader's workers,
  // each with its own charge of the budget (its pixels are nowhere now, so
  // the bytes are held for the decode and counted once), the others will be
  // uploaded from their CPU copy. Textures never uploaded stay as they were
  // (uploaded on first draw).
  static void contextLost();
  // Uploads lost textures, those wanted by the screen first, while the
  // bytes uploaded stay within `byteBudget` (over it only for the first). A
  // picture file comes back once its decode is done; with `wait` it is
  // waited for. Returns the bytes uploaded.
  static size_t restoreLost(size_t byteBudget, bool wait);
  static size_t lostCount();
  // Lost: it draws nothing until restored.
  bool isLost() const { return state_ == State::Lost; }
  // The screen would draw it: it comes back before the others.
  void want() { wanted_ = true; }
  // Brings it back now, waiting for its decode (drawn into a render target,
  // which keeps what is drawn). A picture file that cannot be decoded again
  // (gone) stays blank with its warning; a texture restored by its owner
  // waits for it.
  void restoreNow();

  // Uploads textures not on the GPU yet (made since, or shown only later),
  // oldest first, while the bytes uploaded stay within `byteBudget` (over
  // it only for the first); a picture file's then drops its CPU copy. The
  // renderer calls it in quiet frames, so a new scene's pictures do not all
  // go up in the frame that first draws them. Returns the bytes uploaded.
  static size_t uploadAhead(size_t byteBudget);

  // --- Pictures refused for the budget ---------------------------------------
  // Refused for the budget of decoded pictures only: decoded once there is room.
  bool awaitsBudget() const { return awaitsBudget_; }
  // Decodes it now when its bytes fit in the room the budget has (nothing
  // else is let go for it); a refusal again stays silent, the file broken
  // since ends the waiting with one warning. True once loaded.
  bool loadIfRoom();
  // Asks again, oldest first, every texture waiting for budget: the texture
  // cache does once a scene change let go of the last screen's pictures.
  // Returns how many loaded.
  static size_t retryRefused();
  // How many textures were ever made (a frame that made some is not quiet).
  static uint64_t madeCount();

  static size_t liveCount();
  // What the live textures hold: bytes on the GPU and CPU copies of pixels.
  struct Residency {
    size_t textures = 0;
    size_t gpuBytes = 0;
    size_t cpuBytes = 0;
  };
  static Residency residency();
  // Picture files decoded on the main thread because no worker had them
  // ready (not decoded ahead, or still queued when asked for), since the
  // start: how many, their decoded bytes and the thread CPU they took.
  struct MainThreadDecodes {
    uint64_t count = 0;
    uint64_t bytes = 0;
    int64_t cpuNanos = 0;
  };
  static MainThreadDecodes mainThreadDecodes();

 private:
  Texture2D() = default;
  static Texture2D* make(Image&& image, const std::string& name, Source source);
  size_t bytes() const { return size_t(width_) * size_t(height_) * 4; }
  // Uploads the CPU copy: OnGpu (a file's copy dropped), Refused, or Unsent
  // when there is no GPU to take it now.
  void sendUp();
  void onGpu(uint32_t glName);
  void setLost(bool lost);
  // Restores a lost texture: false when its decode is not done yet (and
  // `wait` is false).
  bool restore(bool wait);
  int width_ = 0, height_ = 0;
  State state_ = State::Unsent;
  Source source_ = Source::Pixels;
  bool wanted_ = false;  // Lost only: the screen asked for it
  bool awaitsBudget_ = false;  // Refused for the budget of decoded pictures
  int awaitedWidth_ = 0, awaitedHeight_ = 0;  // awaitsBudget_ only: the file's size
  uint32_t glName_ = 0;  // OnGpu only
  std::string name_;
  Image image_;
  // The pixels' bytes in the budget, on the CPU or the GPU; a lost picture
  // file's go with the decode that brings it back, and come back with it.
  ImageBudget::Charge budget_;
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
  // The same for one picture, when cached.
  void keep(const std::string& fileName);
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
