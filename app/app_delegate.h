// The application object: receives launch, background and foreground from
// the engine. It keeps no state of its own.
#pragma once

#include "frame/screen_registry.h"

namespace game {

class AppDelegate {
 public:
  // Launch: design size, background music, language, 60 fps, first scene.
  bool applicationDidFinishLaunching();
  // Background: no frames, both volumes 0 (the music keeps playing silently).
  void applicationDidEnterBackground();
  // Foreground: frames again; volumes back for the switches that are on.
  void applicationWillEnterForeground();
};

// The scene launch runs first: the title screen unless a host or a test asks
// for another (null restores the title screen).
void setFirstScene(SceneFactory factory);

}  // namespace game
