// Text fitted to a width: a label wider than `maxWidth` gets the font size
// floor(size * maxWidth / width); one that fits keeps its size. The width is
// the rendered text's on one line, or, for a label with fixed dimensions, the
// width of its box (its text wraps inside the box, and a word wider than the
// box brings the size down further until it fits on its line).
#pragma once

namespace eng {
class LabelTTF;
}

namespace game {

void fitLabelToWidth(eng::LabelTTF* label, float maxWidth);

}  // namespace game
