/*
 * Keeps one process-wide table from class name to scene factory: registration fills it, and a
 * lookup runs the stored factory, so each successful request calls it anew.
 */
#include "frame/screen_registry.h"

#include <map>

namespace game {

namespace {
// Function-local so registrations from other files' static initialisers
// always find it constructed.
std::map<std::string, SceneFactory>& registry() {
  static std::map<std::string, SceneFactory> screens;
  return screens;
}
}  // namespace

bool registerScreen(const char* className, SceneFactory factory) {
  if (!className || !factory) return false;
  // emplace keeps the first factory for a name; a duplicate changes nothing and returns false.
  return registry().emplace(className, factory).second;
}

eng::Scene* createScreenScene(const std::string& className) {
  auto it = registry().find(className);
  return it == registry().end() ? nullptr : it->second();
}

eng::Scene* mapScene() { return createScreenScene(kMapScreen); }

std::vector<std::string> registeredScreens() {
  std::vector<std::string> names;
  for (const auto& [name, factory] : registry()) names.push_back(name);
  return names;
}

}  // namespace game
