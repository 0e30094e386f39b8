// The frame every screen is built on: a layer with a named create, a
// scene wrapper, an entry lock, the banner room and the touch-point rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "engine/director/touch.h"
#include "engine/scene/layer.h"
#include "engine/scene/scene.h"
#include "frame/scale.h"

namespace game {

class Screen : public eng::Layer {
 public:
  // Layer init, then the entry lock: back key off, touches off.
  bool init() override;
  // Back key on, touches on.
  virtual void setTouchON();
  // Banner room at once, without animation.
  void ScaleMyView_Init();
  // Per-frame: animates a pending banner-room change in 0.5 s.
  void ScaleMyView(float dt);
  // End of init for most screens: ScaleMyView every frame, ScaleMyView_Init,
  // setTouchON once after `unlockDelay` seconds.
  void finishEntry(float unlockDelay = 1.0f);

  // The touch-point rule: one touch of the set, view -> GL -> this layer's
  // node space; stored as the last-touch point and returned.
  eng::Vec2 touchPoint(const eng::TouchSet& touches);
  // Same, into the node space of `space` (its parent's space for hit tests).
  eng::Vec2 touchPointIn(const eng::TouchSet& touches, eng::Node* space);

  // Whether a way out of this screen has been taken (frame/leaving.h).
  bool wayOutTaken() const { return leaving_; }

 protected:
  // The entry lock's one-shot timer: calls setTouchON.
  void unlockEntry(float dt);
  eng::Vec2 lastTouch_;

 private:
  friend struct WayOut;  // frame/leaving.cpp: the only writer
  bool leaving_ = false;
  uint64_t wayOutCallback_ = 0;     // the engine call-in that took the way out
  uint64_t bannerWordApplied_ = 0;  // the host's last banner word this screen follows
  static constexpr int kBannerActionTag = 0x5CA1E;
};

// create: a new object (each field starts with the value given at its
// declaration), init, autoreleased (null when init fails).
// scene: an empty scene holding the screen as its only child, built with
// multi-touch off. The screen layer is named after its class for traces and
// dumps.
template <class T>
T* createScreen(const char* className) {
  T* screen = eng::createAutoreleased<T>();
  if (screen) screen->setName(className);
  return screen;
}

// Every screen starts with one finger only (the host's "multitouchoff");
// a screen that follows several fingers switches them on in its init.
void startSingleTouch();

template <class T>
eng::Scene* sceneOf(const char* className) {
  startSingleTouch();
  eng::Scene* scene = eng::Scene::create();
  if (T* layer = createScreen<T>(className)) scene->addChild(layer);
  scene->setName(className);
  return scene;
}

#define GAME_SCREEN(Class)                                               \
  static Class* create() { return ::game::createScreen<Class>(#Class); } \
  static eng::Scene* scene() { return ::game::sceneOf<Class>(#Class); }

}  // namespace game
