#include "engine/scene/label.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/file_utils.h"
#include "engine/core/log.h"
#include "engine/render/image.h"
#include "engine/render/texture.h"
#include "engine/scene/glyph_coverage.h"

#ifndef BB_FALLBACK_FONT_DIR
// A build may define another directory; it must be a string literal, since the file name is joined
// to it by literal concatenation.
#define BB_FALLBACK_FONT_DIR "/usr/share/fonts/truetype/dejavu"
#endif

namespace eng {

namespace {

// --- Fonts ------------------------------------------------------------------------
// A face keeps the file's bytes alive: FreeType reads them lazily.
struct FontFace {
  std::vector<uint8_t> data;
  FT_Face face = nullptr;
  // The body runs before the members are destroyed, so FreeType lets go of the face while its
  // bytes still exist.
  ~FontFace() {
    if (face) FT_Done_Face(face);
  }
};

constexpr const char* kFallbackFont = BB_FALLBACK_FONT_DIR "/DejaVuSans-Bold.ttf";
// Larger sizes are clamped when drawing; the label's own fontSize_ keeps the value it was given.
constexpr float kMaxFontSize = 1024;

class FontLibrary {
 public:
  static FontLibrary& instance() {
    static FontLibrary lib;
    return lib;
  }
  // Faces must go before the library: FT_Done_FreeType also frees the faces still open, and the
  // FontFace destructors would then free them a second time.
  ~FontLibrary() {
    byName_.clear();
    fallback_.reset();
    if (ft_) FT_Done_FreeType(ft_);
  }

  // The face for a font name, falling back to the bundled font (one log line
  // per name that falls back); null only when even the fallback is missing.
  FontFace* faceFor(const std::string& name) {
    auto it = byName_.find(name);
    // A null entry means this name failed before, so it goes to the fallback without touching
    // files or logging again.
    if (it != byName_.end()) return it->second ? it->second.get() : fallback();
    std::string problem = "not found";
    for (const std::string& candidate : candidates(name)) {
      if (!FileUtils::isSafeRelativeName(candidate) || !FileUtils::instance().isFileExist(candidate)) continue;
      auto data = FileUtils::instance().getData(candidate);
      if (!data) continue;
      std::string error;
      if (auto face = load(std::move(*data), error)) {
        // The map owns the face from here on. Entries stay until the library is destroyed, so the
        // raw pointer outlives the call.
        FontFace* raw = face.get();
        byName_[name] = std::move(face);
        return raw;
      }
      problem = "\"" + candidate + "\" is not a font (" + error + ")";
    }
    logWarn("label: font \"%s\" %s; using %s", name.c_str(), problem.c_str(), kFallbackFont);
    // Remembers the failure, so a font file that turns up later under this name is not noticed.
    byName_[name] = nullptr;
    return fallback();
  }

 private:
  FontLibrary() {
    if (FT_Init_FreeType(&ft_) != 0) {
      logError("label: FreeType does not start");
      ft_ = nullptr;
    }
  }

  // "Title" gives "Title.ttf", then "fonts/Title.ttf". Only the all-lower and all-upper extensions
  // are recognised; "Title.Ttf" becomes "Title.Ttf.ttf".
  static std::vector<std::string> candidates(const std::string& name) {
    bool hasExt = name.size() > 4 &&
                  (name.compare(name.size() - 4, 4, ".ttf") == 0 || name.compare(name.size() - 4, 4, ".TTF") == 0);
    std::string file = hasExt ? name : name + ".ttf";
    return {file, "fonts/" + file};
  }

  std::unique_ptr<FontFace> load(std::vector<uint8_t> bytes, std::string& error) {
    if (!ft_) {
      error = "no FreeType";
      return nullptr;
    }
    auto face = std::make_unique<FontFace>();
    // The bytes move into the FontFace before FreeType sees them, because it keeps the pointer it
    // is given. Moving the unique_ptr later does not move the buffer.
    face->data = std::move(bytes);
    FT_Error e = FT_New_Memory_Face(ft_, face->data.data(), static_cast<FT_Long>(face->data.size()), 0, &face->face);
    if (e != 0 || !face->face) {
      face->face = nullptr;
      error = "FreeType error " + std::to_string(e);
      return nullptr;
    }
    // refresh() asks for arbitrary pixel sizes, which bitmap-only fonts cannot give. Returning
    // here destroys the FontFace, which closes the face.
    if (!FT_IS_SCALABLE(face->face)) {
      error = "not scalable";
      return nullptr;
    }
    return face;
  }

  FontFace* fallback() {
    if (fallbackTried_) return fallback_.get();
    // Set before loading, so the file is read and an error logged at most once; a failure stays
    // null from then on.
    fallbackTried_ = true;
    std::ifstream in(kFallbackFont, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error = "missing";
    if (!bytes.empty()) fallback_ = load(std::move(bytes), error);
    if (!fallback_)
      logError("label: the fallback font %s cannot be used (%s); labels stay empty", kFallbackFont, error.c_str());
    return fallback_.get();
  }

  FT_Library ft_ = nullptr;
  std::map<std::string, std::unique_ptr<FontFace>> byName_;  // null: falls back
  std::unique_ptr<FontFace> fallback_;
  bool fallbackTried_ = false;
};

// --- Layout -------------------------------------------------------------------------
std::vector<char32_t> decodeUTF8(const std::string& s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    // Counts continuation bytes from the lead byte's high bits; -1 marks a byte that cannot start
    // a character.
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra < 0 || i + extra >= s.size()) {
      out.push_back(0xFFFD);  // stray or truncated byte
      ++i;
      continue;
    }
    // The mask keeps the lead byte's payload bits. For C3 A9, extra is 1, the mask is 1F and cp
    // starts at 3; the loop then makes (3 << 6) | 29 hex = E9, "é".
    char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    out.push_back(ok ? cp : 0xFFFD);
    // After a bad continuation only the lead byte is skipped, so the following bytes are decoded
    // afresh and a valid character among them survives.
    i += ok ? extra + 1 : 1;
  }
  return out;
}

using Line = std::vector<char32_t>;

// Glyphs are placed by their unhinted advances, so a text's width grows in
// proportion to the font size (the fit-to-width rule relies on it).
constexpr FT_Int32 kLoadFlags = FT_LOAD_NO_HINTING;

// An advance of 12.5 pixels is 819200 in 16.16 and becomes 800, which is 12.5 * 64.
long advanceOf(FT_GlyphSlot slot) { return slot->linearHoriAdvance >> 10; }  // 16.16 -> 26.6

// Pen advance of a run of text in 26.6 pixels, kerning included.
long runWidth(FT_Face face, const Line& line) {
  long width = 0;
  FT_UInt previous = 0;
  for (char32_t cp : line) {
    FT_UInt glyph = FT_Get_Char_Index(face, cp);
    // Glyph 0 is the font's missing glyph, and previous is also 0 at the start of a line; neither
    // takes part in kerning.
    if (previous && glyph && FT_HAS_KERNING(face)) {
      FT_Vector k;
      if (FT_Get_Kerning(face, previous, glyph, FT_KERNING_UNFITTED, &k) == 0) width += k.x;
    }
    if (FT_Load_Glyph(face, glyph, kLoadFlags) == 0) width += advanceOf(face->glyph);
    previous = glyph;
  }
  return width;
}

// Rounds up to whole pixels so a partly covered one is counted: 64 gives 1, 65 gives 2.
int pixels26(long v) { return static_cast<int>((v + 63) >> 6); }

std::vector<Line> splitLines(const std::vector<char32_t>& text) {
  // Starts with one line, so empty text still yields an empty line and a trailing newline adds a
  // blank one. Carriage returns are dropped, which makes "\r\n" a single break.
  std::vector<Line> lines(1);
  for (char32_t cp : text) {
    if (cp == U'\n')
      lines.emplace_back();
    else if (cp != U'\r')
      lines.back().push_back(cp);
  }
  return lines;
}

// Greedy word wrap into maxWidth pixels; a word wider than a line is broken.
std::vector<Line> wrapLines(FT_Face face, const std::vector<Line>& lines, int maxWidth) {
  std::vector<Line> out;
  for (const Line& line : lines) {
    Line current;
    size_t i = 0;
    while (i < line.size()) {
      size_t end = i;
      while (end < line.size() && line[end] != U' ') ++end;
      Line word(line.begin() + static_cast<long>(i), line.begin() + static_cast<long>(end));
      Line candidate = current;
      if (!candidate.empty()) candidate.push_back(U' ');
      candidate.insert(candidate.end(), word.begin(), word.end());
      // The first word is accepted whatever its width; the loop below then cuts it if needed.
      if (pixels26(runWidth(face, candidate)) <= maxWidth || current.empty()) {
        current = std::move(candidate);
      } else {
        out.push_back(std::move(current));
        current = std::move(word);
      }
      // Break a single over-long word by characters.
      while (current.size() > 1 && pixels26(runWidth(face, current)) > maxWidth) {
        // Starts one short of the whole run, already known to be too wide, and shrinks until the
        // piece fits. What is left stays in current, so following words can join it.
        size_t fit = current.size() - 1;
        while (fit > 1 &&
               pixels26(runWidth(face, Line(current.begin(), current.begin() + static_cast<long>(fit)))) > maxWidth)
          --fit;
        out.emplace_back(current.begin(), current.begin() + static_cast<long>(fit));
        current.erase(current.begin(), current.begin() + static_cast<long>(fit));
      }
      // Skips the space that ended the word. A space where a line breaks is therefore not drawn,
      // while repeated spaces inside a line are kept through empty words.
      i = end + 1;
    }
    // Runs for an empty input line too, which keeps blank lines in the text.
    out.push_back(std::move(current));
  }
  return out;
}

// Draws one line's glyphs as alpha coverage into white pixels. The coverage
// is drawn here from each glyph's outline, so a label has the same pixels on
// every processor.
void rasterLine(FT_Face face, const Line& line, int penX, int baseline, Image& img) {
  long pen = static_cast<long>(penX) << 6;
  FT_UInt previous = 0;
  GlyphCoverage g;
  for (char32_t cp : line) {
    FT_UInt glyph = FT_Get_Char_Index(face, cp);
    if (previous && glyph && FT_HAS_KERNING(face)) {
      FT_Vector k;
      if (FT_Get_Kerning(face, previous, glyph, FT_KERNING_UNFITTED, &k) == 0) pen += k.x;
    }
    previous = glyph;
    if (FT_Load_Glyph(face, glyph, kLoadFlags | FT_LOAD_NO_BITMAP) != 0) continue;
    const FT_GlyphSlot slot = face->glyph;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE && rasteriseOutline(slot->outline, g)) {
      const int x0 = static_cast<int>(pen >> 6) + g.left;
      const int y0 = baseline - g.top;
      for (int row = 0; row < g.rows; ++row) {
        const int y = y0 + row;
        if (y < 0 || y >= img.height()) continue;
        for (int col = 0; col < g.width; ++col) {
          const int x = x0 + col;
          if (x < 0 || x >= img.width()) continue;
          uint8_t& a = img.pixels()[(static_cast<size_t>(y) * img.width() + x) * 4 + 3];
          a = std::max(a, static_cast<uint8_t>(std::lround(g.at(col, row) * 255.0f)));
        }
      }
    }
    pen += advanceOf(slot);
  }
}

}  // namespace

// --- LabelTTF -----------------------------------------------------------------------
LabelTTF* LabelTTF::create(const std::string& text, const std::string& fontName, float fontSize) {
  return create(text, fontName, fontSize, Size(), TextHAlignment::Center, TextVAlignment::Center);
}

LabelTTF* LabelTTF::create(const std::string& text, const std::string& fontName, float fontSize, const Size& dimensions,
                           TextHAlignment h, TextVAlignment v) {
  return createAutoreleasedBy<LabelTTF>(&LabelTTF::initWithString, text, fontName, fontSize, dimensions, h, v);
}

LabelTTF::~LabelTTF() = default;

// Fills the fields directly so the text is rastered once, not once per setter. It returns true
// even when nothing could be drawn.
bool LabelTTF::initWithString(const std::string& text, const std::string& fontName, float fontSize,
                              const Size& dimensions, TextHAlignment h, TextVAlignment v) {
  text_ = text;
  fontName_ = fontName;
  fontSize_ = fontSize;
  dimensions_ = dimensions;
  hAlign_ = h;
  vAlign_ = v;
  refresh();
  return true;
}

void LabelTTF::setString(const std::string& text) {
  // An unchanged value returns early because refresh() measures, rasters and makes a new texture
  // each time; the other setters do the same.
  if (text == text_) return;
  text_ = text;
  refresh();
}

void LabelTTF::setFontSize(float size) {
  if (size == fontSize_) return;
  fontSize_ = size;
  refresh();
}

void LabelTTF::setFontName(const std::string& name) {
  if (name == fontName_) return;
  fontName_ = name;
  refresh();
}

void LabelTTF::setDimensions(const Size& d) {
  if (d == dimensions_) return;
  dimensions_ = d;
  refresh();
}

void LabelTTF::setHorizontalAlignment(TextHAlignment a) {
  if (a == hAlign_) return;
  hAlign_ = a;
  refresh();
}

void LabelTTF::setVerticalAlignment(TextVAlignment a) {
  if (a == vAlign_) return;
  vAlign_ = a;
  refresh();
}

void LabelTTF::refresh() {
  textWidth_ = 0;
  Image img;
  int lineHeight = 0;
  FontFace* font = FontLibrary::instance().faceFor(fontName_);
  float pixelSize = std::clamp(fontSize_, 0.0f, kMaxFontSize);
  // Sizes below 1 draw nothing. Others round to whole pixels, so 12.5 is drawn at 13.
  if (font && pixelSize >= 1 && FT_Set_Pixel_Sizes(font->face, 0, static_cast<FT_UInt>(std::lround(pixelSize))) == 0) {
    FT_Face face = font->face;
    lineHeight = pixels26(face->size->metrics.height);
    int ascender = pixels26(face->size->metrics.ascender);
    std::vector<Line> lines = splitLines(decodeUTF8(text_));
    // Measured before wrapping, so textWidth_ is the natural width of the widest line, whatever
    // the box.
    for (const Line& line : lines)
      textWidth_ = std::max(textWidth_, static_cast<float>(pixels26(runWidth(face, line))));

    int boxW = static_cast<int>(std::lround(dimensions_.width));
    int boxH = static_cast<int>(std::lround(dimensions_.height));
    if (boxW > 0) lines = wrapLines(face, lines, boxW);
    std::vector<int> widths;
    int widest = 0;
    for (const Line& line : lines) {
      widths.push_back(pixels26(runWidth(face, line)));
      widest = std::max(widest, widths.back());
    }
    int blockH = lineHeight * static_cast<int>(lines.size());
    // Each axis is fixed or free on its own: with only a width set, the height grows with the
    // wrapped lines.
    int w = boxW > 0 ? boxW : widest;
    int h = boxH > 0 ? boxH : blockH;
    // Empty text without a box has width 0 and gets no image, without a warning.
    if (w > 0 && h > 0 && w <= Image::kMaxSide && h <= Image::kMaxSide) {
      img.reset(w, h);
      auto& px = img.pixels();
      // Colour is white even where nothing is drawn, so blending across a glyph's edge changes
      // alpha alone.
      for (size_t i = 0; i < px.size(); i += 4) px[i] = px[i + 1] = px[i + 2] = 255;
      // Three lines of 20 in a box 40 high, centred, give top = -10: the block overflows equally
      // above and below and is clipped.
      int top = vAlign_ == TextVAlignment::Top ? 0 : vAlign_ == TextVAlignment::Bottom ? h - blockH : (h - blockH) / 2;
      for (size_t i = 0; i < lines.size(); ++i) {
        int free = w - widths[i];
        int x = hAlign_ == TextHAlignment::Left ? 0 : hAlign_ == TextHAlignment::Right ? free : free / 2;
        rasterLine(face, lines[i], x, top + static_cast<int>(i) * lineHeight + ascender, img);
      }
    } else if (w > Image::kMaxSide || h > Image::kMaxSide) {
      logWarn("label: text \"%.40s\" would need %dx%d pixels; not drawn", text_.c_str(), w, h);
    }
  }

  Texture2D* texture = img.empty() ? nullptr : Texture2D::createWithImage(img, "label");
  setTexture(texture);
  // Text that produced no image still takes up one line's height if its font could be sized, for
  // example a lone newline.
  if (!texture) setContentSize(Size(0, static_cast<float>(text_.empty() ? 0 : lineHeight)));
  // Fixed dimensions win on each axis that has one.
  Size size = getContentSize();
  // Uses the unrounded dimension: a width of 99.6 is drawn into 100 pixels, but the content size
  // stays 99.6.
  if (dimensions_.width > 0) size.width = dimensions_.width;
  if (dimensions_.height > 0) size.height = dimensions_.height;
  setContentSize(size);
}

}  // namespace eng
