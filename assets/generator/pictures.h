// Placeholder pictures: a labelled shape per manifest row (buttons, buses,
// trees, clouds, road tiles, the transition cover...).
#pragma once

#include <string>
#include <vector>

#include "assets/generator/canvas.h"
#include "assets/generator/manifest.h"
#include "assets/generator/shape.h"

namespace assets {

// The picture of a row of kind picture; `error` is set for an unknown shape.
Canvas drawPicture(const Row& row, std::string& error);

// Shape names drawPicture knows.
const std::vector<std::string>& pictureShapes();

// A side view of a bus facing right inside the box: body, windows (cut out
// when `openWindows`, so what stands behind shows through), door, lights and,
// when `wheels`, two wheels. The label goes on the lower body.
void drawBus(Canvas& c, float x, float y, float w, float h, Colour body, bool openWindows, bool wheels,
             const std::string& label);

}  // namespace assets
