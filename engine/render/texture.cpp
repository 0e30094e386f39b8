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

Texture2D::MainThreadDecodes& decodedHere() {
  static Texture2D::MainThreadDecodes decodes;
  return decodes;
}

// What a decode gave as its reasons, one line: "a; b".
std::string joinedReasons(const std::vector<std::string>& why) {
  std::string reasons;
  for (const std::string& w : why) reasons += (reasons.empty() ? "" : "; ") + w;
  return reasons;
}

// Whether pictures wait for their upload in the form the GPU takes.
bool packsPictures() {
  const Renderer* r = Renderer::current();
  return r && r->packsPictures();
}

// A picture file's pixels: decoded ahead by the loader, or now, held in
// their upload form when the renderer takes one. Warnings from a decode
// ahead are logged here, as a decode now would log them; with `warnings`
// given, both are kept there instead.
bool decodePicture(const std::string& fileName, Image& out, std::vector<std::string>* warnings = nullptr) {
  ImageBudget::Charge queued;  // held by a request no worker had started
  if (std::optional<PictureLoader::Result> ahead = PictureLoader::instance().take(fileName, &queued)) {
    for (const std::string& w : ahead->warnings)
      if (warnings)
        warnings->push_back(w);
      else
        logWarn("%s", w.c_str());
    if (ahead->ok) out = std::move(ahead->image);
    if (ahead->ok && packsPictures()) out.packForUpload();  // decoded before the renderer packed
    return ahead->ok;
  }
  if (queued.bytes() > 0) {
    // Decoded here in its place, with the bytes it held (a lost picture's).
    ImageBudget::Charge charge = out.takeCharge();
    if (charge.bytes() == 0) {
      charge = std::move(queued);
    } else {
      charge.set(charge.bytes() + queued.bytes());
      queued.set(0);
    }
    out.reserveAhead(std::move(charge));
  }
  const int64_t start = threadCpuNanos();
  bool ok = false, read = false;
  if (!warnings) {
    auto data = FileUtils::instance().getData(fileName);  // logs a missing file once
    read = data.has_value();
    ok = data && out.decodePNG(data->data(), data->size(), fileName);
  } else if (!FileUtils::instance().isFileExist(fileName)) {
    warnings->push_back("the file is gone");
    return false;
  } else {
    Image::WarningCapture capture(false);
    auto data = FileUtils::instance().getData(fileName);
    read = data.has_value();
    ok = data && out.decodePNG(data->data(), data->size(), fileName);
    if (!data) warnings->push_back("the file cannot be read");
    for (std::string& w : capture.take()) warnings->push_back(std::move(w));
  }
  if (read) {
    Texture2D::MainThreadDecodes& here = decodedHere();
    ++here.count;
    here.bytes += out.pixels().size();
    if (ok && packsPictures()) out.packForUpload();
    here.cpuNanos += threadCpuNanos() - start;
  }
  return ok;
}

// Queues a picture file for the loader when it exists (a missing one is
// left to be reported when it is asked for); `first`: ahead of the others
// and never dropped untaken. `reserved`, when given, is budget held for the
// picture already: the decode queued here takes it, while one queued before
// keeps its own and `reserved` stays with the caller.
void queuePicture(const std::string& fileName, uint64_t tag, bool first = false,
                  ImageBudget::Charge* reserved = nullptr) {
  // Asked again: only its tag changes (no second read of a package's bytes).
  if (PictureLoader::instance().has(fileName)) {
    PictureLoader::instance().prefetch(fileName, {}, tag, first);
    return;
  }
  const FileUtils& files = FileUtils::instance();
  if (!files.isFileExist(fileName)) return;
  ImageBudget::Charge charge = reserved ? std::move(*reserved) : ImageBudget::Charge();
  if (std::string path = files.fullPathForFilename(fileName); !path.empty()) {
    PictureLoader::instance().prefetch(fileName, path, tag, first, std::move(charge), packsPictures());
  } else if (auto data = files.getData(fileName)) {
    // Not a file (inside the application package): read here, decoded there.
    PictureLoader::instance().prefetchBytes(fileName, std::move(*data), tag, first, std::move(charge),
                                            packsPictures());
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

}  // namespace

Texture2D* Texture2D::make(Image&& image, const std::string& name, Source source) {
  auto* t = new Texture2D();
  ++texturesMade();
  t->name_ = name;
  t->source_ = source;
  t->image_ = std::move(image);
  t->width_ = t->image_.width();
  t->height_ = t->image_.height();
  // Charged for as long as the picture is resident, on the CPU or the GPU:
  // a decoded picture's reservation is taken over, other pixels are charged
  // as they are.
  t->budget_ = t->image_.takeCharge();
  if (t->budget_.bytes() != t->bytes()) t->budget_.set(t->bytes());
  // A renderer that uploads on first draw gets pictures never shown (hidden
  // until a tool is picked) only when they are shown.
  Renderer* r = Renderer::current();
  if (!r || !r->uploadsOnFirstDraw()) t->sendUp();
  liveTextures().push_back(t);
  t->autorelease();
  return t;
}

Texture2D* Texture2D::createWithImage(const Image& image, const std::string& name) {
  return make(Image(image), name, Source::Pixels);
}

Texture2D* Texture2D::createWithImage(Image&& image, const std::string& name) {
  return make(std::move(image), name, Source::Pixels);
}

Texture2D* Texture2D::createFromFile(Image&& image, const std::string& fileName) {
  return make(std::move(image), fileName, Source::File);
}

Texture2D* Texture2D::createRefusedForBudget(const std::string& fileName, int w, int h) {
  Texture2D* t = make(Image(), fileName, Source::File);
  t->awaitedWidth_ = w;
  t->awaitedHeight_ = h;
  t->state_ = State::Refused;
  t->awaitsBudget_ = true;
  return t;
}

bool Texture2D::loadIfRoom() {
  if (!awaitsBudget_) return false;
  // Nothing is read while the budget is full: the decode's bytes are
  // reserved first, taking only the room there is (nothing else is let go
  // for a picture the budget refused once).
  ImageBudget::Charge room;
  if (!room.reserve(size_t(awaitedWidth_) * size_t(awaitedHeight_) * 4, false)) return false;
  // Kept alive to the frame's end whatever a decode short of budget lets go.
  retain();
  autorelease();
  Image again;
  again.reserveAhead(std::move(room));
  std::vector<std::string> why;
  bool ok = decodePicture(name_, again, &why);
  if (!ok && again.refusedForBudgetWidth() > 0) return false;  // no room after all: said once already
  awaitsBudget_ = false;
  if (!ok) {
    logWarn("picture \"%s\" refused for the budget could not be loaded later, it stays blank: %s", name_.c_str(),
            joinedReasons(why).c_str());
    state_ = State::Blank;
    return false;
  }
  budget_ = again.takeCharge();
  image_ = std::move(again);
  width_ = image_.width();
  height_ = image_.height();
  state_ = State::Unsent;
  Renderer* r = Renderer::current();
  if (!r || !r->uploadsOnFirstDraw()) sendUp();
  return true;
}

size_t Texture2D::retryRefused() {
  // Each held while this runs: a decode short of budget lets go of pictures
  // only the cache holds, which must be neither these nor the list walked.
  std::vector<Texture2D*> waiting;
  for (Texture2D* t : liveTextures()) {
    if (t->awaitsBudget_) {
      t->retain();
      waiting.push_back(t);
    }
  }
  size_t loaded = 0;
  for (Texture2D* t : waiting) {
    if (t->loadIfRoom()) ++loaded;
    t->release();
  }
  return loaded;
}

void Texture2D::sendUp() {
  Renderer* r = Renderer::current();
  if (!r || image_.empty()) return;
  uploaded(r->uploadImage(image_));
}

void Texture2D::uploaded(uint32_t glName) {
  if (glName != 0) {
    onGpu(glName);
  } else if (width_ > Image::maxDecodeSide() || height_ > Image::maxDecodeSide()) {
    // Past the GPU's side (set when its context is made): asking again
    // would not change the answer.
    state_ = State::Refused;
  }
}

void Texture2D::onGpu(uint32_t glName) {
  setLost(false);
  glName_ = glName;
  state_ = State::OnGpu;
  if (source_ == Source::File) image_ = Image();  // comes back from the file; the charge stays for the GPU's copy
}

Texture2D* Texture2D::createEmpty(int w, int h, const std::string& name) {
  Image img;
  img.reset(w, h);
  return createWithImage(std::move(img), name);
}

Texture2D::~Texture2D() {
  auto& live = liveTextures();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  if (state_ == State::Lost) {
    setLost(false);
    // Its decode is of no use now unless another lost texture of the file waits for it.
    if (source_ == Source::File &&
        std::none_of(live.begin(), live.end(), [this](const Texture2D* t) {
          return t->isLost() && t->source_ == Source::File && t->name_ == name_;
        }))
      PictureLoader::instance().forget(name_);
  }
  if (state_ == State::OnGpu && glName_ != 0)
    if (Renderer* r = Renderer::current()) r->deleteTexture(glName_);
}

void Texture2D::setGLName(uint32_t n) {
  if (n != 0) {
    onGpu(n);
  } else if (state_ == State::OnGpu) {
    state_ = State::Unsent;  // the owner let go of its name
    glName_ = 0;
  }
}

void Texture2D::setLost(bool lost) {
  if (lost == isLost()) return;
  wanted_ = false;
  lostTextures() += lost ? 1 : size_t(-1);
  if (lost) {
    state_ = State::Lost;
    glName_ = 0;  // died with the context: never deleted
  } else {
    state_ = State::Unsent;  // the caller says where it goes next
  }
}

void Texture2D::update(const Image& image) {
  setLost(false);  // the new pixels replace the lost ones
  if (source_ == Source::File) source_ = Source::Pixels;  // no longer the file's pixels
  image_ = image;
  budget_.set(image_.pixels().size());
  width_ = image.width();
  height_ = image.height();
  Renderer* r = Renderer::current();
  if (!r) return;
  if (state_ == State::OnGpu) {
    if (!image_.empty()) r->updateTexture(glName_, width_, height_, image_.pixels().data());
  } else {
    state_ = State::Unsent;  // refused or blank before: these pixels may do
    sendUp();
  }
}

// --- Context loss ---------------------------------------------------------------------
void Texture2D::contextLost() {
  auto& live = liveTextures();
  for (Texture2D* t : live)
    if (t->state_ == State::OnGpu) t->setLost(true);
  // Queued first, in reverse so the oldest (backgrounds, mostly) come first.
  // Nothing holds a lost file's pixels any more: its charge goes with its
  // decode, so the bytes it had are there for it and are counted once (a
  // decode queued before brings its own; the texture then keeps its charge
  // for a decode of its own, should that one be left to it).
  for (auto it = live.rbegin(); it != live.rend(); ++it) {
    Texture2D* t = *it;
    if (t->isLost() && t->source_ == Source::File && t->image_.empty())
      queuePicture(t->name_, 0, true, &t->budget_);
  }
}

bool Texture2D::restore(bool wait) {
  if (source_ == Source::File && image_.empty()) {
    PictureLoader& loader = PictureLoader::instance();
    if (!loader.isReady(name_)) {
      // Taken meanwhile by another texture of the same file (or never
      // queued): queued again; a file that is gone is decoded below and fails.
      if (!loader.has(name_)) queuePicture(name_, 0, true, &budget_);
      // Past waiting: a decode under way is waited for (take() below), one
      // no worker has started is done here, not moved ahead and waited for:
      // a worker below the main thread's priority may get no CPU for long
      // on a busy device (seconds, seen under load), while the main
      // thread's own decodes are bounded by the frame's upload budget.
      if (loader.has(name_) && !wait) return false;
    }
    // It was read fine before, so a failure now (the file gone, changed)
    // leaves the texture blank with the warning it gives.
    // Its own charge, when it still has it, goes to a decode here; a decode
    // ahead brings its own.
    Image again;
    again.reserveAhead(std::move(budget_));
    std::vector<std::string> why;
    bool ok = decodePicture(name_, again, &why);
    if (ok && (again.width() != width_ || again.height() != height_)) {
      why.push_back("it is " + std::to_string(again.width()) + " x " + std::to_string(again.height()) + " now");
      ok = false;
    }
    setLost(false);
    if (!ok) {
      logWarn("picture \"%s\" could not be brought back after the context loss, it stays blank: %s", name_.c_str(),
              joinedReasons(why).c_str());
      state_ = State::Blank;
      budget_ = {};
      return true;
    }
    budget_ = again.takeCharge();
    image_ = std::move(again);
    sendUp();  // drops the copy once it is up; without a GPU now, it waits as Unsent
    return true;
  }
  setLost(false);
  sendUp();
  return true;
}

void Texture2D::restoreNow() {
  if (!isLost() || source_ == Source::Target) return;
  // Kept alive to the frame's end whatever a decode short of budget lets go.
  retain();
  autorelease();
  restore(true);
}

size_t Texture2D::restoreLost(size_t byteBudget, bool wait) {
  if (lostTextures() == 0) return 0;
  // The lost ones, the screen's first, each held while this runs: a decode
  // short of budget lets go of pictures only the cache holds, which must be
  // neither these nor the list walked here.
  std::vector<Texture2D*> lost;
  for (Texture2D* t : liveTextures())
    if (t->isLost() && t->source_ != Source::Target) {
      t->retain();
      lost.push_back(t);
    }
  std::stable_partition(lost.begin(), lost.end(), [](const Texture2D* t) { return t->wanted_; });
  size_t used = 0;
  for (Texture2D* t : lost) {
    if (used >= byteBudget) break;
    if (!t->isLost() || !fitsUploadBudget(used, t->bytes(), byteBudget)) continue;
    if (t->restore(wait)) used += t->bytes();
  }
  for (Texture2D* t : lost) t->release();
  return used;
}

size_t Texture2D::lostCount() { return lostTextures(); }

size_t Texture2D::uploadAhead(size_t byteBudget) {
  size_t used = 0;
  for (Texture2D* t : liveTextures()) {
    if (used >= byteBudget) break;
    if (!t->needsUpload() || t->source_ == Source::Target) continue;
    // Paced by the picture's size, whatever form it waits in.
    const size_t bytes = t->bytes();
    if (!fitsUploadBudget(used, bytes, byteBudget)) continue;
    t->sendUp();
    if (t->state_ == State::OnGpu) used += bytes;
  }
  return used;
}

uint64_t Texture2D::madeCount() { return texturesMade(); }

Texture2D::MainThreadDecodes Texture2D::mainThreadDecodes() { return decodedHere(); }

size_t Texture2D::liveCount() { return liveTextures().size(); }

Texture2D::Residency Texture2D::residency() {
  Residency r;
  const Renderer* renderer = Renderer::current();
  for (const Texture2D* t : liveTextures()) {
    ++r.textures;
    if (t->state_ == State::OnGpu)
      r.gpuBytes += renderer ? renderer->textureBytes(t->glName_, t->width_, t->height_) : t->bytes();
    r.cpuBytes += t->image_.pixels().size();
  }
  return r;
}

TextureCache& TextureCache::instance() {
  static TextureCache* cache = [] {
    auto* c = new TextureCache();
    // Short of picture budget, a picture wanted now goes before those
    // decoded for later: pictures only the cache holds are let go (but those
    // lost with the context, coming back), and so is what was decoded ahead
    // and not asked for yet (but a lost picture's decode). Which pictures a screen gets then depends on the order it asks
    // for them, not on how far the workers were.
    ImageBudget::setReclaimer([c] {
      // A lost picture stays while it comes back (its decode holds the
      // bytes it had), so a loss takes no picture away.
      for (auto it = c->textures_.begin(); it != c->textures_.end();)
        if (it->second.texture->referenceCount() == 1 && !it->second.texture->isLost()) {
          it->second.texture->release();
          it = c->textures_.erase(it);
        } else {
          ++it;
        }
      PictureLoader::instance().dropUntakenNow();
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
    if (t->awaitsBudget()) t->loadIfRoom();  // asked for again: there may be room now
    return t;
  }
  if (fileName.empty() || brokenPictures().count(fileName)) return nullptr;
  Image img;
  if (!decodePicture(fileName, img)) {
    if (img.refusedForBudgetWidth() > 0) {
      // The file is fine, the budget was full: a texture of its size that
      // loads once there is room (the warning was said, once).
      Texture2D* t = Texture2D::createRefusedForBudget(fileName, img.refusedForBudgetWidth(),
                                                       img.refusedForBudgetHeight());
      t->retain();
      textures_[fileName] = {t, false};
      return t;
    }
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
  // What the scene going let go of makes room for pictures the scene now
  // shows and that were refused while the other held the budget.
  Texture2D::retryRefused();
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
