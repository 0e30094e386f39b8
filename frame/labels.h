// Text fitted to a width: a label wider than `maxWidth` gets the font size
// floor(size * maxWidth / renderedWidth); one that fits keeps its size.
#pragma once

namespace eng {
class LabelTTF;
}

namespace game {

void fitLabelToWidth(eng::LabelTTF* label, float maxWidth);

}  // namespace game
