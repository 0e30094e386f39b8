// File lookup, the writable directory, settings, logging, random numbers,
// notifications and reference counting.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "engine/core/file_utils.h"
#include "engine/core/log.h"
#include "engine/core/notification_center.h"
#include "engine/core/random.h"
#include "engine/core/ref.h"
#include "engine/core/safe_file.h"
#include "engine/core/settings.h"
#include "tests/core/core_test_util.h"

namespace {

using namespace eng;
using coretest::EngineTest;

// Drives the engine's shared services (file lookup, settings, log, random numbers, notifications,
// reference pool) through their public calls and checks results, files on disk and warning counts.
// The file tests build real folders under tempDir() and point the FileUtils singleton at them,
// then count log lines with warningsContaining(), whose total grows within a test. Settings, log
// level and observers are process-wide state, so tests clear Settings before use and again at the
// end, and undo the log and observer changes they make. Tests of failing writes switch the failure
// on around one save and off again before the next step.
void writeFile(const std::string& path, const std::string& text) {
  // An output stream does not create folders: without this step the open would fail and the write
  // would be lost without an error. Folders that exist already are left as they are.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // The stream is a temporary, so it is flushed and closed at the end of this statement and the
  // code under test can read the whole file at once. Binary mode keeps the bytes exactly as given.
  std::ofstream(path, std::ios::binary) << text;
}

// Gives a test two search roots, in the order first_, second_, with files placed so that the text
// read back tells which root answered.
class FilesTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    first_ = tempDir() + "/first";
    second_ = tempDir() + "/second";
    // The same name in both roots with different text: reading "first" or "second" shows which
    // root won. sub/only.txt below is in the second root alone, so finding it needs a
    // fall-through.
    writeFile(first_ + "/both.txt", "first");
    writeFile(second_ + "/both.txt", "second");
    writeFile(second_ + "/sub/only.txt", "only");
    // Sits beside the two roots, so "../outside.txt" from either one names a file that exists. A
    // refusal therefore cannot be confused with a file that is missing.
    writeFile(tempDir() + "/outside.txt", "secret");
    FileUtils::instance().setSearchPaths({first_, second_});
  }
  std::string first_, second_;
};

TEST_F(FilesTest, SearchPathsAreTriedInOrder) {
  FileUtils& fu = FileUtils::instance();
  EXPECT_EQ(fu.getString("both.txt").value_or(""), "first");
  EXPECT_EQ(fu.getString("sub/only.txt").value_or(""), "only");
  // With true the path goes to the front, even though second_ is in the list already. The answer
  // for both.txt must change from "first" to "second", so a result remembered from the earlier
  // lookup would fail here.
  fu.addSearchPath(second_, true);
  EXPECT_EQ(fu.getString("both.txt").value_or(""), "second");
  EXPECT_EQ(fu.fullPathForFilename("sub/only.txt"), second_ + "/sub/only.txt");
}

TEST_F(FilesTest, MissingFileIsLoggedOnceByName) {
  FileUtils& fu = FileUtils::instance();
  EXPECT_FALSE(fu.getData("nope.png").has_value());
  EXPECT_EQ(fu.fullPathForFilename("nope.png"), "");
  EXPECT_FALSE(fu.isFileExist("nope.png"));
  // Three different calls asked for the same missing name, and together they may log one line.
  EXPECT_EQ(warningsContaining("nope.png"), 1);
}

TEST_F(FilesTest, NamesThatLeaveTheSearchPathAreRefused) {
  struct Case {
    const char* name;
    bool safe;
  };
  // The rule looks at whole path components, not at the characters: "..only.txt" and "a..b/c"
  // contain two dots but no component that is "..", so they pass. "sub/.." is refused although it
  // would lead back to the root itself. Existence plays no part, as a..b/c is not on disk.
  for (Case c : {Case{"../outside.txt", false}, Case{"sub/../../outside.txt", false}, Case{"sub/..", false},
                 Case{"/etc/passwd", false}, Case{"", false}, Case{"..", false}, Case{"sub/only.txt", true},
                 Case{"..only.txt", true}, Case{"a..b/c", true}}) {
    EXPECT_EQ(FileUtils::isSafeRelativeName(c.name), c.safe) << c.name;
  }
  EXPECT_FALSE(FileUtils::instance().getData("../outside.txt").has_value());
  EXPECT_FALSE(FileUtils::instance().isFileExist("../outside.txt"));
}

TEST_F(FilesTest, WritablePathsUseTheBaseNameOnly) {
  FileUtils& fu = FileUtils::instance();
  fu.setWritablePath("/w");
  struct Case {
    const char* name;
    const char* path;
  };
  // What follows the last slash is joined to the writable path: "../../etc/passwd" becomes
  // "/w/passwd". When that part is empty, as in "dir/", or is "..", the result is an empty string
  // instead of a path. No file is written, so /w need not exist.
  for (Case c : {Case{"shot.jpg", "/w/shot.jpg"}, Case{"a/b/shot.png", "/w/shot.png"},
                 Case{"../../etc/passwd", "/w/passwd"}, Case{"dir/", ""}, Case{"..", ""}, Case{"", ""}}) {
    EXPECT_EQ(fu.writablePathFor(c.name), c.path) << c.name;
  }
}

TEST_F(FilesTest, SettingsFileReadsTypedValuesWithDefaults) {
  const std::string path = tempDir() + "/settings.txt";
  // Two of the seven lines are bad: "broken line" has no equals sign and "=novalue" has no key.
  // They are skipped with a warning each while the load still succeeds. "sound = 0" checks that
  // blanks around the sign do not become part of key or value.
  writeFile(path, "music=true\nsound = 0\nlevel=7\nspeed=1.5\nbroken line\n=novalue\nword=maybe\n");
  Settings& s = Settings::instance();
  s.clear();
  ASSERT_TRUE(s.loadFile(path));
  // Counted before the typed reads below, because reading word=maybe as a bool or a float logs
  // settings warnings of its own.
  EXPECT_EQ(warningsContaining("settings"), 2);
  struct BoolCase {
    const char* key;
    bool def, expected;
  };
  // The defaults for music and sound are the opposite of the stored values, so a default cannot
  // pass for a successful read. level=7 is a number but neither 1 nor 0, so as a bool it gives the
  // default.
  for (BoolCase c : {BoolCase{"music", false, true}, BoolCase{"sound", true, false}, BoolCase{"missing", true, true},
                     BoolCase{"word", true, true}, BoolCase{"level", false, false}}) {
    EXPECT_EQ(s.getBool(c.key, c.def), c.expected) << c.key;
  }
  EXPECT_EQ(s.getInt("level", 1), 7);
  EXPECT_EQ(s.getInt("speed", 1), 1);  // not an integer
  EXPECT_EQ(s.getInt("missing", 3), 3);
  EXPECT_FLOAT_EQ(s.getFloat("speed", 0), 1.5f);
  EXPECT_FLOAT_EQ(s.getFloat("word", 2.5f), 2.5f);

  s.setFloat("ratio", 0.25f);
  s.setBool("on", true);
  ASSERT_TRUE(s.saveFile(path));
  // Emptying the store between save and load means the values checked next can have come from the
  // file alone.
  s.clear();
  ASSERT_TRUE(s.loadFile(path));
  EXPECT_FLOAT_EQ(s.getFloat("ratio"), 0.25f);
  EXPECT_TRUE(s.getBool("on"));
  EXPECT_FALSE(s.loadFile(tempDir() + "/absent.txt"));
  s.clear();
}

TEST(LogTest, SinksLevelsAndOnce) {
  setLogToStderr(false);
  std::vector<std::string> lines;
  int id = addLogSink([&](LogLevel level, std::string_view m) {
    // The message arrives as a view, so it is copied into a string that outlives the call.
    lines.push_back(std::string(logLevelName(level)) + ":" + std::string(m));
  });
  // Forgets keys used by earlier tests in the same process; a remembered "k" would suppress the
  // first warning too.
  resetLogOnce();
  logDebug("hidden %d", 1);
  logInfo("shown %d", 2);
  logWarnOnce("k", "once %s", "a");
  // The key decides, not the text: this message differs from the one before but shares "k", so it
  // is dropped.
  logWarnOnce("k", "once %s", "b");
  setLogLevel(LogLevel::Error);
  logWarn("dropped");
  // The level is global, so it is put back before other tests rely on warnings.
  setLogLevel(LogLevel::Info);
  // The sink holds a reference to the local lines, so it has to go before the test returns.
  removeLogSink(id);
  logError("after removal");
  // Six calls, two lines: the debug line is under the level, the second "k" is a repeat, the
  // warning falls under Error, and the last call comes after the sink is gone.
  EXPECT_EQ(lines, (std::vector<std::string>{"info:shown 2", "warn:once a"}));
}

TEST(RandomTest, SeededSequencesReplayAndStayInRange) {
  Random& r = eng::random();
  r.seed(42);
  std::vector<uint32_t> a;
  for (int i = 0; i < 5; ++i) a.push_back(r.next());
  // Seeding again with the same number restarts the sequence, so the next five draws must equal
  // the five stored.
  r.seed(42);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(r.next(), a[i]);
  bool sawLo = false, sawHi = false;
  for (int i = 0; i < 2000; ++i) {
    // Both ends of range() belong to it, so five values are possible and 2000 draws leave
    // practically no chance of missing -2 or 2. The float calls are half-open: 1.0 itself must not
    // appear.
    int v = r.range(-2, 2);
    ASSERT_GE(v, -2);
    ASSERT_LE(v, 2);
    sawLo |= v == -2;
    sawHi |= v == 2;
    float f = r.next01();
    ASSERT_GE(f, 0.0f);
    ASSERT_LT(f, 1.0f);
    float m = r.minus1to1();
    ASSERT_GE(m, -1.0f);
    ASSERT_LT(m, 1.0f);
  }
  EXPECT_TRUE(sawLo && sawHi);
  // Reversed bounds do not fail or swap; the first argument comes back.
  EXPECT_EQ(r.range(5, 3), 5);
}

TEST(NotificationTest, ObserversGetPostsUntilRemoved) {
  NotificationCenter& nc = NotificationCenter::instance();
  int a = 0, b = 0;
  // The addresses of these ints identify the observers; their values are not used.
  int owner1 = 0, owner2 = 0;
  // The post count runs on for the whole process, so the test compares differences.
  const int before = nc.postCount("ping");
  nc.addObserver(&owner1, "ping", [&](Ref*) {
    ++a;
    // The list changes while it is being delivered. The post must still reach owner2, which is why
    // b ends at 2 while a stops at 1.
    nc.removeObserver(&owner1, "ping");  // removing itself while posting
  });
  nc.addObserver(&owner2, "ping", [&](Ref*) { ++b; });
  int owner3 = 0, c = 0;
  // owner3 registers before owner2, so its handler runs first and removes owner2 during the post.
  // Delivering from a copied list without checking again would make c 1.
  nc.addObserver(&owner3, "other", [&](Ref*) { nc.removeObserver(&owner2, "other"); });
  nc.addObserver(&owner2, "other", [&](Ref*) { ++c; });
  nc.postNotification("other");  // removed by an earlier handler of the same post: not called
  EXPECT_EQ(c, 0);
  nc.removeAllObservers(&owner3);
  nc.postNotification("ping");
  nc.postNotification("ping");
  // The handlers refer to locals of this test, so they must be gone before it returns. The post
  // after this has no observer left but still counts, giving 3.
  nc.removeAllObservers(&owner2);
  nc.postNotification("ping");
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(nc.postCount("ping") - before, 3);
}

TEST(RefTest, PoolAndRefPtrOwnership) {
  // Counts destructions in an int outside the object, which can still be read once the object is
  // gone.
  struct Probe : Ref {
    explicit Probe(int* d) : destroyed(d) {}
    ~Probe() override { ++*destroyed; }
    int* destroyed;
  };
  int destroyed = 0;
  AutoreleasePool& pool = AutoreleasePool::instance();
  // Empties the pool of objects left from earlier, so the drain below concerns the two probes made
  // here.
  pool.drain();
  Probe* loose = new Probe(&destroyed);
  loose->autorelease();
  Probe* kept = new Probe(&destroyed);
  kept->autorelease();
  RefPtr<Probe> owner(kept);
  // One reference from creation, now handed to the pool, and one held by owner.
  EXPECT_EQ(kept->referenceCount(), 2u);
  EXPECT_TRUE(pool.contains(loose));
  // The drain drops one reference from each probe: loose goes from 1 to 0 and is destroyed, kept
  // goes from 2 to 1. From here on loose is a dangling pointer and must not be used.
  pool.drain();
  EXPECT_EQ(destroyed, 1);
  RefPtr<Probe> copy = owner;
  // The copy had raised the count to 2, so this leaves 1 and the probe lives until copy lets go.
  owner.reset();
  EXPECT_EQ(destroyed, 1);
  copy.reset();
  EXPECT_EQ(destroyed, 2);
}

}  // namespace

namespace {

// Returns the file's bytes unchanged. A file that cannot be opened gives an empty string, because
// the iterator of a failed stream equals the end iterator.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// A write that fails part of the way (a full disk) leaves the old file whole,
// says why, and leaves no temporary file behind.
TEST_F(FilesTest, AFailedSaveKeepsTheOldSettingsWhole) {
  namespace fs = std::filesystem;
  // A folder of its own, so that counting its entries later shows a leftover temporary file at
  // once.
  const std::string dir = tempDir() + "/full", path = dir + "/settings.txt";
  Settings& s = Settings::instance();
  s.clear();
  for (int i = 0; i < 400; ++i) s.setInt("key" + std::to_string(i), i);  // well over 4 KB
  // The comma discards the result of creating the folder and asserts on the save alone.
  ASSERT_TRUE((fs::create_directories(dir), s.saveFile(path)));
  const std::string before = readAll(path);
  ASSERT_GT(before.size(), 4096u);

  // The first round fails before a byte is written. The second fails after 4096 bytes, which is
  // why the file has to be longer than that: part of the new text is then already out.
  for (size_t after : {size_t(0), size_t(4096)}) {
    SCOPED_TRACE(after);
    // Makes the new contents differ from the old ones (key0 becomes 1000, then 5096), so a save
    // that did reach the file would show in the comparison.
    s.setInt("key0", 1000 + int(after));
    failWritesForTesting(ENOSPC, after);
    EXPECT_FALSE(s.saveFile(path));
    // Ends the simulated failure, which would otherwise also hit later writes.
    failWritesForTesting(0);
    EXPECT_EQ(readAll(path), before);
    EXPECT_EQ(warningsContaining("No space left on device"), after == 0 ? 1 : 2);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  }
  ASSERT_TRUE(s.saveFile(path));
  EXPECT_NE(readAll(path), before);
  s.clear();
}

// Only regular files are read: a FIFO would block start-up, a directory has
// nothing to give. Both are refused at once, with a warning.
TEST_F(FilesTest, SettingsThatAreNotARegularFileAreRefusedWithoutBlocking) {
  const std::string fifo = tempDir() + "/fifo_settings.txt", dir = tempDir() + "/dir_settings.txt";
  // Opening a FIFO for reading normally waits for a writer, and none exists here, so a loader that
  // opened it that way would hang the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directories(dir);
  Settings& s = Settings::instance();
  for (const std::string& path : {fifo, dir}) {
    s.clear();
    EXPECT_FALSE(s.loadFile(path)) << path;
    EXPECT_FALSE(s.loadFile(path)) << path << ", asked again: no second try, no second warning";
  }
  EXPECT_EQ(warningsContaining("not a regular file; none read"), 2);
  s.clear();
}

TEST_F(FilesTest, SettingsNumbersMustBeFiniteAndInRange) {
  const std::string path = tempDir() + "/ratios.txt";
  writeFile(path, "a=nan\nb=inf\nc=-inf\nd=1e30\ne=0.5\n");
  Settings& s = Settings::instance();
  s.clear();
  ASSERT_TRUE(s.loadFile(path));
  EXPECT_FLOAT_EQ(s.getFloat("a", 1), 1);
  EXPECT_FLOAT_EQ(s.getFloat("b", 1), 1);
  EXPECT_FLOAT_EQ(s.getFloat("c", 1, 0.01f, 1), 1);
  // 1e30 fits in a float, so it passes the finite check and fails the range check instead. That
  // separates the one range warning from the three for nan, inf and -inf.
  EXPECT_FLOAT_EQ(s.getFloat("d", 1, 0.01f, 1), 1);
  EXPECT_FLOAT_EQ(s.getFloat("e", 1, 0.01f, 1), 0.5f);
  EXPECT_FLOAT_EQ(s.getFloat("a", 1), 1);  // asked again: no second warning
  EXPECT_EQ(warningsContaining("is not a finite number"), 3);
  EXPECT_EQ(warningsContaining("is outside 0.01..1"), 1);
  s.clear();
}

// A file of garbage gives a few warnings and one line with the count; a
// file far larger than settings ever are is refused whole; the same file
// is read only once.
TEST_F(FilesTest, SettingsWarningsAreCappedAndTheFileIsReadOnce) {
  const std::string garbage = tempDir() + "/garbage.txt", huge = tempDir() + "/huge.txt";
  std::string text = "ok=1\n";
  for (int i = 0; i < 1000; ++i) text += "no equals sign here\n";
  writeFile(garbage, text);
  // 2 shifted left by 20 is 2097152 bytes, twice the 1048576 that the warning names as the limit.
  writeFile(huge, std::string(2u << 20, 'x'));
  Settings& s = Settings::instance();
  s.clear();
  ASSERT_TRUE(s.loadFile(garbage));
  EXPECT_EQ(warningsContaining("not a key=value line"), 5);
  // 1000 bad lines less the five reported singly.
  EXPECT_EQ(warningsContaining("995 more lines that are not key=value skipped"), 1);
  ASSERT_TRUE(s.loadFile(garbage));
  EXPECT_EQ(warningsContaining("not a key=value line"), 5);
  EXPECT_TRUE(s.getBool("ok"));
  EXPECT_FALSE(s.loadFile(huge));
  EXPECT_EQ(warningsContaining("larger than 1048576 bytes; none read"), 1);
  s.clear();
}

// Every value the game cannot use gives the default with one warning that
// shows the value as written, cut short when long.
TEST_F(FilesTest, UnusableSettingsValuesWarnOnceShowingTheValueAsWritten) {
  const std::string path = tempDir() + "/values.txt";
  const std::string longNumber(1'000'000, '7');
  // The r2 value is "0." plus a million digits plus "1x", 1000004 bytes, the size the shortened
  // warning must state. 1.0000001 is just far enough above 1 to stay above it as a float, so it is
  // out of range.
  writeFile(path, "f1=0.5abc\nf2=\nb1=TRUE\nb2=yes\nb3=\ni1=1.5\ni2=\nr1=1.0000001\nr2=0." + longNumber + "1x\n");
  Settings& s = Settings::instance();
  s.clear();
  ASSERT_TRUE(s.loadFile(path));
  struct Case {
    const char* key;
    // A callable, since the keys are read by different typed getters with different defaults.
    std::function<bool()> readsDefault;
    const char* warning;
  };
  const Case cases[] = {
      {"f1", [&] { return s.getFloat("f1", 0.25f) == 0.25f; }, "f1=0.5abc is not a finite number; 0.25 is used"},
      {"f2", [&] { return s.getFloat("f2", 0.25f) == 0.25f; }, "f2= is not a finite number"},
      {"b1", [&] { return s.getBool("b1", false) == false; }, "b1=TRUE is not true, false, 1 or 0; false is used"},
      {"b2", [&] { return s.getBool("b2", true) == true; }, "b2=yes is not true, false, 1 or 0; true is used"},
      {"b3", [&] { return s.getBool("b3", true) == true; }, "b3= is not true, false, 1 or 0"},
      {"i1", [&] { return s.getInt("i1", 4) == 4; }, "i1=1.5 is not a whole number; 4 is used"},
      {"i2", [&] { return s.getInt("i2", 4) == 4; }, "i2= is not a whole number"},
      {"r1", [&] { return s.getFloat("r1", 1, 0.01f, 1) == 1; }, "r1=1.0000001 is outside 0.01..1"},
      {"r2", [&] { return s.getFloat("r2", 1, 0.01f, 1) == 1; }, "r2=0.777777"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_TRUE(c.readsDefault());
    EXPECT_TRUE(c.readsDefault());  // asked again: no second warning
    EXPECT_EQ(warningsContaining(c.warning), 1);
    // Counts by key rather than by wording, so a second warning phrased differently would be
    // noticed.
    EXPECT_EQ(warningsContaining(std::string("settings: ") + c.key + "="), 1);
  }
  EXPECT_EQ(warningsContaining("(1000004 bytes)"), 1);
  for (const std::string& line : warnings_) EXPECT_LT(line.size(), 200u);
  s.clear();
}

// A write killed halfway leaves its temporary file; the next write of the
// same file removes it, and leaves other files alone.
TEST_F(FilesTest, StaleTemporariesOfAFileGoAtItsNextWrite) {
  namespace fs = std::filesystem;
  const std::string dir = tempDir() + "/stale";
  fs::create_directories(dir);
  // The first two names are the leftovers to remove. The others each miss one part of the pattern:
  // a suffix of another length, no leading dot, or another file's name.
  for (const char* name : {".settings.txt.a1B2c3", ".settings.txt.XYZ789", ".settings.txt.keep", "settings.txt.a1B2c3",
                           ".other.txt.a1B2c3"})
    writeFile(dir + "/" + name, std::string(1000, 'x'));
  std::string error;
  ASSERT_TRUE(writeFileAtomically(dir + "/settings.txt", "a=1\n", error)) << error;
  // A set, because a directory is listed in no fixed order.
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(dir)) left.insert(e.path().filename().string());
  EXPECT_EQ(left,
            (std::set<std::string>{"settings.txt", ".settings.txt.keep", "settings.txt.a1B2c3", ".other.txt.a1B2c3"}));
}

// The settings file is the player's: saving it keeps its comments, blank
// lines and lines that are not key=value where they were, changes a key's
// line only when its value changed (the last line of a key is the one in
// force), and adds new keys at the end. A settings.txt that is a symlink
// (relative, absolute, or a chain) is written through to its target and
// stays a link.
TEST_F(FilesTest, SavingSettingsKeepsTheFilesOwnLinesAndWritesThroughSymlinks) {
  namespace fs = std::filesystem;
  const std::string original =
      "# the player's own settings\nisAdLoaded=true\n\n  AdScaleRatio = 0.5   \nnot a key value line\n"
      "MyMultiLanguageID=3\nMyMultiLanguageID=4\n# end\n";
  const std::string saved =
      "# the player's own settings\nisAdLoaded=true\n\nAdScaleRatio=0.75\nnot a key value line\n"
      "MyMultiLanguageID=3\nMyMultiLanguageID=4\n# end\nIsLocalAppLanguage=true\n";
  struct Case {
    const char* name;
    std::function<std::string(const std::string& dir, const std::string& target)> link;  // the path to use
  };
  const Case cases[] = {
      {"plain file", [](const std::string&, const std::string& target) { return target; }},
      {"relative link",
       [](const std::string& dir, const std::string&) {
         fs::create_symlink("../real/settings.txt", dir + "/data/settings.txt");
         return dir + "/data/settings.txt";
       }},
      {"chain of links",
       [](const std::string& dir, const std::string& target) {
         fs::create_symlink(target, dir + "/data/middle.txt");
         fs::create_symlink("middle.txt", dir + "/data/settings.txt");
         return dir + "/data/settings.txt";
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = tempDir() + "/through" + std::to_string(n++), target = dir + "/real/settings.txt";
    writeFile(target, original);
    fs::create_directories(dir + "/data");
    const std::string path = c.link(dir, target);
    Settings& s = Settings::instance();
    s.clear();
    ASSERT_TRUE(s.loadFile(path));
    EXPECT_EQ(s.getInt("MyMultiLanguageID"), 4);
    s.setString("AdScaleRatio", "0.75");
    s.setString("isAdLoaded", "true");  // as it was: its line stays as written
    s.setString("IsLocalAppLanguage", "true");
    ASSERT_TRUE(s.saveFile(path));
    EXPECT_EQ(readAll(target), saved);
    EXPECT_EQ(fs::is_symlink(path), path != target) << "a link stays a link";
    for (const std::string& folder : {dir + "/data", dir + "/real"})
      for (const auto& e : fs::directory_iterator(folder))
        EXPECT_NE(e.path().filename().string().rfind(".settings.txt.", 0), 0u) << "temporary left: " << e.path();
  }
  Settings::instance().clear();
}

// A symlink that goes round in a loop is no file to read nor to write: both
// say so, and the links stay as they are. One to nothing yet is no file;
// writing through it makes its target.
TEST_F(FilesTest, SettingsLinksThatLoopAreRefusedAndLinksToNothingAreMade) {
  namespace fs = std::filesystem;
  const std::string dir = tempDir() + "/links";
  fs::create_directories(dir);
  fs::create_symlink("b.txt", dir + "/a.txt");
  fs::create_symlink("a.txt", dir + "/b.txt");
  fs::create_symlink("made.txt", dir + "/dangling.txt");
  Settings& s = Settings::instance();
  s.clear();
  EXPECT_TRUE(somethingAt(dir + "/a.txt"));
  EXPECT_FALSE(s.loadFile(dir + "/a.txt"));
  EXPECT_EQ(warningsContaining("Too many levels of symbolic links; none read"), 1);
  s.setString("isAdLoaded", "true");
  EXPECT_FALSE(s.saveFile(dir + "/a.txt"));
  EXPECT_EQ(warningsContaining("is a loop of symbolic links; the old file is kept"), 1);
  EXPECT_EQ(fs::read_symlink(dir + "/a.txt"), "b.txt");
  EXPECT_EQ(fs::read_symlink(dir + "/b.txt"), "a.txt");

  EXPECT_FALSE(somethingAt(dir + "/dangling.txt"));
  EXPECT_FALSE(somethingAt(dir + "/absent.txt"));
  ASSERT_TRUE(s.saveFile(dir + "/dangling.txt"));
  EXPECT_TRUE(fs::is_symlink(dir + "/dangling.txt"));
  EXPECT_EQ(readAll(dir + "/made.txt"), "isAdLoaded=true\n");
  s.clear();
}

// Saves of one file at once (the share picture, eight taps in a frame)
// never remove each other's temporary file: every one succeeds, one of them
// is what the file holds at the end, and no temporary is left.
TEST_F(FilesTest, ConcurrentSavesOfOneFileAllSucceed) {
  namespace fs = std::filesystem;
  const std::string dir = tempDir() + "/concurrent", path = dir + "/Image_Save.png";
  fs::create_directories(dir);
  constexpr int kThreads = 8, kSaves = 60;
  std::atomic<int> failed{0};
  std::vector<std::string> errors(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      const std::string data(20000 + t, char('a' + t));
      for (int i = 0; i < kSaves; ++i)
        if (std::string error; !writeFileAtomically(path, data, error)) {
          ++failed;
          errors[size_t(t)] = error;
        }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(failed.load(), 0) << errors[0] << errors[1] << errors[2] << errors[3];
  const std::string last = readAll(path);
  ASSERT_GE(last.size(), 20000u);
  EXPECT_EQ(last, std::string(last.size(), last[0])) << "one save whole";
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}
