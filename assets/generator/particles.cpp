/*
 * Writes a particles row as an XML property list. particlePlist copies the number table of the
 * row's style, overlays the row's colour and duration, then prints a fixed list of keys in a fixed
 * order. The texture follows by name; an embedded one is also drawn as a picture, encoded as PNG,
 * gzipped and turned into base64, in that order. The style tables are shared statics and are not
 * changed after they are built.
 */
#include "assets/generator/particles.h"

#include <zlib.h>

#include <cstdio>
#include <map>
#include <sstream>

#include "assets/generator/canvas.h"
#include "assets/generator/pictures.h"

namespace assets {

namespace {

using Values = std::map<std::string, double>;

// Keys every style writes (zero unless the style sets them).
// clang-format off
const char* const kKeys[] = {
    "angle", "angleVariance", "blendFuncDestination", "blendFuncSource", "duration", "emitterType",
    "finishColorAlpha", "finishColorBlue", "finishColorGreen", "finishColorRed", "finishColorVarianceAlpha",
    "finishColorVarianceBlue", "finishColorVarianceGreen", "finishColorVarianceRed", "finishParticleSize",
    "finishParticleSizeVariance", "gravityx", "gravityy", "maxParticles", "maxRadius", "maxRadiusVariance",
    "minRadius", "particleLifespan", "particleLifespanVariance", "radialAccelVariance", "radialAcceleration",
    "rotatePerSecond", "rotatePerSecondVariance", "rotationEnd", "rotationEndVariance", "rotationStart",
    "rotationStartVariance", "sourcePositionVariancex", "sourcePositionVariancey", "sourcePositionx",
    "sourcePositiony", "speed", "speedVariance", "startColorAlpha", "startColorBlue", "startColorGreen",
    "startColorRed", "startColorVarianceAlpha", "startColorVarianceBlue", "startColorVarianceGreen",
    "startColorVarianceRed", "startParticleSize", "startParticleSizeVariance", "tangentialAccelVariance",
    "tangentialAcceleration"};
// clang-format on

const char* const kIntegerKeys[] = {"blendFuncDestination", "blendFuncSource", "emitterType", "maxParticles"};

// clang-format off
const std::map<std::string, Values>& styles() {
  // A style lists only what differs from zero or needs stressing; particlePlist writes 0 for the
  // rest. Output is driven by kKeys, so an entry whose key is missing there would never be
  // printed.
  static const std::map<std::string, Values> table = {
      // A short explosion of sparks in every direction, falling back down.
      {"burst",
       {{"maxParticles", 150}, {"duration", 0.4}, {"particleLifespan", 1.0}, {"particleLifespanVariance", 0.3},
        {"angle", 90}, {"angleVariance", 180}, {"speed", 320}, {"speedVariance", 90}, {"gravityy", -350},
        {"startParticleSize", 34}, {"startParticleSizeVariance", 12}, {"finishParticleSize", 8},
        {"startColorVarianceRed", 0.5}, {"startColorVarianceGreen", 0.5}, {"startColorVarianceBlue", 0.5},
        {"finishColorAlpha", 0}, {"rotationEnd", 360}, {"rotationEndVariance", 180}, {"blendFuncSource", 770},
        {"blendFuncDestination", 1}}},
      // Water from a shower head: a dense stream of drops falling about 250
      // points below the emitter, a little wider as it falls.
      {"spray",
       {{"maxParticles", 420}, {"duration", -1}, {"particleLifespan", 0.55}, {"particleLifespanVariance", 0.1},
        {"angle", 268}, {"angleVariance", 7}, {"speed", 380}, {"speedVariance", 50}, {"gravityy", -500},
        {"sourcePositionVariancex", 14}, {"sourcePositionVariancey", 4}, {"startParticleSize", 12},
        {"startParticleSizeVariance", 3}, {"finishParticleSize", 16}, {"finishColorAlpha", 0.75},
        {"blendFuncSource", 770}, {"blendFuncDestination", 771}}},
      // Confetti raining down from a wide line.
      {"rain",
       {{"maxParticles", 300}, {"duration", -1}, {"particleLifespan", 3.0}, {"particleLifespanVariance", 0.8},
        {"angle", 270}, {"angleVariance", 25}, {"speed", 180}, {"speedVariance", 60}, {"gravityy", -120},
        {"sourcePositionVariancex", 520}, {"sourcePositionVariancey", 10}, {"startParticleSize", 26},
        {"startParticleSizeVariance", 8}, {"finishParticleSize", -1}, {"startColorVarianceRed", 0.6},
        {"startColorVarianceGreen", 0.6}, {"startColorVarianceBlue", 0.6}, {"finishColorAlpha", 0.6},
        {"rotationStartVariance", 180}, {"rotationEnd", 720}, {"rotationEndVariance", 360},
        {"blendFuncSource", 770}, {"blendFuncDestination", 771}}},
      // Stars swirling outwards round the centre (radius mode).
      {"stars",
       {{"emitterType", 1}, {"maxParticles", 120}, {"duration", 1.0}, {"particleLifespan", 1.4},
        {"particleLifespanVariance", 0.4}, {"angle", 0}, {"angleVariance", 360}, {"maxRadius", 220},
        {"maxRadiusVariance", 40}, {"minRadius", 10}, {"rotatePerSecond", 180}, {"rotatePerSecondVariance", 60},
        {"startParticleSize", 30}, {"startParticleSizeVariance", 10}, {"finishParticleSize", 6},
        {"startColorVarianceRed", 0.3}, {"startColorVarianceGreen", 0.3}, {"startColorVarianceBlue", 0.3},
        {"finishColorAlpha", 0}, {"blendFuncSource", 770}, {"blendFuncDestination", 1}}},
  };
  return table;
}
// clang-format on

std::string number(double v) {
  // %g keeps six significant digits and drops trailing zeros: 320 prints as "320", and a float
  // colour part of 0.8, slightly off once widened to double, still prints as "0.8".
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// Works on one input character at a time, so the '&' of an inserted entity isn't escaped again.
// Quotes stay as they are, because the result is used as element text and not inside an attribute.
std::string xmlEscape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else
      out += c;
  }
  return out;
}

// Builds a throwaway row so that the texture goes through the same shape functions as pack
// pictures. The size is set directly, since only parseLine turns size= into width and height. The
// texture is white; the row's own colour goes into the colour keys of the plist instead.
std::vector<uint8_t> embeddedTexture(const Row& row) {
  Row tex;
  tex.width = tex.height = 64;
  tex.attrs = {{"shape", row.get("embed", "spark")}, {"colour", "#ffffff"}};
  std::string ignored;
  return drawPicture(tex, ignored).encodePNG();
}

}  // namespace

// The names come out in the map's sorted order (burst, rain, spray, stars), not in the order the
// table is written.
const std::vector<std::string>& particleStyles() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const auto& [name, v] : styles()) out.push_back(name);
    return out;
  }();
  return names;
}

std::string particleTextureName(const Row& row) {
  if (row.get("texture") != "embedded") return row.get("texture");
  // "fx.plist" gives "fx_texture.png". Without a dot rfind returns npos, and substr then takes the
  // whole name.
  std::string stem = row.name.substr(0, row.name.rfind('.'));
  return stem + "_texture.png";
}

// On an unknown style the result is empty and error is set; on success error is left untouched, so
// the caller should pass it in empty.
std::string particlePlist(const Row& row, std::string& error) {
  auto style = styles().find(row.get("style"));
  if (style == styles().end()) {
    error = "unknown particle style \"" + row.get("style") + "\"";
    return "";
  }
  // A copy, because the table is shared by later calls and the changes below belong to this row
  // only.
  Values v = style->second;
  const Colour c = Colour::parse(row.get("colour"), Colour{1, 0.8f, 0.3f, 1});
  // The start alpha is forced to 1, but the finish alpha stays with the style: burst fades to 0,
  // spray only to 0.75.
  v["startColorRed"] = c.r, v["startColorGreen"] = c.g, v["startColorBlue"] = c.b, v["startColorAlpha"] = 1;
  v["finishColorRed"] = c.r, v["finishColorGreen"] = c.g, v["finishColorBlue"] = c.b;
  // The style's duration holds unless the row gives one; a value that isn't a number counts as -1.
  if (row.has("duration")) v["duration"] = row.number("duration", -1);

  std::ostringstream out;
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\">\n<dict>\n";
  for (const char* key : kKeys) {
    bool integer = false;
    // Turning k into a string makes this compare text; comparing the two char pointers would test
    // addresses.
    for (const char* k : kIntegerKeys) integer |= std::string(k) == key;
    // count() comes first because v[key] would add a missing key to the map.
    double value = v.count(key) ? v[key] : 0.0;
    out << "\t<key>" << key << "</key>\n";
    if (integer)
      out << "\t<integer>" << static_cast<long>(value) << "</integer>\n";
    else
      out << "\t<real>" << number(value) << "</real>\n";
  }
  // The name is written for embedded textures too, so the key is present in both cases.
  out << "\t<key>textureFileName</key>\n\t<string>" << xmlEscape(particleTextureName(row)) << "</string>\n";
  if (row.get("texture") == "embedded")
    out << "\t<key>textureImageData</key>\n\t<string>" << base64(gzipBytes(embeddedTexture(row))) << "</string>\n";
  out << "</dict>\n</plist>\n";
  return out.str();
}

// Compresses in one call. An empty vector means failure, since even empty input gives a gzip
// header and trailer.
std::vector<uint8_t> gzipBytes(const std::vector<uint8_t>& data) {
  z_stream zs{};
  // Adding 16 to the window bits makes zlib write a gzip wrapper instead of its own.
  if (deflateInit2(&zs, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  // deflateBound gives the worst-case size, so a single deflate with Z_FINISH has room to reach
  // the end of the stream.
  std::vector<uint8_t> out(deflateBound(&zs, data.size()) + 32);
  zs.next_in = const_cast<Bytef*>(data.data());
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&zs, Z_FINISH);
  // Cuts the buffer from its worst-case size down to the bytes written.
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return rc == Z_STREAM_END ? out : std::vector<uint8_t>{};
}

// Three bytes form one 24-bit number that is read back as four 6-bit indices. Missing bytes count
// as zero and their letters become '='. The two bytes "Ma" give 0x4D6100, the indices 19, 22 and
// 4, and so "TWE=".
std::string base64(const std::vector<uint8_t>& data) {
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < data.size(); i += 3) {
    uint32_t n = data[i] << 16;
    if (i + 1 < data.size()) n |= data[i + 1] << 8;
    if (i + 2 < data.size()) n |= data[i + 2];
    out += abc[(n >> 18) & 63];
    out += abc[(n >> 12) & 63];
    out += i + 1 < data.size() ? abc[(n >> 6) & 63] : '=';
    out += i + 2 < data.size() ? abc[n & 63] : '=';
  }
  return out;
}

}  // namespace assets
