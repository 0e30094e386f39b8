#include "platform/desktop/options.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "menus/ad_scale.h"

namespace desktop {

namespace {

// The --size error message and the help table's neighbours spell limits out as text, so a new
// value here needs the message in applyValue changed too.
constexpr int kMaxSurfaceSide = 8192;

// The entire text must be the number: "12px" fails because the end pointer stops at 'p', though
// `out` may already hold 12. Blanks and a leading '+' are refused, a '-' is taken only for signed
// types, and a number too large for T fails through `ec`.
template <class T>
bool parseWhole(std::string_view s, T& out) {
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return !s.empty() && ec == std::errc() && end == s.data() + s.size();
}

// Splits at the first 'x', so "800x600" gives 800 and 600, while "800x600x2" fails on the second
// half, "600x2". The results are written straight to w and h, even when the range test then
// refuses them.
bool parseSize(std::string_view s, int& w, int& h) {
  size_t x = s.find('x');
  if (x == std::string_view::npos) return false;
  return parseWhole(s.substr(0, x), w) && parseWhole(s.substr(x + 1), h) && w > 0 && h > 0 && w <= kMaxSurfaceSide &&
         h <= kMaxSurfaceSide;
}

// Options that take a value, and where it goes.
enum class Opt { Script, Trace, Assets, WritableDir, Language, Setting, Seed, Size, Scene, Monkey, Record, Stats };
struct ValueOption {
  const char* name = "";
  Opt opt = Opt::Script;
};
constexpr ValueOption kValueOptions[] = {
    {"--script", Opt::Script},     {"--trace", Opt::Trace},
    {"--assets", Opt::Assets},     {"--writable-dir", Opt::WritableDir},
    {"--language", Opt::Language}, {"--setting", Opt::Setting},
    {"--seed", Opt::Seed},         {"--size", Opt::Size},
    {"--scene", Opt::Scene},       {"--monkey", Opt::Monkey},
    {"--record", Opt::Record},     {"--stats", Opt::Stats},
};

// "" on success, else the message.
bool settingValueFits(const KnownSetting& k, const std::string& value) {
  switch (k.type) {
    case KnownSetting::Type::Bool:
      return value == "true" || value == "false" || value == "1" || value == "0";
    case KnownSetting::Type::Int: {
      std::string_view digits(value);
      // With the sign gone, one limit serves both directions: -2147483647 passes and -2147483648
      // does not. A lone "-" leaves nothing to parse, and "--5" leaves "-5", which the unsigned
      // parse refuses.
      if (!digits.empty() && digits[0] == '-') digits.remove_prefix(1);
      uint64_t n = 0;
      return parseWhole(digits, n) && n <= 2147483647u;
    }
    case KnownSetting::Type::Ratio: {
      // Read as the game reads it: a float within the range it uses.
      char* end = nullptr;
      // For an empty value `end` stays null, so the emptiness test must come before `*end` is
      // read. The finite test refuses "nan", "inf" and numbers that overflow a float.
      const float r = value.empty() ? 0 : std::strtof(value.c_str(), &end);
      return !value.empty() && *end == '\0' && std::isfinite(r) && r >= game::kAdScaleRatioMin &&
             r <= game::kAdScaleRatioMax;
    }
  }
  return false;
}

std::string knownSettingsList() {
  std::string list;
  for (const KnownSetting& k : knownSettings()) list += (list.empty() ? "" : ", ") + std::string(k.key);
  return list;
}

// Returns "" on success, else the message. A repeated option replaces the earlier value, except
// --setting, which adds to the list.
std::string applyValue(Opt opt, const std::string& name, const std::string& value, Options& out) {
  switch (opt) {
    case Opt::Script:
      out.scriptFile = value;
      break;
    case Opt::Trace:
      out.traceFile = value;
      break;
    case Opt::Assets:
      out.assetsDir = value;
      break;
    case Opt::WritableDir:
      out.writableDir = value;
      break;
    case Opt::Language:
      out.language = value;
      break;
    case Opt::Scene:
      out.scene = value;
      break;
    case Opt::Record:
      out.recordFile = value;
      break;
    case Opt::Stats:
      out.statsFile = value;
      break;
    case Opt::Monkey: {
      uint64_t events = 0;
      // Zero is refused because monkeyEvents uses it to mean no monkey. The upper limit also keeps
      // the cast to int below in range.
      if (!parseWhole(std::string_view(value), events) || events == 0 || events > 10000000)
        return name + " expects a number of events from 1 to 10000000, got '" + value + "'";
      out.monkeyEvents = static_cast<int>(events);
      break;
    }
    case Opt::Setting: {
      size_t eq = value.find('=');
      // Splits at the first '=', so the value may contain more of them but the key may not be
      // empty. For "--setting=AdScaleRatio=0.5" parseEach has already cut at its first '=', and
      // "AdScaleRatio=0.5" arrives here.
      if (eq == std::string::npos || eq == 0) return name + " expects KEY=VALUE, got '" + value + "'";
      std::string key = value.substr(0, eq), setting = value.substr(eq + 1);
      const KnownSetting* known = nullptr;
      for (const KnownSetting& k : knownSettings())
        if (key == k.key) known = &k;
      if (!known) return name + ": unknown key '" + key + "'; the known keys are " + knownSettingsList();
      if (!settingValueFits(*known, setting))
        return name + ": " + key + " expects " + known->expects + ", got '" + setting + "'";
      out.settings.emplace_back(key, setting);
      break;
    }
    case Opt::Seed: {
      uint64_t seed = 0;
      if (!parseWhole(std::string_view(value), seed)) return name + " expects a whole number, got '" + value + "'";
      // The field is optional, so a seed of 0 still counts as given.
      out.seed = seed;
      break;
    }
    case Opt::Size:
      if (!parseSize(value, out.width, out.height))
        return name + " expects WxH in pixels (1 to 8192 each), got '" + value + "'";
      break;
  }
  return {};
}

}  // namespace

static bool parseEach(const std::vector<std::string>& args, Options& out, std::string& error);

bool parseOptions(const std::vector<std::string>& args, Options& out, std::string& error) {
  if (!parseEach(args, out, error)) return false;
  if (out.monkeyEvents > 0 && !out.headless) {
    error = "--monkey needs --headless";
    return false;
  }
  if (!out.statsFile.empty() && !out.headless) {
    error = "--stats needs --headless";
    return false;
  }
  if (out.paced && !out.headless) {
    error = "--paced needs --headless";
    return false;
  }
  return true;
}

static bool parseEach(const std::vector<std::string>& args, Options& out, std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--headless") {
      out.headless = true;
      continue;
    }
    if (arg == "--paced") {
      out.paced = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      out.help = true;
      continue;
    }
    size_t eq = arg.find('=');
    std::string name = arg.substr(0, eq);
    const ValueOption* found = nullptr;
    for (const ValueOption& v : kValueOptions)
      if (name == v.name) found = &v;
    if (!found) {
      error = "unknown option '" + arg + "' (see --help)";
      return false;
    }
    std::string value;
    if (eq != std::string::npos) {
      value = arg.substr(eq + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      error = name + " needs a value";
      return false;
    }
    error = applyValue(found->opt, name, value, out);
    if (!error.empty()) return false;
  }
  return true;
}

std::string languageFromLocale(std::string_view locale) {
  std::string code;
  // "fr_FR.UTF-8" stops at '_' and gives "fr"; "C.UTF-8" stops at '.' and gives "c", which becomes
  // "en" below. The cast to unsigned char is needed because tolower is undefined for negative
  // values other than EOF.
  for (char c : locale) {
    if (c == '_' || c == '.' || c == '@' || c == '-') break;
    code += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (code.empty() || code == "c" || code == "posix") return "en";
  return code;
}

// Built on the first call and kept until exit, so the pointers applyValue takes into it stay
// valid. The `expects` texts are written by hand and must follow the checks in settingValueFits.
const std::vector<KnownSetting>& knownSettings() {
  static const std::vector<KnownSetting> keys = {
      {"IsLocalAppLanguage", KnownSetting::Type::Bool, "true, false, 1 or 0"},
      {"MyMultiLanguageID", KnownSetting::Type::Int, "a whole number"},
      {"isAdLoaded", KnownSetting::Type::Bool, "true, false, 1 or 0"},
      {"AdScaleRatio", KnownSetting::Type::Ratio, "a number from 0.01 to 1"},
  };
  return keys;
}

// Written by hand, apart from the tables the parsers use: a new option or script command has to be
// added here as well.
const char* usageText() {
  return R"(Usage: busbuddies [options]

Without --headless a window opens. Mouse = finger 0; hold Space for a second
finger where the mouse was last pressed; Escape or Backspace = back key;
P = background/foreground; L = GL context loss; 1, 2, 3 = banner room
"89", "-91", "99".

Options:
  --headless            no window: headless EGL, fixed 1/60 s steps, as fast as possible
  --script FILE         run the script's commands, then quit
  --trace FILE          write the event trace (JSON Lines) to FILE, '-' for standard output
  --assets DIR          search DIR for assets before the generated pack
  --writable-dir DIR    where the game writes files and settings.txt is kept (default
                        ~/.local/share/busbuddies; headless: a temporary folder removed at exit)
  --language CODE       device language (default from LANG, e.g. fr_FR.UTF-8 -> fr)
  --setting KEY=VALUE   write a key to the settings store before launch (repeatable):
                        IsLocalAppLanguage, isAdLoaded (true/false), MyMultiLanguageID
                        (whole number), AdScaleRatio (0.01 to 1)
  --seed N              seed of the random numbers
  --size WxH            surface size in pixels (default 1024x768)
  --scene NAME          start with that screen class instead of the title screen
  --monkey N            headless: play N seeded random events (taps, drags, two fingers, back,
                        background, context loss, banner room) on whatever screen runs, after
                        the script if one is given; the same --seed replays the same run
  --record FILE         write what the player did (touches, keys, host callbacks and the waits
                        between them) as a script that --headless --script FILE replays
  --stats FILE          headless: one CSV line per frame (our CPU time apart from the GL
                        driver's drawing, draw calls, textures and bytes resident, memory)
  --paced               headless: each frame starts at the next 1/60 s tick of the wall clock,
                        as a display's vertical sync paces a device (default: as fast as they
                        can be computed)
  --help                this text

Script commands (one per line, '#' comments; seconds of game time; design
points with the origin at the bottom left):
  wait S | down ID X Y | move ID X Y | up ID X Y | tap X Y | back |
  background | foreground | context-lost | host ScaleMyView TEXT |
  host saveShareCallback | screenshot FILE | dump FILE | quit
)";
}

}  // namespace desktop
