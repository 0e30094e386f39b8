/*
 * Gives characters one common setup and keeps their animations on a single track, so a queued
 * animation follows the one set at creation.
 */
#include "frame/character.h"

namespace game {

eng::SkeletonAnimation* createCharacter(const std::string& name, const std::string& animation, bool loop, float scaleX,
                                        float scaleY, float timeScale) {
  // Never null, even when files are missing, so the calls below need no check.
  eng::SkeletonAnimation* character = eng::SkeletonAnimation::createWithName(name, 1.0f);
  character->setAnimation(kCharacterTrack, animation, loop);
  character->setScale(scaleX, scaleY);
  character->setSlotsToSetupPose();
  character->timeScale = timeScale;
  character->debugBones = false;
  return character;
}

void queueAnimation(eng::SkeletonAnimation* character, const std::string& animation, bool loop, float delay) {
  if (character) character->addAnimation(kCharacterTrack, animation, loop, delay);
}

}  // namespace game
