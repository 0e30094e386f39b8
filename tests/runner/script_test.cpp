/*
 * Checks how script text becomes commands, through results alone: the fields of each command, or
 * the error string. A good script is compared field by field, and a table of bad lines is compared
 * message by message. File loading is tested last, since it adds reading from disk and the path
 * that where() puts before a message. The tests share nothing but the kind alias, and each builds
 * its own Script.
 */
#include "platform/desktop/script.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace desktop {
namespace {

using K = Command::Kind;

TEST(ScriptParser, ReadsEveryCommandWithItsArguments) {
  const char* text =
      "# a comment line\n"
      "\n"
      "wait 1.5   # trailing comment\n"
      "  down 1 100 -20.5\n"
      "move 1 +3 4e2\n"
      "up 1 0 0\r\n"
      "tap 512 384\n"
      "back\n"
      "background\n"
      "foreground\n"
      "context-lost\n"
      "host ScaleMyView -91\n"
      "host saveShareCallback\n"
      "screenshot shots/title 1.png\n"
      "dump out/tree#2.json\n"
      "quit\n";
  Script s;
  std::string error;
  ASSERT_TRUE(parseScript(text, "s.txt", s, error)) << error;
  // One row per command. Fields a command does not use are expected to be zero or empty, so a
  // value that strays into the wrong field shows up.
  struct Expected {
    K kind;
    int line;
    double seconds;
    int id;
    float x, y;
    const char* text;
  };
  const Expected expected[] = {
      {K::Wait, 3, 1.5, 0, 0, 0, ""},
      {K::Down, 4, 0, 1, 100, -20.5f, ""},
      {K::Move, 5, 0, 1, 3, 400, ""},
      {K::Up, 6, 0, 1, 0, 0, ""},
      {K::Tap, 7, 0, 0, 512, 384, ""},
      {K::Back, 8, 0, 0, 0, 0, ""},
      {K::Background, 9, 0, 0, 0, 0, ""},
      {K::Foreground, 10, 0, 0, 0, 0, ""},
      {K::ContextLost, 11, 0, 0, 0, 0, ""},
      {K::ScaleMyView, 12, 0, 0, 0, 0, "-91"},
      {K::SaveShareCallback, 13, 0, 0, 0, 0, ""},
      {K::Screenshot, 14, 0, 0, 0, 0, "shots/title 1.png"},  // blanks belong to the name
      {K::Dump, 15, 0, 0, 0, 0, "out/tree#2.json"},
      {K::Quit, 16, 0, 0, 0, 0, ""},
  };
  // Must stop the test on a mismatch, because the loop below indexes both lists by the same i.
  ASSERT_EQ(s.commands.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    const Command& c = s.commands[i];
    EXPECT_EQ(c.kind, expected[i].kind);
    EXPECT_EQ(c.line, expected[i].line);
    EXPECT_DOUBLE_EQ(c.seconds, expected[i].seconds);
    EXPECT_EQ(c.id, expected[i].id);
    EXPECT_FLOAT_EQ(c.x, expected[i].x);
    EXPECT_FLOAT_EQ(c.y, expected[i].y);
    EXPECT_EQ(c.text, expected[i].text);
  }
}

// A # within a word belongs to the name, while one after a blank starts a comment. The blank
// before the comment is dropped too, so the text ends at ".png".
TEST(ScriptParser, CommentHashInsideAFileNameStays) {
  Script s;
  std::string error;
  ASSERT_TRUE(parseScript("screenshot a#b.png # note", "s.txt", s, error));
  EXPECT_EQ(s.commands.at(0).text, "a#b.png");
}

// Each bad line sits on line 3 behind two good ones: the message names the
// file and the line, and nothing of the script is kept.
TEST(ScriptParser, BadLinesGiveOneMessageWithTheLineNumber) {
  // Messages are compared whole, without the file and line prefix. "2O0" holds a letter O. 1e39
  // and -4e38 are numbers, but too large for a float (about 3.4e38), so they get the range
  // message. Touch id 1.5 is a number and fails the whole-number rule, whereas x fails earlier as
  // no number at all.
  const struct {
    const char* line;
    const char* message;
  } cases[] = {
      {"jump", "unknown command 'jump'"},
      {"Wait 1", "unknown command 'Wait'"},
      {"wait", "wait: missing seconds"},
      {"wait soon", "wait: seconds 'soon' is not a number"},
      {"wait -1", "wait: seconds must not be negative"},
      {"wait nan", "wait: seconds 'nan' is not a number"},
      {"wait 1 2", "wait: unexpected '2'"},
      {"tap 100", "tap: missing y"},
      {"tap 100 2O0", "tap: y '2O0' is not a number"},
      {"tap 1 2 3", "tap: unexpected '3'"},
      {"tap 1e39 0", "tap: x '1e39' is out of range"},
      {"move 1 5 -4e38", "move: y '-4e38' is out of range"},
      {"down 0 5", "down: missing y"},
      {"down x 5 5", "down: touch id 'x' is not a number"},
      {"down 1.5 5 5", "down: touch id '1.5' must be a whole number from 0 to 1000"},
      {"up -1 5 5", "up: touch id '-1' must be a whole number from 0 to 1000"},
      {"back now", "back: unexpected 'now'"},
      {"screenshot", "screenshot: missing text"},
      {"dump   # only a comment", "dump: missing text"},
      {"host", "host: missing callback name (ScaleMyView or saveShareCallback)"},
      {"host Foo", "host: unknown callback 'Foo' (known: ScaleMyView, saveShareCallback)"},
      {"host ScaleMyView", "ScaleMyView: missing text"},
      {"host saveShareCallback 1", "saveShareCallback: unexpected '1'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Script s;
    std::string error;
    // The good wait before the bad line would leave one command behind if the parser kept what it
    // had read so far.
    std::string text = std::string("wait 1\n# comment\n") + c.line + "\nquit\n";
    EXPECT_FALSE(parseScript(text, "script.txt", s, error));
    EXPECT_EQ(error, std::string("script.txt:3: ") + c.message);
    EXPECT_TRUE(s.commands.empty());
  }
}

TEST(ScriptParser, LoadsFilesAndReportsUnreadableOnes) {
  std::string path = testing::TempDir() + "runner_script_test.txt";
  {
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before loadScript opens it.
    std::ofstream(path) << "tap 1 2\nwait 0.5";  // no newline at the end
  }
  Script s;
  std::string error;
  ASSERT_TRUE(loadScript(path, s, error)) << error;
  ASSERT_EQ(s.commands.size(), 2u);
  // where() gives the same "file:line: " prefix that parse errors carry, here with the full path
  // that was passed to loadScript.
  EXPECT_EQ(where(s, s.commands[1]), path + ":2: ");
  // Has to come before the table below, whose first case needs this path to be missing.
  std::remove(path.c_str());

  const std::pair<std::string, const char*> cases[] = {{path, "No such file or directory"},
                                                       {testing::TempDir(), "not a regular file"}};
  // The error string is reused from call to call, so each failure must replace the earlier text,
  // not add to it.
  for (const auto& [bad, why] : cases) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(loadScript(bad, s, error));
    EXPECT_EQ(error, bad + ": cannot read the script file (" + why + ")");
  }
}

}  // namespace
}  // namespace desktop
