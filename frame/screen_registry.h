// Screens by class name, for hosts that start a given screen (the desktop
// runner's --scene) and for tests. Each screen's .cpp registers itself with
// GAME_REGISTER_SCREEN(Class).
#pragma once

#include <string>
#include <vector>

namespace eng {
class Scene;
}

namespace game {

using SceneFactory = eng::Scene* (*)();
bool registerScreen(const char* className, SceneFactory factory);
// A new scene of the named screen, or null when no such screen exists.
eng::Scene* createScreenScene(const std::string& className);
std::vector<std::string> registeredScreens();

// The activity map's class name. Activities leave for the map by this name,
// so none of them needs to know the map's class.
inline constexpr const char* kMapScreen = "Level_Screen";
// A new scene of the activity map (a SceneFactory), or null when no map is
// registered.
eng::Scene* mapScene();

}  // namespace game

#define GAME_REGISTER_SCREEN(Class) static const bool Class##_registered = ::game::registerScreen(#Class, &Class::scene)
