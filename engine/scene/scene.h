// Scene: the root of a screen's tree. Its origin sits at its position and its
// content size is the design size.
#pragma once

#include "engine/scene/node.h"

namespace eng {

class Scene : public Node {
 public:
  static Scene* create();
  bool init() override;
  const char* typeName() const override { return "scene"; }
  // Name of the screen shown: the name of the first named child (the game
  // names each screen layer after its class), or the scene's own name.
  std::string screenName() const;
};

}  // namespace eng
