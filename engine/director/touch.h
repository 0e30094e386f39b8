// Touches as delivered to handlers: an id, and current and previous
// locations in view space (surface pixels, origin top-left, y down).
#pragma once

#include <vector>

#include "engine/core/ref.h"
#include "engine/core/types.h"

namespace eng {

class Touch : public Ref {
 public:
  Touch(int id, Vec2 view) : id_(id), view_(view), prevView_(view), startView_(view) {}
  int getID() const { return id_; }
  Vec2 getLocationInView() const { return view_; }
  Vec2 getPreviousLocationInView() const { return prevView_; }
  Vec2 getStartLocationInView() const { return startView_; }
  // GL (design-point) locations through the director's conversion.
  Vec2 getLocation() const;
  Vec2 getPreviousLocation() const;
  void moveTo(Vec2 view) {
    prevView_ = view_;
    view_ = view;
  }

 private:
  int id_ = 0;
  Vec2 view_, prevView_, startView_;
};

// The touches of one event (began, moved, ended or cancelled).
using TouchSet = std::vector<Touch*>;

}  // namespace eng
