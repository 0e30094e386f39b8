#include "frame/leaving.h"

#include "engine/audio/audio_engine.h"
#include "engine/director/callback_owner.h"
#include "engine/director/director.h"
#include "engine/director/transition.h"
#include "frame/transition.h"

namespace game {

struct WayOut {
  static void set(Screen* screen, bool taken) {
    screen->leaving_ = taken;
    screen->wayOutCallback_ = taken ? eng::callbackId() : 0;
  }
  static uint64_t takenIn(const Screen* screen) { return screen->wayOutCallback_; }
};

bool soundAllowedNow() {
  const Screen* screen = screenOf(eng::callbackOwner());
  return !screen || !screen->wayOutTaken() || WayOut::takenIn(screen) == eng::callbackId();
}

void installLeavingSoundRule() { eng::AudioEngine::instance().setEffectGate(&soundAllowedNow); }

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
  eng::Scene* scene = nullptr;
  if (next) {
    // The next screen is built on its own account, not the leaving one's.
    eng::CallbackOwnerScope building(nullptr);
    scene = next();
  }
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
