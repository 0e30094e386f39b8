#include "menus/level_screen.h"

#include <cstdio>
#include <iterator>
#include <vector>

#include "activities/bus_paint/phase_5_paint_the_bus.h"
#include "activities/bus_race/phase9.h"
#include "activities/bus_ride/phase_6_travelling.h"
#include "activities/drive_bus/phase_4bus.h"
#include "activities/driver_dressup/phase_7_dressup.h"
#include "activities/drop_passengers/view3.h"
#include "activities/puzzle/phase_1_jisgsaw.h"
#include "activities/traffic_rules/phase8.h"
#include "app/demo_class.h"
#include "app/globals.h"
#include "engine/actions/actions.h"
#include "engine/audio/audio_engine.h"
#include "engine/core/log.h"
#include "engine/director/director.h"
#include "engine/render/texture.h"
#include "frame/character.h"
#include "frame/labels.h"
#include "frame/leaving.h"
#include "frame/shared_actions.h"
#include "frame/transition.h"
#include "menus/main_screen.h"
#include "menus/preload.h"

using namespace eng;
using game::P;

namespace {

// --- Activities, in map order -----------------------------------------------------

struct Activity {
  // Also the text of the label drawn over the spot's sign.
  const char* sign;
  game::SceneFactory scene;
};
constexpr Activity kActivities[Level_Screen::kSpotCount] = {
    {"Puzzle", &phase_1_jisgsaw::scene},
    {"Drop Passengers", &View3::scene},
    {"Traffic Rules", &Phase8::scene},
    {"Drive Bus", &Phase_4Bus::scene},
    {"Bus Paint", &phase_5_Paint_The_Bus::scene},
    {"Bus Ride", &Phase_6_Travelling::scene},
    {"Driver Dressup", &Phase_7_Dressup::scene},
    {"Bus Race", &Phase9::scene},
};
// Each activity's part of the asset manifest: its pictures are decoded ahead
// from the tap on, while the token drives there.
constexpr const char* kActivityManifests[Level_Screen::kSpotCount] = {
    "puzzle", "drop_passengers", "traffic_rules", "drive_bus", "bus_paint", "bus_ride", "driver_dressup", "bus_race",
};

// --- Scenery ------------------------------------------------------------------------

struct Tree {
  int picture;  // n of "levle_screen_tree_%d.png"
  float x, y;
  int z;
};
// buildScenery stores row i in trees_[i], so the row count must not exceed the nine places of that
// array. Pictures 1 and 6 are used more than once.
constexpr Tree kTrees[] = {
    {1, 99, 63, 0},  {2, 154, 328, 0}, {3, 730, 711, 0}, {4, 931, 98, 0},  {5, 97, 679, 0},
    {6, 71, 515, 0}, {6, 928, 726, 0}, {6, 964, 299, 4}, {1, 549, 474, 4},
};

struct Decoration {
  const char* picture;
  float x, y;  // in the spot picture's own space
  int z;
};
struct Spot {
  const char* picture;
  float x, y;
  int z;
  Decoration children[3];  // unused rows have no picture
};
// clang-format off
constexpr Spot kSpots[Level_Screen::kSpotCount] = {
    {"levle_screen1.png", 664, 147, 5, {{"levle_screen2.png", 66, 1, 0}}},
    {"levle_2_house.png", 179, 180, 0, {}},
    {"level_3_road.png", 697, 301, 5, {}},
    {"levle_4_levle_screen_background.png", 351, 398, 5,
     {{"levle_4_1.png", 13, 2, 2}, {"levle_4_2.png", 63, 2, 2}}},
    {"levle_5_level_screen_bus.png", 785, 540, 5,
     {{"levle_5_level_screen_brush.png", 80, 34, 5}, {"levle_5_level_screen_colour.png", 36, 2, 2}}},
    {"levle_screen_level_7_bg.png", 183, 514, 0, {}},
    {"levle_6_levle_scrren_bus.png", 227, 650, 5,
     {{"levle_6_levle_scrren_character.png", 5, 30, 0}, {"levle_6_levle_scrren_cap.png", 65, 1, 0}}},
    {"levle_8_levle_screen_2.png", 462, 717, 7,
     {{"levle_8_levle_screen_1.png", 31, 15, 0}, {"levle_8_levle_screen_3.png", 11, 2, 0},
      {"levle_8_levle_screen_flag.png", 66, 2, 0}}},
};
// clang-format on

// Signs and their labels. A label with fixed dimensions gets the sign
// picture's own size plus (dw, dh).
constexpr const char* kSignPicture = "levle_scren_pop-up.png";
constexpr const char* kLabelFont = "Arial Rounded MT Bold";
constexpr float kLabelSize = 18;
constexpr float kLabelMaxWidth = 80;
struct Sign {
  float x, y, labelX, labelY;
  bool fixedSize;
  float dw, dh;
};
// The fourth row, for example, gives its label a box 20 narrower and 25 lower than the sign
// picture, with the text centred in it. For a row without a fixed size dw and dh are ignored.
constexpr Sign kSigns[Level_Screen::kSpotCount] = {
    {757, 181, 759, 202, false, 0, 0},    {90, 210, 85, 190, true, 0, 0},       {788, 355, 790, 350, true, -20, -25},
    {290, 390, 263, 382, true, -20, -25}, {866, 567, 870, 565, true, -20, -25}, {105, 537, 100, 518, true, 0, -20},
    {143, 702, 140, 690, true, 0, -20},   {569, 699, 571, 678, true, -20, 0},
};

// --- The bus token ------------------------------------------------------------------

constexpr const char* kTokenFirstPicture = "levle_screen_Layer 4.png";
struct Stop {
  const char* picture;
  float x, y;
};
// These are the places where a new map puts the token, while the routes below bring it there
// during a drive.
constexpr Stop kStops[Level_Screen::kSpotCount] = {
    {"levle_screen_Layer 4.png", 591, 103},  {"levle_screen_Layer 11.png", 290, 140},
    {"levle_screen_Layer 15.png", 619, 272}, {"levle_screen_Layer 14.png", 468, 359},
    {"levle_screen_Layer 13.png", 720, 473}, {"levle_screen_Layer 17.png", 254, 504},
    {"levle_screen_Layer 14.png", 293, 642}, {"levle_screen_Layer 15.png", 372, 671},
};

// A step of a route: a change to `picture` when it is set, else a move.
struct RouteStep {
  const char* picture;
  float duration, x, y;
};
// Duration 0 is harmless here because buildRoutes looks at the picture first.
constexpr RouteStep pic(const char* picture) { return {picture, 0, 0, 0}; }
constexpr RouteStep move(float duration, float x, float y) { return {nullptr, duration, x, y}; }
struct Route {
  RouteStep steps[4];  // unused rows have neither picture nor duration
};
// Forward k -> k+1 for k = 1..7.
constexpr Route kForward[Level_Screen::kSpotCount - 1] = {
    {{move(0.5f, 489, 63), pic("levle_screen_Layer 11.png"), move(0.5f, 290, 140)}},
    {{pic("levle_screen_Layer 15.png"), move(1, 619, 272)}},
    {{pic("levle_screen_Layer 14.png"), move(1, 468, 359)}},
    {{pic("levle_screen_Layer 13.png"), move(1, 720, 473)}},
    {{pic("levle_screen_Layer 14.png"), move(1, 467, 574), pic("levle_screen_Layer 17.png"), move(1, 254, 504)}},
    {{pic("levle_screen_Layer 15.png"), move(1, 434, 561), pic("levle_screen_Layer 14.png"), move(1, 293, 642)}},
    {{pic("levle_screen_Layer 15.png"), move(1, 372, 671)}},
};
// Backward k+1 -> k for k = 1..7; they end a few points from the forward stops.
constexpr Route kBackward[Level_Screen::kSpotCount - 1] = {
    {{pic("levle_screen_Layer 16.png"), move(1, 452, 63), pic("levle_screen_Layer 15.png"), move(1, 580, 79)}},
    {{pic("levle_screen_Layer 17.png"), move(1, 285, 142)}},
    {{pic("levle_screen_Layer 16.png"), move(1, 604, 280)}},
    {{pic("levle_screen_Layer 12.png"), move(1, 684, 475), pic("levle_screen_Layer 17.png"), move(1, 464, 358)}},
    {{pic("levle_screen_Layer 13.png"), move(1, 459, 561), pic("levle_screen_Layer 12.png"), move(1, 699, 478)}},
    {{pic("levle_screen_Layer 12.png"), move(1, 407, 574), pic("levle_screen_Layer 17.png"), move(1, 273, 495)}},
    {{pic("levle_screen_Layer 6.png"), move(1, 312, 622)}},
};

// --- Characters and clouds ------------------------------------------------------------

constexpr float kCharacterTimeScale = 0.7f;
// Above the pictures at 0, such as the house, and below the trees at 4 and the spots at 5 and 7.
constexpr int kCharacterZ = 3;
struct Character {
  const char* skeleton;
  const char* animation;
  float x, y, scale;
  bool uniform;  // uniform scale (k·u) or per axis (k·sx, k·sy)
};
// The conductor has to stay in the first row: Character_animation gives index 0 an animation name
// of its own. The five rows fill characters_ exactly.
constexpr Character kCharacters[] = {
    {"Conductor", "idle_stand", 165, 445, 0.25f, false},
    {"Girl_2", "Idle", 672, 300, 0.1f, true},
    {"Girl_1", "Idle", 715, 300, 0.1f, true},
    {"Girl_2", "Idle", 150, 125, 0.1f, true},
    {"Girl_1", "Idle", 200, 125, 0.1f, true},
};

constexpr const char* kCloudPicture = "Cloud].png";
constexpr int kCloudZ = 10;
struct Leg {
  float duration, x, y;
};
// The three legs lead from one side of the map to the other. The first cloud takes 9 + 7 + 7 = 23
// s from x -200 to x 1100, both beyond the 1024 points of the design width, so its jump back is
// not seen.
struct Cloud {
  float x, y;  // start, and where the path jumps back to
  Leg legs[3];
};
constexpr Cloud kClouds[] = {
    {-200, 650, {{9, 345, 650}, {7, 745, 710}, {7, 1100, 650}}},
    {1100, 580, {{4, 745, 600}, {8, 345, 500}, {8, -200, 450}}},
    {-250, 450, {{6, 345, 450}, {6, 745, 570}, {6, 1100, 400}}},
    {1200, 205, {{10, 800, 205}, {9, 600, 350}, {9, -100, 350}}},
    {-300, 160, {{5, 345, 160}, {5, 645, 80}, {5, 1200, 380}}},
};

// Far above the clouds and the particle burst, which both use 10, so neither covers the button.
constexpr int kBackMenuZ = 1000;

}  // namespace

// Takes the spot number counted from 1, so 1 gives the puzzle and 8 the race. Numbers outside that
// range give null instead of reading past the table.
game::SceneFactory Level_Screen::activityScene(int index) {
  if (index < 1 || index > kSpotCount) return nullptr;
  return kActivities[index - 1].scene;
}

// --- Building -----------------------------------------------------------------------

bool Level_Screen::init() {
  if (!Screen::init()) return false;  // back key and touches off
  game::demoClass::ShowFullScreenAd();

  buildScenery();
  buildSpots();
  // Must come before the label loop, which reads the content size of each sign to set the size of
  // the fixed labels.
  buildSigns();
  buildToken();
  buildRoutes();
  for (int i = 0; i < kSpotCount; ++i) {
    const Sign& s = kSigns[i];
    LabelTTF* label = nullptr;
    if (s.fixedSize) {
      // The content size is that of the unscaled picture. The sign's stretch of 1.7 is not in it,
      // and the label gets its own scale below.
      const Size sign = signs_[i]->getContentSize();
      label = LabelTTF::create(kActivities[i].sign, kLabelFont, kLabelSize, Size(sign.width + s.dw, sign.height + s.dh),
                               TextHAlignment::Center, TextVAlignment::Center);
    } else {
      label = LabelTTF::create(kActivities[i].sign, kLabelFont, kLabelSize);
    }
    label->setScale(game::SX(), game::SY());
    label->setPosition(P(s.labelX, s.labelY));
    // Spot 3 has its label under tag 2003 and its picture under tag 1003.
    addChild(label, 0, kLabelTagBase + i + 1);
    game::fitLabelToWidth(label, kLabelMaxWidth);
    labels_[i] = label;
  }
  buildCharacters();
  buildClouds();
  buildBackButton();

  // Repeats for as long as the screen runs, since the queued idle animations need renewing.
  schedule(schedule_selector(Level_Screen::Character_animation), 3.0f);
  finishEntry(1.0f);
  return true;
}

void Level_Screen::buildScenery() {
  const game::ScaleFactor f = game::scaleFactor();
  background_ = Sprite::create("level_background.png");
  background_->setPosition(P(512, 384));
  background_->setScale(f.sx, f.sy);
  addChild(background_, 0);

  for (int i = 0; i < static_cast<int>(std::size(kTrees)); ++i) {
    const Tree& t = kTrees[i];
    // Large enough for any int: 18 characters before the number, up to 11 for it, 4 for the
    // extension and the final zero make 34.
    char file[40];
    std::snprintf(file, sizeof file, "levle_screen_tree_%d.png", t.picture);
    Sprite* tree = Sprite::create(file);
    tree->setScale(f.sx, f.sy);
    tree->setPosition(P(t.x, t.y));
    addChild(tree, t.z);
    trees_[i] = tree;
  }
}

void Level_Screen::buildSpots() {
  const game::ScaleFactor f = game::scaleFactor();
  for (int i = 0; i < kSpotCount; ++i) {
    const Spot& s = kSpots[i];
    Sprite* spot = Sprite::create(s.picture);
    spot->setScale(f.sx, f.sy);
    spot->setPosition(P(s.x, s.y));
    for (const Decoration& d : s.children) {
      if (!d.picture) continue;
      Sprite* child = Sprite::create(d.picture);
      // Given without P and without a scale, because the child lives in the spot picture's space
      // and takes over the spot's position and scale. It therefore also pulses along when the spot
      // is celebrated.
      child->setPosition(d.x, d.y);
      spot->addChild(child, d.z);
    }
    addChild(spot, s.z, kSpotTagBase + i + 1);
    spots_[i] = spot;
  }
}

void Level_Screen::buildSigns() {
  const game::ScaleFactor f = game::scaleFactor();
  for (int i = 0; i < kSpotCount; ++i) {
    Sprite* sign = Sprite::create(kSignPicture);
    sign->setScale(1.7f * f.sx, 1.0f * f.sy);
    sign->setPosition(P(kSigns[i].x, kSigns[i].y));
    addChild(sign, 0);
    signs_[i] = sign;
  }
  // Replaces the horizontal stretch of 1.7 set in the loop and leaves the vertical scale alone.
  signs_[1]->setScaleX(2.0f * f.sx);  // "Drop Passengers" needs a longer sign
}

void Level_Screen::buildToken() {
  token_ = Sprite::create(kTokenFirstPicture);
  addChild(token_, 0);
  // Outside 1..8 the token keeps its first picture at the origin.
  if (lastPos < 1 || lastPos > kSpotCount) return;
  // With lastPos 5, row 4 puts the token at 720, 473 beside the bus paint spot.
  const Stop& stop = kStops[lastPos - 1];
  token_->runAction(game::ImageChange::create(stop.picture));
  token_->setPosition(P(stop.x, stop.y));
}

void Level_Screen::buildRoutes() {
  // Turns a table row into one sequence. Picture steps become instant changes and moves become
  // timed ones, while unused rows match neither branch and drop out. P is applied here, so the
  // routes hold screen positions fixed at build time.
  auto build = [](const Route& route) {
    std::vector<FiniteTimeAction*> steps;
    for (const RouteStep& s : route.steps) {
      if (s.picture) {
        steps.push_back(game::ImageChange::create(s.picture));
      } else if (s.duration > 0) {
        steps.push_back(MoveTo::create(s.duration, P(s.x, s.y)));
      }
    }
    // The reference keeps the sequence alive, as no node runs it yet and the screen may never need
    // it.
    return RefPtr<FiniteTimeAction>(Sequence::createWithVector(steps));
  };
  // The 14 places hold the forward routes first: 1 to 2 is at 0 and 7 to 8 at 6. The backward ones
  // follow, with 2 to 1 at 7 and 8 to 7 at 13. route() relies on this layout.
  for (int k = 0; k < kSpotCount - 1; ++k) {
    routes_[k] = build(kForward[k]);
    routes_[kSpotCount - 1 + k] = build(kBackward[k]);
  }
}

// Answers for direct neighbours and gives null for the rest, so longer drives are put together
// step by step. route(3, 4) is routes_[2], and route(4, 3) is routes_[7 + 3 - 1], that is
// routes_[9]. The routes stay owned by the screen.
FiniteTimeAction* Level_Screen::route(int from, int to) const {
  if (from < 1 || to < 1 || from > kSpotCount || to > kSpotCount) return nullptr;
  if (to == from + 1) return routes_[from - 1].get();
  if (to == from - 1) return routes_[kSpotCount - 1 + to - 1].get();
  return nullptr;
}

void Level_Screen::buildCharacters() {
  const game::ScaleFactor f = game::scaleFactor();
  for (int i = 0; i < static_cast<int>(std::size(kCharacters)); ++i) {
    const Character& c = kCharacters[i];
    // A uniform character uses f.u on both axes and keeps its proportions when the screen's shape
    // differs from the design; the conductor stretches with the background.
    const float scaleX = c.scale * (c.uniform ? f.u : f.sx);
    const float scaleY = c.scale * (c.uniform ? f.u : f.sy);
    SkeletonAnimation* character =
        game::createCharacter(c.skeleton, c.animation, true, scaleX, scaleY, kCharacterTimeScale);
    character->setPosition(P(c.x, c.y));
    addChild(character, kCharacterZ);
    characters_[i] = character;
  }
}

void Level_Screen::buildClouds() {
  const game::ScaleFactor f = game::scaleFactor();
  for (int i = 0; i < static_cast<int>(std::size(kClouds)); ++i) {
    const Cloud& c = kClouds[i];
    Sprite* cloud = Sprite::create(kCloudPicture);
    cloud->setScale(f.sx, f.sy);
    cloud->setPosition(P(c.x, c.y));
    std::vector<FiniteTimeAction*> path;
    for (const Leg& leg : c.legs) path.push_back(MoveTo::create(leg.duration, P(leg.x, leg.y)));
    // Puts the cloud back at its start at once. Without it the next round's first leg would slide
    // the cloud back across the visible map.
    path.push_back(Place::create(P(c.x, c.y)));
    cloud->runAction(RepeatForever::create(Sequence::createWithVector(path)));
    addChild(cloud, kCloudZ);
    clouds_[i] = cloud;
  }
}

void Level_Screen::buildBackButton() {
  const float u = game::U();
  backItem_ =
      MenuItemImage::create("Setting_Back.png", "Setting_Back.png", this, menu_selector(Level_Screen::ActionOnButton));
  backItem_->setScale(u);
  backItem_->setTag(kBackTag);
  // The pulse comes to rest at 0.95 of the full size and waits a second, so one round takes 1.3 s.
  backItem_->runAction(RepeatForever::create(
      Sequence::create(ScaleTo::create(0.2f, 0.9f * u), ScaleTo::create(0.1f, 0.95f * u), DelayTime::create(1.0f))));
  backMenu_ = Menu::create({backItem_});
  // Starts beyond the right edge and bounces in to x 960 within half a second.
  backMenu_->setPosition(P(1500, 715));
  addChild(backMenu_, kBackMenuZ);
  backMenu_->runAction(EaseBounceIn::create(MoveTo::create(0.5f, P(960, 715))));
}

// --- Idle -------------------------------------------------------------------------------

void Level_Screen::Character_animation(float) {
  game::queueAnimation(characters_[0], "idle_stand_with_iblink", true, 0);
  // The girls share one animation name, so the loop starts after the conductor at index 0.
  for (int i = 1; i < static_cast<int>(std::size(characters_)); ++i)
    game::queueAnimation(characters_[i], "Idle_EB", true, 0);
}

// --- Choosing a spot ----------------------------------------------------------------------

void Level_Screen::celebrate(int index, Vec2 point) {
  const game::ScaleFactor f = game::scaleFactor();
  // Stops further touches from choosing another spot. The touch being handled still runs through
  // its loop, so one touch can celebrate several overlapping spots.
  setTouchEnabled(false);
  AudioEngine::instance().playEffect("particle 2.mp3");

  ParticleSystem* burst = ParticleSystem::create("Tool_Completion_Particle.plist");
  addChild(burst, 10);
  burst->setScale(f.sx, f.sy);
  burst->setDuration(0.05f);
  burst->setPosition(point);
  lastBurst_ = burst;

  // Three rounds of 2 s make 6 s, longer than either redirect delay, so the scene change normally
  // cuts the pulse short. Each round ends at the scale buildSpots gave.
  spots_[index - 1]->runAction(Repeat::create(
      Sequence::create(ScaleTo::create(1.0f, 1.1f * f.sx, 1.1f * f.sy), ScaleTo::create(1.0f, f.sx, f.sy)), 3));
}

void Level_Screen::ccTouchesBegan(const TouchSet& touches) {
  const Vec2 p = touchPoint(touches);
  // The back button's press leaves for the title: no spot is chosen any more.
  if (game::isLeaving(this)) return;
  // Routes of every spot hit by this touch go into one drive, so the token
  // follows the road through the earlier spot to the later one.
  std::vector<FiniteTimeAction*> drive;
  for (int i = 1; i <= kSpotCount; ++i) {
    if (!spots_[i - 1]->boundingBox().containsPoint(p) && !labels_[i - 1]->boundingBox().containsPoint(p)) continue;
    celebrate(i, p);
    // The activity is built a few seconds from now: its pictures are decoded meanwhile.
    game::preloadScreen(kActivityManifests[i - 1]);
    if (i == lastPos) {
      scheduleOnce(schedule_selector(Level_Screen::level_redirect), kRedirectHere);
      break;
    }
    while (lastPos < i) {
      drive.push_back(route(lastPos, lastPos + 1));
      ++lastPos;
    }
    while (lastPos > i) {
      drive.push_back(route(lastPos, lastPos - 1));
      --lastPos;
    }
    // A redirect already pending keeps its first time.
    scheduleOnce(schedule_selector(Level_Screen::level_redirect), kRedirectMoving);
  }
  if (Sequence* sequence = Sequence::createWithVector(drive)) token_->runAction(sequence);
}

void Level_Screen::ccTouchesMoved(const TouchSet& touches) { touchPoint(touches); }

void Level_Screen::ccTouchesEnded(const TouchSet& touches) { touchPoint(touches); }

void Level_Screen::level_redirect(float) {
  // The back key (or the back button) since the choice leads home instead:
  // the chosen activity is not built.
  if (game::isLeaving(this)) return;
  setKeypadEnabled(false);
  setTouchEnabled(false);
  // Every activity comes back here: the map's pictures stay cached meanwhile.
  TextureCache::instance().keepPicturesInUse();
  if (lastPos < 1 || lastPos > kSpotCount) return;
  game::leaveScreen(this, activityScene(lastPos), game::Arrival::RoundFade, 1.0f);
}

// --- Ways home -------------------------------------------------------------------------------

void Level_Screen::ActionOnButton(Ref* sender) {
  auto* item = dynamic_cast<MenuItem*>(sender);
  if (!item || item->getTag() != kBackTag) return;
  // The press takes the way home; the title follows its press effect.
  if (!game::claimWayOut(this)) return;
  const float u = game::U();
  setKeypadEnabled(false);
  item->runAction(Sequence::create(ScaleTo::create(0.2f, 0.9f * u), ScaleTo::create(0.1f, u)));
  AudioEngine::instance().stopAllEffects();
  AudioEngine::instance().playEffect("other button.mp3");
  game::preloadScreen("01_title");  // built when the press effect ends
  scheduleOnce(schedule_selector(Level_Screen::NavigationToHome), 0.3f);
}

// Shows the title directly, because ActionOnButton has already claimed the way out.
void Level_Screen::NavigationToHome(float) {
  game::demoClass::PavoPromotion_HideMoreButton();
  game::showNext(&Main_Screen::scene, game::Arrival::RoundFade, 1.0f);
}

// Unlike the button, the key plays no press effect, so there is no timer between the key and the
// change of scene.
void Level_Screen::keyBackClicked() {
  game::leaveScreen(this, &Main_Screen::scene, game::Arrival::RoundFade, 1.0f, [this] {
    AudioEngine::instance().stopAllEffects();
    setKeypadEnabled(false);
  });
}

GAME_REGISTER_SCREEN(Level_Screen);
