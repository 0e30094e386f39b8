#include "platform/desktop/monkey.h"

#include <algorithm>

#include "engine/scene/node.h"

namespace desktop {

namespace {

constexpr float kFrame = 1.0f / 60.0f;

Command wait(double seconds) {
  Command c;
  c.kind = Command::Kind::Wait;
  c.seconds = seconds;
  return c;
}

Command touch(Command::Kind kind, int id, float x, float y) {
  Command c;
  c.kind = kind;
  c.id = id;
  c.x = x;
  c.y = y;
  return c;
}

Command bare(Command::Kind kind, std::string text = {}) {
  Command c;
  c.kind = kind;
  c.text = std::move(text);
  return c;
}

// Centres of the visible pictures of a scene, in design points.
void pictureCentres(const eng::Node& node, std::vector<eng::Vec2>& out) {
  // A hidden node ends the walk for its whole subtree, while a node that merely has no picture, or
  // one centred off the screen, still has its children visited.
  if (!node.isVisible()) return;
  if (!node.pictureName().empty()) {
    eng::Rect box = node.worldBoundingBox();
    eng::Vec2 c{box.origin.x + box.size.width / 2, box.origin.y + box.size.height / 2};
    if (c.x >= 0 && c.x <= 1024 && c.y >= 0 && c.y <= 768) out.push_back(c);
  }
  for (const eng::Node* child : node.getChildren()) pictureCentres(*child, out);
}

// What the host's banner-room callback may bring: numbers, and what is not one.
const char* const kBannerTexts[] = {"89",  "-91", "99",   "0",      "100",         "-1", "abc",
                                    "nan", "inf", "1e99", "12.5.3", "99999999999", "--", "0x40"};

}  // namespace

// Without a scene the coin is not tossed, so no draw is spent on it. A scene with no usable centre
// falls through to the uniform pick below.
void Monkey::point(const eng::Node* scene, float& x, float& y) {
  if (scene && chance(0.5f)) {
    std::vector<eng::Vec2> centres;
    pictureCentres(*scene, centres);
    if (!centres.empty()) {
      eng::Vec2 c = centres[size_t(whole(0, int(centres.size()) - 1))];
      x = c.x + uniform(-8, 8);
      y = c.y + uniform(-8, 8);
      return;
    }
  }
  // Mostly on the screen, now and then just off its edge.
  x = uniform(-20, 1044);
  y = uniform(-20, 788);
}

std::vector<Command> Monkey::next(const eng::Node* scene, const std::string& screen) {
  std::vector<Command> out;
  if (done()) return out;
  --left_;
  using K = Command::Kind;
  float x = 0, y = 0;
  point(scene, x, y);
  const float roll = uniform(0, 100);
  if (roll < 40) {  // tap
    out = {touch(K::Down, 0, x, y), wait(kFrame), touch(K::Up, 0, x, y)};
  } else if (roll < 60) {  // drag
    out.push_back(touch(K::Down, 0, x, y));
    for (int i = whole(3, 20); i > 0; --i) {
      x += uniform(-40, 40);
      y += uniform(-40, 40);
      out.push_back(wait(kFrame * whole(1, 3)));
      out.push_back(touch(K::Move, 0, x, y));
    }
    out.push_back(touch(K::Up, 0, x, y));
  } else if (roll < 70) {  // two fingers held, both moving now and then
    float x1 = 0, y1 = 0;
    point(scene, x1, y1);
    out = {touch(K::Down, 0, x, y), wait(kFrame * whole(0, 10)), touch(K::Down, 1, x1, y1)};
    for (int i = whole(0, 8); i > 0; --i) {
      out.push_back(wait(kFrame * whole(1, 6)));
      // One draw per statement: the order of a call's arguments is the
      // compiler's choice (GCC on x86-64 and on ARM differ), and the same
      // seed must make the same events on every processor.
      const int finger = whole(0, 1);
      const float mx = uniform(0, 1024);
      const float my = uniform(0, 768);
      out.push_back(touch(K::Move, finger, mx, my));
    }
    out.push_back(wait(uniform(0.1f, 1)));
    out.push_back(touch(K::Up, 1, x1, y1));
    out.push_back(touch(K::Up, 0, x, y));
  } else if (roll < 78) {  // long press
    out = {touch(K::Down, 0, x, y), wait(uniform(0.5f, 1.5f)), touch(K::Up, 0, x, y)};
  } else if (roll < 80) {  // rarely: the back key leaves most screens
    if (screen != "Main_Screen") out.push_back(bare(K::Back));
  } else if (roll < 87) {
    out = {bare(K::Background), wait(uniform(0.1f, 1)), bare(K::Foreground)};
  } else if (roll < 90) {
    out.push_back(bare(K::ContextLost));
  } else if (roll < 95) {
    out.push_back(bare(K::ScaleMyView, kBannerTexts[whole(0, int(std::size(kBannerTexts)) - 1)]));
  } else {
    out.push_back(wait(uniform(0.5f, 3)));
  }
  out.push_back(wait(kFrame * whole(0, 12)));
  return out;
}

}  // namespace desktop
