// The pack's pictures fit the places the game gives them: read back from the
// generated PNGs and laid out the way the screens place them.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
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

namespace {

// The pixels of a label's text in design points (x right, y up), laid out as
// the engine's labels lay it out: FreeType at the label's pixel size,
// unhinted advances, greedy word wrap inside fixed dimensions, lines centred
// in the box; and fitted first to a width of `maxWidth` the way the map fits
// its labels (the rendered width, or the box's, scales the size down; inside
// a box the widest word must fit on its line).
struct TextInk {
  std::vector<std::pair<int, int>> points;
};

class Font {
 public:
  explicit Font(const std::string& file) {
    if (FT_Init_FreeType(&lib_) == 0 && FT_New_Face(lib_, file.c_str(), 0, &face_) != 0) face_ = nullptr;
  }
  ~Font() {
    if (face_) FT_Done_Face(face_);
    if (lib_) FT_Done_FreeType(lib_);
  }
  bool valid() const { return face_ != nullptr; }

  TextInk layout(const std::string& text, float size, float boxW, float boxH, float maxWidth, float cx, float cy) {
    const float width = boxW > 0 ? boxW : measure(text, size);
    if (width > maxWidth) size = std::floor(size * maxWidth / width);
    if (boxW > 0)
      for (float word = widestWord(text, size); word > boxW && size > 1; word = widestWord(text, size))
        size = std::min(size - 1, std::floor(size * boxW / word));
    FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(std::lround(size)));
    std::vector<std::string> lines;
    std::istringstream words(text);
    for (std::string word; words >> word;) {
      if (boxW > 0 && !lines.empty() && runWidth(lines.back() + " " + word) <= boxW)
        lines.back() += " " + word;
      else if (boxW <= 0 && !lines.empty())
        lines.back() += " " + word;
      else
        lines.push_back(word);
    }
    const int lineH = px26(face_->size->metrics.height), ascender = px26(face_->size->metrics.ascender);
    int widest = 0;
    for (const std::string& l : lines) widest = std::max(widest, runWidth(l));
    const int blockH = lineH * static_cast<int>(lines.size());
    const int w = boxW > 0 ? static_cast<int>(std::lround(boxW)) : widest;
    const int h = boxH > 0 ? static_cast<int>(std::lround(boxH)) : blockH;
    const float left = cx - w / 2.0f, top = cy + h / 2.0f;
    TextInk ink;
    for (size_t i = 0; i < lines.size(); ++i) {
      long pen = static_cast<long>((w - runWidth(lines[i])) / 2) << 6;
      const int baseline = (h - blockH) / 2 + static_cast<int>(i) * lineH + ascender;
      for (char ch : lines[i]) {
        if (FT_Load_Char(face_, static_cast<unsigned char>(ch), FT_LOAD_NO_HINTING | FT_LOAD_RENDER) != 0) continue;
        const FT_GlyphSlot g = face_->glyph;
        for (unsigned row = 0; row < g->bitmap.rows; ++row)
          for (unsigned col = 0; col < g->bitmap.width; ++col)
            if (g->bitmap.buffer[row * g->bitmap.pitch + col] > 96) {
              const int x = static_cast<int>(pen >> 6) + g->bitmap_left + static_cast<int>(col);
              const int y = baseline - g->bitmap_top + static_cast<int>(row);
              ink.points.emplace_back(static_cast<int>(std::floor(left)) + x,
                                      static_cast<int>(std::floor(top)) - 1 - y);
            }
        pen += g->linearHoriAdvance >> 10;
      }
    }
    return ink;
  }

 private:
  static int px26(long v) { return static_cast<int>((v + 63) >> 6); }
  int runWidth(const std::string& s) {
    long width = 0;
    for (char ch : s)
      if (FT_Load_Char(face_, static_cast<unsigned char>(ch), FT_LOAD_NO_HINTING) == 0)
        width += face_->glyph->linearHoriAdvance >> 10;
    return px26(width);
  }
  float measure(const std::string& s, float size) {
    FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(std::lround(size)));
    return static_cast<float>(runWidth(s));
  }
  float widestWord(const std::string& text, float size) {
    float widest = 0;
    std::istringstream words(text);
    for (std::string word; words >> word;) widest = std::max(widest, measure(word, size));
    return widest;
  }
  FT_Library lib_ = nullptr;
  FT_Face face_ = nullptr;
};

}  // namespace

// On the map each spot's picture and its decorations stand by a sign whose
// label names the activity. Spots above z 0 are drawn over the signs and
// labels (z 0, added after the spots); none of their opaque pixels may lie on
// a letter of a label or within two points of one, at rest or while the
// chosen spot pulses.
TEST(PictureFit, MapSpotPicturesLeaveTheSignTextsReadable) {
  struct Child {
    const char* picture;
    float x, y;  // in the spot picture's own space, from its lower left corner
  };
  struct Spot {
    const char* picture;
    float x, y;
    int z;
    std::vector<Child> children;
  };
  const Spot spots[] = {
      {"levle_screen1.png", 664, 147, 5, {{"levle_screen2.png", 66, 1}}},
      {"levle_2_house.png", 179, 180, 0, {}},
      {"level_3_road.png", 697, 301, 5, {}},
      {"levle_4_levle_screen_background.png", 351, 398, 5, {{"levle_4_1.png", 13, 2}, {"levle_4_2.png", 63, 2}}},
      {"levle_5_level_screen_bus.png",
       785,
       540,
       5,
       {{"levle_5_level_screen_brush.png", 80, 34}, {"levle_5_level_screen_colour.png", 36, 2}}},
      {"levle_screen_level_7_bg.png", 183, 514, 0, {}},
      {"levle_6_levle_scrren_bus.png",
       227,
       650,
       5,
       {{"levle_6_levle_scrren_character.png", 5, 30}, {"levle_6_levle_scrren_cap.png", 65, 1}}},
      {"levle_8_levle_screen_2.png",
       462,
       717,
       7,
       {{"levle_8_levle_screen_1.png", 31, 15},
        {"levle_8_levle_screen_3.png", 11, 2},
        {"levle_8_levle_screen_flag.png", 66, 2}}},
  };
  // Labels: text, centre, and fixed dimensions as the sign picture's own size
  // plus (dw, dh) when `box`.
  struct Label {
    const char* text;
    float x, y;
    bool box;
    float dw, dh;
  };
  const Label labels[] = {
      {"Puzzle", 759, 202, false, 0, 0},           {"Drop Passengers", 85, 190, true, 0, 0},
      {"Traffic Rules", 790, 350, true, -20, -25}, {"Drive Bus", 263, 382, true, -20, -25},
      {"Bus Paint", 870, 565, true, -20, -25},     {"Bus Ride", 100, 518, true, 0, -20},
      {"Driver Dressup", 140, 690, true, 0, -20},  {"Bus Race", 571, 678, true, -20, 0},
  };
  const Picture sign = load("levle_scren_pop-up.png");
  ASSERT_TRUE(sign.valid());
  Font font(kPack + "/Arial Rounded MT Bold.ttf");
  ASSERT_TRUE(font.valid());

  // Everything drawn over the labels: a spot picture centred on its place,
  // or a decoration centred on its point of the spot picture. A chosen spot
  // pulses up to 1.1 times its size about its centre.
  std::vector<Picture> pictures;
  pictures.reserve(32);
  struct Over {
    size_t picture, spot;
    float spotX, spotY;  // the spot's place
    bool child;
    float x, y;  // a decoration's point in the spot picture
    std::string name;
  };
  std::vector<Over> over;
  for (const Spot& s : spots) {
    if (s.z <= 0) continue;
    pictures.push_back(load(s.picture));
    ASSERT_TRUE(pictures.back().valid()) << s.picture;
    const size_t spot = pictures.size() - 1;
    over.push_back({spot, spot, s.x, s.y, false, 0, 0, s.picture});
    for (const Child& c : s.children) {
      pictures.push_back(load(c.picture));
      ASSERT_TRUE(pictures.back().valid()) << c.picture;
      over.push_back({pictures.size() - 1, spot, s.x, s.y, true, c.x, c.y, c.picture});
    }
  }
  // Alpha of an element at the design point (x, y) with its spot at `scale`.
  auto alphaAt = [&](const Over& o, float scale, float x, float y) {
    const Picture &sp = pictures[o.spot], &p = pictures[o.picture];
    float lx = (x - o.spotX) / scale + sp.w / 2.0f, ly = (y - o.spotY) / scale + sp.h / 2.0f;
    if (o.child) lx += p.w / 2.0f - o.x, ly += p.h / 2.0f - o.y;
    return p.alpha(static_cast<int>(std::floor(lx)), static_cast<int>(std::floor(p.h - ly)));
  };

  for (const Label& l : labels) {
    const TextInk ink = font.layout(l.text, 18, l.box ? sign.w + l.dw : 0, l.box ? sign.h + l.dh : 0, 80, l.x, l.y);
    ASSERT_GT(ink.points.size(), 50u) << l.text;
    for (const Over& o : over) {
      int covered = 0;
      for (float scale : {1.0f, 1.05f, 1.1f})
        for (auto [x, y] : ink.points) {
          bool hit = false;
          for (int dy = -2; dy <= 2 && !hit; ++dy)
            for (int dx = -2; dx <= 2 && !hit; ++dx) hit = alphaAt(o, scale, x + dx + 0.5f, y + dy + 0.5f) >= 64;
          covered += hit;
        }
      EXPECT_EQ(covered, 0) << "\"" << o.name << "\" covers text pixels of \"" << l.text << "\" (" << covered
                            << " over three sizes)";
    }
  }
}
