// Leaving a screen. Every screen and the settings panel it carries leaves
// through one rule: the first way out taken (the back key, the panel's map
// button, a screen's own `navigate`, the map starting an activity, a restart)
// wins, and every later one does nothing. A screen stays on stage, timers
// running, while the transition away from it plays, so a timer or action that
// was due anyway must find the way already taken and start no scene.
#pragma once

#include <functional>

#include "frame/screen.h"
#include "frame/screen_registry.h"

namespace game {

// Once a screen has taken its way out, nothing it does afterwards starts a
// sound: effects asked for by a later timer, action, touch or key of the
// screen (or of a node on it) are refused; its timers and actions still run
// for the transition's pictures. The call-in that takes the way out may still
// sound its own press. Screen::init installs the rule in the audio engine.
void installLeavingSoundRule();
// Whether the running engine call-in may start a sound under that rule.
bool soundAllowedNow();

// How the next screen comes in.
enum class Arrival { RoundFade, Fade, AtOnce };

// The screen `node` belongs to: the outermost screen among it and its
// ancestors (the settings panel belongs to its activity), or null.
Screen* screenOf(const eng::Node* node);

// Whether a way out of `node`'s screen has been taken.
bool isLeaving(const eng::Node* node);

// Takes the way out of `node`'s screen: true the first time, false when one
// was taken already (the caller then does nothing at all).
bool claimWayOut(const eng::Node* node);

// Builds the next scene and replaces the running one behind the arrival's
// transition; false when no scene could be built. Call it only after a
// successful claimWayOut (or through leaveScreen).
bool showNext(SceneFactory next, Arrival arrival, float duration);

// claimWayOut, then the way's own `steps` (back key off, sounds stopped...),
// then showNext. Nothing runs when the way was taken already. A scene that
// cannot be built gives the way back, so another one may still lead out.
bool leaveScreen(const eng::Node* from, SceneFactory next, Arrival arrival, float duration,
                 const std::function<void()>& steps = {});

// Back key of an activity: back key off, all effects stopped, the map behind
// a 1 s plain fade. The map is the scene `map` builds, by default the one
// registered under kMapScreen.
bool backKeyToMap(Screen* screen, SceneFactory map = &mapScene);
// `navigate` of an activity: back key off, the settings panel hidden, the map
// behind a RoundFadeTransition.
bool navigateToMap(Screen* screen, SceneFactory map, eng::Node* settingsPanel = nullptr, float duration = 1.0f);
// The same, to the map registered under kMapScreen.
bool navigateToMap(Screen* screen, eng::Node* settingsPanel = nullptr, float duration = 1.0f);

}  // namespace game
