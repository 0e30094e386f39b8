// The app's launcher icon at the launcher densities: a yellow school bus on a
// round sky-blue badge. Writes OUT/mipmap-<density>/ic_launcher.png, the
// resource folders the Android build and the APK test take.
//
// usage: bb_launcher_icon OUT
#include <cstdio>
#include <filesystem>
#include <string>

#include "assets/generator/canvas.h"

namespace {

using assets::Canvas;
using assets::Colour;
using assets::Pt;

// Drawn in a 48-unit square (mdpi pixels), scaled by s.
void drawIcon(Canvas& c, float s) {
  const Colour sky{0.36f, 0.68f, 0.93f}, yellow{1.0f, 0.78f, 0.10f}, glass{0.80f, 0.93f, 1.0f};
  const Colour dark{0.16f, 0.16f, 0.20f}, red{0.90f, 0.22f, 0.18f}, white{1, 1, 1};
  c.ellipse(24 * s, 24 * s, 23 * s, 23 * s, sky);
  c.rect(5 * s, 34 * s, 38 * s, 3 * s, sky.shade(-0.25f));  // the road under the wheels
  c.roundRect(7 * s, 15 * s, 34 * s, 19 * s, 3.5f * s, yellow);
  c.rect(7 * s, 28 * s, 34 * s, 1.6f * s, dark);  // the stripe
  for (int i = 0; i < 4; ++i) c.roundRect((10 + 7 * i) * s, 18 * s, 5 * s, 6 * s, 1 * s, glass);
  c.roundRect(36 * s, 24 * s, 4 * s, 2.5f * s, 0.8f * s, white);  // the headlight
  c.roundRect(7 * s, 24 * s, 1.5f * s, 3 * s, 0.5f * s, red);     // the tail light
  for (float x : {14.0f, 34.0f}) {
    c.ellipse(x * s, 34 * s, 4 * s, 4 * s, dark);
    c.ellipse(x * s, 34 * s, 1.6f * s, 1.6f * s, Colour{0.75f, 0.75f, 0.78f});
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bb_launcher_icon OUT\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  struct Density {
    const char* name;
    int side;
  };
  static constexpr Density kDensities[] = {
      {"mdpi", 48}, {"hdpi", 72}, {"xhdpi", 96}, {"xxhdpi", 144}, {"xxxhdpi", 192}};
  for (const Density& d : kDensities) {
    Canvas c(d.side, d.side);
    drawIcon(c, d.side / 48.0f);
    const std::filesystem::path dir = out / (std::string("mipmap-") + d.name);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (!c.savePNG((dir / "ic_launcher.png").string())) {
      std::fprintf(stderr, "bb_launcher_icon: cannot write %s\n", (dir / "ic_launcher.png").c_str());
      return 1;
    }
  }
  return 0;
}
