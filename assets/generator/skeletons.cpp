#include "assets/generator/skeletons.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "assets/generator/pictures.h"

namespace assets {

namespace {

using Json = nlohmann::ordered_json;

// The place is relative to the parent, with y upwards, and one unit is one pixel of the region
// art. An empty parent marks the root.
struct Bone {
  std::string name, parent;
  float x = 0, y = 0, length = 0;
};

// One region of the atlas: its attachment's size, the painter (relative to
// the canvas it is given), and its place and pixel size in the page.
struct Region {
  std::string name;
  int w = 0, h = 0;
  std::function<void(Canvas&)> paint;
  int x = 0, y = 0;    // place in the page
  int pw = 0, ph = 0;  // pixels in the page (w, h at the atlas's density)
  int page = 0;        // which page
};

// A slot shows one of its attachments; an attachment shows a region, placed
// at (x, y) in the bone's space.
struct Attachment {
  std::string name;
  float x = 0, y = 0;
  // Stretches the picture along the length of the bone, to cancel the squeeze of a bone that is
  // scaled during a motion.
  float scaleY = 1;
};
struct Slot {
  std::string name, bone;
  std::vector<Attachment> attachments;  // the first is shown in the setup pose
  bool hidden = false;                  // nothing shown in the setup pose
};

// How a person brings food to the mouth: the right arm turned by `angle`
// and shortened to `scale` along its length (the elbow bends towards us)
// puts the food in its hand on the mouth.
struct Reach {
  // The angle is in degrees counter-clockwise from the hanging arm. The defaults mean no turn and
  // full length, and rigs built without food keep them.
  float angle = 0, scale = 1;
};

// The order of the slots is the draw order, back to front. Bones are listed with each parent
// before its children, because the Spine loader looks a parent up among the bones it has already
// read.
struct Rig {
  std::vector<Bone> bones;
  std::vector<Slot> slots;
  std::vector<Region> regions;
  Reach mouth;
  // Gives null when no region has the name. The pointer leads into the regions vector, so adding a
  // region can make it invalid.
  const Region* region(const std::string& name) const {
    for (const Region& r : regions)
      if (r.name == name) return &r;
    return nullptr;
  }
};

// --- People ----------------------------------------------------------------------

struct PersonLook {
  Colour shirt, trousers, skin, hair, hat, bag;
  bool legs = true, wearsHat = false, carriesBag = false;
  std::string label;
};

// Later shapes cover earlier ones, so the order matters: the ears come first and lose their inner
// halves to the head, and the face sits lower than the hair so that hair shows above it. Canvas y
// runs downwards, opposite to the skeleton's.
void paintHead(Canvas& c, const PersonLook& p) {
  float w = c.width(), h = c.height();
  c.ellipse(w * 0.08f, h * 0.55f, w * 0.08f, h * 0.1f, p.skin.shade(-0.15f));
  c.ellipse(w * 0.92f, h * 0.55f, w * 0.08f, h * 0.1f, p.skin.shade(-0.15f));
  c.ellipse(w / 2, h * 0.5f, w * 0.44f, h * 0.48f, p.hair.shade(-0.3f));
  c.ellipse(w / 2, h * 0.42f, w * 0.43f, h * 0.4f, p.hair);
  c.ellipse(w / 2, h * 0.58f, w * 0.4f, h * 0.4f, p.skin);
  c.ellipse(w / 2, h * 0.8f, w * 0.16f, h * 0.08f, Colour{0.65f, 0.2f, 0.2f, 1});
  // Skin covers all but the lower rim of the red ellipse and leaves a smile: red spans 0.72 to
  // 0.88 of the height, skin 0.69 to 0.83.
  c.ellipse(w / 2, h * 0.76f, w * 0.17f, h * 0.07f, p.skin);
  c.ellipse(w * 0.28f, h * 0.72f, w * 0.07f, h * 0.04f, Colour{1, 0.5f, 0.5f, 0.5f});
  c.ellipse(w * 0.72f, h * 0.72f, w * 0.07f, h * 0.04f, Colour{1, 0.5f, 0.5f, 0.5f});
  if (p.wearsHat) {
    c.roundRect(w * 0.1f, h * 0.02f, w * 0.8f, h * 0.26f, h * 0.1f, p.hat);
    c.roundRect(w * 0.05f, h * 0.22f, w * 0.95f, h * 0.08f, h * 0.04f, p.hat.shade(-0.3f));
  }
}

// Both eyes are in one picture, so a blink swaps a single attachment. Closed eyes are lines at
// least 2 pixels thick, which keeps them visible on a small head.
void paintEyes(Canvas& c, bool open) {
  float w = c.width(), h = c.height();
  const Colour ink{0.1f, 0.1f, 0.12f, 1};
  for (float x : {0.25f, 0.75f}) {
    if (open) {
      c.ellipse(w * x, h / 2, w * 0.16f, h * 0.46f, Colour{1, 1, 1, 1});
      c.ellipse(w * x, h * 0.55f, w * 0.09f, h * 0.34f, ink);
      c.ellipse(w * x + w * 0.03f, h * 0.4f, w * 0.03f, h * 0.1f, Colour{1, 1, 1, 1});
    } else {
      c.line({w * (x - 0.13f), h * 0.55f}, {w * (x + 0.13f), h * 0.55f}, std::max(2.0f, h * 0.16f), ink);
    }
  }
}

// A round biscuit with a bite out of it and a few chocolate chips.
void paintBiscuit(Canvas& c) {
  const float w = c.width(), h = c.height();
  c.ellipse(w / 2, h / 2, w / 2, h / 2, Colour{0.55f, 0.33f, 0.12f, 1});
  c.ellipse(w / 2, h / 2, w * 0.44f, h * 0.44f, Colour{0.85f, 0.6f, 0.3f, 1});
  // The bite is erased after both biscuit layers so that it goes through them; the chips painted
  // next lie clear of it.
  c.ellipse(w * 0.92f, h * 0.2f, w * 0.2f, h * 0.2f, kWhite, Blend::Erase);
  for (Pt chip : {Pt{0.35f, 0.35f}, Pt{0.6f, 0.55f}, Pt{0.32f, 0.68f}, Pt{0.58f, 0.28f}})
    c.ellipse(w * chip.x, h * chip.y, w * 0.07f, h * 0.07f, Colour{0.3f, 0.17f, 0.08f, 1});
}

// `eats`: the person has an eating animation, and holds a biscuit (hidden in
// the setup pose) in the right hand for it.
Rig personRig(const Row& row, const PersonLook& p, bool eats) {
  const float W = row.width, H = row.height;
  Rig rig;
  // Proportions of the parts; a bust has no legs and a bigger upper body.
  const float bodyY = p.legs ? 0.30f * H : 0.0f;
  const float bodyW = (p.legs ? 0.5f : 0.66f) * W, bodyH = (p.legs ? 0.42f : 0.56f) * H;
  const float neck = (p.legs ? 0.38f : 0.5f) * H;
  const float headW = (p.legs ? 0.62f : 0.8f) * W, headH = (p.legs ? 0.34f : 0.46f) * H;
  const float armW = (p.legs ? 0.13f : 0.16f) * W, armH = (p.legs ? 0.34f : 0.42f) * H;
  // Both are measured from the body bone: half the body's width to the side, and a little below
  // the neck.
  const float shoulderX = bodyW * 0.5f, shoulderY = neck * 0.88f;

  rig.bones.push_back({"root", "", 0, 0, 0});
  rig.bones.push_back({"body", "root", 0, bodyY, bodyH});
  rig.bones.push_back({"head", "body", 0, neck, headH});
  rig.bones.push_back({"arm_l", "body", -shoulderX, shoulderY, armH});
  rig.bones.push_back({"arm_r", "body", shoulderX, shoulderY, armH});
  if (p.legs) {
    // Legs hang from the root and not from the body, so the feet stay on the ground while a motion
    // lifts or tilts the body. The hip is 0.31 of the height up, and the picture, 0.32 high with
    // its centre 0.155 below the hip, ends at about y = 0.
    rig.bones.push_back({"leg_l", "root", -0.1f * W, 0.31f * H, 0.31f * H});
    rig.bones.push_back({"leg_r", "root", 0.1f * W, 0.31f * H, 0.31f * H});
    rig.slots.push_back({"leg_l", "leg_l", {{"leg", 0, -0.155f * H}}});
    rig.slots.push_back({"leg_r", "leg_r", {{"leg", 0, -0.155f * H}}});
    rig.regions.push_back({"leg", static_cast<int>(0.17f * W), static_cast<int>(0.32f * H), [p](Canvas& c) {
                             float w = c.width(), h = c.height();
                             c.roundRect(w * 0.1f, 0, w * 0.8f, h * 0.9f, w * 0.2f, p.trousers);
                             c.roundRect(0, h * 0.84f, w, h * 0.16f, h * 0.07f, Colour{0.2f, 0.15f, 0.12f, 1});
                           }});
  }
  rig.slots.push_back({"body", "body", {{"body", 0, bodyH * 0.46f}}});
  // With its centre 0.42 of its height below the shoulder, the arm picture reaches from 0.08 above
  // the bone to 0.92 below it. The overlap keeps the joint covered while the arm turns.
  rig.slots.push_back({"arm_l", "arm_l", {{"arm", 0, -armH * 0.42f}}});
  rig.slots.push_back({"arm_r", "arm_r", {{"arm", 0, -armH * 0.42f}}});
  if (eats) {
    // The biscuit at the tip of the hand (whose centre lies armW / 2 above
    // the arm's lower end); the mouth is 0.14 of the head above the neck.
    const float biscuitY = -0.92f * armH + 0.2f * armW;
    // The vector from shoulder to mouth. The 0.14 follows from the painting: the mouth is 0.8 down
    // the head picture, whose centre lies 0.44 above the neck, and 0.44 + 0.5 - 0.8 = 0.14. It
    // must change along with paintHead or the head attachment.
    const float dx = -shoulderX, dy = neck + 0.14f * headH - shoulderY;
    const float reach = std::sqrt(dx * dx + dy * dy);
    // Turning the point (0, -L) by an angle a gives (L sin a, -L cos a), hence atan2(dx, -dy). A
    // child of 100 by 200 has dx = -25, dy = 18.64 and biscuitY = -59.96, so the reach is 31.2,
    // the angle about -127 degrees and the scale 0.52.
    rig.mouth = {std::atan2(dx, -dy) * 180 / kPi, reach / -biscuitY};
    // Kept round while the arm is shortened.
    rig.slots.push_back({"food", "arm_r", {{"biscuit", 0, biscuitY, 1 / rig.mouth.scale}}, true});
    const int size = static_cast<int>(armW * 1.2f);
    rig.regions.push_back({"biscuit", size, size, paintBiscuit});
  }
  // The head comes after the arms and so covers them where they cross; the eating motion has to
  // lift the arm over it through Motion::front.
  rig.slots.push_back({"head", "head", {{"head", 0, headH * 0.44f}}});
  // Both pictures share one slot and the same place, so switching between them by name does not
  // shift the eyes.
  rig.slots.push_back({"eyes", "head", {{"eyes_open", 0, headH * 0.46f}, {"eyes_closed", 0, headH * 0.46f}}});
  if (p.carriesBag) {
    // A satchel at the right hip, on a strap over the shoulder.
    rig.slots.push_back({"bag", "root", {{"bag", 0.17f * W, 0.27f * H}}});
    rig.regions.push_back({"bag", static_cast<int>(0.3f * W), static_cast<int>(0.2f * H), [p](Canvas& c) {
                             float w = c.width(), h = c.height();
                             c.line({w * 0.5f, 0}, {w * 0.5f, h * 0.3f}, 5, p.bag.shade(-0.4f));
                             c.roundRect(0, h * 0.25f, w, h * 0.75f, w * 0.12f, p.bag.shade(-0.45f));
                             c.roundRect(3, h * 0.25f + 3, w - 6, h * 0.75f - 6, w * 0.1f, p.bag);
                             c.roundRect(0, h * 0.25f, w, h * 0.3f, w * 0.1f, p.bag.shade(-0.2f));
                             c.rect(w * 0.44f, h * 0.45f, w * 0.12f, h * 0.14f, Colour{0.95f, 0.8f, 0.2f, 1});
                           }});
  }

  rig.regions.push_back({"body", static_cast<int>(bodyW), static_cast<int>(bodyH), [p](Canvas& c) {
                           float w = c.width(), h = c.height();
                           c.roundRect(0, 0, w, h, w * 0.25f, p.shirt.shade(-0.4f));
                           // Three pixels smaller on each side than the darker box beneath, which
                           // leaves an outline.
                           c.roundRect(3, 3, w - 6, h - 6, w * 0.25f - 3, p.shirt);
                           c.ellipse(w / 2, 0, w * 0.2f, h * 0.08f, p.skin);
                           auto [fill, outline] = labelColours(p.shirt);
                           c.text(p.label, w * 0.08f, h * 0.3f, w * 0.84f, h * 0.3f, fill, outline);
                         }});
  rig.regions.push_back({"arm", static_cast<int>(armW), static_cast<int>(armH), [p](Canvas& c) {
                           float w = c.width(), h = c.height();
                           c.roundRect(0, h * 0.3f, w, h * 0.62f, w / 2, p.skin);
                           c.roundRect(0, 0, w, h * 0.45f, w * 0.4f, p.shirt.shade(-0.15f));
                           // The hand is a circle as wide as the arm, touching the lower edge. The
                           // biscuit's place in personRig is worked out from this.
                           c.ellipse(w / 2, h - w / 2, w / 2, w / 2, p.skin.shade(-0.1f));
                         }});
  rig.regions.push_back(
      {"head", static_cast<int>(headW), static_cast<int>(headH), [p](Canvas& c) { paintHead(c, p); }});
  const int eyesW = static_cast<int>(headW * 0.55f), eyesH = static_cast<int>(headH * 0.2f);
  rig.regions.push_back({"eyes_open", eyesW, eyesH, [](Canvas& c) { paintEyes(c, true); }});
  rig.regions.push_back({"eyes_closed", eyesW, eyesH, [](Canvas& c) { paintEyes(c, false); }});
  return rig;
}

// --- Buses -----------------------------------------------------------------------

Rig busRig(const Row& row, Colour colour, const std::string& label) {
  const float W = row.width, H = row.height, R = 0.13f * H;
  Rig rig;
  rig.bones.push_back({"root", "", 0, 0, 0});
  rig.bones.push_back({"body", "root", 0, 0.1f * H, 0.5f * W});
  // The wheel bones sit one radius above the root, so the wheels touch the ground at y = 0 and
  // turn about their centres.
  rig.bones.push_back({"wheel_back", "root", -0.268f * W, R, R});
  rig.bones.push_back({"wheel_front", "root", 0.241f * W, R, R});
  // The bone is 0.1 of the height up and the centre of the picture 0.45 above that, so a picture
  // 0.9 high fills the range from 0.1 to 1.0. The wheels have later slots and are drawn over its
  // lower edge.
  rig.slots.push_back({"body", "body", {{"body", 0, 0.45f * H}}});
  rig.slots.push_back({"wheel_back", "wheel_back", {{"wheel", 0, 0}}});
  rig.slots.push_back({"wheel_front", "wheel_front", {{"wheel", 0, 0}}});
  rig.regions.push_back({"body", static_cast<int>(W), static_cast<int>(0.9f * H), [colour, label](Canvas& c) {
                           drawBus(c, 0, 0, c.width(), c.height(), colour, false, false, label);
                         }});
  rig.regions.push_back({"wheel", static_cast<int>(2 * R), static_cast<int>(2 * R), [](Canvas& c) {
                           Row tyre;
                           tyre.width = c.width(), tyre.height = c.height();
                           tyre.attrs = {{"shape", "tyre"}, {"colour", "#1e1e22"}};
                           std::string ignored;
                           c.blit(drawPicture(tyre, ignored), 0, 0);
                         }});
  return rig;
}

// --- Animations --------------------------------------------------------------------
// A motion is a set of key lists per bone; times in seconds, angles in degrees
// counter-clockwise, translations in skeleton units.

struct Keys {
  std::vector<std::pair<float, float>> rotate;             // time, angle
  std::vector<std::tuple<float, float, float>> translate;  // time, x, y
  std::vector<std::tuple<float, float, float>> scale;      // time, x, y
};
struct Motion {
  std::map<std::string, Keys> bones;
  // Attachment keys per slot; an empty name hides the slot.
  std::map<std::string, std::vector<std::pair<float, std::string>>> slots;
  // Slots drawn over all the others from time 0 until `frontUntil`, in their
  // own order (a hand in front of the face).
  std::vector<std::string> front;
  float frontUntil = 0;
};

// A sway to one side and then the other, ending where it began so that it loops without a jump.
// swing(2, 4) gives 0, 4, 0, -4, 0 at 0, 0.5, 1, 1.5 and 2 seconds; a negative amplitude starts
// the other way.
std::vector<std::pair<float, float>> swing(float period, float amplitude) {
  return {{0, 0}, {period / 4, amplitude}, {period / 2, 0}, {period * 3 / 4, -amplitude}, {period, 0}};
}
// Moves to dy at half the period and back, so the motion stays on one side of the setup pose,
// unlike swing.
std::vector<std::tuple<float, float, float>> bob(float period, float dy) {
  return {{0, 0, 0}, {period / 2, 0, dy}, {period, 0, 0}};
}

// The arms hang down, so a positive angle swings them towards +x: outwards for arm_r but inwards
// for arm_l, hence the mirrored signs. Distances are fractions of H and scale with the figure.
// Bone keys end in the pose they started from, so the animations can loop. An unknown name gives a
// Motion without keys.
Motion makeMotion(const std::string& motion, float H, const Rig& rig) {
  Motion m;
  // Attachments switch at their key without blending. With a period of 2 the eyes close at 1.2
  // seconds and open at 1.36; the last key changes nothing and only marks the end of the period.
  auto blink = [&m](float period) {
    m.slots["eyes"] = {
        {0, "eyes_open"}, {period * 0.6f, "eyes_closed"}, {period * 0.68f, "eyes_open"}, {period, "eyes_open"}};
  };
  if (motion == "idle" || motion == "blink") {
    m.bones["body"].translate = bob(2, -0.012f * H);
    m.bones["head"].rotate = swing(2, 4);
    m.bones["arm_l"].rotate = {{0, 0}, {1, -6}, {2, 0}};
    m.bones["arm_r"].rotate = {{0, 0}, {1, 6}, {2, 0}};
    if (motion == "blink") blink(2);
  } else if (motion == "stand" || motion == "stand_blink") {
    m.bones["body"].rotate = swing(2.4f, 2);
    // The head inherits the turn of the body, so -3 on top of 2 leaves it leaning 1 degree the
    // other way.
    m.bones["head"].rotate = swing(2.4f, -3);
    m.bones["arm_l"].rotate = swing(2.4f, -4);
    m.bones["arm_r"].rotate = swing(2.4f, 4);
    if (motion == "stand_blink") blink(2.4f);
  } else if (motion == "happy") {
    m.bones["body"].translate = {{0, 0, 0}, {0.25f, 0, 0.06f * H}, {0.5f, 0, 0}, {0.75f, 0, 0.06f * H}, {1, 0, 0}};
    m.bones["arm_l"].rotate = {{0, 0}, {0.25f, -150}, {0.5f, -115}, {0.75f, -150}, {1, 0}};
    m.bones["arm_r"].rotate = {{0, 0}, {0.25f, 150}, {0.5f, 115}, {0.75f, 150}, {1, 0}};
    m.bones["head"].rotate = swing(1, 8);
  } else if (motion == "bounce") {
    // A cheerful hop in the seat with the arms kept low, so the child stays
    // as narrow as in its idle pose.
    m.bones["body"].translate = {{0, 0, 0}, {0.25f, 0, 0.03f * H}, {0.5f, 0, 0}, {0.75f, 0, 0.03f * H}, {1, 0, 0}};
    m.bones["arm_l"].rotate = swing(1, -15);
    m.bones["arm_r"].rotate = swing(1, 15);
    m.bones["head"].rotate = swing(1, 8);
  } else if (motion == "wave") {
    m.bones["arm_r"].rotate = {{0, 0}, {0.3f, 150}, {0.6f, 120}, {0.9f, 150}, {1.2f, 0}};
    m.bones["head"].rotate = swing(1.2f, 5);
  } else if (motion == "eat") {
    // The right hand brings a biscuit to the mouth, the child takes three
    // bites (the head nods, the eyes close with pleasure) and the arm goes
    // down again.
    const float a = rig.mouth.angle, k = rig.mouth.scale;
    m.bones["arm_r"].rotate = {{0, 0},    {0.4f, a},     {0.6f, a + 6}, {0.8f, a}, {1.0f, a + 6},
                               {1.2f, a}, {1.4f, a + 6}, {1.6f, a},     {2.0f, 0}};
    // Only y, the length of the arm, shrinks. It reaches k at 0.4 seconds together with the angle
    // and holds it until 1.6, because the food meets the mouth only when both values apply.
    m.bones["arm_r"].scale = {{0, 1, 1}, {0.4f, 1, k}, {1.6f, 1, k}, {2.0f, 1, 1}};
    m.bones["head"].rotate = {{0, 0}, {0.4f, -4}, {0.6f, 0}, {0.8f, -4}, {1.0f, 0}, {1.2f, -4}, {1.4f, 0}, {2.0f, 0}};
    m.bones["body"].translate = bob(2, -0.01f * H);
    // The biscuit is in the hand from the start, and the empty name hides it again at the end, as
    // in the setup pose.
    m.slots["food"] = {{0, "biscuit"}, {2.0f, ""}};
    m.slots["eyes"] = {{0, "eyes_open"}, {0.6f, "eyes_closed"}, {1.3f, "eyes_open"}};
    m.front = {"arm_r", "food"};
    m.frontUntil = 2.0f;
  } else if (motion == "steer") {
    m.bones["arm_l"].rotate = swing(1.2f, 25);
    m.bones["arm_r"].rotate = swing(1.2f, 25);
    m.bones["head"].rotate = swing(1.2f, -6);
    m.bones["body"].translate = bob(0.6f, 0.01f * H);
    // Stretches the body's timeline to the 1.2 seconds of the arms and head; the body rests after
    // 0.6.
    m.bones["body"].translate.push_back({1.2f, 0, 0});
  } else if (motion == "walk") {
    // Each arm swings against the leg on its own side. The body rises at 0.2 and 0.6 seconds, when
    // the legs are furthest apart.
    m.bones["leg_l"].rotate = swing(0.8f, 25);
    m.bones["leg_r"].rotate = swing(0.8f, -25);
    m.bones["arm_l"].rotate = swing(0.8f, -20);
    m.bones["arm_r"].rotate = swing(0.8f, 20);
    m.bones["body"].translate = {{0, 0, 0}, {0.2f, 0, 0.02f * H}, {0.4f, 0, 0}, {0.6f, 0, 0.02f * H}, {0.8f, 0, 0}};
  } else if (motion == "clap") {
    // Hands meeting in front of the tummy and parting, twice a second.
    m.bones["arm_l"].rotate = {{0, 10}, {0.25f, 34}, {0.5f, 10}, {0.75f, 34}, {1, 10}};
    m.bones["arm_r"].rotate = {{0, -10}, {0.25f, -34}, {0.5f, -10}, {0.75f, -34}, {1, -10}};
    m.bones["body"].translate = {{0, 0, 0}, {0.25f, 0, 0.015f * H}, {0.5f, 0, 0}, {0.75f, 0, 0.015f * H}, {1, 0, 0}};
  } else if (motion == "sad") {
    m.bones["head"].rotate = {{0, 0}, {0.5f, -12}, {1.5f, -10}, {2, 0}};
    m.bones["body"].translate = bob(2, -0.02f * H);
    m.bones["arm_l"].rotate = {{0, 0}, {1, 4}, {2, 0}};
    m.bones["arm_r"].rotate = {{0, 0}, {1, -4}, {2, 0}};
  } else if (motion == "bus_idle") {
    m.bones["body"].translate = bob(0.6f, -0.015f * H);
    m.bones["wheel_back"].rotate = swing(1.2f, 4);
    m.bones["wheel_front"].rotate = swing(1.2f, 4);
  } else if (motion == "bus_run") {
    m.bones["body"].translate = {{0, 0, 0}, {0.1f, 0, 0.02f * H}, {0.2f, 0, 0}, {0.3f, 0, 0.01f * H}, {0.4f, 0, 0}};
    m.bones["body"].rotate = swing(0.4f, 1);
    // Quarter turns per key, so no key-to-key step can be read the short way round.
    const std::vector<std::pair<float, float>> turn = {{0, 0}, {0.1f, -90}, {0.2f, -180}, {0.3f, -270}, {0.4f, -360}};
    m.bones["wheel_back"].rotate = turn;
    m.bones["wheel_front"].rotate = turn;
  }
  return m;
}

// Bones and slots that the rig lacks are left out, so "walk" on a bust moves only the arms and
// body. The "bones" object is written even when empty, and makeSkeleton tests it for that.
Json animationJson(const Motion& m, const Rig& rig) {
  Json anim = Json::object();
  Json bones = Json::object();
  for (const auto& [bone, keys] : m.bones) {
    bool exists = false;
    for (const Bone& b : rig.bones) exists |= b.name == bone;
    if (!exists) continue;
    Json timelines = Json::object();
    if (!keys.rotate.empty()) {
      Json list = Json::array();
      for (auto [t, a] : keys.rotate) list.push_back({{"time", t}, {"angle", a}});
      timelines["rotate"] = list;
    }
    if (!keys.translate.empty()) {
      Json list = Json::array();
      for (auto [t, x, y] : keys.translate) list.push_back({{"time", t}, {"x", x}, {"y", y}});
      timelines["translate"] = list;
    }
    if (!keys.scale.empty()) {
      Json list = Json::array();
      for (auto [t, x, y] : keys.scale) list.push_back({{"time", t}, {"x", x}, {"y", y}});
      timelines["scale"] = list;
    }
    bones[bone] = timelines;
  }
  anim["bones"] = bones;
  auto slotIndex = [&rig](const std::string& name) {
    for (size_t i = 0; i < rig.slots.size(); ++i)
      if (rig.slots[i].name == name) return static_cast<int>(i);
    return -1;
  };
  Json slots = Json::object();
  for (const auto& [slot, keys] : m.slots) {
    if (slotIndex(slot) < 0) continue;
    Json list = Json::array();
    // In the Spine format a null name means that the slot shows nothing.
    for (const auto& [t, name] : keys) list.push_back({{"time", t}, {"name", name.empty() ? Json() : Json(name)}});
    slots[slot] = {{"attachment", list}};
  }
  if (!slots.empty()) anim["slots"] = slots;
  // Draw order: the front slots move to the end, then the setup order again.
  Json offsets = Json::array();
  // An offset is the new place minus the setup place. A person with legs who eats has 8 slots,
  // with arm_r at 4 and food at 5: the offsets are 8 - 2 + 0 - 4 = 2 and 8 - 2 + 1 - 5 = 2, which
  // puts them at 6 and 7, after the head and eyes.
  const int count = static_cast<int>(rig.slots.size()), moved = static_cast<int>(m.front.size());
  for (int i = 0; i < moved; ++i) {
    const int at = slotIndex(m.front[static_cast<size_t>(i)]);
    // If one front slot is missing, the draw order is left alone altogether, as for "eat" on a
    // bus.
    if (at < 0) return anim;
    offsets.push_back({{"slot", m.front[static_cast<size_t>(i)]}, {"offset", count - moved + i - at}});
  }
  if (!offsets.empty())
    anim["drawOrder"] = Json::array({{{"time", 0}, {"offsets", offsets}}, {{"time", m.frontUntil}}});
  return anim;
}

std::string lower(std::string s) {
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which a plain char may hold.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Shelf packing into the narrowest power-of-two page that keeps it about
// square, or into as many pages of `side` square as it takes when given.
// Returns the number of pages (0: a region fits none).
int pack(std::vector<Region>& regions, int& pageW, int& pageH, int side = 0) {
  const int pad = 2;
  long area = 0;
  int widest = 0, tallest = 0;
  for (const Region& r : regions) {
    area += static_cast<long>(r.pw + pad) * (r.ph + pad);
    widest = std::max(widest, r.pw + pad);
    tallest = std::max(tallest, r.ph + pad);
  }
  std::vector<Region*> order;
  for (Region& r : regions) order.push_back(&r);
  std::sort(order.begin(), order.end(), [](Region* a, Region* b) { return a->ph > b->ph; });
  if (side > 0) {
    pageW = pageH = side;
    if (widest > side || tallest > side) return 0;
  } else {
    for (pageW = 64; pageW < widest || static_cast<long>(pageW) * pageW < area; pageW *= 2) {
    }
    if (pageW > 4096) return 0;
  }
  int x = 0, y = 0, shelf = 0, page = 0;
  for (Region* r : order) {
    if (x + r->pw + pad > pageW) {
      x = 0;
      y += shelf;
      shelf = 0;
    }
    if (side > 0 && y + r->ph + pad > side) {
      ++page;
      x = y = shelf = 0;
    }
    r->x = x;
    r->y = y;
    r->page = page;
    x += r->pw + pad;
    shelf = std::max(shelf, r->ph + pad);
  }
  if (side > 0) return page + 1;
  for (pageH = 64; pageH < y + shelf; pageH *= 2) {
  }
  return pageH <= 4096 ? 1 : 0;
}

uint32_t seedOf(const std::string& text) {
  uint32_t h = 2166136261u;
  for (char c : text) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
  return h;
}

}  // namespace

const std::vector<std::string>& skeletonLooks() {
  static const std::vector<std::string> looks = {"child", "adult", "bust", "bus"};
  return looks;
}

// makeSkeleton accepts only these names, so a new branch in makeMotion must be listed here too. A
// name listed without a branch would give no keys and be refused as moving no bone.
const std::vector<std::string>& skeletonMotions() {
  static const std::vector<std::string> motions = {"idle",    "blink", "stand",  "stand_blink", "happy",
                                                   "wave",    "steer", "walk",   "sad",         "bus_idle",
                                                   "bus_run", "clap",  "bounce", "eat"};
  return motions;
}

// Looks for words anywhere in the name, ignoring case, and the first match in this order wins:
// "HappyWalk" is "happy", while "happy_eb" blinks because of its ending. The motions "steer",
// "clap" and "bounce" are never chosen here and have to be named in the manifest.
std::string motionFor(const std::string& look, const std::string& animation) {
  const std::string a = lower(animation);
  auto has = [&a](const char* word) { return a.find(word) != std::string::npos; };
  if (look == "bus") return has("run") || has("drive") ? "bus_run" : "bus_idle";
  const bool blinks = has("blink") || (a.size() >= 2 && a.compare(a.size() - 2, 2, "eb") == 0);
  if (has("stand")) return blinks ? "stand_blink" : "stand";
  if (blinks) return "blink";
  if (has("happy")) return "happy";
  if (has("walk") || has("run")) return "walk";
  if (has("sad") || has("cry")) return "sad";
  if (has("wave") || has("hello")) return "wave";
  if (has("eat")) return "eat";
  return "idle";
}

bool makeSkeleton(const Row& row, SkeletonFiles& out, std::string& error, const Profile& profile) {
  const std::string look = row.get("look");
  if (std::find(skeletonLooks().begin(), skeletonLooks().end(), look) == skeletonLooks().end()) {
    error = "unknown look \"" + look + "\"";
    return false;
  }
  // A bus carries its label on the side; people wear text only when shirt= asks for it.
  const std::string label = look == "bus" ? row.get("label", row.name) : row.get("shirt");
  Rig rig;
  if (look == "bus") {
    rig = busRig(row, Colour::parse(row.get("colour"), Colour{1, 0.8f, 0.1f, 1}), label);
  } else {
    PersonLook p;
    p.shirt = Colour::parse(row.get("colour"), Colour{0.9f, 0.3f, 0.3f, 1});
    p.trousers = Colour::parse(row.get("trousers"), Colour{0.23f, 0.36f, 0.65f, 1});
    p.skin = Colour::parse(row.get("skin"), Colour{0.98f, 0.8f, 0.65f, 1});
    p.hair = Colour::parse(row.get("hair"), Colour{0.35f, 0.22f, 0.1f, 1});
    p.hat = Colour::parse(row.get("hat"), Colour{0.15f, 0.25f, 0.55f, 1});
    p.wearsHat = row.has("hat");
    p.bag = Colour::parse(row.get("bag"), Colour{0.47f, 0.33f, 0.28f, 1});
    p.carriesBag = row.has("bag");
    p.legs = look != "bust";
    p.label = label;
    bool eats = false;
    for (const auto& [name, given] : row.animations()) eats |= (given.empty() ? motionFor(look, name) : given) == "eat";
    rig = personRig(row, p, eats);
  }

  for (Region& r : rig.regions) {
    r.pw = r.w * profile.atlasDensity;
    r.ph = r.h * profile.atlasDensity;
  }
  int pageW = 0, pageH = 0;
  const int pages = pack(rig.regions, pageW, pageH, profile.atlasPage);
  if (pages == 0) {
    error = "skeleton too large for an atlas page";
    return false;
  }
  out.pages.clear();
  for (int i = 0; i < pages; ++i)
    out.pages.emplace_back(row.name + (i == 0 ? std::string() : "-page" + std::to_string(i + 1)) + ".png",
                           Canvas(pageW, pageH));
  for (const Region& r : rig.regions) {
    Canvas part(r.pw, r.ph);
    r.paint(part);
    if (profile.grain > 0) part.grain(seedOf(row.name + "/" + r.name), profile.grain);
    out.pages[static_cast<size_t>(r.page)].second.blit(part, r.x, r.y);
  }

  std::ostringstream atlas;
  for (int i = 0; i < pages; ++i) {
    atlas << "\n"
          << out.pages[static_cast<size_t>(i)].first << "\nsize: " << pageW << "," << pageH
          << "\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n";
    for (const Region& r : rig.regions)
      if (r.page == i)
        atlas << r.name << "\n  rotate: false\n  xy: " << r.x << ", " << r.y << "\n  size: " << r.pw << ", "
              << r.ph << "\n  orig: " << r.pw << ", " << r.ph << "\n  offset: 0, 0\n  index: -1\n";
  }
  out.atlas = atlas.str();

  Json doc;
  doc["skeleton"] = {{"hash", "placeholder-" + row.name},
                     {"spine", "3.6.53"},
                     {"width", row.width},
                     {"height", row.height},
                     {"images", "./"}};
  Json bones = Json::array();
  for (const Bone& b : rig.bones) {
    Json j = {{"name", b.name}};
    if (!b.parent.empty()) j["parent"] = b.parent;
    if (b.length > 0) j["length"] = b.length;
    if (b.x != 0) j["x"] = b.x;
    if (b.y != 0) j["y"] = b.y;
    bones.push_back(j);
  }
  doc["bones"] = bones;
  Json slots = Json::array();
  Json skin = Json::object();
  for (const Slot& s : rig.slots) {
    Json slot = {{"name", s.name}, {"bone", s.bone}};
    if (!s.hidden) slot["attachment"] = s.attachments.front().name;
    slots.push_back(slot);
    Json atts = Json::object();
    for (const Attachment& a : s.attachments) {
      const Region* r = rig.region(a.name);
      atts[a.name] = {{"x", a.x}, {"y", a.y}, {"width", r->w}, {"height", r->h}};
      if (a.scaleY != 1) atts[a.name]["scaleY"] = a.scaleY;
    }
    skin[s.name] = atts;
  }
  doc["slots"] = slots;
  doc["skins"] = {{"default", skin}};
  Json animations = Json::object();
  for (const auto& [name, given] : row.animations()) {
    std::string motion = given.empty() ? motionFor(look, name) : given;
    if (std::find(skeletonMotions().begin(), skeletonMotions().end(), motion) == skeletonMotions().end()) {
      error = "unknown motion \"" + motion + "\" for animation \"" + name + "\"";
      return false;
    }
    Json anim = animationJson(makeMotion(motion, static_cast<float>(row.height), rig), rig);
    if (anim["bones"].empty()) {
      error = "motion \"" + motion + "\" moves no bone of a " + look + " (animation \"" + name + "\")";
      return false;
    }
    animations[name] = anim;
  }
  doc["animations"] = animations;
  out.json = doc.dump(1, '\t');
  return true;
}

}  // namespace assets
