// The game's own scene transition: a cover picture with a circular opening
// closes over the outgoing screen and opens again on the incoming one.
#pragma once

#include "engine/director/transition.h"

namespace game {

class RoundFadeTransition : public eng::TransitionScene {
 public:
  static RoundFadeTransition* create(float duration, eng::Scene* incoming,
                                     const eng::Color3B& color = eng::colors::black);
  void onEnter() override;
  void onExit() override;
  const char* transitionKind() const override { return "round-fade"; }
  static constexpr const char* kCoverPicture = "RoundFade_Cover.png";
  static constexpr int kCoverTag = 7531;

 private:
  void swapScenes();
  eng::Color3B color_ = eng::colors::black;  // stored, not used
};

}  // namespace game
