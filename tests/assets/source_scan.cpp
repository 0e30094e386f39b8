#include "source_scan.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace scan {

namespace {

// --- A small C++ tokenizer: identifiers, string literals, punctuation ------------

enum class Tok { Ident, String, Punct };

struct Token {
  Tok type;
  std::string text;  // a literal's contents, escapes resolved for \" and \\ only
  int line;
};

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
      end = end == std::string::npos ? s.size() : end + 2;
      line += static_cast<int>(std::count(s.begin() + i, s.begin() + end, '\n'));
      i = end;
    } else if (c == 'R' && i + 1 < s.size() && s[i + 1] == '"' && (i == 0 || !isIdent(s[i - 1]))) {
      // Raw string R"delim( ... )delim".
      size_t open = s.find('(', i + 2);
      if (open == std::string::npos) break;
      std::string close = ")" + s.substr(i + 2, open - i - 2) + "\"";
      size_t end = s.find(close, open + 1);
      if (end == std::string::npos) break;
      std::string text = s.substr(open + 1, end - open - 1);
      out.push_back({Tok::String, text, line});
      line += static_cast<int>(std::count(text.begin(), text.end(), '\n'));
      i = end + close.size();
    } else if (c == '\'' && i > 0 && std::isalnum(static_cast<unsigned char>(s[i - 1]))) {
      ++i;  // digit separator, 1'000
    } else if (c == '"' || c == '\'') {
      std::string text;
      size_t j = i + 1;
      for (; j < s.size() && s[j] != c && s[j] != '\n'; ++j) {
        if (s[j] == '\\' && j + 1 < s.size()) {
          char e = s[++j];
          text += (e == '"' || e == '\\' || e == '\'') ? std::string(1, e) : std::string("\\") + e;
        } else {
          text += s[j];
        }
      }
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
        i = j;
        continue;
      }
      out.push_back({Tok::Ident, word, line});
      i = j;
    } else {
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

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool isAssetFileName(const std::string& literal) {
  static const char* const kExtensions[] = {".png", ".mp3", ".m4a", ".plist", ".json", ".atlas", ".ttf"};
  const std::string l = lower(literal);
  for (const char* ext : kExtensions)
    if (endsWith(l, ext) && l.size() > std::char_traits<char>::length(ext)) return true;
  return false;
}

// The top-level arguments of the call whose '(' is at `open`: for each, the
// literal's text when the argument is one string literal, else nullptr.
std::vector<const Token*> literalArguments(const std::vector<Token>& toks, size_t open) {
  std::vector<const Token*> args;
  int depth = 0;
  size_t argStart = open + 1;
  for (size_t k = open; k < toks.size(); ++k) {
    const std::string& t = toks[k].text;
    if (toks[k].type != Tok::Punct) continue;
    if (t == "(" || t == "[" || t == "{") {
      ++depth;
    } else if (t == ")" || t == "]" || t == "}" || (t == "," && depth == 1)) {
      if (depth == 1) {
        bool single = k == argStart + 1 && toks[argStart].type == Tok::String;
        args.push_back(single ? &toks[argStart] : nullptr);
        argStart = k + 1;
      }
      if (t != ",") --depth;
      if (depth == 0) break;
    }
  }
  return args;
}

}  // namespace

const char* useName(Use u) {
  switch (u) {
    case Use::File: return "file";
    case Use::Family: return "family";
    case Use::Skeleton: return "skeleton";
    case Use::Font: return "font";
  }
  return "?";
}

std::vector<AssetUse> scanSource(const std::string& code) {
  const std::vector<Token> toks = tokenize(code);
  std::vector<AssetUse> uses;
  for (size_t i = 0; i < toks.size(); ++i) {
    const Token& t = toks[i];
    if (t.type == Tok::String && isAssetFileName(t.text))
      uses.push_back({t.text.find('%') != std::string::npos ? Use::Family : Use::File, t.text, t.line});
    if (t.type != Tok::Ident || i + 1 >= toks.size() || toks[i + 1].text != "(") continue;

    // The function's own name, and its name with the classes and namespaces before it.
    const std::string fn = lower(t.text);
    std::string qualified = fn;
    for (size_t k = i; k >= 2 && toks[k - 1].text == "::" && toks[k - 2].type == Tok::Ident; k -= 2)
      qualified = lower(toks[k - 2].text) + "::" + qualified;
    const bool labelCreate = fn == "create" && i >= 2 && toks[i - 1].text == "::" && toks[i - 2].text == "LabelTTF";
    auto args = literalArguments(toks, i + 1);
    auto literalAt = [&args](size_t k) { return k < args.size() ? args[k] : nullptr; };
    if (labelCreate || fn == "initwithstring") {
      if (const Token* font = literalAt(1)) uses.push_back({Use::Font, font->text, font->line});
    } else if (fn == "setfontname") {
      if (const Token* font = literalAt(0)) uses.push_back({Use::Font, font->text, font->line});
    } else if ((qualified.find("skeleton") != std::string::npos || qualified.find("character") != std::string::npos) &&
               fn.find("anim") == std::string::npos) {
      for (const Token* a : args) {
        if (!a) continue;
        if (!isAssetFileName(a->text)) uses.push_back({Use::Skeleton, a->text, a->line});
        break;
      }
    }
  }
  return uses;
}

std::vector<Found> scanTree(const std::string& root, const std::vector<std::string>& dirs) {
  namespace fs = std::filesystem;
  std::vector<Found> found;
  for (const std::string& dir : dirs) {
    std::error_code ec;
    if (!fs::is_directory(fs::path(root) / dir, ec)) continue;
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(fs::path(root) / dir, ec)) {
      const std::string ext = e.path().extension().string();
      if (e.is_regular_file() && (ext == ".cpp" || ext == ".cc" || ext == ".h" || ext == ".hpp")) files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& p : files) {
      std::ifstream in(p, std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      for (const AssetUse& u : scanSource(ss.str())) found.push_back({u, fs::relative(p, root).string()});
    }
  }
  return found;
}

}  // namespace scan
