// What a pack weighs. The small profile is the placeholder pack every test
// runs on: pictures at their design size, skeleton atlases packed tight,
// sounds 22.05 kHz mono. The large one weighs what a tablet export does:
// skeleton atlases at twice the pixel density on 2048 x 2048 pages (the
// attachments keep their size), full-screen pictures and atlas art with
// grain rather than flat fills, sounds 44.1 kHz stereo at their full
// length (a row's full_secs=, else secs=). Pictures keep their sizes in
// both: the game lays its screens out by them.
#pragma once

#include <string>

#include "assets/generator/manifest.h"

namespace assets {

struct Profile {
  std::string name = "small";
  int atlasDensity = 1;    // atlas pixels per skeleton unit
  int atlasPage = 0;       // every page this side square; 0: the smallest that fits
  int grain = 0;           // strength of the grain over pictures that get it; 0: none
  int soundRate = 22050;   // encoded sample rate
  int soundChannels = 1;
  const char* soundBitrate = "64k";
  bool fullLengths = false;  // full_secs= over secs=
  // Fixture packs: every picture row drawn at its size and written stretched
  // to this side square (0: as listed).
  int square = 0;

  static bool byName(const std::string& name, Profile& out) {
    out = Profile();
    if (name == "small") return true;
    if (name != "large") return false;
    out.name = name;
    out.atlasDensity = 2;
    out.atlasPage = 2048;
    out.grain = 16;
    out.soundRate = 44100;
    out.soundChannels = 2;
    out.soundBitrate = "128k";
    out.fullLengths = true;
    return true;
  }
  // How long a sound row lasts in this profile.
  double seconds(const Row& row) const {
    return fullLengths && row.has("full_secs") ? row.number("full_secs", 0) : row.number("secs", 0);
  }
  // Full-screen pictures (half the design screen or more) get the grain.
  bool grains(const Row& row) const { return grain > 0 && row.width * row.height * 2 >= 1024 * 768; }
};

}  // namespace assets
