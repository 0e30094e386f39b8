// Scripts for the headless runner: one command per line, '#' starts a
// comment. Times are game seconds; coordinates are design points with the
// origin at the bottom left. The whole file is checked before anything runs,
// so a bad line stops the run with "file:line: message".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace desktop {

struct Command {
  enum class Kind {
    Wait,  // seconds
    Down,  // id, x, y
    Move,  // id, x, y
    Up,    // id, x, y
    Tap,   // x, y: touch 0 down, one frame, up
    Back,  // the back key
    Background,
    Foreground,
    ContextLost,  // GL context destroyed and re-created
    ScaleMyView,  // text: the host's banner-room callback
    SaveShareCallback,
    Screenshot,  // text: PNG file
    Dump,        // text: node tree JSON file
    Quit,
  };
  Kind kind = Kind::Quit;
  int line = 0;
  double seconds = 0;
  int id = 0;
  float x = 0, y = 0;
  std::string text;
};

struct Script {
  std::string source;  // file name used in messages
  std::vector<Command> commands;
};

// Parses script text. On failure returns false and sets `error` to one line
// "source:line: message".
bool parseScript(std::string_view text, const std::string& source, Script& out, std::string& error);
// Reads and parses a script file.
bool loadScript(const std::string& path, Script& out, std::string& error);

// "source:line: " prefix for messages about a command at run time.
std::string where(const Script& script, const Command& command);

}  // namespace desktop
