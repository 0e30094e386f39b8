// The pack's pictures fit the places the game gives them: read back from the
// generated PNGs and laid out the way the screens place them.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

const std::string kPack = BB_ASSET_PACK_DIR;

// A picture as 8-bit RGBA, top row first.
struct Picture {
  int w = 0, h = 0;
  std::vector<uint8_t> px;
  bool valid() const { return w > 0; }
  const uint8_t* at(int x, int row) const { return &px[(static_cast<size_t>(row) * w + x) * 4]; }
  // Alpha at picture pixel (x, row); 0 outside the picture.
  int alpha(int x, int row) const { return x < 0 || row < 0 || x >= w || row >= h ? 0 : at(x, row)[3]; }
};

Picture load(const std::string& name) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Picture p;
  if (!png_image_begin_read_from_file(&image, (kPack + "/" + name).c_str())) return p;
  image.format = PNG_FORMAT_RGBA;
  p.px.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, p.px.data(), 0, nullptr)) return p;
  p.w = static_cast<int>(image.width);
  p.h = static_cast<int>(image.height);
  return p;
}

// Where a picture stands: centre (x, y) in design points, y up; pixel (px,
// row) of a picture of height h then covers the point (left + px, bottom + h
// - 1 - row).
struct Placed {
  const Picture& pic;
  float x, y;
  float left() const { return x - pic.w / 2.0f; }
  float bottom() const { return y - pic.h / 2.0f; }
  int alphaAt(float sx, float sy) const {
    return pic.alpha(static_cast<int>(std::floor(sx - left())), static_cast<int>(std::floor(bottom() + pic.h - sy)));
  }
};

}  // namespace

// The road stands at x 482 behind the cabin and the steering wheel shifts it
// 7 points per 3 degrees; the wheel turns in steps of 3 to 12 degrees while it
// is below 60 degrees either way, so at most 69 degrees: 161 points. Over
// that whole range the road covers everything the cabin lets through, and
// the gear box is solid, so a stop sign leaving the screen passes behind it.
TEST(PictureFit, DriveBusRoadFillsTheWindowsOverTheWholeSteeringRange) {
  const Picture cabin = load("Inner_View-body-ipadPhase4.png");
  ASSERT_TRUE(cabin.valid());
  ASSERT_EQ(cabin.w, 1024);
  ASSERT_EQ(cabin.h, 768);
  int minX = cabin.w, maxX = -1, minRow = cabin.h, maxRow = -1;
  for (int row = 0; row < cabin.h; ++row)
    for (int x = 0; x < cabin.w; ++x)
      if (cabin.alpha(x, row) < 255) {
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minRow = std::min(minRow, row), maxRow = std::max(maxRow, row);
      }
  ASSERT_GE(maxX, 0) << "the cabin has no windows";
  for (int n = 1; n <= 3; ++n) {
    const Picture road = load("Background" + std::to_string(n) + "Phase4.png");
    ASSERT_TRUE(road.valid()) << n;
    for (float shift : {-161.0f, 0.0f, 161.0f}) {
      const Placed at{road, 482 + shift, 384};
      EXPECT_LE(at.left(), minX) << "frame " << n << ", shift " << shift;
      EXPECT_GE(at.left() + road.w, maxX + 1) << "frame " << n << ", shift " << shift;
      EXPECT_LE(at.bottom(), 768 - maxRow - 1) << "frame " << n << ", shift " << shift;
      EXPECT_GE(at.bottom() + road.h, 768 - minRow) << "frame " << n << ", shift " << shift;
    }
  }
  int open = 0;  // the gear box: x 785..985, y 440..700
  for (int y = 440; y < 700; ++y)
    for (int x = 785; x < 985; ++x) open += cabin.alpha(x, 767 - y) < 255;
  EXPECT_EQ(open, 0) << "pixels of the gear box let the road through";
}

// The gear stick pivots on the middle of its right edge at (925, gear y),
// turned by the gear's angle; the gate over it stands at (920, 170) and the
// slot's floor under it at (942, 170). In every gear the whole knob shows
// through the gate, over the floor.
TEST(PictureFit, BusRaceKnobShowsWholeInTheGateSlotInEveryGear) {
  const Picture stick = load("Phase9_handle.png"), gate = load("Phase9_gear_box.png"),
                floor = load("phase_9_Gear_Box_Partical.png");
  ASSERT_TRUE(stick.valid() && gate.valid() && floor.valid());
  // The knob: the red of the picture.
  int minX = stick.w, maxX = -1, minRow = stick.h, maxRow = -1;
  for (int row = 0; row < stick.h; ++row)
    for (int x = 0; x < stick.w; ++x) {
      const uint8_t* p = stick.at(x, row);
      if (p[3] > 200 && p[0] > 90 && p[0] > 2 * p[1] && p[0] > 2 * p[2]) {
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minRow = std::min(minRow, row), maxRow = std::max(maxRow, row);
      }
    }
  ASSERT_GE(maxX, 0) << "no knob on the stick";
  const float cx = (minX + maxX + 1) / 2.0f, cy = stick.h - (minRow + maxRow + 1) / 2.0f;  // y up
  const float r = std::min(maxX + 1 - minX, maxRow + 1 - minRow) / 2.0f;
  const Placed gateAt{gate, 920, 170}, floorAt{floor, 942, 170};
  struct Gear {
    float y, degrees;
  };
  for (const Gear& g : {Gear{70, -20}, Gear{145, -10}, Gear{226, 10}, Gear{276, 20}}) {
    const float a = g.degrees * 3.14159265f / 180;  // clockwise
    for (int i = 0; i <= 16; ++i) {
      // The knob's centre, then points just inside its rim.
      const float t = static_cast<float>(i) * 2 * 3.14159265f / 16, k = i == 16 ? 0 : r * 0.9f;
      const float dx = cx + k * std::cos(t) - stick.w, dy = cy + k * std::sin(t) - stick.h / 2.0f;
      const float sx = 925 + dx * std::cos(a) + dy * std::sin(a), sy = g.y - dx * std::sin(a) + dy * std::cos(a);
      EXPECT_LT(gateAt.alphaAt(sx, sy), 8)
          << "gear at y " << g.y << ": the gate covers the knob at " << sx << ", " << sy;
      EXPECT_EQ(floorAt.alphaAt(sx, sy), 255) << "gear at y " << g.y << ": no slot floor under " << sx << ", " << sy;
    }
  }
}

// Each part is shown centred on its place in the machine layer, over the
// outline; parts go in in number order. Where a placed part lies over the
// place of a part still to come, it shows what the outline showed there, so
// the later part's outline and number stay in sight.
TEST(PictureFit, PuzzlePartsKeepTheOutlinesOfLaterPartsInSight) {
  struct Place {
    float x, y;
  };
  const Place places[14] = {{734, 313}, {304, 328}, {531, 501}, {571, 493}, {889, 358}, {874, 615}, {216, 678},
                            {711, 689}, {735, 295}, {307, 292}, {404, 563}, {229, 564}, {572, 563}, {776, 574}};
  const Picture outline = load("main_Bus_Undone.png");
  ASSERT_TRUE(outline.valid());
  std::vector<Picture> parts;
  for (int n = 1; n <= 14; ++n) {
    parts.push_back(load("main_part_" + std::to_string(n) + ".png"));
    ASSERT_TRUE(parts.back().valid()) << n;
  }
  // The machine layer as seen over white, straight colours 0..1.
  const int W = 1024, H = 768;
  std::vector<float> shown(static_cast<size_t>(W) * H * 3, 1.0f);
  auto over = [&](const Picture& p, float x, float y) {
    const Placed at{p, x, y};
    for (int row = 0; row < p.h; ++row)
      for (int px = 0; px < p.w; ++px) {
        const int sx = static_cast<int>(at.left()) + px, sy = static_cast<int>(at.bottom()) + p.h - 1 - row;
        if (sx < 0 || sy < 0 || sx >= W || sy >= H) continue;
        const uint8_t* c = p.at(px, row);
        const float a = c[3] / 255.0f;
        for (int i = 0; i < 3; ++i) {
          float& v = shown[(static_cast<size_t>(sy) * W + sx) * 3 + i];
          v = c[i] / 255.0f * a + v * (1 - a);
        }
      }
  };
  over(outline, 532, 470);
  const std::vector<float> bare = shown;
  for (int n = 1; n <= 13; ++n) {
    over(parts[n - 1], places[n - 1].x, places[n - 1].y);
    for (int m = n + 1; m <= 14; ++m) {
      // The pixels the later part will cover, and how many of them look as
      // they did on the bare outline.
      const Picture& p = parts[m - 1];
      const Placed at{p, places[m - 1].x, places[m - 1].y};
      int covered = 0, kept = 0;
      for (int row = 0; row < p.h; ++row)
        for (int px = 0; px < p.w; ++px) {
          if (p.at(px, row)[3] < 230) continue;
          const int sx = static_cast<int>(at.left()) + px, sy = static_cast<int>(at.bottom()) + p.h - 1 - row;
          ++covered;
          float diff = 0;
          for (int i = 0; i < 3; ++i) {
            const size_t k = (static_cast<size_t>(sy) * W + sx) * 3 + i;
            diff = std::max(diff, std::fabs(shown[k] - bare[k]));
          }
          kept += diff < 0.25f;
        }
      ASSERT_GT(covered, 0) << m;
      EXPECT_GE(kept, covered * 9 / 10) << "after part " << n << ", the outline of part " << m << " shows on " << kept
                                        << " of its " << covered << " pixels";
    }
  }
}
