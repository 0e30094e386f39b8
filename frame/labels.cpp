#include "frame/labels.h"

#include <cmath>
#include <sstream>
#include <string>

#include "engine/scene/label.h"

namespace game {

namespace {

// The widest word of the label's text at `size`, on one line.
float widestWord(const eng::LabelTTF* label, float size) {
  eng::LabelTTF* probe = eng::LabelTTF::create("", label->getFontName(), size);
  if (!probe) return 0;
  float widest = 0;
  std::istringstream words(label->getString());
  for (std::string word; words >> word;) {
    probe->setString(word);
    widest = std::max(widest, probe->renderedTextWidth());
  }
  return widest;
}

}  // namespace

void fitLabelToWidth(eng::LabelTTF* label, float maxWidth) {
  if (!label) return;
  const float box = label->getDimensions().width;
  const float width = box > 0 ? box : label->renderedTextWidth();
  if (width > maxWidth && width > 0) label->setFontSize(std::floor(label->getFontSize() * maxWidth / width));
  if (box <= 0) return;
  // The text wraps between words inside the box: a word wider than the box
  // would be cut in two, so the size comes down until the widest word fits.
  float size = label->getFontSize();
  for (float word = widestWord(label, size); word > box && size > 1; word = widestWord(label, size))
    size = std::min(size - 1, std::floor(size * box / word));
  label->setFontSize(std::max(size, 1.0f));
}

}  // namespace game
