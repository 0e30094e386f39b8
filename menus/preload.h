// Decoding a screen's pictures and sounds ahead of it. The asset manifest
// (built into the game) lists what each screen loads; naming a screen here
// has those files decoded on the engine's worker threads, and the screen,
// built a little later, takes them ready. Asking for a picture or playing a
// sound before it is ready still loads it at once.
#pragma once

#include <string>
#include <vector>

namespace game {

struct ManifestText {
  const char* screen;  // the manifest file's name without ".txt", e.g. "bus_paint"
  const char* text;
};
const std::vector<ManifestText>& manifestTexts();

// The picture files the manifest lists for that screen and those it draws
// from another screen's rows, with those every screen past the title shares
// (settings panel, shared pieces, character pages, the transition's cover).
std::vector<std::string> picturesOfScreen(const std::string& screen);
// The sound files the manifest lists for that screen (its own rows).
std::vector<std::string> soundsOfScreen(const std::string& screen);
// Has its pictures and sounds decoded ahead (those not cached yet), in place
// of whatever was decoded ahead before and not taken.
void preloadScreen(const std::string& screen);
// What the launch has decoded before the game's first frame: the title's
// pictures (as preloadScreen names them) and sounds, with the launch's own
// (the music).
void preloadLaunch();

}  // namespace game
