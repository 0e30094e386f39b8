/*
 * Moves from one screen to the next at most once. A flag on the outermost screen is claimed first,
 * then the caller's steps run, then the next scene is built, wrapped in its transition and handed
 * to the director. If no scene results, the flag is cleared again.
 */
#include "frame/leaving.h"

#include "engine/audio/audio_engine.h"
#include "engine/director/director.h"
#include "engine/director/transition.h"
#include "frame/transition.h"

namespace game {

// Writes to the flag go through here; other code in these functions only reads it through
// wayOutTaken.
struct WayOut {
  static void set(Screen* screen, bool taken) { screen->leaving_ = taken; }
};

Screen* screenOf(const eng::Node* node) {
  Screen* outermost = nullptr;
  for (const eng::Node* n = node; n; n = n->getParent())
    if (auto* s = dynamic_cast<const Screen*>(n)) outermost = const_cast<Screen*>(s);
  return outermost;
}

bool isLeaving(const eng::Node* node) {
  const Screen* screen = screenOf(node);
  return screen && screen->wayOutTaken();
}

bool claimWayOut(const eng::Node* node) {
  Screen* screen = screenOf(node);
  if (!screen) return true;  // not on a screen: nothing to keep apart
  if (screen->wayOutTaken()) return false;
  WayOut::set(screen, true);
  return true;
}

bool showNext(SceneFactory next, Arrival arrival, float duration) {
  eng::Scene* scene = next ? next() : nullptr;
  // An empty factory or a null scene stops here, before the director is touched, so the running
  // scene stays.
  if (!scene) return false;
  eng::Scene* shown = scene;
  switch (arrival) {
    case Arrival::RoundFade:
      shown = RoundFadeTransition::create(duration, scene);
      break;
    case Arrival::Fade:
      shown = eng::TransitionFade::create(duration, scene);
      break;
    case Arrival::AtOnce:
      break;
  }
  if (!shown) return false;
  eng::Director::instance().replaceScene(shown);
  return true;
}

bool leaveScreen(const eng::Node* from, SceneFactory next, Arrival arrival, float duration,
                 const std::function<void()>& steps) {
  // Claimed before the steps run, so a step that itself tries to leave is refused.
  if (!claimWayOut(from)) return false;
  if (steps) steps();
  if (showNext(next, arrival, duration)) return true;
  if (Screen* screen = screenOf(from)) WayOut::set(screen, false);
  return false;
}

bool backKeyToMap(Screen* screen, SceneFactory map) {
  return leaveScreen(screen, map, Arrival::Fade, 1.0f, [screen] {
    // A null screen passes the claim, hence the check.
    if (screen) screen->setKeypadEnabled(false);
    eng::AudioEngine::instance().stopAllEffects();
  });
}

bool navigateToMap(Screen* screen, SceneFactory map, eng::Node* settingsPanel, float duration) {
  return leaveScreen(screen, map, Arrival::RoundFade, duration, [screen, settingsPanel] {
    if (screen) screen->setKeypadEnabled(false);
    if (settingsPanel) settingsPanel->setVisible(false);
  });
}

bool navigateToMap(Screen* screen, eng::Node* settingsPanel, float duration) {
  return navigateToMap(screen, &mapScene, settingsPanel, duration);
}

}  // namespace game
