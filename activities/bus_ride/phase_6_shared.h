// Small building blocks shared by the three stage files of Bus Ride: design
// points, sprites placed and scaled through the scale factor, and the
// pulses, swings and marker circles every stage uses.
#pragma once

#include <string>

#include "engine/actions/actions.h"
#include "engine/scene/node.h"
#include "engine/scene/sprite.h"
#include "frame/scale.h"

namespace bus_ride {

struct At {
  float x, y;
};

// Opacity of the invisible hit areas and drop zones: drawn, but not seen.
inline constexpr unsigned char kInvisible = 2;

// Scale k on both axes through the width and height factors.
inline void scaled(eng::Node* node, float k) { node->setScale(k * game::SX(), k * game::SY()); }

inline eng::ScaleTo* scaleTo(float duration, float k) {
  return eng::ScaleTo::create(duration, k * game::SX(), k * game::SY());
}

// A sprite at a design point with scale k.
inline eng::Sprite* sprite(const std::string& picture, At at, float k) {
  eng::Sprite* s = eng::Sprite::create(picture);
  scaled(s, k);
  s->setPosition(game::P(at.x, at.y));
  return s;
}

// For ever: scale to `to` in `t1`, wait, scale to `back` in `t2`.
inline eng::RepeatForever* pulse(float to, float t1, float wait, float back, float t2) {
  return eng::RepeatForever::create(
      eng::Sequence::create(scaleTo(t1, to), eng::DelayTime::create(wait), scaleTo(t2, back)));
}

// A pointing hand's swing for ever: to A in 0.5 s, wait 0.1 s, to B in 0.5 s.
inline eng::RepeatForever* swing(At a, At b) {
  return eng::RepeatForever::create(eng::Sequence::create(eng::MoveTo::create(0.5f, game::P(a.x, a.y)),
                                                          eng::DelayTime::create(0.1f),
                                                          eng::MoveTo::create(0.5f, game::P(b.x, b.y))));
}

// The pulsing circle that marks where something is to be dropped.
inline eng::Sprite* targetCircle(At at) {
  eng::Sprite* circle = sprite("Common_Indication_Circle.png", at, 0.6f);
  circle->runAction(pulse(0.56f, 0.8f, 0.2f, 0.5f, 0.8f));
  return circle;
}

// Three pulses after a dish or toy flew home: wait, scale to 0.9, back to 1.
inline eng::Repeat* homePulses() {
  return eng::Repeat::create(eng::Sequence::create(eng::DelayTime::create(0.1f), scaleTo(0.2f, 0.9f), scaleTo(0.2f, 1)),
                             3);
}

// The toy to give next pulses until it is picked up.
inline eng::RepeatForever* nextToyPulse() {
  return eng::RepeatForever::create(
      eng::Sequence::create(eng::DelayTime::create(0.1f), scaleTo(0.5f, 1.1f), scaleTo(0.5f, 1)));
}

inline bool contains(const eng::Node* node, eng::Vec2 p) { return node->boundingBox().containsPoint(p); }

}  // namespace bus_ride
