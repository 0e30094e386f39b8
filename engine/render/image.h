// Decoded pictures (8-bit RGBA, top row first) and the codecs: PNG read and
// write (libpng), JPEG write (libjpeg-turbo). Decoding refuses absurd sizes
// and never reads past its buffer; failures log one line naming the file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/image_budget.h"

namespace eng {

struct UploadForm;  // upload_form.h

class Image {
 public:
  static constexpr int kMaxSide = 8192;
  // Pictures are decoded only up to this many pixels (64 MB of RGBA), and
  // only up to the side the GPU takes (the renderer sets it when its context
  // is made; kMaxSide until then): a larger file is refused by name from its
  // header, before any pixels are decoded.
  static constexpr uint64_t kMaxPixels = 4096ull * 4096ull;
  static void setMaxDecodeSide(int side);
  static int maxDecodeSide();

  Image() = default;
  // A copy is pixels made otherwise: it carries no charge of the budget.
  Image(const Image& other)
      : width_(other.width_), height_(other.height_), pixels_(other.pixels_), form_(other.form_) {}
  Image& operator=(const Image& other) {
    if (this != &other) {
      width_ = other.width_;
      height_ = other.height_;
      pixels_ = other.pixels_;
      form_ = other.form_;
      charge_ = {};
    }
    return *this;
  }
  Image(Image&&) noexcept = default;
  Image& operator=(Image&&) noexcept = default;

  int width() const { return width_; }
  int height() const { return height_; }
  bool empty() const { return width_ == 0 || height_ == 0; }
  const std::vector<uint8_t>& pixels() const { return pixels_; }
  std::vector<uint8_t>& pixels() { return pixels_; }
  void reset(int w, int h);                // transparent black
  uint32_t pixelRGBA(int x, int y) const;  // 0xRRGGBBAA, (0,0) top-left

  // A decoded picture file waiting for its upload is held in the form the
  // GPU takes (16-bit where its alpha allows, clear borders left behind):
  // pixels() are then those texels and what its alpha allows goes with
  // them. Its charge of the budget stays the decoded picture's (as a
  // texture's does on the GPU): the budget counts a picture at its decoded
  // size whatever form it is held in, so which pictures fit does not
  // depend on their alpha. width() and height() stay the picture's;
  // pixelRGBA reads the texels (clear outside what was kept), encoding and
  // saving take them back to RGBA first (unpacked()).
  // `withinBudget`: the texels, held beside the RGBA pixels while they are
  // converted, are charged to the budget meanwhile, and without room for
  // them the picture stays as it is (false).
  bool packForUpload(bool withinBudget = false);
  const UploadForm* uploadForm() const { return form_.get(); }
  // RGBA pixels of a packed picture as its texels give them back (a copy;
  // the pixels themselves when not packed).
  Image unpacked() const;

  // While one is alive on a thread, the warnings decoding or saving gives on
  // that thread are kept here instead of logged (a worker hands them to the
  // main thread, which logs them when the picture is asked for or saved).
  // `decodingAhead`: on a worker, where a picture short of budget is left
  // for later; false on the main thread, which only wants the warnings
  // (said in one line of its own).
  class WarningCapture {
   public:
    explicit WarningCapture(bool decodingAhead = true);
    bool decodingAhead() const { return decodingAhead_; }
    ~WarningCapture();
    WarningCapture(const WarningCapture&) = delete;
    WarningCapture& operator=(const WarningCapture&) = delete;
    std::vector<std::string> take() { return std::move(warnings_); }
    void keep(std::string warning) { warnings_.push_back(std::move(warning)); }
    // Set when the decode was left for later (over the picture budget).
    bool deferred = false;
    // The capture alive on this thread, or null.
    static WarningCapture* current();

   private:
    std::vector<std::string> warnings_;
    WarningCapture* outer_;
    bool decodingAhead_;
  };

  // `what` names the source in log lines. The decoded bytes are reserved in
  // the budget of decoded pictures before any pixel is decoded (with what
  // was handed over by reserveAhead counted in); decoding ahead on a worker
  // the picture is left for later when they do not fit, on the main thread
  // pictures nothing shows are let go first and a picture still over is
  // refused by name.
  bool decodePNG(const uint8_t* data, size_t size, const std::string& what);
  // After a decode refused only for the budget of decoded pictures (on the
  // main thread, the file itself fine): the picture's size from its header;
  // 0 x 0 after any other decode. Asked again once there is room, it may load.
  int refusedForBudgetWidth() const { return refusedWidth_; }
  int refusedForBudgetHeight() const { return refusedHeight_; }
  // The budget charge of a decoded picture's pixels: moved with the image,
  // freed with its pixels (reset, destruction), taken over by a texture.
  ImageBudget::Charge takeCharge() { return std::move(charge_); }
  size_t chargedBytes() const { return charge_.bytes(); }
  // Bytes reserved already for the next decode (a lost texture's own).
  void reserveAhead(ImageBudget::Charge&& charge) { charge_ = std::move(charge); }
  // Reads only the header: width and height.
  static bool readPNGSize(const uint8_t* data, size_t size, int& w, int& h);
  bool loadFile(const std::string& assetName);  // through FileUtils

  bool savePNG(const std::string& path) const;
  bool saveJPEG(const std::string& path, int quality = 90) const;
  std::vector<uint8_t> encodePNG() const;

  // Image format codes as the game's save call takes them.
  enum class Format { JPEG = 0, PNG = 1 };
  bool save(const std::string& path, Format f) const { return f == Format::JPEG ? saveJPEG(path) : savePNG(path); }

 private:
  int width_ = 0, height_ = 0;
  std::vector<uint8_t> pixels_;
  std::shared_ptr<const UploadForm> form_;  // packed: how pixels_ are laid out
  ImageBudget::Charge charge_;              // decoded pixels only
  int refusedWidth_ = 0, refusedHeight_ = 0;  // see refusedForBudgetWidth
};

}  // namespace eng
