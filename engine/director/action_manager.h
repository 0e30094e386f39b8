// Action manager: steps every running action of every target once a frame.
// Targets that are paused (off stage) keep their actions without stepping.
#pragma once

#include <unordered_map>
#include <vector>

#include "engine/core/ref.h"

namespace eng {

class Action;
class Node;

class ActionManager {
 public:
  ActionManager();
  ~ActionManager();
  void addAction(Action* action, Node* target, bool paused);
  void removeAction(Action* action);
  void removeActionByTag(int tag, Node* target);
  void removeAllActionsFromTarget(Node* target);
  void removeAllActions();
  Action* getActionByTag(int tag, const Node* target) const;
  unsigned numberOfRunningActionsInTarget(const Node* target) const;
  void pauseTarget(Node* target);
  void resumeTarget(Node* target);
  void update(float dt);
  size_t actionCount() const;

 private:
  struct Element;
  Element* find(const Node* target) const;
  void compact();  // drops emptied slots and elements (not while stepping)
  std::vector<Element*> elements_;
  std::unordered_map<const Node*, Element*> index_;
  Element* current_ = nullptr;
  bool stepping_ = false;
};

}  // namespace eng
