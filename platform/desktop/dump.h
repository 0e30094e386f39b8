// Node dumps: the running scene's tree as JSON, for scripts and tests.
#pragma once

#include <string>

#include "platform/desktop/trace.h"

namespace eng {
class Node;
}

namespace desktop {

// One node and its subtree: type, name, picture, tag, z, position, scale,
// rotation, visible, opacity, box (world space, design points), children;
// plus text (labels), skeleton and animation (skeletons), enabled (menu items).
Json dumpNode(const eng::Node& node);

// Writes the running scene's tree to `path`. False with a message on failure.
bool writeSceneDump(const std::string& path, std::string& error);

}  // namespace desktop
