// The generated pack holds every manifest row's files, in the formats the
// game reads: pictures of the listed size, sounds of about the listed length,
// skeletons whose every named animation moves bones, particle plists with a
// usable texture, real TrueType fonts. The same tests hold the large
// profile's pack (BB_TEST_PACK_PROFILE=large) to what it weighs.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "assets/generator/manifest.h"
#include "assets/generator/profile.h"

using assets::Kind;
using assets::Row;

namespace {

std::string fromEnvironment(const char* name, const char* otherwise) {
  const char* v = std::getenv(name);
  return v && *v ? v : otherwise;
}

const assets::Profile kProfile = [] {
  assets::Profile p;
  if (!assets::Profile::byName(fromEnvironment("BB_TEST_PACK_PROFILE", "small"), p)) std::abort();
  return p;
}();
const std::string kPack = kProfile.name == "large" ? BB_ASSET_PACK_LARGE_DIR : BB_ASSET_PACK_DIR;

// Returns an empty string for a missing file as well as an empty one, and the tests below treat
// both as absent. Binary mode keeps the bytes unchanged.
std::string readFile(const std::string& name) {
  std::ifstream in(kPack + "/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Reads four bytes, most significant first: 00 00 01 68 gives 360. The casts to uint8_t stop a
// signed char such as 0x89 from spreading its sign bit over the higher bytes. The caller must make
// sure that at + 3 is inside the data.
uint32_t be32(const std::string& d, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(d[at])) << 24 | static_cast<uint8_t>(d[at + 1]) << 16 |
         static_cast<uint8_t>(d[at + 2]) << 8 | static_cast<uint8_t>(d[at + 3]);
}

// Width and height from a PNG's header; false when it is not a PNG.
bool pngSize(const std::string& d, int& w, int& h) {
  // 24 bytes reach just past the height: 8 of signature, 4 of chunk length, 4 of chunk type, then
  // width and height at 16 and 20.
  if (d.size() < 24 || d.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || d.compare(12, 4, "IHDR") != 0) return false;
  w = static_cast<int>(be32(d, 16));
  h = static_cast<int>(be32(d, 20));
  return true;
}

// Length of an MPEG audio layer III stream, by walking its frames.
double mp3Seconds(const std::string& d) {
  size_t at = 0;
  // An ID3v2 tag stores its size in four bytes of seven bits each, not counting its own 10-byte
  // header. Size bytes 00 00 02 01 mean 2 * 128 + 1 = 257, so the first frame is at 267.
  if (d.compare(0, 3, "ID3") == 0 && d.size() > 10)
    at = 10 + ((d[6] & 0x7f) << 21 | (d[7] & 0x7f) << 14 | (d[8] & 0x7f) << 7 | (d[9] & 0x7f));
  // Layer III bit rates in kbit/s, the first table for MPEG-1 and the second for MPEG-2 and 2.5.
  // Indexes 0 and 15 are refused before the lookup, so no frame gets a length from the zeros.
  static const int kRate1[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
  static const int kRate2[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
  // Sample rates for MPEG-2.5, MPEG-2 and MPEG-1, in that row order.
  static const int kHz[3][3] = {{11025, 12000, 8000}, {22050, 24000, 16000}, {44100, 48000, 32000}};
  double secs = 0;
  // The walk is strict: one header that does not fit gives -1 for the whole file, even after good
  // frames. Data under four bytes gives 0, which the caller refuses as well.
  while (at + 4 <= d.size()) {
    uint32_t h = be32(d, at);
    int version = (h >> 19) & 3, layer = (h >> 17) & 3, rate = (h >> 12) & 15, hz = (h >> 10) & 3;
    // A frame starts with eleven set bits. Version 1 and sample rate index 3 are reserved values,
    // and layer bits of 1 mean Layer III.
    if ((h >> 21) != 0x7ff || version == 1 || layer != 1 || rate == 0 || rate == 15 || hz == 3) return -1;
    const bool mpeg1 = version == 3;
    const int sampleRate = kHz[mpeg1 ? 2 : version == 2 ? 1 : 0][hz];
    const int kbps = (mpeg1 ? kRate1 : kRate2)[rate];
    // An MPEG-1 frame at 128 kbit/s and 44100 Hz takes 144 * 128000 / 44100 = 417 bytes, or 418
    // with the padding bit, and lasts 1152 / 44100, about 0.026 s.
    at += (mpeg1 ? 144 : 72) * kbps * 1000 / sampleRate + ((h >> 9) & 1);
    secs += (mpeg1 ? 1152.0 : 576.0) / sampleRate;
  }
  return secs;
}

// Sample rate and channels of an MPEG audio stream's first frame; false when
// it is not one.
bool mp3Format(const std::string& d, int& rate, int& channels) {
  size_t at = 0;
  if (d.compare(0, 3, "ID3") == 0 && d.size() > 10)
    at = 10 + ((d[6] & 0x7f) << 21 | (d[7] & 0x7f) << 14 | (d[8] & 0x7f) << 7 | (d[9] & 0x7f));
  if (at + 4 > d.size()) return false;
  static const int kHz[3][3] = {{11025, 12000, 8000}, {22050, 24000, 16000}, {44100, 48000, 32000}};
  const uint32_t h = be32(d, at);
  const int version = (h >> 19) & 3, hz = (h >> 10) & 3;
  if ((h >> 21) != 0x7ff || version == 1 || hz == 3) return false;
  rate = kHz[version == 3 ? 2 : version == 2 ? 1 : 0][hz];
  channels = ((h >> 6) & 3) == 3 ? 1 : 2;
  return true;
}

// Length of an MP4 audio file from its movie header.
double m4aSeconds(const std::string& d) {
  // An MP4 file is a chain of boxes, each opening with a 4-byte size that includes the header and
  // a 4-byte type. Other boxes are skipped by size until moov is found, whose children are then
  // walked the same way.
  for (size_t at = 0; at + 8 <= d.size();) {
    uint32_t size = be32(d, at);
    // A size below 8 cannot cover the box's own header, and a size of 0 would keep the loop in
    // place forever.
    if (size < 8) return -1;
    if (d.compare(at + 4, 4, "moov") == 0) {
      for (size_t in = at + 8; in + 8 <= at + size && in + 8 <= d.size();) {
        uint32_t boxSize = be32(d, in);
        if (boxSize < 8) return -1;
        if (d.compare(in + 4, 4, "mvhd") == 0 && in + 32 <= d.size()) {
          const bool v1 = d[in + 8] == 1;
          // Version 1 stores its creation and modification times in 8 bytes each instead of 4,
          // which moves the timescale from offset 20 to 28.
          uint32_t timescale = be32(d, in + (v1 ? 28 : 20));
          uint64_t duration = v1 ? (uint64_t{be32(d, in + 32)} << 32 | be32(d, in + 36)) : be32(d, in + 24);
          // Duration is in timescale units: 88200 at 44100 is 2 seconds. A timescale of zero gives
          // -1 instead of a division by zero.
          return timescale ? static_cast<double>(duration) / timescale : -1;
        }
        in += boxSize;
      }
      return -1;
    }
    at += size;
  }
  return -1;
}

// The atlas's pages and regions: name -> (x, y, w, h); page -> (w, h); name -> page.
struct Atlas {
  std::map<std::string, std::array<int, 4>> regions;
  std::map<std::string, std::array<int, 2>> pages;
  std::map<std::string, std::string> pageOf;
};

Atlas parseAtlas(const std::string& text) {
  Atlas a;
  std::istringstream in(text);
  std::string line, page, region;
  bool newPage = true;
  while (std::getline(in, line)) {
    if (line.empty()) {
      newPage = true;
      continue;
    }
    int x, y;
    if (newPage) {
      page = line;
      region.clear();
      a.pages[page] = {0, 0};
      newPage = false;
    } else if (std::sscanf(line.c_str(), "size: %d,%d", &x, &y) == 2 && region.empty()) {
      a.pages[page] = {x, y};
    } else if (line[0] != ' ' && line.find(':') == std::string::npos) {
      region = line;
      a.pageOf[region] = page;
    } else if (std::sscanf(line.c_str(), "  xy: %d, %d", &x, &y) == 2) {
      a.regions[region][0] = x, a.regions[region][1] = y;
    } else if (std::sscanf(line.c_str(), "  size: %d, %d", &x, &y) == 2) {
      a.regions[region][2] = x, a.regions[region][3] = y;
    }
  }
  return a;
}

// The <string> value that follows <key>key</key> in a plist, or "" when absent.
std::string plistString(const std::string& plist, const std::string& key) {
  size_t at = plist.find("<key>" + key + "</key>");
  if (at == std::string::npos) return "";
  size_t open = plist.find("<string>", at), close = plist.find("</string>", at);
  if (open == std::string::npos || close == std::string::npos || close < open) return "";
  // 8 is the length of the opening tag, so only the text between the tags is returned.
  return plist.substr(open + 8, close - open - 8);
}

// True when some timeline of the animation has two keys with different values.
bool movesSomething(const nlohmann::json& anim) {
  // Each key is compared with the first of its timeline, and a field left out counts as 0. Keys {}
  // and {"angle": 10} therefore move, while {} and {"angle": 0} do not. An animation without bones
  // gives false.
  const nlohmann::json bones = anim.value("bones", nlohmann::json::object());
  for (const auto& [bone, timelines] : bones.items())
    for (const auto& [kind, keys] : timelines.items())
      for (size_t i = 1; i < keys.size(); ++i)
        for (const char* field : {"angle", "x", "y"})
          if (keys[i].value(field, 0.0) != keys[0].value(field, 0.0)) return true;
  return false;
}

// Loads the manifest once for the whole suite. The pointers that rows() returns point into it, so
// they hold until the suite is torn down.
class Pack : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { manifest_ = new assets::Manifest(assets::Manifest::load(BB_ASSET_MANIFEST)); }
  static void TearDownTestSuite() { delete manifest_; }
  std::vector<const Row*> rows(Kind k) const {
    std::vector<const Row*> out;
    for (const Row& r : manifest_->rows())
      if (r.kind == k) out.push_back(&r);
    return out;
  }
  static assets::Manifest* manifest_;
};
assets::Manifest* Pack::manifest_ = nullptr;

}  // namespace

TEST_F(Pack, HoldsEveryRowsFiles) {
  // Checked first, because a manifest with errors is no sound list of what the pack should hold.
  ASSERT_TRUE(manifest_->ok());
  for (const Row& row : manifest_->rows())
    for (const std::string& f : row.files()) EXPECT_FALSE(readFile(f).empty()) << "missing or empty: " << f;
}

TEST_F(Pack, PicturesHaveTheListedSize) {
  for (const Row* row : rows(Kind::Picture)) {
    int w = 0, h = 0;
    // A file that is not a PNG ends the test here, while a wrong size is reported and the loop
    // goes on.
    ASSERT_TRUE(pngSize(readFile(row->name), w, h)) << row->name << " is not a PNG";
    EXPECT_EQ(w, row->width) << row->name;
    EXPECT_EQ(h, row->height) << row->name;
  }
}

TEST_F(Pack, SoundsLastAboutTheListedTime) {
  for (Kind kind : {Kind::Sound, Kind::Voice}) {
    for (const Row* row : rows(kind)) {
      const std::string data = readFile(row->name);
      const bool m4a = row->name.size() > 4 && row->name.compare(row->name.size() - 4, 4, ".m4a") == 0;
      const double secs = m4a ? m4aSeconds(data) : mp3Seconds(data);
      const double listed = kProfile.seconds(*row);
      ASSERT_GT(secs, 0) << row->name << " is not " << (m4a ? "MP4 audio" : "MPEG audio");
      // Effects and music are made to length; voices are squeezed to fit and padded.
      EXPECT_NEAR(secs, listed, 0.15 * listed + 0.12) << row->name;
    }
  }
}

TEST_F(Pack, SkeletonsNameAndMoveTheirAnimations) {
  for (const Row* row : rows(Kind::Skeleton)) {
    SCOPED_TRACE(row->name);
    const nlohmann::json doc = nlohmann::json::parse(readFile(row->name + ".json"), nullptr, false);
    ASSERT_TRUE(doc.is_object()) << "unparsable JSON";
    EXPECT_EQ(doc["skeleton"].value("width", 0), row->width);
    EXPECT_EQ(doc["skeleton"].value("height", 0), row->height);
    for (const auto& [name, motion] : row->animations()) {
      ASSERT_TRUE(doc["animations"].contains(name)) << "no animation " << name;
      EXPECT_TRUE(movesSomething(doc["animations"][name])) << name << " moves no bone";
    }

    // One page packed tight, or pages of the profile's size.
    const Atlas atlas = parseAtlas(readFile(row->name + ".atlas"));
    if (kProfile.atlasPage == 0) {
      EXPECT_EQ(atlas.pages.size(), 1u);
    }
    ASSERT_GE(atlas.pages.size(), 1u);
    for (const auto& [pageName, pageSize] : atlas.pages) {
      int w = 0, h = 0;
      ASSERT_TRUE(pngSize(readFile(pageName), w, h)) << "page " << pageName;
      EXPECT_EQ(w, pageSize[0]);
      EXPECT_EQ(h, pageSize[1]);
      if (kProfile.atlasPage > 0) {
        EXPECT_TRUE(w == kProfile.atlasPage && h == kProfile.atlasPage) << pageName;
      }
    }
    for (const auto& [region, r] : atlas.regions) {
      const auto& page = atlas.pages.at(atlas.pageOf.at(region));
      EXPECT_TRUE(r[0] >= 0 && r[1] >= 0 && r[2] > 0 && r[3] > 0 && r[0] + r[2] <= page[0] && r[1] + r[3] <= page[1])
          << region;
    }
    std::set<std::string> bones;
    for (const auto& b : doc["bones"]) bones.insert(b.value("name", ""));
    for (const auto& slot : doc["slots"]) EXPECT_TRUE(bones.count(slot.value("bone", ""))) << slot.dump();
    for (const auto& [slot, attachments] : doc["skins"]["default"].items())
      for (const auto& [attachment, a] : attachments.items()) {
        const auto region = atlas.regions.find(a.value("path", attachment));
        ASSERT_NE(region, atlas.regions.end()) << slot << "/" << attachment;
        EXPECT_GT(a.value("width", 0.0), 0);
        // The attachment keeps its size at any pixel density of the atlas.
        EXPECT_EQ(region->second[2], static_cast<int>(a.value("width", 0.0)) * kProfile.atlasDensity) << attachment;
        EXPECT_EQ(region->second[3], static_cast<int>(a.value("height", 0.0)) * kProfile.atlasDensity) << attachment;
      }
  }
}

// Sounds at the profile's rate and channels; full-screen pictures carry
// detail where they get grain (over half a bit a pixel stored, patterns
// that are mostly clear included), and compress to under a bit a pixel
// where they do not.
TEST_F(Pack, SoundsAndPicturesWeighWhatTheProfileSays) {
  for (Kind kind : {Kind::Sound, Kind::Voice})
    for (const Row* row : rows(kind)) {
      if (row->name.size() < 4 || row->name.compare(row->name.size() - 4, 4, ".mp3") != 0) continue;
      int rate = 0, channels = 0;
      ASSERT_TRUE(mp3Format(readFile(row->name), rate, channels)) << row->name;
      EXPECT_EQ(rate, kProfile.soundRate) << row->name;
      EXPECT_EQ(channels, kProfile.soundChannels) << row->name;
    }
  int grained = 0;
  for (const Row* row : rows(Kind::Picture)) {
    const double bitsPerPixel = 8.0 * static_cast<double>(readFile(row->name).size()) / (row->width * row->height);
    if (kProfile.grains(*row)) {
      ++grained;
      EXPECT_GT(bitsPerPixel, 0.5) << row->name;
    } else if (row->width * row->height * 2 >= 1024 * 768) {
      EXPECT_LT(bitsPerPixel, 1.0) << row->name;
    }
  }
  if (kProfile.grain > 0) {
    EXPECT_GE(grained, 14);
  }
}

TEST_F(Pack, ParticlePlistsCarryAUsableTexture) {
  for (const Row* row : rows(Kind::Particles)) {
    SCOPED_TRACE(row->name);
    const std::string plist = readFile(row->name);
    // Only the presence of these keys is checked, not their values.
    for (const char* key : {"maxParticles", "particleLifespan", "duration", "emitterType", "startParticleSize",
                            "blendFuncSource", "blendFuncDestination"})
      EXPECT_NE(plist.find(std::string("<key>") + key + "</key>"), std::string::npos) << key;
    const std::string texture = plistString(plist, "textureFileName");
    ASSERT_FALSE(texture.empty()) << "no textureFileName";
    if (row->get("texture") == "embedded") {
      // Base64 of gzip data ("\x1f\x8b\x08" encodes as "H4sI"); the named file must
      // be absent so that the embedded picture is the one used.
      EXPECT_EQ(plistString(plist, "textureImageData").substr(0, 4), "H4sI");
      EXPECT_TRUE(readFile(texture).empty()) << texture << " would hide the embedded texture";
    } else {
      int w = 0, h = 0;
      EXPECT_TRUE(pngSize(readFile(texture), w, h)) << "texture " << texture;
    }
  }
}

TEST_F(Pack, FontsAreTrueType) {
  for (const Row* row : rows(Kind::Font)) {
    const std::string data = readFile(row->name);
    ASSERT_GE(data.size(), 4u) << row->name;
    // A TrueType file opens with the bytes 00 01 00 00 or the word "true". The explicit length 4
    // is needed because the literal starts with a zero byte, which would otherwise end the string
    // at once.
    EXPECT_TRUE(data.compare(0, 4, std::string("\0\1\0\0", 4)) == 0 || data.compare(0, 4, "true") == 0) << row->name;
  }
}
