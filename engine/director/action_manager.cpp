#include "engine/director/action_manager.h"

#include <algorithm>
#include <unordered_map>

#include "engine/actions/action.h"
#include "engine/director/callback_owner.h"
#include "engine/scene/node.h"

namespace eng {

// The actions of one target. While the manager steps, removed actions leave
// a null slot (compacted afterwards) so indices stay valid.
struct ActionManager::Element {
  Node* target = nullptr;        // null once the target dropped all its actions
  std::vector<Action*> actions;  // retained
  bool paused = false;
};

ActionManager::ActionManager() = default;

ActionManager::~ActionManager() {
  removeAllActions();
  for (Element* e : elements_) delete e;
}

ActionManager::Element* ActionManager::find(const Node* target) const {
  auto it = index_.find(target);
  return it == index_.end() ? nullptr : it->second;
}

// The paused flag counts only when this call creates the element; a known target keeps its own
// state. An action already in the target's list is neither retained twice nor restarted.
void ActionManager::addAction(Action* action, Node* target, bool paused) {
  if (!action || !target) return;
  Element* e = find(target);
  if (!e) {
    e = new Element();
    e->target = target;
    e->paused = paused;
    elements_.push_back(e);
    index_[target] = e;
  }
  if (std::find(e->actions.begin(), e->actions.end(), action) != e->actions.end()) return;
  action->retain();
  e->actions.push_back(action);
  action->startWithTarget(target);
}

namespace {
// Drops an action from its slot: stop() is the caller's business.
void clearSlot(Action*& slot) {
  Action* a = slot;
  slot = nullptr;
  if (a) a->release();
}
}  // namespace

void ActionManager::removeAction(Action* action) {
  if (!action) return;
  Element* e = find(action->getOriginalTarget());
  if (!e) return;
  for (Action*& slot : e->actions)
    if (slot == action) {
      // The slot may hold the last reference, so keep carries the action through stop().
      RefPtr<Action> keep(action);
      clearSlot(slot);
      action->stop();
      // Outside a step, stop() can lead to a compact() that frees this element, so the loop must
      // not touch it again.
      break;
    }
  compact();
}

// Only the first match goes, in order of adding: with tags 7, 3, 7, a call for 7 leaves 3, 7.
void ActionManager::removeActionByTag(int tag, Node* target) {
  Element* e = find(target);
  if (!e) return;
  for (Action*& slot : e->actions)
    if (slot && slot->getTag() == tag) {
      RefPtr<Action> keep(slot);
      clearSlot(slot);
      keep->stop();
      break;
    }
  compact();
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
  Element* e = find(target);
  if (!e) return;
  // Unlinking first lets an addAction from within stop() build a fresh element. Swapping the list
  // out keeps the loops below off e, which a nested compact() may have deleted.
  index_.erase(target);
  e->target = nullptr;
  std::vector<Action*> actions;
  actions.swap(e->actions);
  for (Action* a : actions)
    if (a) a->stop();
  for (Action* a : actions)
    if (a) a->release();
  compact();
}

void ActionManager::removeAllActions() {
  // Stopping may remove elements: walk a copy of the targets.
  std::vector<Node*> targets;
  for (Element* e : elements_)
    if (e->target) targets.push_back(e->target);
  for (Node* t : targets) removeAllActionsFromTarget(t);
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
  Element* e = find(target);
  if (!e) return nullptr;
  for (Action* a : e->actions)
    if (a && a->getTag() == tag) return a;
  return nullptr;
}

unsigned ActionManager::numberOfRunningActionsInTarget(const Node* target) const {
  Element* e = find(target);
  if (!e) return 0;
  return static_cast<unsigned>(std::count_if(e->actions.begin(), e->actions.end(), [](Action* a) { return a; }));
}

void ActionManager::pauseTarget(Node* target) {
  if (Element* e = find(target)) e->paused = true;
}

void ActionManager::resumeTarget(Node* target) {
  if (Element* e = find(target)) e->paused = false;
}

void ActionManager::update(float dt) {
  const bool nested = stepping_;
  stepping_ = true;  // removals now leave null slots
  for (size_t i = 0; i < elements_.size(); ++i) {
    Element* e = elements_[i];
    if (!e->target || e->paused) continue;
    current_ = e;
    // The target stays alive while its actions step, even if one removes it.
    RefPtr<Node> keepTarget(e->target);
    CallbackOwnerScope owner(e->target);
    for (size_t j = 0; j < e->actions.size(); ++j) {
      Action* a = e->actions[j];
      if (!a) continue;
      RefPtr<Action> keep(a);
      a->step(dt);
      if (e->target && j < e->actions.size() && e->actions[j] == a && a->isDone()) {
        clearSlot(e->actions[j]);
        a->stop();
      }
      if (!e->target || e->paused) break;
    }
  }
  current_ = nullptr;
  stepping_ = nested;
  compact();
}

void ActionManager::compact() {
  if (stepping_) return;
  for (Element* e : elements_) std::erase(e->actions, nullptr);
  std::erase_if(elements_, [this](Element* e) {
    if (e->target && !e->actions.empty()) return false;
    if (e->target) index_.erase(e->target);
    delete e;
    return true;
  });
}

size_t ActionManager::actionCount() const {
  size_t n = 0;
  for (const Element* e : elements_)
    for (const Action* a : e->actions)
      if (a) ++n;
  return n;
}

}  // namespace eng
