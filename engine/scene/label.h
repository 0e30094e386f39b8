// TTF text label rendered with FreeType. The font is found by name among the
// assets ("Felt" -> "Felt.ttf", "fonts/Felt.ttf"…); a missing font falls back
// to the bundled free font with one log line. A label has a font size, a
// colour, optional fixed dimensions with alignment, and reports the width its
// text renders at (the game's fit-to-width rule reads it).
#pragma once

#include <string>

#include "engine/scene/sprite.h"

namespace eng {

enum class TextHAlignment { Left, Center, Right };
enum class TextVAlignment { Top, Center, Bottom };

class LabelTTF : public Sprite {
 public:
  static LabelTTF* create(const std::string& text, const std::string& fontName, float fontSize);
  static LabelTTF* create(const std::string& text, const std::string& fontName, float fontSize, const Size& dimensions,
                          TextHAlignment h = TextHAlignment::Center, TextVAlignment v = TextVAlignment::Center);
  ~LabelTTF() override;
  bool initWithString(const std::string& text, const std::string& fontName, float fontSize, const Size& dimensions,
                      TextHAlignment h, TextVAlignment v);

  void setString(const std::string& text);
  const std::string& getString() const { return text_; }
  void setFontSize(float size);
  float getFontSize() const { return fontSize_; }
  void setFontName(const std::string& name);
  const std::string& getFontName() const { return fontName_; }
  // Zero size means "as large as the text".
  void setDimensions(const Size& d);
  const Size& getDimensions() const { return dimensions_; }
  void setHorizontalAlignment(TextHAlignment a);
  void setVerticalAlignment(TextVAlignment a);

  // Width of the text as rendered at the current size (points), whatever the
  // fixed dimensions are.
  float renderedTextWidth() const { return textWidth_; }

  // Colour is applied as a tint of the white glyphs.
  const char* typeName() const override { return "label"; }
  std::string pictureName() const override { return {}; }

  // Re-renders the text. (After a context loss the texture comes back from
  // its CPU copy: nothing is rasterised again.)
  void refresh();

 private:
  std::string text_, fontName_;
  float fontSize_ = 12;
  Size dimensions_;
  TextHAlignment hAlign_ = TextHAlignment::Center;
  TextVAlignment vAlign_ = TextVAlignment::Center;
  float textWidth_ = 0;
};

}  // namespace eng
