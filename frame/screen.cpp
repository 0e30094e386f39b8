#include "frame/screen.h"

#include <cmath>

#include "app/globals.h"
#include "engine/actions/actions.h"
#include "engine/director/director.h"

namespace game {

bool Screen::init() {
  if (!eng::Layer::init()) return false;
  setKeypadEnabled(false);
  setTouchEnabled(false);
  return true;
}

void Screen::setTouchON() {
  setKeypadEnabled(true);
  setTouchEnabled(true);
}

void Screen::unlockEntry(float) { setTouchON(); }

namespace {
// P >= 0 keeps the top edge fixed (room for a banner below); P < 0 the bottom.
eng::Vec2 bannerAnchor(float percent) { return percent < 0 ? eng::Vec2(0.5f, 0) : eng::Vec2(0.5f, 1); }
}  // namespace

void Screen::ScaleMyView_Init() {
  // Flag first, value second: a host change arriving in between is animated
  // on the next frame instead of being lost.
  IsScaleWithAnimation.store(false);
  const float percent = ScalePixels.load();
  setAnchorPoint(bannerAnchor(percent));
  setScaleY(std::fabs(percent) / 100.0f);
}

void Screen::ScaleMyView(float) {
  // The host may write from another thread: take the flag and clear it in one
  // step, then read the newest value.
  if (!IsScaleWithAnimation.exchange(false)) return;
  const float percent = ScalePixels.load();
  setAnchorPoint(bannerAnchor(percent));
  runAction(eng::ScaleTo::create(0.5f, 1.0f, std::fabs(percent) / 100.0f));
}

void Screen::finishEntry(float unlockDelay) {
  schedule(schedule_selector(Screen::ScaleMyView));
  ScaleMyView_Init();
  scheduleOnce(schedule_selector(Screen::unlockEntry), unlockDelay);
}

eng::Vec2 Screen::touchPoint(const eng::TouchSet& touches) { return touchPointIn(touches, this); }

eng::Vec2 Screen::touchPointIn(const eng::TouchSet& touches, eng::Node* space) {
  if (touches.empty() || !space) return lastTouch_;
  const eng::Vec2 gl = eng::Director::instance().convertToGL(touches.front()->getLocationInView());
  lastTouch_ = space->convertToNodeSpace(gl);
  return lastTouch_;
}

}  // namespace game
