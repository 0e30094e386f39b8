/*
 * Sizes a new scene to the director's window size as it is during init, and finds a screen's name
 * among its direct children.
 */
#include "engine/scene/scene.h"

#include "engine/director/director.h"

namespace eng {

Scene* Scene::create() { return createAutoreleased<Scene>(); }

bool Scene::init() {
  ignoreAnchorPointForPosition(true);
  setContentSize(Director::instance().getWinSize());
  return true;
}

std::string Scene::screenName() const {
  for (const Node* c : getChildren())
    if (!c->getName().empty()) return c->getName();
  return getName();
}

}  // namespace eng
