#include "frame/labels.h"

#include <cmath>

#include "engine/scene/label.h"

namespace game {

void fitLabelToWidth(eng::LabelTTF* label, float maxWidth) {
  if (!label) return;
  const float width = label->renderedTextWidth();
  if (width <= maxWidth || width <= 0) return;
  label->setFontSize(std::floor(label->getFontSize() * maxWidth / width));
}

}  // namespace game
