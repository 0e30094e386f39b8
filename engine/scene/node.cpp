/*
 * Maintains the scene tree: a node's place in space, its ordered children, its running state, and
 * the timers and actions bound to it. A parent retains its children, which hold a plain pointer
 * back. Entering and leaving travel down the tree and resume or pause timers and actions, while
 * cleanup discards them. Position, anchor, scale and rotation are just stored; the transform is
 * rebuilt from them on request, and visit multiplies it down the tree as it draws. Children are
 * sorted lazily, when drawing or getChildren needs the order.
 */
#include "engine/scene/node.h"

#include <algorithm>

#include "engine/actions/action.h"
#include "engine/core/log.h"
#include "engine/director/action_manager.h"
#include "engine/director/director.h"
#include "engine/director/scheduler.h"
#include "engine/director/touch.h"

namespace eng {

Node* Node::create() { return createAutoreleased<Node>(); }

Node::Node() = default;

Node::~Node() {
  // Leave nothing behind that could call into a dead node.
  scheduler().unscheduleAllForTarget(this);
  actionManager().removeAllActionsFromTarget(this);
  for (Node* c : children_) {
    // A child that someone else still retains must not point back at a dead parent.
    c->parent_ = nullptr;
    c->release();
  }
  children_.clear();
}

Scheduler& Node::scheduler() { return Director::instance().getScheduler(); }
ActionManager& Node::actionManager() { return Director::instance().getActionManager(); }

// --- Geometry -----------------------------------------------------------------

void Node::setPosition(const Vec2& p) { position_ = p; }
void Node::setAnchorPoint(const Vec2& a) { anchor_ = a; }
void Node::ignoreAnchorPointForPosition(bool ignore) { ignoreAnchor_ = ignore; }
void Node::setContentSize(const Size& s) { contentSize_ = s; }
void Node::setScaleX(float s) { scaleX_ = s; }
void Node::setScaleY(float s) { scaleY_ = s; }
void Node::setRotation(float degrees) { rotation_ = degrees; }

void Node::setZOrder(int z) {
  zOrder_ = z;
  if (parent_) {
    // A fresh arrival number puts the node after siblings of equal z, even if z is unchanged: with
    // A and B at z 0 and arrivals 0 and 1, A.setZOrder(0) gives A arrival 2 and draws it over B.
    arrival_ = parent_->nextArrival_++;
    parent_->childrenDirty_ = true;
  }
}

Vec2 Node::getAnchorPointInPoints() const { return {anchor_.x * contentSize_.width, anchor_.y * contentSize_.height}; }

AffineTransform Node::nodeToParentTransform() const {
  Vec2 anchor = getAnchorPointInPoints();
  // Adding the anchor offset cancels the shift at the end, so position places the node's origin
  // while the anchor stays the pivot. For size 100 by 50, anchor (0.5, 0.5) and position (200,
  // 100), the origin of an unscaled, unrotated node lands at (200, 100) with the anchor ignored
  // and at (150, 75) otherwise.
  Vec2 pos = ignoreAnchor_ ? position_ + anchor : position_;
  // Factors on the right act first: a point is shifted by the anchor, scaled, rotated, then moved.
  AffineTransform t = AffineTransform::translation(pos.x, pos.y);
  if (rotation_ != 0) t = t * AffineTransform::rotation(-degToRad(rotation_));
  if (scaleX_ != 1 || scaleY_ != 1) t = t * AffineTransform::scaling(scaleX_, scaleY_);
  if (anchor.x != 0 || anchor.y != 0) t = t * AffineTransform::translation(-anchor.x, -anchor.y);
  return t;
}

AffineTransform Node::nodeToWorldTransform() const {
  AffineTransform t = nodeToParentTransform();
  for (const Node* p = parent_; p; p = p->parent_) t = p->nodeToParentTransform() * t;
  return t;
}

Vec2 Node::convertToNodeSpace(const Vec2& world) const { return worldToNodeTransform().apply(world); }
Vec2 Node::convertToWorldSpace(const Vec2& local) const { return nodeToWorldTransform().apply(local); }
Vec2 Node::convertTouchToNodeSpace(const Touch* touch) const { return convertToNodeSpace(touch->getLocation()); }

Rect Node::boundingBox() const {
  return nodeToParentTransform().applyToRect(Rect(0, 0, contentSize_.width, contentSize_.height));
}

Rect Node::worldBoundingBox() const {
  return nodeToWorldTransform().applyToRect(Rect(0, 0, contentSize_.width, contentSize_.height));
}

// --- Tree ---------------------------------------------------------------------

void Node::addChild(Node* child, int z, int tag) {
  if (!child) {
    logWarn("addChild: null child ignored");
    return;
  }
  // A node has one parent at a time. To move it, retain it, remove it from the old parent and then
  // add it here, since removal drops the parent's reference.
  if (child->parent_ || child == this) {
    logWarn("addChild: node already has a parent, ignored");
    return;
  }
  child->retain();
  child->parent_ = this;
  child->zOrder_ = z;
  child->tag_ = tag;
  child->arrival_ = nextArrival_++;
  // Appending keeps the order unless the last child has a higher z; on a tie the newer arrival
  // belongs last anyway. After z values 0, 0, 5, adding 5 needs no sort and adding 3 does.
  if (!children_.empty() && children_.back()->zOrder_ > z) childrenDirty_ = true;
  children_.push_back(child);
  if (running_) {
    child->onEnter();
    child->onEnterTransitionDidFinish();
  }
}

void Node::removeChild(Node* child, bool cleanup) {
  if (!child) return;
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end()) return;
  // The child leaves while still attached, so its exit handlers can reach the parent. Without
  // cleanup its timers and actions stay paused, and resume if it is added to a running node again.
  if (running_ && child->running_) {
    child->onExitTransitionDidStart();
    child->onExit();
  }
  if (cleanup) child->cleanup();
  // Look again: exit handlers may have changed the list.
  it = std::find(children_.begin(), children_.end(), child);
  if (it != children_.end()) children_.erase(it);
  child->parent_ = nullptr;
  child->release();
}

void Node::removeChildByTag(int tag, bool cleanup) {
  if (Node* c = getChildByTag(tag)) removeChild(c, cleanup);
}

void Node::removeFromParentAndCleanup(bool cleanup) {
  if (parent_) parent_->removeChild(this, cleanup);
}

void Node::removeAllChildrenWithCleanup(bool cleanup) {
  std::vector<Node*> old;
  // Taking the list out first lets exit handlers change children_ without upsetting the loop; a
  // child they add goes into the new list and stays.
  old.swap(children_);
  childrenDirty_ = false;
  for (Node* c : old) {
    if (running_ && c->running_) {
      c->onExitTransitionDidStart();
      c->onExit();
    }
    if (cleanup) c->cleanup();
    c->parent_ = nullptr;
    c->release();
  }
}

void Node::reorderChild(Node* child, int z) {
  if (child && child->parent_ == this) child->setZOrder(z);
}

Node* Node::getChildByTag(int tag) const {
  // Looks at direct children alone; with duplicate tags the first in the list's current order
  // wins.
  for (Node* c : children_)
    if (c->tag_ == tag) return c;
  return nullptr;
}

Node* Node::getChildByName(const std::string& name) const {
  for (Node* c : children_)
    if (c->name_ == name) return c;
  return nullptr;
}

const std::vector<Node*>& Node::getChildren() const {
  sortChildrenIfNeeded();
  return children_;
}

void Node::sortChildrenIfNeeded() const {
  if (!childrenDirty_) return;
  // std::sort does not keep equal elements in order, so arrival_ settles ties and later additions
  // draw on top.
  std::sort(children_.begin(), children_.end(), [](const Node* a, const Node* b) {
    return a->zOrder_ != b->zOrder_ ? a->zOrder_ < b->zOrder_ : a->arrival_ < b->arrival_;
  });
  childrenDirty_ = false;
}

// --- Lifecycle ----------------------------------------------------------------

// Children are walked over a retained copy: handlers may add or remove nodes.
template <class Fn>
static void forEachChild(const std::vector<Node*>& children, Fn fn) {
  std::vector<Node*> copy = children;
  for (Node* c : copy) c->retain();
  for (Node* c : copy) fn(c);
  for (Node* c : copy) c->release();
}

void Node::onEnter() {
  // Set before the children enter, so a node added by their handlers is entered by addChild. The
  // check in the loop keeps a child that was removed and added back meanwhile from entering twice.
  running_ = true;
  scheduler().resumeTarget(this);
  actionManager().resumeTarget(this);
  forEachChild(children_, [](Node* c) {
    if (!c->running_) c->onEnter();
  });
}

void Node::onEnterTransitionDidFinish() {
  forEachChild(children_, [](Node* c) { c->onEnterTransitionDidFinish(); });
}

void Node::onExitTransitionDidStart() {
  forEachChild(children_, [](Node* c) { c->onExitTransitionDidStart(); });
}

void Node::onExit() {
  scheduler().pauseTarget(this);
  actionManager().pauseTarget(this);
  running_ = false;
  forEachChild(children_, [](Node* c) {
    if (c->running_) c->onExit();
  });
}

// Discards the timers and actions of the whole subtree, which onExit merely pauses.
void Node::cleanup() {
  stopAllActions();
  unscheduleAllSelectors();
  forEachChild(children_, [](Node* c) { c->cleanup(); });
}

// --- Timers -------------------------------------------------------------------

void Node::scheduleUpdate() { scheduler().scheduleUpdateForTarget(this, !running_); }
void Node::unscheduleUpdate() { scheduler().unscheduleUpdateForTarget(this); }

void Node::schedule(SEL_SCHEDULE sel, float interval, unsigned repeat, float delay) {
  // The last argument starts the timer paused when the node is not running; onEnter resumes it.
  scheduler().scheduleSelector(sel, this, interval, repeat, delay, !running_);
}

void Node::scheduleOnce(SEL_SCHEDULE sel, float delay) { schedule(sel, 0.0f, 0, delay); }
void Node::unschedule(SEL_SCHEDULE sel) { scheduler().unscheduleSelector(sel, this); }
void Node::unscheduleAllSelectors() { scheduler().unscheduleAllForTarget(this); }
bool Node::isScheduled(SEL_SCHEDULE sel) const { return scheduler().isScheduled(sel, this); }

// --- Actions ------------------------------------------------------------------

Action* Node::runAction(Action* action) {
  if (!action) {
    logWarn("runAction: null action ignored");
    return nullptr;
  }
  actionManager().addAction(action, this, !running_);
  return action;
}

void Node::stopAllActions() { actionManager().removeAllActionsFromTarget(this); }
void Node::stopAction(Action* action) { actionManager().removeAction(action); }
void Node::stopActionByTag(int tag) { actionManager().removeActionByTag(tag, this); }
Action* Node::getActionByTag(int tag) const { return actionManager().getActionByTag(tag, this); }
unsigned Node::numberOfRunningActions() const { return actionManager().numberOfRunningActionsInTarget(this); }

// --- Drawing ------------------------------------------------------------------

void Node::visit(Renderer& renderer, const AffineTransform& parentWorld) {
  if (!visible_) return;
  AffineTransform world = parentWorld * nodeToParentTransform();
  sortChildrenIfNeeded();
  size_t i = 0, n = children_.size();
  // Children with negative z are drawn behind the node and the rest in front: z values -1, 0 and 2
  // give -1, the node, 0, 2.
  for (; i < n && children_[i]->zOrder_ < 0; ++i) children_[i]->visit(renderer, world);
  draw(renderer, world);
  for (; i < children_.size(); ++i) children_[i]->visit(renderer, world);
}

}  // namespace eng
