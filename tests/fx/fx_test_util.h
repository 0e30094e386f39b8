// Helpers shared by the fx tests: a temporary asset folder, a log capture,
// and builders for PNG, gzip and plist bytes.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/core/file_utils.h"
#include "engine/core/log.h"
#include "engine/render/image.h"
#include "tests/support/log_capture.h"

namespace fxtest {

using bbtest::LogCapture;

// A fresh folder used as the only asset search path.
class TempAssets {
 public:
  explicit TempAssets(const std::string& name) : dir_(std::filesystem::path(BB_BINARY_DIR) / "fx_test_assets" / name) {
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    eng::FileUtils::instance().setSearchPaths({dir_.string()});
  }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  void write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    write(name, std::string(bytes.begin(), bytes.end()));
  }

 private:
  std::filesystem::path dir_;
};

// A w x h picture of one colour, PNG-encoded.
inline std::vector<uint8_t> pngBytes(int w, int h, uint32_t rgba) {
  eng::Image img;
  img.reset(w, h);
  for (size_t i = 0; i < img.pixels().size(); i += 4)
    for (int c = 0; c < 4; ++c) img.pixels()[i + c] = static_cast<uint8_t>(rgba >> (24 - 8 * c));
  return img.encodePNG();
}

// Deflates `in` with a gzip (gzip = true) or zlib header.
inline std::vector<uint8_t> compress(const std::vector<uint8_t>& in, bool gzip = true) {
  z_stream zs{};
  deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, gzip ? 15 + 16 : 15, 8, Z_DEFAULT_STRATEGY);
  std::vector<uint8_t> out(deflateBound(&zs, in.size()) + 32);
  zs.next_in = const_cast<Bytef*>(in.data());
  zs.avail_in = static_cast<uInt>(in.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// An XML property list whose root dict holds `entries` (key -> value element).
inline std::string plistXml(const std::map<std::string, std::string>& entries) {
  std::string s =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n<dict>\n";
  for (const auto& [k, v] : entries) s += "  <key>" + k + "</key>" + v + "\n";
  return s + "</dict>\n</plist>\n";
}

}  // namespace fxtest
