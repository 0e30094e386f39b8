/*
 * Launch fills My_ScreenSize and LanguageID and starts the music before the first scene runs, so
 * that scene can rely on them. The background and foreground calls form a pair: one stops the
 * frames and mutes both volumes, the other undoes this as far as the music and effects globals
 * allow.
 */
#include "app/app_delegate.h"

#include "app/demo_class.h"
#include "app/globals.h"
#include "app/language.h"
#include "engine/audio/audio_engine.h"
#include "engine/core/settings.h"
#include "engine/director/director.h"
#include "menus/main_screen.h"

namespace game {

namespace {
SceneFactory firstScene = nullptr;
constexpr float kDesignW = 1024, kDesignH = 768;
}  // namespace

void setFirstScene(SceneFactory factory) { firstScene = factory; }

bool AppDelegate::applicationDidFinishLaunching() {
  eng::Director& director = eng::Director::instance();
  My_ScreenSize = {kDesignW, kDesignH};
  director.setDesignResolutionSize(kDesignW, kDesignH);  // exact fit

  eng::AudioEngine& audio = eng::AudioEngine::instance();
  audio.playBackgroundMusic("ZBR_MainScreen.mp3", true);
  audio.setBackgroundMusicVolume(0.5f);

  const eng::Settings& settings = eng::Settings::instance();
  // The saved index counts only when the player's choice flag is set; otherwise the device
  // language decides. A set flag without an index gives 0.
  LanguageID =
      settings.getBool("IsLocalAppLanguage", false) ? settings.getInt("MyMultiLanguageID", 0) : getCurrentLanguageID();
  demoClass::My_LanguageCodeIs(LanguageID);

  director.setDisplayStats(false);
  director.setAnimationInterval(1.0 / 60);
  director.runWithScene(firstScene ? firstScene() : Main_Screen::scene());
  return true;
}

void AppDelegate::applicationDidEnterBackground() {
  eng::Director::instance().stopAnimation();
  eng::AudioEngine::instance().setBackgroundMusicVolume(0);
  eng::AudioEngine::instance().setEffectsVolume(0);
}

void AppDelegate::applicationWillEnterForeground() {
  eng::Director::instance().startAnimation();
  // A switch that is off leaves its volume at the 0 set on entering the background.
  if (music == 1) eng::AudioEngine::instance().setBackgroundMusicVolume(1.0f);
  if (effects == 1) eng::AudioEngine::instance().setEffectsVolume(1.0f);
}

}  // namespace game
