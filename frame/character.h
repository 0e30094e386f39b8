// Skeletal characters: a node built from N.json and N.atlas, set up the way
// every screen does it: animation on track 1, node scale, setup pose, time
// scale, no debug drawing. The caller positions it and adds it to a parent.
#pragma once

#include <string>

#include "engine/skeleton/skeleton_node.h"

namespace game {

inline constexpr int kCharacterTrack = 1;

eng::SkeletonAnimation* createCharacter(const std::string& name, const std::string& animation, bool loop, float scaleX,
                                        float scaleY, float timeScale);
inline eng::SkeletonAnimation* createCharacter(const std::string& name, const std::string& animation, bool loop,
                                               float scale, float timeScale) {
  return createCharacter(name, animation, loop, scale, scale, timeScale);
}

// Queues an animation on track 1 to play after the current one.
void queueAnimation(eng::SkeletonAnimation* character, const std::string& animation, bool loop, float delay);

}  // namespace game
