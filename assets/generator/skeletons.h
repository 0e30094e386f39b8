// Placeholder skeletons: Spine 3.x JSON, a libgdx text atlas and its page
// picture. People get a body, head, arms and (unless a bust) legs, with eyes
// that can blink; buses get a body and two wheels. Every animation the
// manifest names moves the bones.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "assets/generator/canvas.h"
#include "assets/generator/manifest.h"
#include "assets/generator/profile.h"

namespace assets {

struct SkeletonFiles {
  std::string json;
  std::string atlas;
  // File names and pictures of the atlas's pages: N.png, then N-page2.png, ...
  // (more than one only on pages of a fixed size).
  std::vector<std::pair<std::string, Canvas>> pages;
};

// Looks: child, adult, bust, bus. Motions an animation may name after ':'.
const std::vector<std::string>& skeletonLooks();
const std::vector<std::string>& skeletonMotions();
// The motion used for an animation name with no explicit motion.
std::string motionFor(const std::string& look, const std::string& animation);

// The atlas's regions are drawn at the profile's density (attachments keep
// their size in the skeleton) on pages of its size.
bool makeSkeleton(const Row& row, SkeletonFiles& out, std::string& error, const Profile& profile = {});

}  // namespace assets
