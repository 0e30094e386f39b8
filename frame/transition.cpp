#include "frame/transition.h"

#include "engine/actions/actions.h"
#include "engine/director/director.h"
#include "engine/render/texture.h"
#include "engine/scene/sprite.h"
#include "frame/scale.h"

namespace game {

RoundFadeTransition* RoundFadeTransition::create(float duration, eng::Scene* incoming, const eng::Color3B& color) {
  RoundFadeTransition* t =
      eng::createAutoreleasedBy<RoundFadeTransition>(&RoundFadeTransition::initWithDuration, duration, incoming);
  if (t) t->color_ = color;
  return t;
}

void RoundFadeTransition::onEnter() {
  eng::TransitionScene::onEnter();
  const float u = U();
  const eng::Size win = eng::Director::instance().getWinSize();
  // The cover's opening starts far larger than the screen, closes to the
  // picture's own size, then widens again over the incoming screen.
  eng::Sprite* cover = eng::Sprite::create(kCoverPicture);
  // Nearly every way between the map and an activity shows it: it stays
  // cached rather than being decoded again for each.
  eng::TextureCache::instance().keep(kCoverPicture);
  cover->setPosition(win.width / 2, win.height / 2);
  cover->setScale(17 * u);
  if (inScene_) inScene_->setVisible(false);
  addChild(cover, 2, kCoverTag);
  const float half = duration_ / 2;
  cover->runAction(eng::Sequence::create(eng::ScaleTo::create(half, u), eng::CallFunc::create([this] { swapScenes(); }),
                                         eng::ScaleTo::create(half, 17 * u),
                                         eng::CallFunc::create([this] { finish(); })));
}

void RoundFadeTransition::onExit() {
  eng::TransitionScene::onExit();
  removeChildByTag(kCoverTag, true);
}

void RoundFadeTransition::swapScenes() { hideOutShowIn(); }

}  // namespace game
