// Placeholder skeletons: Spine 3.x JSON, a libgdx text atlas and its page
// picture. People get a body, head, arms and (unless a bust) legs, with eyes
// that can blink; buses get a body and two wheels. Every animation the
// manifest names moves the bones.
#pragma once

#include <string>
#include <vector>

#include "assets/generator/canvas.h"
#include "assets/generator/manifest.h"

namespace assets {

struct SkeletonFiles {
  std::string json;
  std::string atlas;
  Canvas page{1, 1};
};

// Looks: child, adult, bust, bus. Motions an animation may name after ':'.
const std::vector<std::string>& skeletonLooks();
const std::vector<std::string>& skeletonMotions();
// The motion used for an animation name with no explicit motion.
std::string motionFor(const std::string& look, const std::string& animation);

bool makeSkeleton(const Row& row, SkeletonFiles& out, std::string& error);

}  // namespace assets
