/*
 * Finds the asset names in C++ source by reading it as a flat list of tokens, without compiling
 * it. Each text is tokenized, the member names of its structs are collected, and then calls, named
 * constants and tables of those structs are matched against naming rules. The rules look at
 * lower-cased names, not types, so what a function, variable or member is called decides how its
 * literals are classed. The struct pass must be complete before the matching pass, which is why a
 * tree of files is tokenized as a whole first and a table may use a struct declared in another
 * file.
 */
#include "source_scan.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace scan {

namespace {

// --- A small C++ tokenizer: identifiers, string literals, punctuation ------------

enum class Tok { Ident, Number, String, Punct };

// Comments, white space and character literals leave no token. The line is the one the token
// starts on, counted from 1; literals joined into one keep the line of the first.
struct Token {
  Tok type;
  std::string text;  // a literal's contents, escapes resolved for \" and \\ only
  int line;
};

// The order of the branches matters: raw strings are tried before identifiers, which would
// otherwise take the R, and digit separators before quotes.
std::vector<Token> tokenize(const std::string& s) {
  std::vector<Token> out;
  int line = 1;
  size_t i = 0;
  auto isIdent = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  while (i < s.size()) {
    char c = s[i];
    if (c == '\n') {
      ++line, ++i;
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (s.compare(i, 2, "//") == 0) {
      while (i < s.size() && s[i] != '\n') ++i;
    } else if (s.compare(i, 2, "/*") == 0) {
      size_t end = s.find("*/", i + 2);
      // A comment that is never closed runs to the end of the text.
      end = end == std::string::npos ? s.size() : end + 2;
      line += static_cast<int>(std::count(s.begin() + i, s.begin() + end, '\n'));
      i = end;
    } else if (c == 'R' && i + 1 < s.size() && s[i + 1] == '"' && (i == 0 || !isIdent(s[i - 1]))) {
      // Raw string R"delim( ... )delim".
      size_t open = s.find('(', i + 2);
      // Without an opening bracket or, below, the closing sequence, reading stops and the tokens
      // found so far are returned.
      if (open == std::string::npos) break;
      // The delimiter is whatever stands between the quote and the bracket: R"x(a)x" is closed by
      // )x", so a plain )" inside the text does not end it.
      std::string close = ")" + s.substr(i + 2, open - i - 2) + "\"";
      size_t end = s.find(close, open + 1);
      if (end == std::string::npos) break;
      std::string text = s.substr(open + 1, end - open - 1);
      out.push_back({Tok::String, text, line});
      line += static_cast<int>(std::count(text.begin(), text.end(), '\n'));
      i = end + close.size();
    } else if (c == '\'' && i > 0 && std::isalnum(static_cast<unsigned char>(s[i - 1]))) {
      // In 1'000 the quote follows a digit and is dropped, leaving the numbers 1 and 000. Taken as
      // an opening quote, it would swallow the rest of the line, along with any asset name there.
      ++i;  // digit separator, 1'000
    } else if (c == '"' || c == '\'') {
      std::string text;
      size_t j = i + 1;
      for (; j < s.size() && s[j] != c && s[j] != '\n'; ++j) {
        if (s[j] == '\\' && j + 1 < s.size()) {
          // Stepping onto the escaped character here keeps \" from ending the literal.
          char e = s[++j];
          // Quotes and backslashes lose their escape; any other escape is kept as written, so \n
          // stays a backslash and an n.
          text += (e == '"' || e == '\\' || e == '\'') ? std::string(1, e) : std::string("\\") + e;
        } else {
          text += s[j];
        }
      }
      // A character literal is read to its end but not stored. It has to be read, or the quote in
      // '"' would open a string.
      if (c == '"') {
        // Adjacent literals are one literal.
        if (!out.empty() && out.back().type == Tok::String)
          out.back().text += text;
        else
          out.push_back({Tok::String, text, line});
      }
      i = j + 1;
    } else if (isIdent(c)) {
      size_t j = i;
      while (j < s.size() && isIdent(s[j])) ++j;
      std::string word = s.substr(i, j - i);
      // An encoding prefix (u8"..", L"..") belongs to the literal that follows.
      if (j < s.size() && s[j] == '"' && (word == "u8" || word == "L" || word == "u" || word == "U")) {
        // Leaves i on the quote, so the next turn reads the literal and can still join it to one
        // just before it.
        i = j;
        continue;
      }
      // A dot is not part of a word, so 0.25f becomes the three tokens 0, . and 25f.
      out.push_back({std::isdigit(static_cast<unsigned char>(word[0])) ? Tok::Number : Tok::Ident, word, line});
      i = j;
    } else {
      // Keeping -> whole stops its > from being counted as a closing template bracket in
      // findStructs; :: is what qualified names are put together from.
      if (s.compare(i, 2, "::") == 0 || s.compare(i, 2, "->") == 0) {
        out.push_back({Tok::Punct, s.substr(i, 2), line});
        i += 2;
      } else {
        out.push_back({Tok::Punct, std::string(1, c), line});
        ++i;
      }
    }
  }
  return out;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The word must be given in lower case, as the text it is looked for in already is.
bool has(const std::string& lowered, const char* word) { return lowered.find(word) != std::string::npos; }

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool isAssetFileName(const std::string& literal) {
  static const char* const kExtensions[] = {".png", ".mp3", ".m4a", ".plist", ".json", ".atlas", ".ttf"};
  const std::string l = lower(literal);
  // The length test rejects a bare extension, as in name + ".mp3". Case does not matter, so
  // "BIG.PNG" counts.
  for (const char* ext : kExtensions)
    if (endsWith(l, ext) && l.size() > std::char_traits<char>::length(ext)) return true;
  return false;
}

bool opens(const Token& t) { return t.type == Tok::Punct && (t.text == "(" || t.text == "[" || t.text == "{"); }
bool closes(const Token& t) { return t.type == Tok::Punct && (t.text == ")" || t.text == "]" || t.text == "}"); }

// Index of the bracket closing the one at `open` (toks.size() when unbalanced).
size_t matching(const std::vector<Token>& toks, size_t open) {
  // All three kinds of bracket share one depth: in f(a[1]), starting at the round bracket, it goes
  // 1, 2, 1, 0. Angle brackets are not counted.
  int depth = 0;
  for (size_t k = open; k < toks.size(); ++k) {
    if (opens(toks[k])) ++depth;
    if (closes(toks[k]) && --depth == 0) return k;
  }
  return toks.size();
}

// The top-level elements between the bracket at `open` and its match, each as
// the literal token when the element is one string literal, else nullptr. Also
// the start of each element, for nested rows.
struct Elements {
  // These point into the token vector, which must stay alive and unchanged while they are used.
  // Entry k here and in starts belong to the same element.
  std::vector<const Token*> literals;
  std::vector<size_t> starts;
};
Elements elements(const std::vector<Token>& toks, size_t open) {
  Elements out;
  const size_t close = matching(toks, open);
  size_t start = open + 1;
  int depth = 0;
  for (size_t k = open + 1; k <= close && k < toks.size(); ++k) {
    if (opens(toks[k])) ++depth;
    if (k == close || (depth == 0 && toks[k].text == ",")) {
      // Nothing is added for an empty element, so () yields no elements and a trailing comma no
      // extra one.
      if (k > start) {
        // The literal must be the whole element: in ("Conductor", "idle_stand", true) the first
        // two give tokens and the third nullptr, as would "a" + name.
        out.literals.push_back(k == start + 1 && toks[start].type == Tok::String ? &toks[start] : nullptr);
        out.starts.push_back(start);
      }
      start = k + 1;
    }
    if (closes(toks[k])) --depth;
  }
  return out;
}

// Struct name -> its data members in order (what aggregate rows list).
using Structs = std::map<std::string, std::vector<std::string>>;

void findStructs(const std::vector<Token>& toks, Structs& structs) {
  for (size_t i = 0; i + 2 < toks.size(); ++i) {
    if (toks[i].type != Tok::Ident || (toks[i].text != "struct" && toks[i].text != "class")) continue;
    // Only a name followed directly by a brace is taken, so a struct with a base class is not
    // recorded. Nested structs are, under their own bare names, as the outer loop goes on through
    // the body.
    if (toks[i + 1].type != Tok::Ident || toks[i + 2].text != "{") continue;
    std::vector<std::string> members;
    const size_t close = matching(toks, i + 2);
    // Member declarations end at ';' at depth 0; a '(' at depth 0 makes it a
    // function, "static" a member no row lists.
    size_t k = i + 3;
    while (k < close) {
      std::vector<std::string> names;
      bool function = false, isStatic = false;
      // Commas inside template arguments must not end a member name: without this count,
      // std::map<Key, int> m would list Key as a member.
      int angle = 0;
      for (; k < close && toks[k].text != ";"; ++k) {
        const Token& t = toks[k];
        // Aliases, friends and enums share this flag, since they too take no place in an aggregate
        // row.
        if (t.text == "static" || t.text == "using" || t.text == "friend" || t.text == "enum") isStatic = true;
        if (t.text == "<") ++angle;
        if (t.text == ">") --angle;
        if (t.text == "(") function = true;
        if (opens(t)) {
          if (t.text == "{" && toks[k - 1].type == Tok::Ident && !function) names.push_back(toks[k - 1].text);
          if (t.text == "[" && toks[k - 1].type == Tok::Ident) names.push_back(toks[k - 1].text);
          // Jumps over the bracket's contents, so that commas and semicolons in an initialiser or
          // a body are not read as the struct's own.
          k = matching(toks, k);
          if (t.text == "{" && function) break;  // an inline body ends the member, no ';'
          continue;
        }
        // In float x, y = 0; the comma yields x and the equals sign y. A last name without an
        // initialiser is picked up at the semicolon after the loop.
        if (angle == 0 && (t.text == "," || t.text == "=") && toks[k - 1].type == Tok::Ident)
          names.push_back(toks[k - 1].text);
      }
      if (k < close && toks[k].text == ";" && toks[k - 1].type == Tok::Ident) names.push_back(toks[k - 1].text);
      if (!function && !isStatic)
        for (const std::string& n : names)
          if (std::find(members.begin(), members.end(), n) == members.end()) members.push_back(n);
      ++k;
    }
    // The key is the bare name, so a later struct of the same name replaces the earlier one.
    structs[toks[i + 1].text] = members;
  }
}

void addUse(std::vector<AssetUse>& uses, Use kind, const Token& t, const std::string& skeleton = "") {
  if (!t.text.empty()) uses.push_back({kind, t.text, skeleton, t.line});
}

// One row of a table of `columns`: skeleton, font and animation columns.
void scanRow(const std::vector<Token>& toks, size_t open, const std::vector<std::string>& columns,
             std::vector<AssetUse>& uses) {
  // Element c of the row belongs to member c. A row may leave out trailing members, as the loops
  // stop at the shorter of the two.
  const Elements row = elements(toks, open);
  std::string skeleton;
  for (size_t c = 0; c < row.literals.size() && c < columns.size(); ++c) {
    const Token* lit = row.literals[c];
    const std::string col = lower(columns[c]);
    // File names are skipped because scanTokens reports them wherever they stand.
    if (!lit || isAssetFileName(lit->text)) continue;
    const bool skeletonColumn = has(col, "skeleton") || has(col, "character");
    const bool fileColumn = has(col, "file") || has(col, "picture") || has(col, "image") || has(col, "asset");
    // A file column may also hold a skeleton's name: with the columns file and animation,
    // {"cap_driver", "happy_bus_runtime", 0} gives the skeleton cap_driver and its animation
    // happy_bus_runtime.
    if ((skeletonColumn || fileColumn) && !has(col, "anim")) {
      addUse(uses, Use::Skeleton, *lit);
      skeleton = lit->text;
    } else if (has(col, "font")) {
      addUse(uses, Use::Font, *lit);
    }
  }
  // A second pass lets the animation column stand before the skeleton column. A row without a
  // skeleton reports no animation.
  for (size_t c = 0; c < row.literals.size() && c < columns.size(); ++c)
    if (row.literals[c] && has(lower(columns[c]), "anim") && !skeleton.empty())
      addUse(uses, Use::Animation, *row.literals[c], skeleton);
}

// Every token is tried as the start of each pattern, so calls nested in another call's arguments
// are found when the loop reaches their names.
std::vector<AssetUse> scanTokens(const std::vector<Token>& toks, const Structs& structs) {
  std::vector<AssetUse> uses;
  for (size_t i = 0; i < toks.size(); ++i) {
    const Token& t = toks[i];
    if (t.type == Tok::String && isAssetFileName(t.text))
      addUse(uses, t.text.find('%') != std::string::npos ? Use::Family : Use::File, t);
    if (t.type != Tok::Ident || i + 1 >= toks.size()) continue;
    const std::string fn = lower(t.text);

    // A literal given to a name holding "font" or "skeleton": kFont = "Felt", kFont{"Felt"}.
    if (has(fn, "font") || has(fn, "skeleton")) {
      // toks.size() stands for no match and makes the next test fail.
      size_t v = toks[i + 1].text == "=" || toks[i + 1].text == "{" ? i + 2 : toks.size();
      if (v < toks.size() && toks[v].type == Tok::String && !isAssetFileName(toks[v].text) && v + 1 < toks.size() &&
          (toks[v + 1].text == ";" || toks[v + 1].text == "}" || toks[v + 1].text == ","))
        addUse(uses, has(fn, "font") ? Use::Font : Use::Skeleton, toks[v]);
    }

    // A table of a known struct: Name var[...] = { {row}, ... } or std::array<Name, N> var = {{ ... }}.
    auto table = structs.find(t.text);
    if (table != structs.end() && !table->second.empty()) {
      size_t k = i + 1;
      // In std::array<Line, 2> kLines the struct's name is followed by a comma, so the variable's
      // name comes after the closing angle bracket.
      if (toks[k].text == ",") {  // std::array<Name, N>
        while (k < toks.size() && toks[k].text != ">") ++k;
        ++k;
      }
      if (k + 1 < toks.size() && toks[k].type == Tok::Ident) {
        ++k;
        if (toks[k].text == "[") k = matching(toks, k) + 1;
        if (k < toks.size() && toks[k].text == "=") ++k;
        if (k + 1 < toks.size() && toks[k].text == "{") {
          size_t list = k;
          // In kLines = {{{...}, {...}}} the second brace closes right before the first, so the
          // rows lie one level deeper. In kRows = {{...}, {...}} it closes after the first row,
          // and the outer list is used.
          if (toks[k + 1].text == "{" && matching(toks, k + 1) + 1 == matching(toks, k)) list = k + 1;  // {{ ... }}
          for (size_t start : elements(toks, list).starts)
            if (toks[start].text == "{") scanRow(toks, start, table->second, uses);
        }
      }
    }

    if (toks[i + 1].text != "(") continue;
    // The function's own name, and its name with the classes and namespaces before it.
    std::string qualified = fn;
    // Walks back over the scopes in front: eng::LabelTTF::create becomes "eng::labelttf::create".
    // Objects before -> or a dot are not included.
    for (size_t k = i; k >= 2 && toks[k - 1].text == "::" && toks[k - 2].type == Tok::Ident; k -= 2)
      qualified = lower(toks[k - 2].text) + "::" + qualified;
    const Elements args = elements(toks, i + 1);
    auto literalAt = [&args](size_t k) { return k < args.literals.size() ? args.literals[k] : nullptr; };
    // create alone is too common a name, so the class before it must match as well.
    const bool labelCreate = fn == "create" && has(qualified, "labelttf::create");
    if (labelCreate || fn == "initwithstring") {
      if (const Token* font = literalAt(1)) addUse(uses, Use::Font, *font);
    } else if (fn == "setfontname") {
      if (const Token* font = literalAt(0)) addUse(uses, Use::Font, *font);
    } else if (has(fn, "animation")) {
      // Takes the first literal, which need not be the first argument: setAnimation(1, "Idle",
      // true) has a number before it. The test was on the function's own name, so
      // Animation::createWithFrames does not come here.
      for (const Token* a : args.literals)
        if (a) {
          if (!isAssetFileName(a->text)) addUse(uses, Use::Animation, *a);
          break;
        }
    } else if ((has(qualified, "skeleton") || has(qualified, "character")) && !has(fn, "anim")) {
      // Other arguments are dropped, so addCharacter(this, "boy_2", ...) has boy_2 as its first
      // literal.
      std::vector<const Token*> literals;
      for (const Token* a : args.literals)
        if (a) literals.push_back(a);
      // createWithFile("bus.json", "bus.atlas") ends here, both names having their own use as
      // files.
      if (!literals.empty() && !isAssetFileName(literals[0]->text)) {
        addUse(uses, Use::Skeleton, *literals[0]);
        if (literals.size() > 1) addUse(uses, Use::Animation, *literals[1], literals[0]->text);
      }
    }
  }
  return uses;
}

}  // namespace

const char* useName(Use u) {
  switch (u) {
    case Use::File:
      return "file";
    case Use::Family:
      return "family";
    case Use::Skeleton:
      return "skeleton";
    case Use::Font:
      return "font";
    case Use::Animation:
      return "animation";
  }
  return "?";
}

// Only structs declared in this same text are known, unlike in scanTree.
std::vector<AssetUse> scanSource(const std::string& code) {
  const std::vector<Token> toks = tokenize(code);
  Structs structs;
  findStructs(toks, structs);
  return scanTokens(toks, structs);
}

std::vector<Found> scanTree(const std::string& root, const std::vector<std::string>& dirs) {
  namespace fs = std::filesystem;
  // The tokens of all files are kept, because both passes below need them.
  std::vector<std::pair<std::string, std::vector<Token>>> files;
  for (const std::string& dir : dirs) {
    std::error_code ec;
    // With an error code, a missing directory gives false where it would otherwise throw.
    if (!fs::is_directory(fs::path(root) / dir, ec)) continue;
    std::vector<fs::path> paths;
    for (const auto& e : fs::recursive_directory_iterator(fs::path(root) / dir, ec)) {
      const std::string ext = e.path().extension().string();
      if (e.is_regular_file() && (ext == ".cpp" || ext == ".cc" || ext == ".h" || ext == ".hpp"))
        paths.push_back(e.path());
    }
    // Directory iteration has no set order; sorting makes the results, and which of two structs of
    // one name wins, the same on each run.
    std::sort(paths.begin(), paths.end());
    for (const fs::path& p : paths) {
      std::ifstream in(p, std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      files.emplace_back(fs::relative(p, root).string(), tokenize(ss.str()));
    }
  }
  Structs structs;
  // Has to finish over all files before the next loop, since a table's struct may come from a file
  // later in the list.
  for (const auto& [name, toks] : files) findStructs(toks, structs);
  std::vector<Found> found;
  for (const auto& [name, toks] : files)
    for (const AssetUse& u : scanTokens(toks, structs)) found.push_back({u, name});
  return found;
}

}  // namespace scan
