/*
 * Turns the text of a texture atlas into pages and named regions, and takes hold of the page
 * textures. Parsing first walks the lines as a small state machine, driven by blank lines and by
 * whether a line contains a colon, then loads the pictures, drops regions that don't fit, and
 * works out texture coordinates. That order matters, because a page with no size in the text
 * borrows it from its texture, and both later steps divide by or compare with that size. Lookups
 * afterwards go through a name index into the region list.
 */
#include "engine/skeleton/atlas.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "engine/core/log.h"
#include "engine/render/texture.h"

namespace eng::spine {

namespace {

// Strips '\r' as well as blanks, so files with Windows line ends read the same. The result is a
// view into the caller's text, empty when nothing but blanks was there.
std::string_view trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

// Reads exactly `count` comma-separated integers of a sane size (sums of
// them must not overflow); false on anything else.
bool parseInts(std::string_view value, int* out, int count) {
  // Sixteen million or so each way: two values at the limit add up to 2^25, well inside an int.
  constexpr int kLimit = 1 << 24;
  for (int i = 0; i < count; ++i) {
    size_t comma = value.find(',');
    // A comma must follow every item but the last. With count 2, "5" fails at the first item and
    // "1,2,3" at the second, where a comma is still left.
    if ((i + 1 < count) != (comma != std::string_view::npos)) return false;
    std::string_view item = trim(value.substr(0, comma));
    // from_chars takes a minus sign but not a plus, so a plus is dropped first.
    if (!item.empty() && item[0] == '+') item.remove_prefix(1);
    auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), out[i]);
    if (ec != std::errc() || end != item.data() + item.size() || item.empty()) return false;
    // Items before a failing one have already been written to `out`, so callers copy the values on
    // only after success.
    if (out[i] > kLimit || out[i] < -kLimit) return false;
    value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
  }
  return true;
}

}  // namespace

// Gives back the reference that parse took on each page's texture; pages whose picture was missing
// hold null.
Atlas::~Atlas() {
  for (AtlasPage& p : pages_)
    if (p.texture) p.texture->release();
}

// Returns false only when no region is left at the end. Faulty lines and missing pictures are
// logged and passed over, so true doesn't mean that every page has a texture.
bool Atlas::parse(std::string_view text, const std::string& what, const TextureLoader& loader) {
  bool expectPage = true;
  bool regionOk = false;  // the region being read is still valid
  AtlasRegion* region = nullptr;
  int lineNo = 0;

  // The first few faults are shown, each line cut short with its odd bytes
  // as '?'; the rest are counted in one line at the end.
  constexpr int kShownFaults = 5;
  int faults = 0;
  auto bad = [&](std::string_view line, const char* why) {
    if (++faults > kShownFaults) return;
    logWarn("atlas %s: line %d '%s': %s", what.c_str(), lineNo, shownText(line).c_str(), why);
  };
  // Ends the current region: keeps it if it was read without faults.
  auto finishRegion = [&]() {
    if (!region) return;
    if (!regionOk) {
      // The region being read is always the last element, so dropping it leaves the indices
      // already in the name index correct.
      regions_.pop_back();
    } else {
      // Waits until the region ends, since its size and original size may come in either order.
      if (region->originalWidth == 0 && region->originalHeight == 0) {
        region->originalWidth = region->width;
        region->originalHeight = region->height;
      }
      // emplace leaves an existing entry alone, so the first of several regions with one name is
      // the one found.
      byName_.emplace(region->name, regions_.size() - 1);
    }
    region = nullptr;
  };

  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = trim(text.substr(0, nl));
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    ++lineNo;

    // A blank line closes the page as well as the region: the next line without a colon names a
    // new page.
    if (line.empty()) {
      finishRegion();
      expectPage = true;
      continue;
    }
    size_t colon = line.find(':');
    if (expectPage) {
      // expectPage stays set, so each further line with a colon is refused too until a page name
      // turns up.
      if (colon != std::string_view::npos) {
        bad(line, "expected a page picture name");
        continue;
      }
      pages_.push_back(AtlasPage{std::string(line)});
      expectPage = false;
      continue;
    }
    if (colon == std::string_view::npos) {
      finishRegion();
      // The page is kept as an index, which stays right when more pages are added to the list.
      regions_.push_back(AtlasRegion{std::string(line), static_cast<int>(pages_.size() - 1)});
      region = &regions_.back();
      regionOk = true;
      continue;
    }

    std::string_view key = trim(line.substr(0, colon));
    std::string_view value = trim(line.substr(colon + 1));
    int v[4] = {0, 0, 0, 0};
    // Between a page name and its first region name, keys describe the page. A page must exist
    // here, as expectPage is cleared only after one is added.
    if (!region) {
      AtlasPage& page = pages_.back();
      if (key == "size") {
        if (!parseInts(value, v, 2) || v[0] < 0 || v[1] < 0)
          bad(line, "bad page size");
        else
          page.width = v[0], page.height = v[1];
      } else if (key == "pma") {
        page.premultipliedAlpha = value == "true";
      }
      // format, filter, repeat, scale: the renderer decides these itself.
      continue;
    }

    bool ok = true;
    if (key == "rotate") {
      if (value == "true" || value == "90")
        region->rotate = true;
      else if (value == "false" || value == "0")
        region->rotate = false;
      else
        ok = false;
    } else if (key == "xy") {
      ok = parseInts(value, v, 2) && v[0] >= 0 && v[1] >= 0;
      if (ok) region->x = v[0], region->y = v[1];
    } else if (key == "size") {
      ok = parseInts(value, v, 2) && v[0] >= 0 && v[1] >= 0;
      if (ok) region->width = v[0], region->height = v[1];
    } else if (key == "bounds") {
      ok = parseInts(value, v, 4) && v[0] >= 0 && v[1] >= 0 && v[2] >= 0 && v[3] >= 0;
      if (ok) region->x = v[0], region->y = v[1], region->width = v[2], region->height = v[3];
    } else if (key == "orig") {
      ok = parseInts(value, v, 2) && v[0] >= 0 && v[1] >= 0;
      if (ok) region->originalWidth = v[0], region->originalHeight = v[1];
    } else if (key == "offset") {
      ok = parseInts(value, v, 2);
      if (ok) region->offsetX = static_cast<float>(v[0]), region->offsetY = static_cast<float>(v[1]);
    } else if (key == "offsets") {
      ok = parseInts(value, v, 4) && v[2] >= 0 && v[3] >= 0;
      if (ok) {
        region->offsetX = static_cast<float>(v[0]), region->offsetY = static_cast<float>(v[1]);
        region->originalWidth = v[2], region->originalHeight = v[3];
      }
    } else if (key == "index") {
      ok = parseInts(value, v, 1);
      if (ok) region->index = v[0];
    }
    // split, pad and unknown keys carry nothing a skeleton needs.
    if (!ok) {
      // The region stays current though it is marked bad, so its remaining keys aren't taken for
      // page keys.
      bad(line, "bad value; region skipped");
      regionOk = false;
    }
  }
  // The text may end without a blank line, which leaves the last region still open.
  finishRegion();

  for (AtlasPage& page : pages_) {
    page.texture = loader ? loader(page.name) : nullptr;
    if (page.texture) {
      // One reference per page, even if the loader hands out the same texture twice.
      page.texture->retain();
      if (page.width == 0 || page.height == 0) page.width = page.texture->width(), page.height = page.texture->height();
    } else {
      logWarn("atlas %s: page picture '%s' missing; its regions draw nothing", what.c_str(),
              shownText(page.name).c_str());
    }
  }
  // A region must lie inside its page: one that reaches past it would sample
  // whatever lies beyond (or nothing), so it is refused with its page's size.
  auto insidePage = [&](const AtlasRegion& r) {
    const AtlasPage& page = pages_[r.page];
    // A rotated region lies on its side in the page: one 32 wide and 64 high covers 64x32 there.
    // Pages of unknown size let all their regions through.
    int w = r.rotate ? r.height : r.width, h = r.rotate ? r.width : r.height;
    return page.width <= 0 || page.height <= 0 || (int64_t(r.x) + w <= page.width && int64_t(r.y) + h <= page.height);
  };
  auto firstOutside = std::find_if_not(regions_.begin(), regions_.end(), insidePage);
  if (firstOutside != regions_.end()) {
    const AtlasRegion& r = *firstOutside;
    const AtlasPage& page = pages_[r.page];
    int w = r.rotate ? r.height : r.width, h = r.rotate ? r.width : r.height;
    size_t before = regions_.size();
    // Built before the erase below, which would leave `r` referring to a moved or removed element.
    std::string first = "'" + shownText(r.name) + "' (" + std::to_string(r.x) + "," + std::to_string(r.y) + " " +
                        std::to_string(w) + "x" + std::to_string(h) + ") lies outside its page '" +
                        shownText(page.name) + "' of " + std::to_string(page.width) + "x" + std::to_string(page.height);
    std::erase_if(regions_, [&](const AtlasRegion& x) { return !insidePage(x); });
    size_t outside = before - regions_.size();
    logWarn("atlas %s: region %s; %zu region%s past the page size left out", what.c_str(), first.c_str(), outside,
            outside == 1 ? "" : "s");
    // Erasing shifts the later regions down, so the old indices no longer match.
    byName_.clear();
    // A repeated name finds its first region, as when the regions were read.
    for (size_t i = 0; i < regions_.size(); ++i) byName_.emplace(regions_[i].name, i);
  }
  // On a 256x128 page, a rotated 32x64 region at (64,32) gets u 0.25 to 0.5 and v 0.25 to 0.5.
  // Without a page size the coordinates are left as they were.
  for (AtlasRegion& r : regions_) {
    const AtlasPage& page = pages_[r.page];
    if (page.width <= 0 || page.height <= 0) continue;
    float pw = static_cast<float>(page.width), ph = static_cast<float>(page.height);
    int w = r.rotate ? r.height : r.width, h = r.rotate ? r.width : r.height;
    r.u = r.x / pw;
    r.v = r.y / ph;
    r.u2 = (r.x + w) / pw;
    r.v2 = (r.y + h) / ph;
  }
  if (faults > kShownFaults) logWarn("atlas %s: %d more faulty lines skipped", what.c_str(), faults - kShownFaults);
  if (regions_.empty()) {
    logWarn("atlas %s: no regions", what.c_str());
    return false;
  }
  return true;
}

// The pointer leads into the region list, so it must not be kept across another parse. An unknown
// name gives null.
const AtlasRegion* Atlas::findRegion(std::string_view name) const {
  auto it = byName_.find(std::string(name));
  return it == byName_.end() ? nullptr : &regions_[it->second];
}

}  // namespace eng::spine
