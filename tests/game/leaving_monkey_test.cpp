// Seeded random play from the title screen on, the headless runner's monkey
// driving the harness: across every way out it takes (back keys, the
// settings panel's map button, completions, the map's spots), no sound
// starts on a screen once its way out has been taken.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/entry.h"
#include "engine/audio/audio_engine.h"
#include "engine/director/callback_owner.h"
#include "engine/director/director.h"
#include "frame/leaving.h"
#include "frame/screen.h"
#include "platform/desktop/monkey.h"
#include "tests/support/game_harness.h"

using bbtest::GameHarness;

namespace {

struct LateSound {
  std::string file, screen;
  int frame;
};

class LeavingWatch {
 public:
  explicit LeavingWatch(GameHarness& game) : game_(game) {
    eng::AudioEngine::instance().setObserver([this](const eng::AudioEvent& e) {
      if (e.kind != eng::AudioEvent::Kind::EffectPlay || e.id == 0) return;
      ++sounds;
      const game::Screen* screen = game::screenOf(eng::callbackOwner());
      auto it = leavingSince_.find(screen);
      // Taken in an earlier frame: the press of the way out itself (same
      // call-in, same frame) is the way's own.
      if (screen && it != leavingSince_.end() && it->second < frame_)
        late.push_back({e.file, screen->getName(), frame_});
    });
  }
  ~LeavingWatch() { eng::AudioEngine::instance().setObserver(nullptr); }

  // One frame, then note which screens on stage have taken their way out.
  void frame() {
    ++frame_;
    game_.frames(1);
    std::map<const game::Screen*, int> seen;
    for (eng::Node* n : game_.findAll([](const eng::Node* n) { return dynamic_cast<const game::Screen*>(n); })) {
      auto* s = static_cast<const game::Screen*>(n);
      if (!s->wayOutTaken()) continue;
      auto it = leavingSince_.find(s);
      seen[s] = it == leavingSince_.end() ? frame_ : it->second;
    }
    leavingSince_ = std::move(seen);  // screens gone are forgotten
    wayOuts += static_cast<int>(leavingSince_.size() > lastLeaving_);
    lastLeaving_ = leavingSince_.size();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }

  std::vector<LateSound> late;
  int sounds = 0, wayOuts = 0;

 private:
  GameHarness& game_;
  std::map<const game::Screen*, int> leavingSince_;
  size_t lastLeaving_ = 0;
  int frame_ = 0;
};

// Plays one monkey command through the harness (each input takes a frame,
// as the harness's own input calls do).
void play(const desktop::Command& c, LeavingWatch& watch, GameHarness& game) {
  using K = desktop::Command::Kind;
  const eng::Vec2 p{c.x, c.y};
  const eng::Vec2 view = eng::Director::instance().convertToUI(p);
  switch (c.kind) {
    case K::Wait:
      watch.frames(static_cast<int>(c.seconds * 60 + 0.5));
      break;
    case K::Down:
      game::touchesBegin(c.id, view.x, view.y);
      watch.frame();
      break;
    case K::Move:
      game::touchesMove({c.id}, {view.x}, {view.y});
      watch.frame();
      break;
    case K::Up:
      game::touchesEnd(c.id, view.x, view.y);
      watch.frame();
      break;
    case K::Tap:
      game::touchesBegin(0, view.x, view.y);
      watch.frame();
      game::touchesEnd(0, view.x, view.y);
      watch.frame();
      break;
    case K::Back:
      game::keyDown(4);
      watch.frame();
      break;
    case K::Background:
      game.background();
      break;
    case K::Foreground:
      game.foreground();
      break;
    case K::ScaleMyView:
      game::scaleMyView(c.text);
      break;
    default:
      break;  // context loss, screenshots and dumps change no sound
  }
}

class LeavingMonkey : public ::testing::TestWithParam<uint64_t> {};

}  // namespace

TEST_P(LeavingMonkey, NoSoundStartsOnAScreenAfterItsWayOut) {
  GameHarness::Options options;
  options.seed = GetParam();
  GameHarness game(options);
  LeavingWatch watch(game);
  game.launch();
  desktop::Monkey monkey(GetParam(), 2000);
  while (!monkey.done() && !game.ended())
    for (const desktop::Command& c : monkey.next(game.scene(), game.screenName())) play(c, watch, game);
  for (const LateSound& s : watch.late) ADD_FAILURE() << s.file << " on " << s.screen << " at frame " << s.frame;
  EXPECT_GT(watch.sounds, 100);
  EXPECT_GT(watch.wayOuts, 5) << "the run left screens";
  RecordProperty("way_outs", watch.wayOuts);
}

INSTANTIATE_TEST_SUITE_P(Seeds, LeavingMonkey, ::testing::Values(1u, 2u, 3u));
