/*
 * Builds a three-level scene by hand, dumps it to JSON and checks the result from the root down,
 * ending with the child as one whole object.
 */
#include "platform/desktop/dump.h"

#include <gtest/gtest.h>

#include "engine/scene/layer.h"
#include "engine/scene/node.h"
#include "engine/scene/scene.h"

namespace desktop {
namespace {

// A turned child under a scaled parent: its box is in world space and
// ignores visibility and opacity.
TEST(Dump, WritesEachNodeWithItsWorldBox) {
  eng::Scene* scene = eng::Scene::create();
  eng::Layer* layer = eng::Layer::create();
  layer->setName("Main_Screen");
  scene->addChild(layer);
  eng::Node* parent = eng::Node::create();
  parent->setPosition(200, 100);
  parent->setScale(2);
  // The 5 is the z order and 77 the tag, as the checks below show; the child is added without a
  // tag and dumps as -1.
  layer->addChild(parent, 5, 77);
  eng::Node* child = eng::Node::create();
  child->setContentSize({10, 20});
  child->setRotation(90);
  child->setVisible(false);
  child->setOpacity(128);
  parent->addChild(child, -1);

  Json dump = dumpNode(*scene);
  EXPECT_EQ(dump["type"], "scene");
  // A node that was given no name dumps null, not an empty string.
  EXPECT_EQ(dump["name"], nullptr);
  EXPECT_EQ(dump["box"], Json::array({0, 0, 1024, 768}));
  const Json& layerDump = dump["children"].at(0);
  EXPECT_EQ(layerDump["type"], "layer");
  EXPECT_EQ(layerDump["name"], "Main_Screen");
  const Json& parentDump = layerDump["children"].at(0);
  EXPECT_EQ(parentDump["tag"], 77);
  EXPECT_EQ(parentDump["z"], 5);
  EXPECT_EQ(parentDump["scale"], Json::array({2, 2}));
  // The box follows from the parent: 10x20 turned by 90 degrees is 20x10, doubled by the parent's
  // scale is 40x20, and centred on the parent's position (200, 100) it starts at (180, 90). The
  // child's own scale stays [1, 1].
  Json expectedChild = Json::parse(R"({
    "type": "node", "name": null, "picture": null, "tag": -1, "z": -1,
    "position": [0, 0], "scale": [1, 1], "rotation": 90, "visible": false, "opacity": 128,
    "box": [180, 90, 40, 20], "children": []})");
  EXPECT_EQ(parentDump["children"].at(0), expectedChild) << parentDump["children"].at(0).dump();
  eng::AutoreleasePool::instance().drain();
}

}  // namespace
}  // namespace desktop
