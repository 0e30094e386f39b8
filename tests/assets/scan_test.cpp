// Every asset the game's code names must be a row of the manifest, so that a
// missing row fails here rather than on a child's tap.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>

#include "assets/generator/manifest.h"
#include "source_scan.h"

using scan::AssetUse;
using scan::Use;

namespace {

// Gives each use as kind, name and owner, so an animation Idle of Girl_1 reads
// "animation:Idle@Girl_1; ". The "@" part is left out when the use has no skeleton.
std::string describe(const std::vector<AssetUse>& uses) {
  std::string out;
  for (const AssetUse& u : uses)
    out += std::string(scan::useName(u.kind)) + ":" + u.name + (u.skeleton.empty() ? "" : "@" + u.skeleton) + "; ";
  return out;
}

// Whether the skeleton (or, when it is not known, any skeleton) has the animation.
bool animates(const assets::Manifest& m, const std::string& skeleton, const std::string& animation) {
  // A null owner has two meanings, no skeleton named or a named one without a row, and the next
  // line tells them apart.
  const assets::Row* owner = skeleton.empty() ? nullptr : m.find(skeleton, assets::Kind::Skeleton);
  if (!skeleton.empty() && !owner) return true;  // the skeleton itself is reported
  for (const assets::Row& row : m.rows()) {
    // The owner is recognised by address, so find() has to point into the same rows that rows()
    // hands out. With no owner, every skeleton row is searched.
    if (row.kind != assets::Kind::Skeleton || (owner && &row != owner)) continue;
    for (const auto& [name, motion] : row.animations())
      if (name == animation) return true;
  }
  return false;
}

}  // namespace

// Each snippet is scanned on its own as a whole source text, so a struct and the table built from
// it must stand in the same snippet.
TEST(SourceScan, FindsAssetNamesInCode) {
  struct Case {
    const char* code;
    // The order is free because both sides are sorted before comparing, but a name found twice
    // must be listed twice.
    std::vector<AssetUse> expected;
  };
  // The cases that expect nothing, or less than their literals suggest, pin down what must be
  // ignored: the label text "You Won" beside its font, the bare ".png" in name + ".png", and
  // constants such as kFont that are identifiers where a literal would count.
  const Case cases[] = {
      {R"(auto s = eng::Sprite::create("levle_screen_Layer 4.png");)", {{Use::File, "levle_screen_Layer 4.png"}}},
      {R"(play("tap on the  passenger.mp3"); play("CountDown_SOund1.m4a");)",
       {{Use::File, "tap on the  passenger.mp3"}, {Use::File, "CountDown_SOund1.m4a"}}},
      {R"(ParticleSystem::create("Complete_Phase.plist"); LOAD("Cloud].png");)",
       {{Use::File, "Complete_Phase.plist"}, {Use::File, "Cloud].png"}}},
      {"// Sprite::create(\"old.png\");\n/* \"gone.mp3\"\n \"x.ttf\" */ f(\"kept.png\");", {{Use::File, "kept.png"}}},
      {R"(format("countDown%d.png", n); format("levle_screen_tree_%d.png", i);)",
       {{Use::Family, "countDown%d.png"}, {Use::Family, "levle_screen_tree_%d.png"}}},
      {R"(log("a \"quoted\" word", "b.png"); char q = '"'; f("c.png");)", {{Use::File, "b.png"}, {Use::File, "c.png"}}},
      {R"(f("Phase9_" "gas.png"); g(name + ".png"); h(".mp3");)", {{Use::File, "Phase9_gas.png"}}},
      {"auto doc = R\"(not \"a.png\" here)\"; f(\"b.png\");", {{Use::File, "b.png"}}},
      {"int big = 1'000'000; f(\"d.png\");", {{Use::File, "d.png"}}},
      {R"(f("BIG.PNG"); f("notes.txt"); f("readme");)", {{Use::File, "BIG.PNG"}}},
      // Skeletons: the first literal argument of a Skeleton/Character call; the next one is its animation.
      {R"(auto g = eng::SkeletonAnimation::createWithName("Girl_1");)", {{Use::Skeleton, "Girl_1"}}},
      {R"(addCharacter(this, "boy_2", 0.25f, Vec2(60, 80));)", {{Use::Skeleton, "boy_2"}}},
      {R"(createCharacter("Conductor", "idle_stand", true);)",
       {{Use::Skeleton, "Conductor"}, {Use::Animation, "idle_stand", "Conductor"}}},
      {R"(SkeletonAnimation::createWithFile("bus.json", "bus.atlas");)",
       {{Use::File, "bus.json"}, {Use::File, "bus.atlas"}}},
      {R"(girl->setAnimation(1, "Idle", true); game::queueAnimation(c, "Idle_EB", true, 0);
          Animation::createWithFrames("frame.png", 0.1f);)",
       {{Use::Animation, "Idle"}, {Use::Animation, "Idle_EB"}, {Use::File, "frame.png"}}},
      {R"(makeSkeleton(kSkeletonName);)", {}},
      // Fonts.
      {R"(auto l = eng::LabelTTF::create("You Won", "Felt", 90);)", {{Use::Font, "Felt"}}},
      {R"(LabelTTF::create(title(a, b), "Arial Rounded MT Bold", 130, Size(w - 20, h));)",
       {{Use::Font, "Arial Rounded MT Bold"}}},
      {R"(label->setFontName("Marker Felt"); label->initWithString(t, "Felt", 9, d, h, v);)",
       {{Use::Font, "Marker Felt"}, {Use::Font, "Felt"}}},
      {R"(LabelTTF::create(text, kFont, 18); int fontSize = 18;)", {}},
      // Named constants and tables of rows.
      {R"(static constexpr const char* kTitleFont1 = "Marker Felt"; const char* kSkeleton{"Conductor"};)",
       {{Use::Font, "Marker Felt"}, {Use::Skeleton, "Conductor"}}},
      {R"(struct Row { const char* skeleton; const char* animation; float x, y = 0; };
          constexpr Row kRows[] = {{"Girl_1", "Idle", 1, 2}, {"boy_2", "Happy", 3.5f, 4}};)",
       {{Use::Skeleton, "Girl_1"},
        {Use::Animation, "Idle", "Girl_1"},
        {Use::Skeleton, "boy_2"},
        {Use::Animation, "Happy", "boy_2"}}},
      {R"(struct BusChild { const char* file; const char* animation; int z = 0; bool less(int) const { return z < 1; } };
          const BusChild kChildren[2] = {{"VIew3_Tyre.png", nullptr, 1}, {"cap_driver", "happy_bus_runtime", 0}};)",
       {{Use::File, "VIew3_Tyre.png"},
        {Use::Skeleton, "cap_driver"},
        {Use::Animation, "happy_bus_runtime", "cap_driver"}}},
      {R"(struct Line { const char* text; const char* font; static int count; int size; };
          std::array<Line, 2> kLines = {{{"Fun Activities", "Arial Rounded MT Bold", 80}, {"Bus", kFont, 130}}};)",
       {{Use::Font, "Arial Rounded MT Bold"}}},
      {R"(struct Sign { const char* text; float x; }; constexpr Sign kSigns[] = {{"Drive Bus", 1}};)", {}},
  };
  // Sorting is needed because the scanner reports a table's rows on reaching the type name. In the
  // BusChild case cap_driver comes out before the loop gets to "VIew3_Tyre.png", though the file
  // is written first. Both lists are taken by value, so the originals keep their order.
  auto sorted = [](std::vector<AssetUse> v) {
    std::sort(v.begin(), v.end(), [](const AssetUse& a, const AssetUse& b) {
      return std::tie(a.kind, a.name, a.skeleton) < std::tie(b.kind, b.name, b.skeleton);
    });
    return v;
  };
  for (const Case& c : cases) {
    std::vector<AssetUse> got = scan::scanSource(c.code);
    EXPECT_EQ(sorted(got), sorted(c.expected)) << c.code << "\n  got: " << describe(got);
  }
}

TEST(SourceScan, ReportsTheLineOfEachUse) {
  auto got = scan::scanSource("// header\n\nf(\"a.png\");\n/* two\nlines */ g(\"b.mp3\");\n");
  // Stops here on a wrong count, since the lines below index both entries.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].line, 3);
  EXPECT_EQ(got[1].line, 5);
}

// Gathers every unknown name first and reports them at the end, so a single run shows the whole
// list.
TEST(AssetNames, EveryNameTheGameUsesIsInTheManifest) {
  const assets::Manifest m = assets::Manifest::load(BB_ASSET_MANIFEST);
  // The message is built only on failure, so front() is not called on the error list of a manifest
  // that loaded well.
  ASSERT_TRUE(m.ok()) << m.errors().front();
  std::set<std::string> files;
  // A file name is known if some row lists it among its files, or if it is itself the name of an
  // Output row.
  for (const assets::Row& row : m.rows()) {
    for (const std::string& f : row.files()) files.insert(f);
    if (row.kind == assets::Kind::Output) files.insert(row.name);
  }

  std::vector<std::string> missing;
  // Only these directories are searched, and scanTree passes over one that does not exist. When a
  // directory is renamed, this list has to follow for its names to stay checked.
  for (const scan::Found& f : scan::scanTree(BB_SOURCE_DIR, {"app", "frame", "menus", "activities"})) {
    const AssetUse& u = f.use;
    // Starting from false means a kind without a case below is reported as missing.
    bool known = false;
    switch (u.kind) {
      case Use::File:
        known = files.count(u.name) != 0;
        break;
      case Use::Family:
        // One match is enough: "countDown%d.png" passes as soon as expand() returns anything,
        // whatever numbers the code goes on to format.
        known = !m.expand(u.name).empty();
        break;
      case Use::Skeleton:
        known = m.find(u.name, assets::Kind::Skeleton) != nullptr;
        break;
      case Use::Font:
        // Code may name a font with or without its extension, so "Arial Rounded MT Bold" is also
        // looked up as "Arial Rounded MT Bold.ttf".
        known = m.find(u.name, assets::Kind::Font) || m.find(u.name + ".ttf", assets::Kind::Font);
        break;
      case Use::Animation:
        // A call such as setAnimation(1, "Idle", true) does not tell its skeleton, so u.skeleton
        // is empty there and an animation of any skeleton will do.
        known = animates(m, u.skeleton, u.name);
        break;
    }
    if (!known)
      missing.push_back(f.file + ":" + std::to_string(u.line) + ": " + scan::useName(u.kind) + " \"" + u.name + "\"" +
                        (u.skeleton.empty() ? "" : " of \"" + u.skeleton + "\""));
  }
  // ADD_FAILURE does not end the test, so each missing name becomes a failure of its own.
  for (const std::string& line : missing) ADD_FAILURE() << line << " has no row in assets/manifest";
}
