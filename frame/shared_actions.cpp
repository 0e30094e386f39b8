/*
 * Builds timed actions whose work happens at start: one starts a sound and holds its id until
 * stop, the other hands the target a sequence of its own. Their duration comes from the interval
 * base class, and copies are made from file and duration alone. The press effect instead chains
 * plain scale steps on a menu item.
 */
#include "frame/shared_actions.h"

#include "engine/audio/audio_engine.h"
#include "engine/scene/sprite.h"
#include "frame/scale.h"

namespace game {

// --- SoundAction --------------------------------------------------------------

SoundAction* SoundAction::create(const std::string& file, float duration) {
  SoundAction* a = eng::createAutoreleasedBy<SoundAction>(&SoundAction::initWithDuration, duration);
  if (a) a->file_ = file;
  return a;
}

void SoundAction::startWithTarget(eng::Node* target) {
  eng::ActionInterval::startWithTarget(target);
  // Kept so that stop ends this playback; clones start with id 0 and get their own.
  id_ = eng::AudioEngine::instance().playEffect(file_, false);
}

void SoundAction::stop() {
  eng::AudioEngine::instance().stopEffect(id_);
  eng::ActionInterval::stop();
}

SoundAction* SoundAction::clone() const { return create(file_, duration_); }

SoundAction* SoundAction::reverse() const { return create(file_, duration_); }

// --- ImageChange --------------------------------------------------------------

ImageChange* ImageChange::create(const std::string& file) { return create(file, 0.0f); }

ImageChange* ImageChange::create(const std::string& file, float duration) {
  ImageChange* a = eng::createAutoreleasedBy<ImageChange>(&ImageChange::initWithDuration, duration);
  if (a) a->file_ = file;
  return a;
}

void ImageChange::startWithTarget(eng::Node* target) {
  eng::ActionInterval::startWithTarget(target);
  if (!target) return;
  // A separate sequence on the target: wait, then show the one-frame animation.
  // Its last frame stays, so the target keeps the new picture.
  eng::Animation* animation = eng::Animation::create({file_}, 0.1f);
  // The sequence runs on the target, so stopping this action alone does not cancel the swap.
  target->runAction(eng::Sequence::create(eng::DelayTime::create(duration_), eng::Animate::create(animation)));
}

ImageChange* ImageChange::clone() const { return create(file_, duration_); }

// --- Press effect ---------------------------------------------------------------

void ShakingJelly_Circle_Inner(eng::MenuItem* item, float d, float) {
  if (!item) return;
  const ScaleFactor f = scaleFactor();
  // Scales are absolute, so the item ends at u whatever scale it had before. With sx = 2, sy = 1,
  // u = 1.5 the steps are 1.8; (2, 1.2); (2.4, 1); (2, 1.2); 1.5.
  item->runAction(eng::Sequence::create(eng::ScaleTo::create(d, 1.2f * f.u), eng::ScaleTo::create(d, f.sx, 1.2f * f.sy),
                                        eng::ScaleTo::create(d, 1.2f * f.sx, f.sy),
                                        eng::ScaleTo::create(d, f.sx, 1.2f * f.sy), eng::ScaleTo::create(d, f.u)));
}

}  // namespace game
