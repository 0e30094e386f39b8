// Named notifications posted to observers on the main thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace eng {

class Ref;

class NotificationCenter {
 public:
  static NotificationCenter& instance();
  using Handler = std::function<void(Ref* object)>;
  // `owner` identifies the observer for removal.
  void addObserver(const void* owner, const std::string& name, Handler handler);
  void removeObserver(const void* owner, const std::string& name);
  void removeAllObservers(const void* owner);
  void postNotification(const std::string& name, Ref* object = nullptr);
  // Number of posts of `name` so far (hosts and tests read it).
  int postCount(const std::string& name) const;

 private:
  struct Observer {
    const void* owner = nullptr;
    std::string name;
    Handler handler;
  };
  std::vector<Observer> observers_;
  std::vector<std::pair<std::string, int>> counts_;
};

}  // namespace eng
