#include "frame/leaving.h"

#include "engine/audio/audio_engine.h"
#include "engine/director/director.h"
#include "engine/director/transition.h"
#include "frame/transition.h"

namespace game {

void backKeyToMap(Screen* screen, SceneFactory map) {
  if (screen) screen->setKeypadEnabled(false);
  eng::AudioEngine::instance().stopAllEffects();
  if (eng::Scene* next = map ? map() : nullptr)
    eng::Director::instance().replaceScene(eng::TransitionFade::create(1.0f, next));
}

void navigateToMap(Screen* screen, SceneFactory map, eng::Node* settingsPanel, float duration) {
  if (screen) screen->setKeypadEnabled(false);
  if (settingsPanel) settingsPanel->setVisible(false);
  if (eng::Scene* next = map ? map() : nullptr)
    eng::Director::instance().replaceScene(RoundFadeTransition::create(duration, next));
}

}  // namespace game
