// Each node type built with its plain constructor starts in the documented
// state. The object is built on memory filled with a pattern and through
// default-initialisation (`new (p) T`, no value-initialising parentheses), so
// a field that relied on zero-filled memory would show the pattern.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <new>

#include "engine/director/director.h"
#include "engine/director/transition.h"
#include "engine/scene/label.h"
#include "engine/scene/layer.h"
#include "engine/scene/menu.h"
#include "engine/scene/node.h"
#include "engine/scene/particle_system.h"
#include "engine/scene/progress_timer.h"
#include "engine/scene/render_texture.h"
#include "engine/scene/scene.h"
#include "engine/scene/sprite.h"
#include "engine/skeleton/skeleton_node.h"

namespace {

using namespace eng;

constexpr unsigned char kDirt = 0xA5;

// Builds a T on dirty memory, checks what every node starts with and then
// `more`, and destroys it again (never through release: the memory is ours).
template <class T>
void expectPlainDefaults(const char* type, const std::function<void(const T&)>& more = {}) {
  SCOPED_TRACE(type);
  void* memory = ::operator new(sizeof(T), std::align_val_t(alignof(T)));
  std::memset(memory, kDirt, sizeof(T));
  // Keeps the compiler from dropping the fill as a store before the object's life.
  asm volatile("" : : "r"(memory) : "memory");
  T* node = new (memory) T;

  EXPECT_STREQ(node->typeName(), type);
  EXPECT_EQ(node->getTag(), kInvalidTag);
  EXPECT_EQ(node->getAnchorPoint(), Vec2(0.5f, 0.5f));
  EXPECT_FALSE(node->isIgnoreAnchorPointForPosition());
  EXPECT_EQ(node->getPosition(), Vec2(0, 0));
  EXPECT_EQ(node->getContentSize(), Size(0, 0));
  EXPECT_EQ(node->getScaleX(), 1.0f);
  EXPECT_EQ(node->getScaleY(), 1.0f);
  EXPECT_EQ(node->getRotation(), 0.0f);
  EXPECT_TRUE(node->isVisible());
  EXPECT_EQ(node->getOpacity(), 255);
  EXPECT_EQ(node->getColor(), colors::white);
  EXPECT_EQ(node->getZOrder(), 0);
  EXPECT_EQ(node->getName(), "");
  EXPECT_EQ(node->getParent(), nullptr);
  EXPECT_EQ(node->getChildrenCount(), 0u);
  EXPECT_FALSE(node->isRunning());
  EXPECT_EQ(node->referenceCount(), 1u);
  if (more) more(*node);

  node->~T();
  ::operator delete(memory, std::align_val_t(alignof(T)));
}

TEST(NodeDefaults, EveryNodeTypeStartsInTheDocumentedState) {
  expectPlainDefaults<Node>("node");
  expectPlainDefaults<Scene>("scene");
  expectPlainDefaults<Layer>("layer", [](const Layer& l) {
    EXPECT_FALSE(l.isTouchEnabled());
    EXPECT_FALSE(l.isKeypadEnabled());
  });
  expectPlainDefaults<LayerColor>("layer");
  auto emptySprite = [](const Sprite& s) {
    EXPECT_EQ(s.getTexture(), nullptr);
    EXPECT_EQ(s.getTextureRect(), Rect());
    EXPECT_FALSE(s.isFlipX());
    EXPECT_FALSE(s.isFlipY());
    EXPECT_EQ(s.getBlendFunc(), BlendFunc::alphaNonPremultiplied());
  };
  expectPlainDefaults<Sprite>("sprite", emptySprite);
  expectPlainDefaults<LabelTTF>("label", [&](const LabelTTF& l) {
    emptySprite(l);
    EXPECT_EQ(l.getString(), "");
  });
  auto enabledItem = [](const MenuItem& i) {
    EXPECT_TRUE(i.isEnabled());
    EXPECT_FALSE(i.isSelected());
  };
  expectPlainDefaults<MenuItem>("menu-item", enabledItem);
  expectPlainDefaults<MenuItemSprite>("menu-item", [&](const MenuItemSprite& i) {
    enabledItem(i);
    EXPECT_EQ(i.getNormalImage(), nullptr);
    EXPECT_EQ(i.getSelectedImage(), nullptr);
    EXPECT_EQ(i.getDisabledImage(), nullptr);
  });
  expectPlainDefaults<MenuItemImage>("menu-item", enabledItem);
  expectPlainDefaults<Menu>("menu", [](const Menu& m) { EXPECT_TRUE(m.isEnabled()); });
  expectPlainDefaults<ParticleSystem>("particles", [](const ParticleSystem& p) {
    EXPECT_FALSE(p.isActive());
    EXPECT_EQ(p.getParticleCount(), 0u);
    EXPECT_EQ(p.getTexture(), nullptr);
  });
  expectPlainDefaults<ProgressTimer>("progress", [](const ProgressTimer& p) {
    EXPECT_EQ(p.getSprite(), nullptr);
    EXPECT_EQ(p.getPercentage(), 0.0f);
  });
  expectPlainDefaults<RenderTexture>("render-texture",
                                     [](const RenderTexture& r) { EXPECT_EQ(r.getSprite(), nullptr); });
  expectPlainDefaults<TransitionScene>("scene", [](const TransitionScene& t) {
    EXPECT_EQ(t.getInScene(), nullptr);
    EXPECT_EQ(t.getOutScene(), nullptr);
    EXPECT_EQ(t.getDuration(), 0.0f);
  });
  expectPlainDefaults<TransitionFade>("scene");
  expectPlainDefaults<SkeletonAnimation>("skeleton", [](const SkeletonAnimation& s) { EXPECT_FALSE(s.isLoaded()); });
}

}  // namespace
