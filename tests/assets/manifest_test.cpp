// The manifest reader: rows, families, and the mistakes it must refuse.
#include "assets/generator/manifest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using assets::Kind;
using assets::Manifest;

// Reports each error as its own failure, so one run shows all the mistakes. The row count catches
// a manifest that loads without errors but is nearly empty.
TEST(Manifest, TheGamesManifestReadsCleanly) {
  Manifest m = Manifest::load(BB_ASSET_MANIFEST);
  for (const std::string& e : m.errors()) ADD_FAILURE() << e;
  EXPECT_GT(m.rows().size(), 50u);
}

TEST(Manifest, RowKeepsExactNameAndAttributes) {
  Manifest m = Manifest::parse(
      "# comment\n"
      "picture \"levle_screen_Layer 4.png\" size=64x40 shape=bus label=\"two words\" flip=1\n"
      "picture \"Cloud].png\" size=160x90 shape=cloud label=\"\"\n"
      "skeleton \"Girl_1\" size=360x640 look=child animations=\"Happy, Idle_EB:blink\"\n"
      "output \"Image_Save.png\"\n");
  ASSERT_TRUE(m.ok()) << m.errors().front();
  // Five lines give four rows, because the comment line makes none.
  ASSERT_EQ(m.rows().size(), 4u);
  const assets::Row& token = m.rows()[0];
  EXPECT_EQ(token.name, "levle_screen_Layer 4.png");
  EXPECT_EQ(token.width, 64);
  EXPECT_EQ(token.height, 40);
  EXPECT_EQ(token.get("label"), "two words");
  EXPECT_EQ(m.rows()[1].name, "Cloud].png");
  // An empty label that is written out counts as present, so the default is not used.
  EXPECT_EQ(m.rows()[1].get("label", "default"), "");

  const assets::Row& girl = m.rows()[2];
  // One skeleton row stands for three files that share its name.
  EXPECT_EQ(girl.files(), (std::vector<std::string>{"Girl_1.json", "Girl_1.atlas", "Girl_1.png"}));
  using Anim = std::pair<std::string, std::string>;
  // The list splits at commas with the blanks trimmed, and a colon separates the animation's name
  // from the optional word after it.
  EXPECT_EQ(girl.animations(), (std::vector<Anim>{{"Happy", ""}, {"Idle_EB", "blink"}}));
  // An output row names a picture without listing it as a file to be found in the pack.
  EXPECT_TRUE(m.rows()[3].files().empty());
  // find matches name and kind together and returns the stored row itself, not a copy.
  EXPECT_EQ(m.find("Girl_1", Kind::Skeleton), &girl);
  EXPECT_EQ(m.find("Girl_1", Kind::Picture), nullptr);
}

// Ranges include both ends, so 1..4 and 9..10 give six rows. A label with semicolons is dealt out
// by position, which gives member 4 "GO!". Elsewhere each %d takes the member's number: for 2,
// #10%d0%d0 becomes #102020. Padding follows the pattern, so %02d turns 9 into 09.
TEST(Manifest, FamilyExpandsPerMember) {
  Manifest m = Manifest::parse(
      "picture \"countDown%d.png\" n=1..4 size=260x260 shape=circle label=\"3;2;1;GO!\" colour=#10%d0%d0\n"
      "voice \"track_%02d.m4a\" n=9..10 say=\"number %d\" secs=1\n");
  ASSERT_TRUE(m.ok()) << m.errors().front();
  ASSERT_EQ(m.rows().size(), 6u);
  EXPECT_EQ(m.rows()[0].name, "countDown1.png");
  EXPECT_EQ(m.rows()[3].name, "countDown4.png");
  EXPECT_EQ(m.rows()[3].get("label"), "GO!");
  EXPECT_EQ(m.rows()[1].get("colour"), "#102020");
  EXPECT_EQ(m.rows()[3].family, "countDown%d.png");
  EXPECT_EQ(m.rows()[4].name, "track_09.m4a");
  EXPECT_EQ(m.rows()[5].get("say"), "number 10");
  EXPECT_EQ(m.expand("countDown%d.png"),
            (std::vector<std::string>{"countDown1.png", "countDown2.png", "countDown3.png", "countDown4.png"}));
  // Family names are case-sensitive: a small d in "countdown" matches nothing and gives an empty
  // list.
  EXPECT_TRUE(m.expand("countdown%d.png").empty());
}

TEST(Manifest, RefusesBrokenRows) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Each text holds one mistake, paired with a fragment of the message expected for it. In the
  // last case the names differ by kind, but skeleton "a" also produces a.png, so two rows claim
  // one file.
  const Case cases[] = {
      {"sprite \"a.png\" size=1x1 shape=rect", "unknown kind"},
      {"picture a.png size=1x1 shape=rect", "double quotes"},
      {"picture \"a.png size=1x1 shape=rect", "unclosed quote"},
      {"picture \"a.png\" shape=rect", "needs size="},
      {"picture \"a.png\" size=10by10 shape=rect", "bad size"},
      {"picture \"a.png\" size=0x10 shape=rect", "bad size"},
      {"picture \"a.png\" size=1x1 shape=rect oops", "key=value"},
      {"picture \"t%d.png\" size=1x1 shape=rect", "needs n="},
      {"picture \"t%s.png\" n=1..2 size=1x1 shape=rect", "one-number pattern"},
      {"picture \"t.png\" n=1..2 size=1x1 shape=rect", "only for names holding %d"},
      {"picture \"t%d.png\" n=3..1 size=1x1 shape=rect", "bad range"},
      {"picture \"t%d.png\" n=1..3 size=1x1 shape=rect label=\"a;b\"", "one ';' entry per member"},
      {"skeleton \"Boy\" size=10x10 look=child animations=\"\"", "names no animations"},
      {"picture \"a.png\" size=1x1 shape=rect\npicture \"a.png\" size=2x2 shape=rect", "listed twice"},
      {"skeleton \"a\" size=1x1 look=bus animations=Idle\npicture \"a.png\" size=1x1 shape=rect", "two rows"},
  };
  for (const Case& c : cases) {
    Manifest m = Manifest::parse(c.text);
    // Stops here if nothing was refused, because front() on an empty error list is undefined.
    ASSERT_FALSE(m.ok()) << c.text;
    EXPECT_NE(m.errors().front().find(c.error), std::string::npos) << c.text << " gave: " << m.errors().front();
  }
}

TEST(Manifest, AFolderIsOneManifestOfItsTxtFilesInNameOrder) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(BB_BINARY_DIR) / "manifest_folder_test";
  // Clears what an interrupted earlier run may have left, which would add rows.
  fs::remove_all(dir);
  fs::create_directories(dir);
  // b_race.txt is written first so that creation order cannot pass for name order. Each temporary
  // stream closes at the end of its statement, so the text is on disk before the load.
  std::ofstream(dir / "b_race.txt") << "picture \"b.png\" size=1x1 shape=rect\npicture \"a.png\" size=2x2 shape=rect\n";
  std::ofstream(dir / "a_title.txt") << "# title\npicture \"a.png\" size=1x1 shape=rect\n";
  std::ofstream(dir / "notes.md") << "not a manifest\n";
  Manifest m = Manifest::load(dir.string());
  // The rows are in memory by now; removing the folder before the assertions cleans up even when
  // one fails.
  fs::remove_all(dir);
  // The repeated a.png stays in the list as a third row as well as being reported.
  ASSERT_EQ(m.rows().size(), 3u);
  EXPECT_EQ(m.rows()[0].source, "a_title.txt");
  EXPECT_EQ(m.rows()[1].name, "b.png");
  ASSERT_FALSE(m.ok());
  // The line is counted within its own file, and the later file in name order gets the blame.
  EXPECT_EQ(m.errors().front(), "b_race.txt line 2: \"a.png\" is listed twice");
}
