// Texture atlas in the common text format: blank-line separated pages, each a
// picture file name, header lines (size, format, filter, repeat, pma) and its
// regions (a name line, then xy/size/orig/offset/rotate/index or the newer
// bounds/offsets). A rotated region is stored turned 90 degrees
// counter-clockwise in the page; its size is the unrotated size.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace eng {
class Texture2D;
}

namespace eng::spine {

struct AtlasPage {
  std::string name;
  int width = 0, height = 0;  // from the header, else the picture's size
  bool premultipliedAlpha = false;
  Texture2D* texture = nullptr;  // retained; null when the picture is missing
};

struct AtlasRegion {
  std::string name;
  int page = 0;
  int x = 0, y = 0;                           // top-left in the page, y down
  int width = 0, height = 0;                  // packed size, unrotated
  int originalWidth = 0, originalHeight = 0;  // size before whitespace was stripped
  float offsetX = 0, offsetY = 0;             // packed area inside the original, from bottom-left
  bool rotate = false;
  int index = -1;
  float u = 0, v = 0, u2 = 0, v2 = 0;  // page texture coordinates, v down
};

class Atlas {
 public:
  // Returns the page picture for a file name named by the atlas, or null.
  using TextureLoader = std::function<Texture2D*(const std::string& pageFile)>;

  Atlas() = default;
  ~Atlas();
  Atlas(const Atlas&) = delete;
  Atlas& operator=(const Atlas&) = delete;

  // Parses atlas text. `what` names the file in log lines. Bad lines and bad
  // regions are logged and skipped; false when no region could be read.
  bool parse(std::string_view text, const std::string& what, const TextureLoader& loader);

  const AtlasRegion* findRegion(std::string_view name) const;
  const std::vector<AtlasPage>& pages() const { return pages_; }
  const std::vector<AtlasRegion>& regions() const { return regions_; }
  const AtlasPage& pageOf(const AtlasRegion& r) const { return pages_[r.page]; }

 private:
  std::vector<AtlasPage> pages_;
  std::vector<AtlasRegion> regions_;
  std::unordered_map<std::string, size_t> byName_;
};

}  // namespace eng::spine
