// Node: the element of the scene tree. Position (in the parent's space),
// anchor, content size, scale, clockwise rotation in degrees, visibility,
// opacity, colour, tag, z-order and children kept in draw order. Nodes own
// their children (retained); timers and actions of a node start counting when
// it enters the stage and pause when it leaves.
#pragma once

#include <string>
#include <vector>

#include "engine/core/ref.h"
#include "engine/core/types.h"

namespace eng {

class Action;
class Renderer;
class Touch;
class Scheduler;
class ActionManager;

// Member-operation callbacks. The target plus the member pointer is a
// timer's identity (see Scheduler).
using SEL_SCHEDULE = void (Ref::*)(float);
using SEL_CallFunc = void (Ref::*)();
using SEL_CallFuncN = void (Ref::*)(class Node*);
using SEL_MenuHandler = void (Ref::*)(Ref*);

#define schedule_selector(S) static_cast<eng::SEL_SCHEDULE>(&S)
#define callfunc_selector(S) static_cast<eng::SEL_CallFunc>(&S)
#define callfuncN_selector(S) static_cast<eng::SEL_CallFuncN>(&S)
#define menu_selector(S) static_cast<eng::SEL_MenuHandler>(&S)

inline constexpr unsigned kRepeatForever = 0xfffffffeu;
inline constexpr int kInvalidTag = -1;

class Node : public Ref {
 public:
  static Node* create();
  Node();
  ~Node() override;
  virtual bool init() { return true; }

  // --- Geometry -----------------------------------------------------------
  virtual void setPosition(const Vec2& p);
  void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
  const Vec2& getPosition() const { return position_; }
  float getPositionX() const { return position_.x; }
  float getPositionY() const { return position_.y; }
  void setPositionX(float x) { setPosition(Vec2(x, position_.y)); }
  void setPositionY(float y) { setPosition(Vec2(position_.x, y)); }

  virtual void setAnchorPoint(const Vec2& a);
  const Vec2& getAnchorPoint() const { return anchor_; }
  // Layers, scenes and menus place their origin at their position.
  void ignoreAnchorPointForPosition(bool ignore);
  bool isIgnoreAnchorPointForPosition() const { return ignoreAnchor_; }

  virtual void setContentSize(const Size& s);
  const Size& getContentSize() const { return contentSize_; }

  virtual void setScale(float s) {
    setScaleX(s);
    setScaleY(s);
  }
  virtual void setScaleX(float s);
  virtual void setScaleY(float s);
  void setScale(float sx, float sy) {
    setScaleX(sx);
    setScaleY(sy);
  }
  float getScale() const { return scaleX_; }  // meaningful when uniform
  float getScaleX() const { return scaleX_; }
  float getScaleY() const { return scaleY_; }

  // Degrees, positive clockwise.
  virtual void setRotation(float degrees);
  float getRotation() const { return rotation_; }

  // --- Appearance ---------------------------------------------------------
  virtual void setVisible(bool v) { visible_ = v; }
  bool isVisible() const { return visible_; }
  virtual void setOpacity(uint8_t o) { opacity_ = o; }
  uint8_t getOpacity() const { return opacity_; }
  virtual void setColor(const Color3B& c) { color_ = c; }
  const Color3B& getColor() const { return color_; }

  void setTag(int tag) { tag_ = tag; }
  int getTag() const { return tag_; }
  void setName(const std::string& n) { name_ = n; }
  const std::string& getName() const { return name_; }
  int getZOrder() const { return zOrder_; }
  // Changes z-order; within the parent the node moves behind its new equal-z
  // siblings (ties keep the order of arrival).
  void setZOrder(int z);

  // --- Tree ---------------------------------------------------------------
  virtual void addChild(Node* child) { addChild(child, child ? child->zOrder_ : 0); }
  virtual void addChild(Node* child, int z) { addChild(child, z, child ? child->tag_ : kInvalidTag); }
  virtual void addChild(Node* child, int z, int tag);
  // cleanup: also stop the child's (and its subtree's) actions and timers.
  virtual void removeChild(Node* child, bool cleanup = true);
  void removeChildByTag(int tag, bool cleanup = true);
  void removeFromParentAndCleanup(bool cleanup = true);
  void removeFromParent() { removeFromParentAndCleanup(true); }
  virtual void removeAllChildrenWithCleanup(bool cleanup = true);
  void reorderChild(Node* child, int z);
  Node* getChildByTag(int tag) const;
  Node* getChildByName(const std::string& name) const;
  // Children in draw order (sorted by z, ties in order of arrival).
  const std::vector<Node*>& getChildren() const;
  size_t getChildrenCount() const { return children_.size(); }
  Node* getParent() const { return parent_; }

  // --- Transforms ---------------------------------------------------------
  // translate(position) · rotate(-rotation) · scale · translate(-anchor·size)
  AffineTransform nodeToParentTransform() const;
  AffineTransform parentToNodeTransform() const { return nodeToParentTransform().inverse(); }
  AffineTransform nodeToWorldTransform() const;
  AffineTransform worldToNodeTransform() const { return nodeToWorldTransform().inverse(); }
  Vec2 convertToNodeSpace(const Vec2& world) const;
  Vec2 convertToWorldSpace(const Vec2& local) const;
  // A touch's GL location in this node's space.
  Vec2 convertTouchToNodeSpace(const Touch* touch) const;
  // Anchor in points (anchor · content size).
  Vec2 getAnchorPointInPoints() const;
  // Content rect under nodeToParentTransform, in the parent's space.
  virtual Rect boundingBox() const;
  // Same box in world (scene) space.
  virtual Rect worldBoundingBox() const;

  // --- Lifecycle ----------------------------------------------------------
  virtual void onEnter();
  virtual void onEnterTransitionDidFinish();
  virtual void onExitTransitionDidStart();
  virtual void onExit();
  // Stops all actions and timers of this node and its subtree.
  virtual void cleanup();
  bool isRunning() const { return running_; }

  // --- Timers (see Scheduler for the rules) -------------------------------
  void scheduleUpdate();  // calls update(dt) every frame
  void unscheduleUpdate();
  virtual void update(float dt) { (void)dt; }
  void schedule(SEL_SCHEDULE sel) { schedule(sel, 0.0f, kRepeatForever, 0.0f); }
  void schedule(SEL_SCHEDULE sel, float interval) { schedule(sel, interval, kRepeatForever, 0.0f); }
  void schedule(SEL_SCHEDULE sel, float interval, unsigned repeat, float delay);
  void scheduleOnce(SEL_SCHEDULE sel, float delay);
  void unschedule(SEL_SCHEDULE sel);
  void unscheduleAllSelectors();
  bool isScheduled(SEL_SCHEDULE sel) const;

  // --- Actions ------------------------------------------------------------
  Action* runAction(Action* action);
  void stopAllActions();
  void stopAction(Action* action);
  void stopActionByTag(int tag);
  Action* getActionByTag(int tag) const;
  unsigned numberOfRunningActions() const;

  // --- Drawing ------------------------------------------------------------
  // Draws this node and its subtree: children with negative z first, then the
  // node itself, then the rest. Invisible nodes draw nothing.
  virtual void visit(Renderer& renderer, const AffineTransform& parentWorld);
  // Draws this node alone with its world transform (default: nothing).
  virtual void draw(Renderer& renderer, const AffineTransform& world) {
    (void)renderer;
    (void)world;
  }

  // Progress value for the progress actions (progress timers override them).
  virtual void setProgressPercentage(float percent) { (void)percent; }
  virtual float getProgressPercentage() const { return 0; }

  // --- Introspection (node dumps, tests) ----------------------------------
  // One of "scene", "layer", "sprite", "menu", "menu-item", "label",
  // "particles", "skeleton", "render-texture", "progress", "node".
  virtual const char* typeName() const { return "node"; }
  // Picture file name shown by this node, or "" when none.
  virtual std::string pictureName() const { return {}; }

  // Scheduler and action manager of the director this node belongs to.
  static Scheduler& scheduler();
  static ActionManager& actionManager();

 protected:
  void sortChildrenIfNeeded() const;

  Vec2 position_;
  Vec2 anchor_{0.5f, 0.5f};
  Size contentSize_;
  float scaleX_ = 1, scaleY_ = 1;
  float rotation_ = 0;
  bool visible_ = true;
  bool ignoreAnchor_ = false;
  bool running_ = false;
  uint8_t opacity_ = 255;
  Color3B color_;
  int tag_ = kInvalidTag;
  int zOrder_ = 0;
  unsigned arrival_ = 0;  // order of arrival among siblings, for z ties
  std::string name_;
  Node* parent_ = nullptr;
  mutable std::vector<Node*> children_;
  mutable bool childrenDirty_ = false;
  unsigned nextArrival_ = 0;
};

}  // namespace eng
