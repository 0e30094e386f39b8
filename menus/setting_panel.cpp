#include "menus/setting_panel.h"

#include "app/demo_class.h"
#include "app/globals.h"
#include "engine/actions/actions.h"
#include "engine/audio/audio_engine.h"
#include "engine/core/file_utils.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/director/director.h"
#include "engine/render/texture.h"
#include "engine/scene/render_texture.h"
#include "frame/leaving.h"
#include "menus/ad_scale.h"
#include "menus/level_screen.h"

using namespace eng;
using game::P;

namespace {

constexpr const char* kButtonSound = "other button.mp3";
constexpr const char* kMusicOn = "Setting_Soundon.png";
constexpr const char* kMusicOff = "Setting_Soundoff.png";
constexpr const char* kEffectsOn = "Setting_Micon.png";
constexpr const char* kEffectsOff = "Setting_Mic-ff.png";
constexpr float kOverlap = 5;  // neighbouring row items overlap by this much

// Items in menu order: the row as it fans out to the left, the settings item
// last so that it is drawn on top of the folded row.
struct ItemRow {
  int tag;
  const char* picture;  // music and effects: chosen by their switch
};
constexpr ItemRow kItems[] = {
    {SettingPanel::kMapTag, "Setting_menu.png"},
    {SettingPanel::kMusicTag, nullptr},
    {SettingPanel::kEffectsTag, nullptr},
    {SettingPanel::kShareTag, "Setting_Share.png"},
    {SettingPanel::kSettingsTag, "Setting_Setting.png"},
};

const char* pictureFor(int tag) {
  if (tag == SettingPanel::kMusicTag) return music == 1 ? kMusicOn : kMusicOff;
  if (tag == SettingPanel::kEffectsTag) return effects == 1 ? kEffectsOn : kEffectsOff;
  for (const ItemRow& row : kItems)
    if (row.tag == tag) return row.picture;
  return "";
}

}  // namespace

bool SettingPanel::init() {
  if (!Layer::init()) return false;
  setTouchEnabled(true);
  const float u = game::U();

  std::vector<MenuItem*> menuItems;
  for (int i = 0; i <= kRowCount; ++i) {
    const char* picture = pictureFor(kItems[i].tag);
    MenuItemImage* item =
        MenuItemImage::create(picture, picture, this, menu_selector(SettingPanel::ActionOnSettingPanel));
    item->setScale(u);
    item->setTag(kItems[i].tag);
    item->setPosition(P(kHomeX, kHomeY));
    items_[i] = item;
    menuItems.push_back(item);
  }
  menu_ = Menu::createWithArray(menuItems);
  menu_->setPosition(0, 0);
  addChild(menu_);

  DisabledPanel();
  return true;
}

MenuItemImage* SettingPanel::getItem(int tag) const {
  for (MenuItemImage* item : items_)
    if (item && item->getTag() == tag) return item;
  return nullptr;
}

void SettingPanel::ActionOnSettingPanel(Ref* sender) {
  auto* item = dynamic_cast<MenuItem*>(sender);
  if (!item) return;
  switch (item->getTag()) {
    case kSettingsTag: {
      const float u = game::U();
      for (MenuItemImage* i : items_) i->setScale(u);
      if (open_ == 0)
        unfold();
      else
        fold();
      break;
    }
    case kMapTag:
      goToMap();
      break;
    case kMusicTag:
      switchMusic();
      break;
    case kEffectsTag:
      switchEffects();
      break;
    case kShareTag:
      share();
      break;
    default:
      break;
  }
}

// --- Unfolding and folding the row ---------------------------------------------

void SettingPanel::unfold() {
  buttonSound();
  open_ = 1;
  DisabledPanel();
  // A row folded and unfolded again waits its full time from this press.
  unschedule(schedule_selector(SettingPanel::EnabledPanel));
  scheduleOnce(schedule_selector(SettingPanel::EnabledPanel), kEnableDelay);

  const Vec2 from = getSettingsItem()->getPosition();
  const float sx = game::SX();
  for (int k = 1; k <= kRowCount; ++k) {
    MenuItemImage* item = items_[k - 1];
    item->stopAllActions();
    const float width = item->boundingBox().size.width;
    const Vec2 to(from.x - static_cast<float>(k) * (width - kOverlap * sx), from.y);
    item->runAction(EaseBackOut::create(MoveTo::create(kUnfoldTime, to)));
  }
}

void SettingPanel::fold() {
  unschedule(schedule_selector(SettingPanel::EnabledPanel));
  buttonSound();
  open_ = 0;
  for (int k = 0; k < kRowCount; ++k) {
    MenuItemImage* item = items_[k];
    item->stopAllActions();
    item->setEnabled(false);
    item->runAction(MoveTo::create(kUnfoldTime, P(kHomeX, kHomeY)));
  }
}

void SettingPanel::DisabledPanel() {
  for (int k = 0; k < kRowCount; ++k) items_[k]->setEnabled(false);
}

void SettingPanel::EnabledPanel(float) {
  for (int k = 0; k < kRowCount; ++k) items_[k]->setEnabled(true);
}

void SettingPanel::HideSettingPanel() {
  for (MenuItemImage* item : items_) item->setVisible(false);
}

void SettingPanel::ShowSettingPanel() {
  for (MenuItemImage* item : items_) item->setVisible(true);
}

// --- The row's buttons ---------------------------------------------------------

void SettingPanel::buttonSound() {
  AudioEngine& audio = AudioEngine::instance();
  audio.stopEffect(buttonSoundId_);
  buttonSoundId_ = audio.playEffect(kButtonSound, false);
}

void SettingPanel::goToMap() {
  // One of the activity's ways out: nothing when another was taken first.
  game::leaveScreen(this, &Level_Screen::scene, game::Arrival::RoundFade, kMapTransition, [this] {
    DisabledPanel();
    AudioEngine::instance().stopAllEffects();
    AudioEngine::instance().playEffect(kButtonSound, false);
  });
}

void SettingPanel::switchMusic() {
  buttonSound();
  music = music == 1 ? 0 : 1;
  AudioEngine::instance().setBackgroundMusicVolume(music == 1 ? 1.0f : 0.0f);
  getItem(kMusicTag)->setNormalImageFile(pictureFor(kMusicTag));
}

void SettingPanel::switchEffects() {
  buttonSound();
  effects = effects == 1 ? 0 : 1;
  AudioEngine::instance().setEffectsVolume(effects == 1 ? 1.0f : 0.0f);
  getItem(kEffectsTag)->setNormalImageFile(pictureFor(kEffectsTag));
}

// --- Share: a picture of the screen without the panel ---------------------------

namespace {

// The host shares the picture it is told of, whether its save worked or not
// (a failed save is logged).
void askHostToShare(bool) { game::demoClass::Open_Share_Sheet(); }

// Saves the target as JPEG data under the shared picture's name, only inside
// the writable directory: without one nothing is written (a bare file name
// would land in the process's working directory). The encoding and the
// writing go on a worker thread, so the share frame stays short; the host is
// asked at the end of the next frame, once the file is complete.
void saveAndShare(RenderTexture* target) {
  if (FileUtils::instance().getWritablePath().empty()) {
    logWarn("share: no writable directory, \"%s\" not saved", SettingPanel::kSharedPicture);
    askHostToShare(false);
    return;
  }
  target->saveToFileLater(SettingPanel::kSharedPicture, Image::Format::JPEG, askHostToShare);
}

}  // namespace

void SettingPanel::share() {
  buttonSound();
  // The map's pictures, kept while an activity runs, are decoded again on
  // the loader's workers meanwhile: going back to the map finds them ready.
  TextureCache::instance().removeAllTextures(TextureCache::KeptPictures::DecodeAhead);

  Director& director = Director::instance();
  Scene* running = director.getRunningScene();
  const game::ScaleFactor f = game::scaleFactor();
  RenderTexture* target = RenderTexture::create(static_cast<int>(1024 * f.sx), static_cast<int>(768 * f.sy));
  if (target && running) {
    target->setPosition(My_ScreenSize.width / 2, My_ScreenSize.height / 2);
    running->setScaleY(1.0f);
    setVisible(false);
    target->beginWithClear(0, 0, 0, 0);
    target->drawNode(running);
    target->end();
    setVisible(true);
    saveAndShare(target);
    if (Settings::instance().getBool("isAdLoaded", false))
      // Not a finite fraction of the height: the screen keeps its full height.
      running->setScaleY(
          Settings::instance().getFloat("AdScaleRatio", 1.0f, game::kAdScaleRatioMin, game::kAdScaleRatioMax));
  } else {
    // Nothing to save: the host is asked all the same.
    askHostToShare(false);
  }
}

// --- Touches: recorded only, never claimed ----------------------------------------

void SettingPanel::ccTouchesBegan(const TouchSet& touches) { touchPoint(touches); }

void SettingPanel::ccTouchesMoved(const TouchSet& touches) { touchPoint(touches); }

void SettingPanel::ccTouchesEnded(const TouchSet& touches) { touchPoint(touches); }
