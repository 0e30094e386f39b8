#include "frame/screen.h"

#include <cmath>

#include "app/demo_class.h"
#include "app/globals.h"
#include "engine/actions/actions.h"
#include "engine/director/director.h"
#include "frame/leaving.h"

namespace game {

namespace {
// P >= 0 keeps the top edge fixed (room for a banner below); P < 0 the bottom.
eng::Vec2 bannerAnchor(float percent) { return percent < 0 ? eng::Vec2(0.5f, 0) : eng::Vec2(0.5f, 1); }

// The host's word on the banner room is one for all screens, while both the
// outgoing and the incoming screen run during a transition: whichever sees
// the host's flag first takes it and counts a new word here; every screen
// applies each word it has not applied yet, so the one that stays on does
// not lose a word the one going away took. Main thread only.
uint64_t bannerWords = 0;
uint64_t takeBannerWord() {
  if (IsScaleWithAnimation.exchange(false)) ++bannerWords;
  return bannerWords;
}
}  // namespace

bool Screen::init() {
  if (!eng::Layer::init()) return false;
  installLeavingSoundRule();
  // Words on the banner room from before this screen are not its own: the
  // screen takes the banner room as it stands (ScaleMyView_Init) or follows
  // only later words.
  bannerWordApplied_ = bannerWords;
  setKeypadEnabled(false);
  setTouchEnabled(false);
  return true;
}

void Screen::setTouchON() {
  setKeypadEnabled(true);
  setTouchEnabled(true);
}

void Screen::unlockEntry(float) { setTouchON(); }

void Screen::ScaleMyView_Init() {
  // Flag first, value second: a host change arriving in between is animated
  // on the next frame instead of being lost.
  bannerWordApplied_ = takeBannerWord();
  const float percent = ScalePixels.load();
  setAnchorPoint(bannerAnchor(percent));
  setScaleY(std::fabs(percent) / 100.0f);
}

void Screen::ScaleMyView(float) {
  // The host may write from another thread: the flag is taken and cleared in
  // one step before the newest value is read.
  const uint64_t word = takeBannerWord();
  if (word == bannerWordApplied_) return;
  bannerWordApplied_ = word;
  const float percent = ScalePixels.load();
  setAnchorPoint(bannerAnchor(percent));
  stopActionByTag(kBannerActionTag);
  eng::Action* scale = eng::ScaleTo::create(0.5f, 1.0f, std::fabs(percent) / 100.0f);
  scale->setTag(kBannerActionTag);
  runAction(scale);
}

void Screen::finishEntry(float unlockDelay) {
  schedule(schedule_selector(Screen::ScaleMyView));
  ScaleMyView_Init();
  scheduleOnce(schedule_selector(Screen::unlockEntry), unlockDelay);
}

void startSingleTouch() { demoClass::setMultiTouchOn(false); }

eng::Vec2 Screen::touchPoint(const eng::TouchSet& touches) { return touchPointIn(touches, this); }

eng::Vec2 Screen::touchPointIn(const eng::TouchSet& touches, eng::Node* space) {
  if (touches.empty() || !space) return lastTouch_;
  const eng::Vec2 gl = eng::Director::instance().convertToGL(touches.front()->getLocationInView());
  lastTouch_ = space->convertToNodeSpace(gl);
  return lastTouch_;
}

}  // namespace game
