/*
 * Builds the title screen with its parts outside the view and lets them enter in turn. The bus
 * drives in first, and a timer set at its start later drops the title, brings in the two buttons
 * and turns touches on. From then on the title can be poked, the sound toggled and the map opened.
 * The global music flag decides the sound picture and the volume, and the global LanguageID picks
 * the title. Play and the back key both claim the way out before acting, so whichever comes first
 * decides.
 */
#include "menus/main_screen.h"

#include "app/demo_class.h"
#include "app/globals.h"
#include "engine/actions/actions.h"
#include "engine/audio/audio_engine.h"
#include "engine/director/director.h"
#include "engine/scene/particle_system.h"
#include "frame/character.h"
#include "frame/labels.h"
#include "frame/leaving.h"
#include "frame/screen_registry.h"
#include "frame/shared_actions.h"
#include "frame/transition.h"
#include "menus/level_screen.h"
#include "menus/preload.h"

using namespace eng;
using game::P;

namespace {

constexpr float kCharacterTimeScale = 0.4f;
// Half a second less than the bus needs: its two drives take 6 + 3 = 9 s. The title starts to fall
// while the bus is still rolling to its place.
constexpr float kTitleEntryTime = 8.5f;
constexpr const char* kSoundOn = "MainScrren_Sound_On.png";
constexpr const char* kSoundOff = "MainScrren_Sound_Off.png";

// Children of the bus, in the order they are added, in the bus's own space.
// Rows with an animation are skeletal characters (tag 1).
struct BusChild {
  const char* file;       // picture, or skeleton name
  const char* animation;  // null for pictures
  float x, y, scale;
  int z;
  bool bottomAnchor;
};
// The row order matters twice: it is the order of adding, and the row constants below point into
// it.
constexpr BusChild kBusChildren[] = {
    {"VIew3_Shadow.png", nullptr, 330, 90, 1, -1, false},
    {"VIew3_Bus_Back.png", nullptr, 282, 200, 1, -1, false},
    {"Girl_1", "Happy", 220, 70, 0.25f, -1, false},
    {"Girl_2", "Happy", 100, 70, 0.25f, -1, false},
    {"boy_2", "Happy", 170, 100, 0.25f, -1, false},
    {"boy_3", "Happy", 60, 80, 0.25f, -1, false},
    {"cap_driver", "happy_bus_runtime", 460, 110, 0.8f, 0, false},
    {"VIew3_Bus-part.png", nullptr, 280, 1, 1, 1, true},
    {"VIew3_Tyre.png", nullptr, 415, 50, 1, 1, false},  // front tyre
    {"VIew3_Tyre.png", nullptr, 130, 50, 1, 1, false},  // rear tyre
    {"bus_part.png", nullptr, 450, 182, 1, 0, false},
};
// Counted from 0. A row inserted before one of these shifts it, and the constant has to follow, or
// the wrong child is dimmed or turned as a tyre.
constexpr int kFrontTyreRow = 8, kRearTyreRow = 9, kDriverRow = 6;

// Title picture by language index; every other index gets the labelled box.
struct TitlePicture {
  int languageID;
  const char* file;
};
// Each id appears once, so buildTitle creates at most one picture. An id without a row falls back
// to the box with English labels.
constexpr TitlePicture kTitlePictures[] = {
    {2, "Arabic.png"},
    {10, "German.png"},
    {13, "Main_title.png"},
    {15, "Spanish.png"},
    {19, "French.png"},
    {21, "Hindi.png"},
    {26, "Japanese.png"},
    {29, "Korean.png"},
    {34, "Dutch.png"},
    {41, "Russian.png"},
    {54, "Chinese(simplified).png"},
};

// Labels of the title box, in its own space; each line twice, darker copy first.
struct TitleLabel {
  const char* text;
  const char* font;
  float size, x, y;
  Color3B color;
  float maxWidth;
};
// The two copies of a line lie a few points apart, which gives the text its raised edge. They
// share one maximum width so that both are fitted alike.
constexpr TitleLabel kTitleLabels[] = {
    {Main_Screen::kTitleLine1, Main_Screen::kTitleFont1, 130, 360, 340, {236, 132, 14}, 530},
    {Main_Screen::kTitleLine1, Main_Screen::kTitleFont1, 130, 350, 340, {251, 248, 35}, 530},
    {Main_Screen::kTitleLine2, Main_Screen::kTitleFont2, 130, 360, 215, {156, 76, 35}, 530},
    {Main_Screen::kTitleLine2, Main_Screen::kTitleFont2, 130, 355, 210, {146, 58, 10}, 530},
    {"Fun Activities", Main_Screen::kTitleFont2, 80, 360, 100, {0, 0, 0}, 400},
    {"Fun Activities", Main_Screen::kTitleFont2, 80, 357, 102, {243, 222, 68}, 400},
};
constexpr int kTitleLabelZ = 30;

}  // namespace

void Main_Screen::decodeAhead() { game::preloadLaunch(); }

bool Main_Screen::init() {
  if (!Screen::init()) return false;  // back key and touches off
  game::demoClass::PavoPromotion_HideMoreButton();
  const game::ScaleFactor f = game::scaleFactor();
  // Worker threads decode the title's pictures (at launch, before it is
  // built): the ones they have not reached yet this thread decodes itself.
  game::preloadScreen("01_title");

  background_ = Sprite::create("mainscreen_ipad_background.png");
  background_->setPosition(P(512, 384));
  background_->setScale(f.sx, f.sy);
  addChild(background_, 0);

  // Starts the entry and its timer as well. The timer's handler uses both menus and the title,
  // which exist by then because the rest of init builds them before any timer can fire.
  buildBus();
  buildButtons();
  buildTitle();
  schedule(schedule_selector(Main_Screen::ScaleMyView));
  return true;
}

void Main_Screen::buildBus() {
  const game::ScaleFactor f = game::scaleFactor();
  bus_ = Sprite::create("VIew3_Bus.png");
  bus_->setPosition(P(-500, 200));
  bus_->setScale(1.35f * f.sx, 1.35f * f.sy);
  bus_->setAnchorPoint({0.5f, 0});
  addChild(bus_, 0);

  // Counts the characters apart from the rows, since pictures take up rows too. The first
  // character is in row 2 but goes to characters_[0].
  int character = 0;
  for (int row = 0; row < static_cast<int>(std::size(kBusChildren)); ++row) {
    const BusChild& c = kBusChildren[row];
    Node* node = nullptr;
    if (c.animation) {
      SkeletonAnimation* s = game::createCharacter(c.file, c.animation, true, c.scale, kCharacterTimeScale);
      s->setTag(kPassengerTag);
      // Partly transparent, at 150 of 255; the other passengers stay opaque.
      if (row == kDriverRow) s->setOpacity(150);
      characters_[character++] = s;
      node = s;
    } else {
      Sprite* s = Sprite::create(c.file);
      s->setScale(c.scale);
      if (c.bottomAnchor) s->setAnchorPoint({0.5f, 0});
      if (row == kFrontTyreRow) frontTyre_ = s;
      if (row == kRearTyreRow) rearTyre_ = s;
      node = s;
    }
    node->setPosition(c.x, c.y);
    // z counts relative to the bus picture: -1 lies behind it, so passengers are seen through its
    // openings, and 1 lies in front, as the tyres do.
    bus_->addChild(node, c.z);
  }
  // Comes after the loop because it runs actions on both tyres, which the loop has just found.
  Bus_Entery_Effect();
}

void Main_Screen::buildButtons() {
  const game::ScaleFactor f = game::scaleFactor();
  const char* soundPicture = music == 1 ? kSoundOn : kSoundOff;
  // Music that is off is silenced by volume and not stopped, so the toggle can bring it back
  // without starting it again.
  AudioEngine::instance().setBackgroundMusicVolume(music == 1 ? 1.0f : 0.0f);

  soundItem_ = MenuItemImage::create(soundPicture, soundPicture, this, menu_selector(Main_Screen::ActionOnButton));
  soundItem_->setTag(kSoundTag);
  soundItem_->setScale(f.u);
  soundItem_->runAction(RepeatForever::create(Sequence::create(ScaleTo::create(0.2f, 1.1f * f.sx, 1.1f * f.sy),
                                                               ScaleTo::create(0.1f, f.sx, f.sy),
                                                               RotateBy::create(1.0f, 360), DelayTime::create(3.0f))));
  soundMenu_ = Menu::create({soundItem_});
  // Waits beyond the right edge until Title_Entery_Effect moves it in; the play menu waits below
  // the bottom edge in the same way.
  soundMenu_->setPosition(P(1400, 700));
  addChild(soundMenu_, 10);

  playItem_ = MenuItemImage::create("MainScrren_Play1.png", "MainScrren_Play1.png", this,
                                    menu_selector(Main_Screen::ActionOnButton));
  playItem_->setTag(kPlayTag);
  playItem_->setScale(0);  // the first idle loop pops it up
  playItem_->runAction(
      RepeatForever::create(Sequence::create(ScaleTo::create(0.2f, 1.1f * f.u), ScaleTo::create(0.1f, f.u),
                                             RotateBy::create(1.0f, 360), DelayTime::create(2.0f))));
  playMenu_ = Menu::create({playItem_});
  playMenu_->setPosition(P(530, -255));
  addChild(playMenu_, 10);
}

void Main_Screen::buildTitle() {
  const game::ScaleFactor f = game::scaleFactor();
  for (const TitlePicture& t : kTitlePictures) {
    if (t.languageID != LanguageID) continue;
    title_ = Sprite::create(t.file);
    title_->setScale(f.sx, f.sy);
  }
  // Still null when no row matched the language, and then the box is built with its six labels as
  // children, so they fall and wobble with it.
  if (!title_) {
    title_ = Sprite::create("Main_box.png");
    title_->setScale(f.u);
    for (int i = 0; i < static_cast<int>(std::size(kTitleLabels)); ++i) {
      const TitleLabel& l = kTitleLabels[i];
      LabelTTF* label = LabelTTF::create(l.text, l.font, l.size);
      label->setPosition(l.x, l.y);
      label->setColor(l.color);
      title_->addChild(label, kTitleLabelZ);
      game::fitLabelToWidth(label, l.maxWidth);
      titleLabels_[i] = label;
    }
  }
  // Well above the top edge. The fall later keeps x and takes y from 1530 to 530.
  title_->setPosition(P(512, 1530));
  addChild(title_, 0);
}

void Main_Screen::Bus_Entery_Effect() {
  const game::ScaleFactor f = game::scaleFactor();
  // The sound loops, so its id is kept for setTouchON to stop it.
  busSoundId_ = AudioEngine::instance().playEffect("bus start.mp3", true);
  for (Sprite* tyre : {frontTyre_, rearTyre_}) tyre->runAction(RepeatForever::create(RotateBy::create(0.5f, 360)));
  // Runs beside the drive below without conflict, one changing the scale and the other the
  // position. The targets are absolute, so from the first 0.2 s on they replace the scale buildBus
  // set.
  bus_->runAction(RepeatForever::create(
      Sequence::create(ScaleTo::create(0.2f, f.sx, 1.04f * f.sy), ScaleTo::create(0.2f, f.sx, 0.99f * f.sy))));
  // The bus crosses the whole screen in 6 s, jumps unseen from x 1400 to x -400 and drives to its
  // final place at x 550 in 3 s.
  bus_->runAction(Sequence::create(MoveTo::create(6.0f, P(1400, 200)), Place::create(P(-400, 200)),
                                   MoveTo::create(3.0f, P(550, 200))));
  scheduleOnce(schedule_selector(Main_Screen::Title_Entery_Effect), kTitleEntryTime);
}

// Ends the looping bus sound before handing over to the base class, so the engine falls silent
// when the screen starts to accept touches.
void Main_Screen::setTouchON() {
  AudioEngine::instance().stopEffect(busSoundId_);
  Screen::setTouchON();
}

// Runs from the entry timer and again after each touch on the title. The moves have fixed targets,
// so a repeat leaves the menus and the title where they already are, while the wobble starts anew.
void Main_Screen::Title_Entery_Effect(float) {
  setTouchON();
  frontTyre_->stopAllActions();
  rearTyre_->stopAllActions();
  soundMenu_->runAction(EaseBounceIn::create(MoveTo::create(2.0f, P(80, 680))));
  playMenu_->runAction(EaseBounceIn::create(MoveTo::create(2.0f, P(530, 255))));
  title_->runAction(EaseBounceIn::create(MoveTo::create(1.5f, P(512, 530))));
  // The turns of -5 and +5 degrees cancel out, so the title does not drift however long the loop
  // runs.
  title_->runAction(RepeatForever::create(Sequence::create(DelayTime::create(0), RotateBy::create(0.2f, -5),
                                                           RotateBy::create(0.2f, 5), DelayTime::create(2.0f))));
}

void Main_Screen::ActionOnButton(Ref* sender) {
  auto* item = dynamic_cast<MenuItemImage*>(sender);
  if (!item) return;
  const game::ScaleFactor f = game::scaleFactor();
  AudioEngine& audio = AudioEngine::instance();
  // Both buttons share this handler and are told apart by tag.
  switch (item->getTag()) {
    case kSoundTag: {
      game::ShakingJelly_Circle_Inner(item, 0.3f, 0.3f);
      audio.playEffect("other button.mp3");
      // Any value other than 1 counts as off, so the first press turns it into 1.
      music = music == 1 ? 0 : 1;
      audio.setBackgroundMusicVolume(music == 1 ? 1.0f : 0.0f);
      const char* picture = music == 1 ? kSoundOn : kSoundOff;
      item->setNormalImageFile(picture);
      item->setSelectedImageFile(picture);
      break;
    }
    case kPlayTag: {
      // Play takes the way out at the press; the map follows the burst.
      if (!game::claimWayOut(this)) break;
      // Ends the endless pulse and spin, which would otherwise compete with the shake for the
      // item's scale.
      item->stopAllActions();
      setTouchEnabled(false);
      game::demoClass::PavoPromotion_HideMoreButton();
      // With the new tag a further press matches no case and has no effect.
      item->setTag(kPlayPressedTag);
      game::ShakingJelly_Circle_Inner(item, 0.3f, 0.3f);
      audio.playEffect("particle.mp3");
      ParticleSystem* burst = ParticleSystem::create("Tool_Completion_Particle.plist");
      burst->setScale(f.sx, f.sy);
      // The menu's position is used because it holds the button's place on the screen; the item's
      // own is relative to the menu.
      burst->setPosition(playMenu_->getPosition());
      addChild(burst, 10000);
      game::preloadScreen("02_map");  // built half a second from now
      // Leaves half a second for the burst and for decoding the map's pictures before
      // level_Redirect builds the map.
      scheduleOnce(schedule_selector(Main_Screen::level_Redirect), 0.5f);
      break;
    }
    default:
      break;
  }
}

void Main_Screen::level_Redirect(float) {
  setKeypadEnabled(false);
  setTouchEnabled(true);
  game::showNext(&Level_Screen::scene, game::Arrival::RoundFade, 1.0f);
}

void Main_Screen::ccTouchesBegan(const TouchSet& touches) {
  const Vec2 p = touchPoint(touches);
  // Before its fall the title is above the screen, so touches do not hit it.
  if (!title_->boundingBox().containsPoint(p)) return;
  const game::ScaleFactor f = game::scaleFactor();
  // Off until the sequence below ends, so a second touch cannot start another squash on top of
  // this one.
  setTouchEnabled(false);
  title_->stopAllActions();
  // Five steps of 0.2 s squash the title for one second and end at the even scale f.u.
  title_->runAction(Sequence::create(ScaleTo::create(0.2f, 0.8f * f.u), ScaleTo::create(0.2f, f.sx, 0.8f * f.sy),
                                     ScaleTo::create(0.2f, 0.8f * f.sx, f.sy), ScaleTo::create(0.2f, f.sx, 0.8f * f.sy),
                                     ScaleTo::create(0.2f, f.u)));
  // Two seconds after the squash has ended, the title effect runs again, restarting the wobble and
  // turning touches back on. The action runs on the screen itself, which the captured pointer
  // refers to.
  runAction(Sequence::create(DelayTime::create(3.0f), CallFunc::create([this] { Title_Entery_Effect(); }),
                             CallFunc::create([this] { setTouchON(); })));
}

void Main_Screen::ccTouchesMoved(const TouchSet& touches) { touchPoint(touches); }

void Main_Screen::ccTouchesEnded(const TouchSet& touches) { touchPoint(touches); }

void Main_Screen::keyBackClicked() {
  if (!game::claimWayOut(this)) return;  // Play was pressed: the map is on its way
  AudioEngine::instance().stopAllEffects();
  Director::instance().end();
}

GAME_REGISTER_SCREEN(Main_Screen);
