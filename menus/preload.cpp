#include "menus/preload.h"

#include <algorithm>
#include <map>

#include "assets/generator/manifest.h"
#include "engine/audio/audio_engine.h"
#include "engine/director/director.h"
#include "engine/render/picture_loader.h"
#include "engine/render/texture.h"

namespace game {

namespace {

bool isPicture(const std::string& file) { return file.size() > 4 && file.compare(file.size() - 4, 4, ".png") == 0; }

// Picture files of the manifest rows that pass `wanted`, over the manifest
// files that pass `inFile`.
template <class InFile, class Wanted>
std::vector<std::string> picturesWhere(InFile inFile, Wanted wanted) {
  std::vector<std::string> pictures;
  for (const ManifestText& m : manifestTexts()) {
    if (!inFile(std::string(m.screen))) continue;
    const assets::Manifest manifest = assets::Manifest::parse(m.text);
    for (const assets::Row& row : manifest.rows())
      if (wanted(row))
        for (const std::string& f : row.files())
          if (isPicture(f)) pictures.push_back(f);
  }
  return pictures;
}

// Pictures a screen draws from rows another screen's manifest lists (each
// picture is listed once, under the screen that shows it first): Drop
// Passengers' bus is the title's, Drive Bus's touch probe and Traffic
// Rules' bus skeleton (its page) Bus Race's.
const std::vector<std::string>& borrowedPictures(const std::string& screen) {
  static const std::map<std::string, std::vector<std::string>> borrowed = {
      {"drop_passengers",
       {"VIew3_Bus.png", "VIew3_Shadow.png", "VIew3_Bus_Back.png", "VIew3_Bus-part.png", "VIew3_Tyre.png",
        "bus_part.png"}},
      {"drive_bus", {"hidden copy.png"}},
      {"traffic_rules", {"bus.png"}},
  };
  static const std::vector<std::string> none;
  auto it = borrowed.find(screen);
  return it == borrowed.end() ? none : it->second;
}

}  // namespace

std::vector<std::string> picturesOfScreen(const std::string& screen) {
  static std::map<std::string, std::vector<std::string>> known;
  if (auto it = known.find(screen); it != known.end()) return it->second;
  // The screen's own rows, then what every screen past the title shares: the
  // settings panel, the shared pieces, the pages of the children and the
  // conductor met everywhere, the transition's cover.
  std::vector<std::string> pictures =
      picturesWhere([&](const std::string& s) { return s == screen; }, [](const assets::Row&) { return true; });
  for (const std::string& borrowed : borrowedPictures(screen)) pictures.push_back(borrowed);
  for (const std::string& shared : picturesWhere(
           [](const std::string& s) { return s == "00_launch" || s == "03_settings_panel" || s == "04_shared"; },
           [](const assets::Row&) { return true; }))
    pictures.push_back(shared);
  for (const std::string& page : picturesWhere([](const std::string& s) { return s == "01_title" || s == "02_map"; },
                                               [](const assets::Row& r) { return r.kind == assets::Kind::Skeleton; }))
    pictures.push_back(page);
  return known[screen] = pictures;
}

std::vector<std::string> soundsOfScreen(const std::string& screen) {
  static std::map<std::string, std::vector<std::string>> known;
  if (auto it = known.find(screen); it != known.end()) return it->second;
  std::vector<std::string> sounds;
  for (const ManifestText& m : manifestTexts()) {
    if (m.screen != screen) continue;
    const assets::Manifest manifest = assets::Manifest::parse(m.text);
    for (const assets::Row& row : manifest.rows())
      if (row.kind == assets::Kind::Sound || row.kind == assets::Kind::Voice)
        for (const std::string& f : row.files()) sounds.push_back(f);
  }
  return known[screen] = sounds;
}

namespace {

// The screen's pictures and `sounds`. Each call names what is wanted in
// place of what the call before named, so everything wanted at once goes
// in one call.
void preload(const std::string& screen, const std::vector<std::string>& sounds) {
  // One screen ahead at a time: a child tapping spot after spot on the map
  // leaves only the last one's pictures and sounds decoded.
  // Pictures and sounds asked again (the launch names the title before the
  // title names itself) stay as they are, decoded or under way.
  const std::vector<std::string> pictures = picturesOfScreen(screen);
  eng::PictureLoader::instance().dropUntaken(UINT64_MAX, {}, [&pictures](const std::string& name) {
    return std::find(pictures.begin(), pictures.end(), name) != pictures.end();
  });
  eng::TextureCache::instance().prefetch(pictures, eng::Director::instance().sceneGeneration());
  eng::AudioEngine::instance().prefetchSounds(sounds);
}

}  // namespace

void preloadScreen(const std::string& screen) { preload(screen, soundsOfScreen(screen)); }

void preloadLaunch() {
  // The title's sounds with the launch's own (the music): named apart, the
  // second list would drop the first.
  std::vector<std::string> sounds = soundsOfScreen("01_title");
  for (const std::string& s : soundsOfScreen("00_launch")) sounds.push_back(s);
  preload("01_title", sounds);
}

}  // namespace game
