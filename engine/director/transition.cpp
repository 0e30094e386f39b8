/*
 * Plays a timed change between two scenes as a scene of its own. Initialisation retains both
 * scenes, onEnter starts the incoming one and an action sequence, and that sequence swaps
 * visibility halfway and calls finish at the end. finish hands the incoming scene to the director
 * and sets finished_, which tells onExit and cleanup whether the incoming scene is still theirs to
 * stop.
 */
#include "engine/director/transition.h"

#include <typeinfo>

#include "engine/actions/actions.h"
#include "engine/director/director.h"
#include "engine/scene/layer.h"

namespace eng {

TransitionScene* TransitionScene::create(float duration, Scene* incoming) {
  return createAutoreleasedBy<TransitionScene>(&TransitionScene::initWithDuration, duration, incoming);
}

TransitionScene::~TransitionScene() {
  if (inScene_) inScene_->release();
  // Either pointer is still null when initialisation was refused before its retain.
  if (outScene_) outScene_->release();
}

bool TransitionScene::initWithDuration(float duration, Scene* incoming) {
  if (!incoming || !Scene::init()) return false;
  Scene* out = Director::instance().getRunningScene();
  // One scene in both roles would end up hidden, since finish shows the incoming scene and then
  // hides the outgoing one.
  if (out == incoming) return false;
  duration_ = duration > 0 ? duration : 0;
  inScene_ = incoming;
  inScene_->retain();
  // With nothing running yet, an empty scene stands in for the outgoing one.
  outScene_ = out ? out : Scene::create();
  outScene_->retain();
  sceneOrder();
  return true;
}

void TransitionScene::sceneOrder() { isInSceneOnTop_ = true; }

void TransitionScene::onEnter() {
  Scene::onEnter();
  // The incoming scene enters now: its timers and actions start counting.
  if (!inScene_->isRunning()) inScene_->onEnter();
  // The exact type is tested because subclasses call this onEnter too. TransitionFade runs its own
  // sequence, and a second one here would swap and finish as well.
  if (typeid(*this) == typeid(TransitionScene)) {
    // The plain base: outgoing for the first half, incoming for the second.
    inScene_->setVisible(false);
    runAction(Sequence::create(DelayTime::create(duration_ / 2), CallFunc::create([this] { hideOutShowIn(); }),
                               DelayTime::create(duration_ / 2), CallFunc::create([this] { finishCallback(); })));
  }
}

void TransitionScene::onExit() {
  Scene::onExit();
  // The outgoing scene kept running under the transition, so it gets its exit here and not when
  // the transition began.
  if (outScene_ && outScene_->isRunning()) outScene_->onExit();
  // Interrupted before its end: the incoming scene leaves too.
  if (!finished_ && inScene_ && inScene_->isRunning()) inScene_->onExit();
}

void TransitionScene::cleanup() {
  Scene::cleanup();
  if (outScene_) outScene_->cleanup();
  if (!finished_ && inScene_) inScene_->cleanup();
}

void TransitionScene::hideOutShowIn() {
  inScene_->setVisible(true);
  outScene_->setVisible(false);
}

// Puts position, scale and rotation back to neutral, whatever an effect left behind. Repeated
// calls do nothing, so the director is handed the scene once.
void TransitionScene::finish() {
  if (finished_) return;
  // Set before the handover, so that onExit and cleanup leave the incoming scene running.
  finished_ = true;
  inScene_->setVisible(true);
  inScene_->setPosition(0, 0);
  inScene_->setScale(1.0f);
  inScene_->setRotation(0);
  outScene_->setVisible(false);
  Director::instance().setNextSceneFromTransition(inScene_);
}

void TransitionScene::finishCallback() { finish(); }

// The scene visited first lies underneath. Both are visited each time, and their visible flags
// decide what shows.
void TransitionScene::visit(Renderer& renderer, const AffineTransform& parentWorld) {
  if (!visible_) return;
  Scene* first = isInSceneOnTop_ ? outScene_ : inScene_;
  Scene* second = isInSceneOnTop_ ? inScene_ : outScene_;
  if (first) first->visit(renderer, parentWorld);
  if (second) second->visit(renderer, parentWorld);
  Scene::visit(renderer, parentWorld);  // the transition's own layers on top
}

// --- Fade -------------------------------------------------------------------------

namespace {
constexpr int kFadeLayerTag = 0x7ade;
}

TransitionFade* TransitionFade::create(float duration, Scene* incoming, const Color3B& color) {
  TransitionFade* t = createAutoreleasedBy<TransitionFade>(&TransitionFade::initWithDuration, duration, incoming);
  if (t) t->color_ = color;
  return t;
}

void TransitionFade::onEnter() {
  TransitionScene::onEnter();
  // The base class hides the incoming scene only for its own exact type, so the fade must do it.
  inScene_->setVisible(false);
  LayerColor* cover = LayerColor::create({color_.r, color_.g, color_.b, 0});
  addChild(cover, 2, kFadeLayerTag);
  const float half = duration_ / 2;
  // With a duration of 1 s the cover turns opaque by 0.5 s, the scenes swap behind it, and it
  // clears again by 1 s.
  cover->runAction(Sequence::create(FadeIn::create(half), CallFunc::create([this] { hideOutShowIn(); }),
                                    FadeOut::create(half), CallFunc::create([this] { finish(); })));
}

void TransitionFade::onExit() {
  TransitionScene::onExit();
  removeChildByTag(kFadeLayerTag, true);
}

}  // namespace eng
