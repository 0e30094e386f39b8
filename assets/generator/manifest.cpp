/*
 * Turns manifest text into a checked list of rows. Both entry points feed parseText, which hands
 * each meaningful line to parseLine; that one validates it, expands a "%d" family and appends to
 * rows_. A bad line adds a message to errors_ and reading goes on with the next one. checkUnique
 * has to run last, since it compares rows across the whole text or folder. source_ is shared
 * state: error() puts it in front of each message, so it must name the right file before a check
 * runs.
 */
#include "assets/generator/manifest.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace assets {

namespace {

// The keys in required are tested for presence only; whether a value makes sense is checked later
// in parseLine, for instance by parseSize.
struct KindInfo {
  const char* word;
  Kind kind;
  std::vector<const char*> required;
};

// This one table serves both parseLine (word to kind) and kindName (kind to word), so a new kind
// needs an entry here for both directions to work.
const std::vector<KindInfo>& kinds() {
  static const std::vector<KindInfo> table = {
      {"picture", Kind::Picture, {"size", "shape"}},
      {"sound", Kind::Sound, {"secs", "synth"}},
      {"voice", Kind::Voice, {"say", "secs"}},
      {"particles", Kind::Particles, {"style", "texture"}},
      {"skeleton", Kind::Skeleton, {"size", "animations", "look"}},
      {"font", Kind::Font, {"from"}},
      {"output", Kind::Output, {}},
  };
  return table;
}

// The '\r' matters because load opens files in binary mode, so a line with a CRLF ending still
// carries it after getline.
std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// N separators give N + 1 parts, and empty ones are kept: "3;;1" gives "3", "" and "1", and an
// empty string gives one empty part. parseLine depends on that count; Row::list drops the empties
// itself.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == sep) {
      out.push_back(trim(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(trim(cur));
  return out;
}

// For "160x90" the first number must stop exactly at the 'x' and the second at the end of the
// string. w and h are written only on success.
bool parseSize(const std::string& v, int& w, int& h) {
  size_t x = v.find('x');
  if (x == std::string::npos) return false;
  char* end = nullptr;
  long a = std::strtol(v.c_str(), &end, 10);
  if (end != v.c_str() + x) return false;
  long b = std::strtol(v.c_str() + x + 1, &end, 10);
  // For "160x" strtol converts nothing and leaves end on the terminator, so the end test passes; b
  // is then 0 and the lower bound rejects it.
  if (*end != '\0' || a < 1 || b < 1 || a > 4096 || b > 4096) return false;
  w = static_cast<int>(a);
  h = static_cast<int>(b);
  return true;
}

std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
  // The search resumes behind the inserted text, so a replacement that contains the searched text
  // can't loop.
  for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
  return s;
}

// Splits a row into words; a double-quoted stretch (also after "key=") is one
// word with the quotes removed. Returns false on an unclosed quote.
bool words(const std::string& line, std::vector<std::string>& out) {
  std::string cur;
  bool inQuote = false, any = false;
  for (char c : line) {
    if (c == '"') {
      inQuote = !inQuote;
      // A quote alone starts a word, so "" yields an empty word instead of vanishing; parseLine
      // can then report an empty name.
      any = true;
    } else if (!inQuote && (c == ' ' || c == '\t')) {
      if (any) out.push_back(cur);
      cur.clear();
      any = false;
    } else {
      cur += c;
      any = true;
    }
  }
  if (inQuote) return false;
  if (any) out.push_back(cur);
  return true;
}

}  // namespace

const char* kindName(Kind k) {
  for (const KindInfo& info : kinds())
    if (info.kind == k) return info.word;
  return "?";
}

std::string Row::get(const std::string& key, const std::string& def) const {
  auto it = attrs.find(key);
  return it == attrs.end() ? def : it->second;
}

// A leading number is enough: "12px" gives 12. The default is returned when the key is absent or
// no number can be read.
double Row::number(const std::string& key, double def) const {
  auto it = attrs.find(key);
  if (it == attrs.end()) return def;
  char* end = nullptr;
  double v = std::strtod(it->second.c_str(), &end);
  return end == it->second.c_str() ? def : v;
}

std::vector<std::string> Row::list(const std::string& key) const {
  if (!has(key)) return {};
  std::vector<std::string> out;
  for (std::string& s : split(get(key), ','))
    if (!s.empty()) out.push_back(s);
  return out;
}

// Only the first colon splits an entry: "Run:fast" gives ("Run", "fast"), while plain "Run" gives
// an empty second part.
std::vector<std::pair<std::string, std::string>> Row::animations() const {
  std::vector<std::pair<std::string, std::string>> out;
  for (const std::string& entry : list("animations")) {
    size_t colon = entry.find(':');
    if (colon == std::string::npos)
      out.emplace_back(entry, "");
    else
      out.emplace_back(trim(entry.substr(0, colon)), trim(entry.substr(colon + 1)));
  }
  return out;
}

// checkUnique compares these names, so a skeleton "hero" clashes with a picture called "hero.png".
std::vector<std::string> Row::files() const {
  switch (kind) {
    case Kind::Skeleton:
      return {name + ".json", name + ".atlas", name + ".png"};
    case Kind::Output:
      return {};
    default:
      return {name};
  }
}

// The pattern becomes snprintf's format string, so it has to hold exactly one '%', at most two
// digits and a 'd'; otherwise snprintf would read arguments that aren't passed. "%02d" is
// accepted, "%123d" and "%%" are not. A result too long for the buffer also gives "".
std::string formatMember(const std::string& pattern, int n) {
  size_t p = pattern.find('%');
  if (p == std::string::npos || pattern.find('%', p + 1) != std::string::npos) return "";
  size_t q = p + 1;
  while (q < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[q]))) ++q;
  if (q >= pattern.size() || pattern[q] != 'd' || q - p > 3) return "";
  char buf[512];
  int len = std::snprintf(buf, sizeof buf, pattern.c_str(), n);
  if (len < 0 || static_cast<size_t>(len) >= sizeof buf) return "";
  return buf;
}

// A folder is read as one manifest: its *.txt files in name order, so each
// screen keeps its rows in a file of its own.
Manifest Manifest::load(const std::string& path) {
  Manifest m;
  std::error_code ec;
  std::vector<std::filesystem::path> files;
  // A path that doesn't exist is not a directory either, so it falls to the single-file branch and
  // is reported when the open fails.
  if (std::filesystem::is_directory(path, ec)) {
    for (const auto& entry : std::filesystem::directory_iterator(path, ec))
      if (entry.is_regular_file(ec) && entry.path().extension() == ".txt") files.push_back(entry.path());
    // Directory iteration has no defined order; sorting keeps the row order the same on each run.
    std::sort(files.begin(), files.end());
    if (files.empty()) m.error(0, "no *.txt files in " + path);
  } else {
    files.push_back(path);
  }
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    // Set before the open is checked, so that a read error names this file too.
    m.source_ = file.filename().string();
    if (!in) {
      m.error(0, "cannot read " + file.string());
      continue;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    m.parseText(ss.str());
  }
  m.source_ = "manifest";
  m.checkUnique();
  return m;
}

Manifest Manifest::parse(const std::string& text) {
  Manifest m;
  m.parseText(text);
  m.checkUnique();
  return m;
}

void Manifest::parseText(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    // Blank and comment lines are counted as well, so that reported numbers match the file. A '#'
    // is a comment only at the start of a line, which leaves colour values alone.
    ++lineNo;
    line = trim(line);
    if (line.empty() || line[0] == '#') continue;
    parseLine(line, lineNo);
  }
}

void Manifest::checkUnique() {
  // names is keyed by kind and name, files by output file alone. Two pictures with the same name
  // therefore give two messages, while a sound and a picture sharing a name give only the file
  // message.
  std::set<std::string> files, names;
  for (const Row& row : rows_) {
    // Rows may come from several files, so the label for error() is taken from each row again.
    source_ = row.source;
    if (!names.insert(std::string(kindName(row.kind)) + ":" + row.name).second)
      error(row.line, "\"" + row.name + "\" is listed twice");
    for (const std::string& f : row.files())
      if (!files.insert(f).second) error(row.line, "file \"" + f + "\" is produced by two rows");
  }
}

void Manifest::error(int lineNo, const std::string& what) {
  errors_.push_back(source_ + " line " + std::to_string(lineNo) + ": " + what);
}

// Everything the members share is checked once in base; the loop at the end copies base for each
// member and finishes the copy.
void Manifest::parseLine(const std::string& line, int lineNo) {
  std::vector<std::string> w;
  if (!words(line, w)) return error(lineNo, "unclosed quote");
  if (w.size() < 2) return error(lineNo, "a row needs a kind and a quoted name");
  const KindInfo* info = nullptr;
  for (const KindInfo& k : kinds())
    if (w[0] == k.word) info = &k;
  if (!info) return error(lineNo, "unknown kind \"" + w[0] + "\"");
  if (line.find('"') == std::string::npos) return error(lineNo, "the name must be in double quotes");

  Row base;
  base.kind = info->kind;
  base.name = w[1];
  base.line = lineNo;
  base.source = source_;
  if (base.name.empty()) return error(lineNo, "empty name");
  for (size_t i = 2; i < w.size(); ++i) {
    size_t eq = w[i].find('=');
    if (eq == std::string::npos || eq == 0) return error(lineNo, "expected key=value, got \"" + w[i] + "\"");
    // The split is at the first '=', so a value may contain more of them. A repeated key keeps its
    // last value.
    base.attrs[w[i].substr(0, eq)] = w[i].substr(eq + 1);
  }
  for (const char* key : info->required)
    if (!base.has(key)) return error(lineNo, std::string(info->word) + " \"" + base.name + "\" needs " + key + "=");

  // A plain row leaves both at 0, so the loop below runs exactly once for it.
  int first = 0, last = 0;
  const bool isFamily = base.name.find('%') != std::string::npos;
  if (isFamily) {
    std::string range = base.get("n");
    size_t dots = range.find("..");
    if (dots == std::string::npos) return error(lineNo, "family \"" + base.name + "\" needs n=FIRST..LAST");
    first = std::atoi(range.substr(0, dots).c_str());
    last = std::atoi(range.substr(dots + 2).c_str());
    // A family has at most 100 members: 1..100 passes with a difference of 99.
    if (last < first || last - first > 99) return error(lineNo, "bad range n=" + range);
    if (formatMember(base.name, first).empty())
      return error(lineNo, "\"" + base.name + "\" is not a one-number pattern");
    base.attrs.erase("n");
    families_.push_back({base.name, first, last});
  } else if (base.has("n")) {
    return error(lineNo, "n= is only for names holding %d");
  }

  for (int n = first; n <= last; ++n) {
    Row row = base;
    if (isFamily) {
      row.family = base.name;
      row.member = n;
      row.name = formatMember(base.name, n);
      for (auto& [key, value] : row.attrs) {
        // With n=0..3, "3;2;1;GO" has the four parts needed, and member 2 gets "1". Parts are
        // picked by position, n - first, and not searched for "%d".
        if (value.find(';') != std::string::npos) {
          std::vector<std::string> parts = split(value, ';');
          if (static_cast<int>(parts.size()) != last - first + 1)
            return error(lineNo, key + "= needs one ';' entry per member");
          value = parts[n - first];
        } else {
          value = replaceAll(value, "%d", std::to_string(n));
        }
      }
    }
    // Checked per member, after substitution, because a family may give each member its own size.
    if (row.has("size") && !parseSize(row.get("size"), row.width, row.height))
      return error(lineNo, "bad size \"" + row.get("size") + "\" (WxH, 1..4096)");
    if (row.kind == Kind::Skeleton && row.animations().empty())
      return error(lineNo, "skeleton \"" + row.name + "\" names no animations");
    rows_.push_back(std::move(row));
  }
}

// The first match in row order, or null. The pointer leads into rows_, so it is valid only as long
// as the manifest is.
const Row* Manifest::find(const std::string& name) const {
  for (const Row& r : rows_)
    if (r.name == name) return &r;
  return nullptr;
}

const Row* Manifest::find(const std::string& name, Kind kind) const {
  for (const Row& r : rows_)
    if (r.kind == kind && r.name == name) return &r;
  return nullptr;
}

std::vector<std::string> Manifest::expand(const std::string& pattern) const {
  std::vector<std::string> out;
  for (const Family& f : families_)
    if (f.pattern == pattern)
      for (int n = f.first; n <= f.last; ++n) out.push_back(formatMember(pattern, n));
  return out;
}

}  // namespace assets
