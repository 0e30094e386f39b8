// The common ways of leaving an activity for the activity map. The map's
// scene factory is passed in, so the frame knows no screen.
#pragma once

#include "frame/screen.h"
#include "frame/screen_registry.h"

namespace game {

// Back key of an activity: back key off, all effects stopped, the map behind
// a 1 s plain fade.
void backKeyToMap(Screen* screen, SceneFactory map);
// `navigate` of an activity (and the settings panel's map button with 1.5 s):
// back key off, the settings panel hidden, the map behind a RoundFadeTransition.
void navigateToMap(Screen* screen, SceneFactory map, eng::Node* settingsPanel = nullptr, float duration = 1.0f);

}  // namespace game
