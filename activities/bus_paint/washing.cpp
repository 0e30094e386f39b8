// Bus Paint washing: the shower scrubs the dust off in long sideways strokes,
// then the towel wipes away the water drops the shower left.

#include "activities/bus_paint/phase_5_paint_the_bus.h"
#include "engine/actions/actions.h"
#include "engine/audio/audio_engine.h"
#include "menus/setting_panel.h"

using namespace eng;
using game::P;

namespace {

struct Drop {
  float x, y, scale;
};
// Positions include the bus's lift offset: they sit on the bus while it is up.
constexpr Drop kBigDropRows[phase_5_Paint_The_Bus::kBigDrops] = {
    {338, 344, 1},    {338, 385, 1},    {333, 346, 1},    {525, 328, 1},    {698, 359, 1},
    {628, 534, 1},    {387, 513, 1},    {380, 508, 1},    {278, 471, 0.8f}, {440, 445, 0.7f},
    {692, 504, 0.7f}, {549, 494, 0.7f}, {589, 324, 0.7f}, {411, 331, 0.6f}, {197, 456, 0.6f},
    {541, 398, 0.6f}, {303, 403, 0.6f}, {793, 415, 0.9f}, {791, 350, 0.8f}, {851, 367, 0.8f},
};
constexpr Vec2 kSmallDropRows[phase_5_Paint_The_Bus::kSmallDrops] = {
    {321, 405}, {524, 393}, {585, 318}, {481, 309}, {378, 328}, {693, 403}, {443, 431}, {366, 376},
};
struct Puddle {
  const char* picture;
  float x, y;
};
constexpr Puddle kPuddleRows[phase_5_Paint_The_Bus::kPuddles] = {{"phase5_Water1.png", 297, 148},
                                                                 {"phase5_Water2.png", 412, 159},
                                                                 {"phase5_Water1.png", 579, 151},
                                                                 {"phase5_Water2.png", 727, 148}};

constexpr Vec2 kShowerHome{195, 63};
constexpr Vec2 kTowelHome{315, 65};
constexpr Vec2 kSprayHome{295, 130};
constexpr Vec2 kSprayOffset{110, 70};  // from the shower in hand
constexpr float kProbeBelowSpray = 200;
constexpr float kTowelLift = 50;  // the towel sits this far above the finger
constexpr float kShowerScale = 0.7f;

void play(const char* file) { AudioEngine::instance().playEffect(file); }

// Compares the two boxes as they are, without converting between spaces, so both nodes need the
// same parent. The towel probe and the drops are all children of the scene.
bool intersects(const Node* a, const Node* b) { return a->boundingBox().intersectsRect(b->boundingBox()); }

}  // namespace

// The dust goes into the lift layer, while drops and puddles go straight into the scene. Those are
// built hidden and wait for showerFinished to show them.
void phase_5_Paint_The_Bus::buildWashing() {
  const float u = game::U();
  dust = Sprite::create("phase5_busDust.png");
  dust->setScale(u);
  dust->setPosition(P(532, 444));
  // Full opacity is where the washing starts from: scrub takes kDustStep off it for each stroke
  // that counts.
  dust->setOpacity(255);
  lift_layer->addChild(dust, 11);

  for (int i = 0; i < kBigDrops; ++i) {
    big_drops[i] = Sprite::create("phase5_Water_drop_1.png");
    big_drops[i]->setScale(kBigDropRows[i].scale * u);
    big_drops[i]->setPosition(P(kBigDropRows[i].x, kBigDropRows[i].y));
    big_drops[i]->setVisible(false);
    addChild(big_drops[i], 11);
  }
  for (int i = 0; i < kSmallDrops; ++i) {
    small_drops[i] = Sprite::create("phase5_Water_drop_2.png");
    small_drops[i]->setScale(u);
    small_drops[i]->setPosition(P(kSmallDropRows[i].x, kSmallDropRows[i].y));
    small_drops[i]->setVisible(false);
    addChild(small_drops[i], 11);
  }
  for (int i = 0; i < kPuddles; ++i) {
    puddles[i] = Sprite::create(kPuddleRows[i].picture);
    puddles[i]->setScale(u);
    puddles[i]->setPosition(P(kPuddleRows[i].x, kPuddleRows[i].y));
    puddles[i]->setVisible(false);
    addChild(puddles[i], 0);
  }
}

// The sprites for use stay at scale 0 until their tool is picked up. Scale, not visibility, does
// the swap with the tool at rest.
void phase_5_Paint_The_Bus::buildWashingTools() {
  const float u = game::U();
  shower_in_hand = Sprite::create("phase5_showeruse.png");
  shower_in_hand->setPosition(P(kShowerHome.x, kShowerHome.y));
  shower_in_hand->setScale(0);
  // The anchor makes the node's position a point 87% across and 57% up the picture, so that point
  // follows the finger in scrub.
  shower_in_hand->setAnchorPoint({0.87f, 0.57f});
  addChild(shower_in_hand, 20);

  spray = ParticleSystem::create("Showeruse.plist");
  spray->setPosition(P(kSprayHome.x, kSprayHome.y));
  spray->setStartSize(2);
  spray->setEndSize(8);
  addChild(spray, 20);
  // Nothing is to be sprayed until pickUpShower calls resetSystem.
  spray->stopSystem();

  towel_in_hand = Sprite::create("phase5_Toweluse.png");
  towel_in_hand->setPosition(P(kTowelHome.x, kTowelHome.y));
  towel_in_hand->setScale(0);
  towel_in_hand->setAnchorPoint({0.5f, 0.7f});
  addChild(towel_in_hand, 20);

  // Wiping is tested against this quarter-size copy, not the towel in hand. Both share the anchor
  // and are moved to the same point, so a drop must come near that point, not just under the
  // towel's edge.
  towel_probe = Sprite::create("phase5_Toweluse.png");
  towel_probe->setPosition(P(kTowelHome.x, kTowelHome.y));
  towel_probe->setScale(0.25f * u);
  towel_probe->setAnchorPoint({0.5f, 0.7f});
  addChild(towel_probe, -1);
}

bool phase_5_Paint_The_Bus::dropsGone() const {
  if (big_drops_wiped != kBigDrops) return false;
  for (const Sprite* d : small_drops)
    if (!wiped(d)) return false;
  return true;
}

// Ends the 1.62 s wait that pickUpShower starts; picking the shower up again within it does not
// repeat the spoken prompt.
void phase_5_Paint_The_Bus::shower_tapsound(float) { shower_prompt_wait = false; }

void phase_5_Paint_The_Bus::wipe_sound(float) { towel_prompt_wait = false; }

void phase_5_Paint_The_Bus::towel_sound(float) { play("towel rub.mp3"); }

// --- Shower ------------------------------------------------------------------------------------

void phase_5_Paint_The_Bus::pickUpShower() {
  // The looping sound plays exactly while the shower is held.
  const bool soundOn = shower_held;
  shower_held = true;
  play("tap button.mp3");
  settings_panel->HideSettingPanel();
  if (!shower_prompt_wait) {
    shower_prompt_wait = true;
    play("let's wash the bus .mp3");
    scheduleOnce(schedule_selector(phase_5_Paint_The_Bus::shower_tapsound), 1.62f);
  }
  // The id is kept so that putShowerDown can stop this loop alone.
  if (!soundOn) shower_sound_id = AudioEngine::instance().playEffect("shower.mp3", true);
  shower_tool->setScale(0);
  shower_in_hand->setScale(game::U());
  spray->resetSystem();
  // An action still running on the resting tool could change its scale again and show it beside
  // the one in hand.
  shower_tool->stopAllActions();
}

void phase_5_Paint_The_Bus::scrub(Vec2 p) {
  shower_tool->setPosition(p);
  shower_in_hand->setScale(game::U());
  shower_tool->setScale(0);
  // Spray and probe follow the shower's place before this move: they trail
  // the finger by one move.
  const Vec2 hand = shower_in_hand->getPosition();
  spray->setPosition(hand + P(kSprayOffset.x, kSprayOffset.y));
  shower_probe->setPosition(spray->getPosition() - Vec2(0, kProbeBelowSpray * game::SY()));
  shower_in_hand->setPosition(p.x < kShowerMaxX * game::SX() ? p.x : hand.x, p.y);

  // The dust's box is in the lift layer's space, the probe's in the scene's.
  const bool onDust = shower_probe->boundingBox().intersectsRect(dust->boundingBox());
  const bool longStroke =
      p.x - rub_anchor.x >= kStrokeRight * game::SX() || rub_anchor.x - p.x >= kStrokeLeft * game::SX();
  if (!onDust || !longStroke) return;
  rub_anchor = p;
  const int opacity = dustLeft() - kDustStep;
  dust->setOpacity(static_cast<uint8_t>(opacity < 0 ? 0 : opacity));
  if (opacity < kDustGone) enterStage(Stage::kTowel);
}

void phase_5_Paint_The_Bus::putShowerDown() {
  shower_tool->setPosition(P(kShowerHome.x, kShowerHome.y));
  shower_tool->setScale(kShowerScale * game::U());
  settings_panel->ShowSettingPanel();
  shower_in_hand->setScale(0);
  shower_in_hand->setPosition(P(kShowerHome.x, kShowerHome.y));
  spray->stopSystem();
  spray->setPosition(P(kSprayHome.x, kSprayHome.y));
  shower_held = false;
  pulse(shower_tool, 0, 0.6f, kShowerScale, 0.2f);
  AudioEngine::instance().stopEffect(shower_sound_id);
}

// The last stroke comes while the shower is still held, so this also does the work of putting it
// down: tool sent home, loop stopped, held flag cleared.
void phase_5_Paint_The_Bus::showerFinished() {
  const float u = game::U();
  dust->setOpacity(0);
  burst("DressChange.plist", P(512, 384), 1.2f * u, 100, -80);
  // Only visibility changes here; wipe goes by opacity and expects 255 on a drop not yet wiped.
  for (Sprite* d : big_drops) d->setVisible(true);
  for (Sprite* d : small_drops) d->setVisible(true);
  for (Sprite* d : puddles) d->setVisible(true);

  towel_tool->setOpacity(kLit);
  pulse(towel_tool, 0, 0.9f, 1, 0.5f);
  shower_tool->stopAllActions();
  shower_held = false;

  shower_tool->setPosition(P(kShowerHome.x, kShowerHome.y));
  shower_tool->setScale(kShowerScale * u);
  shower_in_hand->setScale(0);
  spray->stopSystem();
  spray->setPosition(P(kSprayHome.x, kSprayHome.y));
  // Must come before the next sound, which it would otherwise cut off as well.
  AudioEngine::instance().stopAllEffects();  // the looping shower sound with them
  play("particle 3.mp3");
  shower_tool->setOpacity(kDim);
  settings_panel->ShowSettingPanel();
}

// --- Towel -------------------------------------------------------------------------------------

void phase_5_Paint_The_Bus::pickUpTowel() {
  towel_held = true;
  settings_panel->HideSettingPanel();
  towel_in_hand->setScale(game::U());
  towel_tool->setScale(0);
  // Cancels a rub sound still pending from an earlier wipe.
  unschedule(schedule_selector(phase_5_Paint_The_Bus::towel_sound));
  play("tap button.mp3");
  if (!towel_prompt_wait) {
    towel_prompt_wait = true;
    prompt_index = 1;
    scheduleOnce(schedule_selector(phase_5_Paint_The_Bus::do_navigation), 0);
    scheduleOnce(schedule_selector(phase_5_Paint_The_Bus::wipe_sound), 1.44f);
  }
  towel_tool->stopAllActions();
}

void phase_5_Paint_The_Bus::wipe(Vec2 p) {
  towel_tool->setPosition(p);
  towel_in_hand->setScale(game::U());
  towel_tool->setScale(0);
  towel_in_hand->setPosition(p + Vec2(0, kTowelLift));
  towel_probe->setPosition(p + Vec2(0, kTowelLift));
  for (Sprite* d : big_drops) {
    if (onTheBus(d) && intersects(towel_probe, d)) {
      ++big_drops_wiped;
      scheduleOnce(schedule_selector(phase_5_Paint_The_Bus::towel_sound), 0.9f);
      d->setOpacity(0);
    }
  }
  for (Sprite* d : small_drops)
    if (onTheBus(d) && intersects(towel_probe, d)) d->setOpacity(0);
  if (dropsGone()) enterStage(Stage::kDecorating);
}

// towel_held stays set and the resting tool stays at scale 0 here; putTowelDown settles both when
// the finger lifts.
void phase_5_Paint_The_Bus::towelFinished() {
  burst("clean (2).plist", P(512, 384), 1.2f * game::U(), 100, -80);
  AudioEngine::instance().stopAllEffects();
  unschedule(schedule_selector(phase_5_Paint_The_Bus::towel_sound));
  towel_in_hand->setScale(0);
  towel_in_hand->setPosition(P(kTowelHome.x, kTowelHome.y));
  towel_probe->setPosition(P(kTowelHome.x, kTowelHome.y));
  towel_tool->setOpacity(kDim);
  settings_panel->ShowSettingPanel();
  towel_tool->stopAllActions();
  pulse(tools_[kColour].item, 1, 0.95f, 1, 0.2f);
  scheduleOnce(schedule_selector(phase_5_Paint_The_Bus::Touch_enable), 2.0f);
}

// Lifting the finger with drops left loses no progress: their opacity and the count are untouched,
// and the next pick-up continues from there.
void phase_5_Paint_The_Bus::putTowelDown() {
  towel_tool->setPosition(P(kTowelHome.x, kTowelHome.y));
  towel_tool->setScale(game::U());
  settings_panel->ShowSettingPanel();
  towel_in_hand->setScale(0);
  towel_in_hand->setPosition(P(kTowelHome.x, kTowelHome.y));
  towel_probe->setPosition(P(kTowelHome.x, kTowelHome.y));
  towel_held = false;
  unschedule(schedule_selector(phase_5_Paint_The_Bus::towel_sound));
  if (stage_ == Stage::kTowel) {
    pulse(towel_tool, 0, 0.9f, 1, 0.5f);
    return;
  }
  // This touch wiped the last drop: the towel stays dim and still, and the
  // colour prompt comes as the finger lifts.
  AudioEngine::instance().stopAllEffects();
  play("particle 3.mp3");
  play("it's time to color the bus .mp3");
}
