/*
 * Turns script text into a checked list of commands. loadScript reads the file within a size
 * limit, and parseScript goes through the text line by line, handing what is left after comments
 * and blanks to parseLine. That finds the command in a table, whose argument letters then steer
 * parseArguments. The helpers return a message, empty for success; parseScript puts the source and
 * line number in front and empties the list, so a bad script never leaves half its commands
 * behind.
 */
#include "platform/desktop/script.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>

#include "engine/core/safe_file.h"

namespace desktop {

namespace {

// What a command takes, one letter per argument:
//   S seconds (number >= 0), I touch id (whole number >= 0), X / Y coordinate,
//   T the rest of the line (a file name or a text; may hold blanks).
struct CommandSpec {
  const char* name = "";
  Command::Kind kind = Command::Kind::Wait;
  // Read from left to right. A 'T' has to be the last letter, since it takes the rest of the line
  // and ends the parse.
  const char* args = "";
};

constexpr CommandSpec kCommands[] = {
    {"wait", Command::Kind::Wait, "S"},
    {"down", Command::Kind::Down, "IXY"},
    {"move", Command::Kind::Move, "IXY"},
    {"up", Command::Kind::Up, "IXY"},
    {"tap", Command::Kind::Tap, "XY"},
    {"back", Command::Kind::Back, ""},
    {"background", Command::Kind::Background, ""},
    {"foreground", Command::Kind::Foreground, ""},
    {"context-lost", Command::Kind::ContextLost, ""},
    {"screenshot", Command::Kind::Screenshot, "T"},
    {"dump", Command::Kind::Dump, "T"},
    {"quit", Command::Kind::Quit, ""},
};

// Host callbacks: "host NAME ...".
constexpr CommandSpec kHostCallbacks[] = {
    {"ScaleMyView", Command::Kind::ScaleMyView, "T"},
    {"saveShareCallback", Command::Kind::SaveShareCallback, ""},
};

const char* argumentName(char a) {
  switch (a) {
    case 'S':
      return "seconds";
    case 'I':
      return "touch id";
    case 'X':
      return "x";
    case 'Y':
      return "y";
    default:
      return "text";
  }
}

// Counting '\r' as blank lets files with CRLF line ends parse like the others.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Splits off the next blank-separated word; empty at the end of the line.
std::string_view nextWord(std::string_view& rest) {
  // From "  down 0 5" this returns "down" and leaves " 0 5" in `rest`. The word is a view into the
  // caller's text, valid only as long as that text.
  size_t start = 0;
  while (start < rest.size() && isBlank(rest[start])) ++start;
  size_t end = start;
  while (end < rest.size() && !isBlank(rest[end])) ++end;
  std::string_view word = rest.substr(start, end - start);
  rest.remove_prefix(end);
  return word;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Drops a comment: '#' at the start of the line or after a blank.
std::string_view stripComment(std::string_view line) {
  // "dump a#b" keeps its '#', while "dump a #b" is cut to "dump a ". A file name or text therefore
  // cannot contain a blank followed by '#'.
  for (size_t i = 0; i < line.size(); ++i)
    if (line[i] == '#' && (i == 0 || isBlank(line[i - 1]))) return line.substr(0, i);
  return line;
}

bool parseNumber(std::string_view word, double& out) {
  const char* first = word.data();
  const char* last = first + word.size();
  // from_chars does not accept a leading '+', so it is skipped here. It does accept "inf" and
  // "nan", which the finite test below refuses.
  if (first != last && *first == '+') ++first;
  auto [end, ec] = std::from_chars(first, last, out);
  return ec == std::errc() && end == last && std::isfinite(out);
}

// Fills `cmd` from the words after the command name; "" on success, else the
// message.
std::string parseArguments(const char* name, const char* args, std::string_view rest, Command& cmd) {
  std::string prefix = std::string(name) + ": ";
  for (const char* a = args; *a; ++a) {
    if (*a == 'T') {
      std::string_view text = trim(rest);
      if (text.empty()) return prefix + "missing " + argumentName(*a);
      cmd.text = std::string(text);
      return {};
    }
    std::string_view word = nextWord(rest);
    if (word.empty()) return prefix + "missing " + argumentName(*a);
    double value = 0;
    if (!parseNumber(word, value)) return prefix + argumentName(*a) + " '" + std::string(word) + "' is not a number";
    switch (*a) {
      case 'S':
        if (value < 0) return prefix + "seconds must not be negative";
        cmd.seconds = value;
        break;
      case 'I':
        // The range is tested before the cast, so the conversion to int cannot overflow. "2.0"
        // passes as 2 and "1.5" is refused.
        if (value < 0 || value > 1000 || value != std::floor(value))
          return prefix + "touch id '" + std::string(word) + "' must be a whole number from 0 to 1000";
        cmd.id = static_cast<int>(value);
        break;
      case 'X':
      case 'Y':
        // A coordinate past float's range would become an infinite touch.
        if (std::fabs(value) > std::numeric_limits<float>::max())
          return prefix + argumentName(*a) + " '" + std::string(word) + "' is out of range";
        (*a == 'X' ? cmd.x : cmd.y) = static_cast<float>(value);
        break;
    }
  }
  // Leftover words are an error: "back now" gives "back: unexpected 'now'".
  std::string_view extra = nextWord(rest);
  if (!extra.empty()) return prefix + "unexpected '" + std::string(extra) + "'";
  return {};
}

template <size_t N>
const CommandSpec* findSpec(const CommandSpec (&table)[N], std::string_view name) {
  for (const CommandSpec& spec : table)
    if (name == spec.name) return &spec;
  return nullptr;
}

// One non-empty line; "" on success, else the message.
std::string parseLine(std::string_view line, Command& cmd) {
  std::string_view rest = line;
  std::string_view word = nextWord(rest);
  const CommandSpec* spec = findSpec(kCommands, word);
  // "host" is not in the main table, so it gets here with no spec. Later messages carry the
  // callback's name: "host ScaleMyView" alone gives "ScaleMyView: missing text".
  if (!spec && word == "host") {
    std::string_view callback = nextWord(rest);
    if (callback.empty()) return "host: missing callback name (ScaleMyView or saveShareCallback)";
    spec = findSpec(kHostCallbacks, callback);
    if (!spec) return "host: unknown callback '" + std::string(callback) + "' (known: ScaleMyView, saveShareCallback)";
  }
  if (!spec) return "unknown command '" + std::string(word) + "'";
  cmd.kind = spec->kind;
  return parseArguments(spec->name, spec->args, rest, cmd);
}

}  // namespace

bool parseScript(std::string_view text, const std::string& source, Script& out, std::string& error) {
  out.source = source;
  out.commands.clear();
  int lineNumber = 0;
  while (!text.empty()) {
    // A last line without a newline gives npos, and then the whole remainder is both taken and
    // removed, which ends the loop.
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Counted before blank and comment lines are skipped, so the numbers match the file.
    ++lineNumber;
    line = trim(stripComment(line));
    if (line.empty()) continue;
    Command cmd;
    cmd.line = lineNumber;
    std::string message = parseLine(line, cmd);
    if (!message.empty()) {
      error = source + ":" + std::to_string(lineNumber) + ": " + message;
      out.commands.clear();
      return false;
    }
    out.commands.push_back(std::move(cmd));
  }
  return true;
}

bool loadScript(const std::string& path, Script& out, std::string& error) {
  std::string why;
  // When reading fails, `out` is left as it was; only parseScript clears it.
  std::optional<std::string> text = eng::readRegularFile(path, eng::limits::kScriptBytes, why);
  if (!text) {
    error = path + ": cannot read the script file (" + why + ")";
    return false;
  }
  return parseScript(*text, path, out, error);
}

// The same prefix as in parse errors, for messages about a command that has already been parsed.
std::string where(const Script& script, const Command& command) {
  return script.source + ":" + std::to_string(command.line) + ": ";
}

}  // namespace desktop
