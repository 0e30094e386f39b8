// Decoded pictures (8-bit RGBA, top row first) and the codecs: PNG read and
// write (libpng), JPEG write (libjpeg-turbo). Decoding refuses absurd sizes
// and never reads past its buffer; failures log one line naming the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace eng {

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

  int width() const { return width_; }
  int height() const { return height_; }
  bool empty() const { return width_ == 0 || height_ == 0; }
  const std::vector<uint8_t>& pixels() const { return pixels_; }
  std::vector<uint8_t>& pixels() { return pixels_; }
  void reset(int w, int h);                // transparent black
  uint32_t pixelRGBA(int x, int y) const;  // 0xRRGGBBAA, (0,0) top-left

  // While one is alive on a thread, the warnings decoding or saving gives on
  // that thread are kept here instead of logged (a worker hands them to the
  // main thread, which logs them when the picture is asked for or saved).
  class WarningCapture {
   public:
    WarningCapture();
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
  };

  // `what` names the source in log lines.
  bool decodePNG(const uint8_t* data, size_t size, const std::string& what);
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
};

}  // namespace eng
