/*
 * Turns the scene tree into JSON by walking it depth first: each node becomes an object whose
 * children array holds its subtree in the order getChildren gives. The walk only reads the nodes,
 * and writeSceneDump starts it at the running scene and writes the finished text in one go.
 */
#include "platform/desktop/dump.h"

#include <fstream>

#include "engine/core/safe_file.h"
#include "engine/director/director.h"
#include "engine/scene/label.h"
#include "engine/scene/menu.h"
#include "engine/scene/node.h"
#include "engine/scene/scene.h"
#include "engine/skeleton/skeleton_node.h"

namespace desktop {

namespace {

// Label text and the skeleton's name bypass this, so those stay "" when empty instead of turning
// null.
Json textOrNull(const std::string& s) { return s.empty() ? Json(nullptr) : Json(s); }

Json pair(float a, float b) { return Json::array({tidy(a), tidy(b)}); }

}  // namespace

Json dumpNode(const eng::Node& node) {
  Json j;
  j["type"] = node.typeName();
  j["name"] = textOrNull(node.getName());
  j["picture"] = textOrNull(node.pictureName());
  j["tag"] = node.getTag();
  j["z"] = node.getZOrder();
  j["position"] = pair(node.getPositionX(), node.getPositionY());
  j["scale"] = pair(node.getScaleX(), node.getScaleY());
  j["rotation"] = tidy(node.getRotation());
  j["visible"] = node.isVisible();
  j["opacity"] = node.getOpacity();
  eng::Rect box = node.worldBoundingBox();
  j["box"] = Json::array({tidy(box.origin.x), tidy(box.origin.y), tidy(box.size.width), tidy(box.size.height)});
  // The keys added by these casts exist only on matching nodes, derived classes included, so a
  // reader must allow for their absence.
  if (auto* label = dynamic_cast<const eng::LabelTTF*>(&node)) j["text"] = label->getString();
  if (auto* skeleton = dynamic_cast<const eng::SkeletonAnimation*>(&node)) {
    j["skeleton"] = skeleton->skeletonName();
    j["animation"] = textOrNull(skeleton->currentAnimationName(1));
  }
  if (auto* item = dynamic_cast<const eng::MenuItem*>(&node)) j["enabled"] = item->isEnabled();
  Json children = Json::array();
  for (const eng::Node* child : node.getChildren()) children.push_back(dumpNode(*child));
  j["children"] = std::move(children);
  return j;
}

bool writeSceneDump(const std::string& path, std::string& error) {
  const eng::Scene* scene = eng::Director::instance().getRunningScene();
  // With no running scene the file holds a bare null and the call still succeeds.
  Json root = scene ? dumpNode(*scene) : Json(nullptr);
  // The replace handler swaps invalid UTF-8 for U+FFFD; the default one would throw.
  if (!eng::writeFileAtomically(path, root.dump(1, ' ', false, Json::error_handler_t::replace) + '\n', error)) {
    error = "dump: cannot write '" + path + "': " + error;
    return false;
  }
  return true;
}

}  // namespace desktop
