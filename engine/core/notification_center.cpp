/*
 * Keeps one list of (owner, name, handler) entries and calls the matching handlers when a name is
 * posted. Adding, removing and posting share that list without a lock, so they belong on one
 * thread. Each post is also counted by name, observed or not.
 */
#include "engine/core/notification_center.h"

#include <algorithm>

namespace eng {

NotificationCenter& NotificationCenter::instance() {
  static NotificationCenter* nc = new NotificationCenter();
  return *nc;
}

// An owner has at most one entry per name: adding the pair again replaces the handler and keeps
// its place in the calling order.
void NotificationCenter::addObserver(const void* owner, const std::string& name, Handler handler) {
  for (auto& o : observers_) {
    if (o.owner == owner && o.name == name) {
      o.handler = std::move(handler);
      return;
    }
  }
  observers_.push_back({owner, name, std::move(handler)});
}

void NotificationCenter::removeObserver(const void* owner, const std::string& name) {
  std::erase_if(observers_, [&](const Observer& o) { return o.owner == owner && o.name == name; });
}

void NotificationCenter::removeAllObservers(const void* owner) {
  std::erase_if(observers_, [&](const Observer& o) { return o.owner == owner; });
}

void NotificationCenter::postNotification(const std::string& name, Ref* object) {
  // Counted before the handlers run, so a handler that reads postCount finds this post included.
  auto it = std::find_if(counts_.begin(), counts_.end(), [&](const auto& c) { return c.first == name; });
  if (it == counts_.end())
    counts_.emplace_back(name, 1);
  else
    ++it->second;
  // Handlers may add or remove observers: walk a copy and skip any removed
  // meanwhile (its owner may be gone).
  std::vector<const void*> owners;
  // Owners are copied, not iterators, which a handler's add or remove could invalidate.
  for (const auto& o : observers_)
    if (o.name == name) owners.push_back(o.owner);
  for (const void* owner : owners) {
    auto it = std::find_if(observers_.begin(), observers_.end(),
                           [&](const Observer& o) { return o.owner == owner && o.name == name; });
    if (it == observers_.end()) continue;
    Handler h = it->handler;  // the handler may remove itself
    h(object);
  }
}

int NotificationCenter::postCount(const std::string& name) const {
  for (const auto& c : counts_)
    if (c.first == name) return c.second;
  return 0;
}

}  // namespace eng
