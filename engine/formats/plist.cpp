/*
 * Reads an XML property list into nested Dict and Array values. parseDict first scans the raw text
 * against the size limits, then lets tinyxml2 build the tree, and finally has a Reader convert it
 * recursively. Limits, bad XML or a wrong root refuse the whole document, while faults inside the
 * root dict are counted and logged once, and the rest is kept. The typed getters turn missing or
 * mismatched values into the caller's default.
 */
#include "engine/formats/plist.h"

#include <tinyxml2.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "engine/core/log.h"

namespace eng::plist {

// Null when the value is of another type. Copies of a Value share one Dict, and the pointer stays
// good only while one of them holds it.
const Dict* Value::dict() const {
  auto p = std::get_if<std::shared_ptr<Dict>>(&v);
  return p ? p->get() : nullptr;
}

const Array* Value::array() const {
  auto p = std::get_if<std::shared_ptr<Array>>(&v);
  return p ? p->get() : nullptr;
}

namespace {

// A whole text as a finite number ("  12.5 " yes, "12x", "nan", "" no).
std::optional<double> parseNumber(const char* text) {
  if (!text) return std::nullopt;
  char* end = nullptr;
  double d = std::strtod(text, &end);
  // strtod skips leading blanks itself and leaves end at the start when it found no number.
  if (end == text) return std::nullopt;
  while (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n') ++end;
  // An overflow such as "1e400" becomes infinity and is refused along with "inf" and "nan".
  if (*end != '\0' || !std::isfinite(d)) return std::nullopt;
  return d;
}

// Collects malformed entries so a bad file gives one log line, not hundreds.
struct Reader {
  int faults = 0;
  std::string firstFault;

  void fault(const std::string& msg) {
    if (faults++ == 0) firstFault = msg;
  }

  // A faulty element still returns a Value, left empty, so the getters answer with their default.
  // The recursion goes as deep as the elements nest, which passedLimit has checked beforehand.
  Value read(const tinyxml2::XMLElement* e) {
    const char* name = e->Name();
    Value out;
    if (!std::strcmp(name, "dict")) {
      out.v = readDict(e);
    } else if (!std::strcmp(name, "array")) {
      auto arr = std::make_shared<Array>();
      // Faulty elements are pushed as empty values too, so those after them keep their index.
      for (auto* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) arr->push_back(read(c));
      out.v = arr;
    } else if (!std::strcmp(name, "string") || !std::strcmp(name, "date")) {
      const char* t = e->GetText();
      out.v = std::string(t ? t : "");
    } else if (!std::strcmp(name, "real") || !std::strcmp(name, "integer")) {
      if (auto d = parseNumber(e->GetText())) {
        // Integers are held as double as well, so they are exact only up to 2^53.
        out.v = *d;
      } else {
        fault(std::string("<") + name + "> is not a finite number");
      }
    } else if (!std::strcmp(name, "true") || !std::strcmp(name, "false")) {
      out.v = name[0] == 't';
    } else if (!std::strcmp(name, "data")) {
      std::string b64;
      for (const char* t = e->GetText(); t && *t; ++t)
        if (!std::isspace(static_cast<unsigned char>(*t))) b64 += *t;
      // Stored as a string, so isString is true for it and getString returns it.
      out.v = std::move(b64);
    } else {
      fault("unknown element <" + shownText(name) + ">");
    }
    return out;
  }

  std::shared_ptr<Dict> readDict(const tinyxml2::XMLElement* e) {
    auto dict = std::make_shared<Dict>();
    for (auto* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
      // Only the stray element is passed over; reading goes on with its next sibling.
      if (std::strcmp(c->Name(), "key") != 0) {
        fault("<" + shownText(c->Name()) + "> where a <key> belongs");
        continue;
      }
      const char* k = c->GetText();
      std::string key = k ? k : "";
      auto* valueElem = c->NextSiblingElement();
      // In <key>a</key><key>b</key><true/>, a is reported and dropped. The loop then steps to b,
      // which still gets its value.
      if (!valueElem || !std::strcmp(valueElem->Name(), "key")) {
        fault("key \"" + shownText(key) + "\" has no value");
        continue;
      }
      (*dict)[key] = read(valueElem);  // a repeated key keeps its last value
      // Move onto the value, so the loop's own step reaches the next key instead of reporting the
      // value as stray.
      c = valueElem;
    }
    return dict;
  }
};

// The one shared copy: a change through setLimitsForTesting applies to the next parseDict.
Limits& limitsInForce() {
  static Limits l;
  return l;
}

// Walks the tags once, without building anything, and names the first limit
// the document passes ("" when none): the parser then never sees a document
// that would cost more than the limits allow.
std::string passedLimit(std::string_view xml, const Limits& l) {
  // For <array><dict><key>a</key><real>1</real></dict></array> the scan counts 4 elements, 1 key,
  // 1 array value and 3 levels. Reaching a limit exactly is allowed.
  size_t keys = 0, items = 0, elements = 0;
  std::vector<bool> open;  // per open element: is it an <array>?
  auto skipPast = [&](size_t from, std::string_view end) {
    size_t at = xml.find(end, from);
    // An unclosed construct skips to the end of the text, which ends the scan.
    return at == std::string_view::npos ? xml.size() : at + end.size();
  };
  size_t i = 0;
  while ((i = xml.find('<', i)) != std::string_view::npos) {
    std::string_view rest = xml.substr(i);
    if (rest.starts_with("<!--")) {
      i = skipPast(i + 4, "-->");
    } else if (rest.starts_with("<![CDATA[")) {
      i = skipPast(i + 9, "]]>");
    } else if (rest.starts_with("<?")) {
      i = skipPast(i + 2, "?>");
    } else if (rest.starts_with("<!")) {
      i = skipPast(i + 2, ">");
    } else if (rest.starts_with("</")) {
      // A closing tag's name is not compared with the open one; judging whether the XML is well
      // formed is left to the parser.
      if (!open.empty()) open.pop_back();
      i = skipPast(i + 2, ">");
    } else {
      size_t nameEnd = i + 1;
      while (nameEnd < xml.size() && !std::strchr(" \t\r\n/>", xml[nameEnd])) ++nameEnd;
      std::string_view name = xml.substr(i + 1, nameEnd - i - 1);
      // The end of the tag, past quoted attribute values.
      size_t end = nameEnd;
      // Holds the quote character that is open, so the '>' in <a b=">"> does not end the tag.
      char quote = 0;
      for (; end < xml.size(); ++end) {
        char c = xml[end];
        if (quote) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '>') {
          break;
        }
      }
      bool selfClosing = end < xml.size() && xml[end - 1] == '/';
      if (++elements > l.elements) return "more than " + std::to_string(l.elements) + " elements";
      // Only direct children of an array count here, since open.back() describes the innermost
      // open element.
      if (!open.empty() && open.back() && ++items > l.arrayItems)
        return "more than " + std::to_string(l.arrayItems) + " array values";
      if (name == "key" && ++keys > l.keys) return "more than " + std::to_string(l.keys) + " keys";
      // The element itself adds a level, even when it closes itself and is never pushed.
      if (open.size() + 1 > l.depth) return "more than " + std::to_string(l.depth) + " levels of nesting";
      if (!selfClosing) open.push_back(name == "array");
      i = end;
    }
  }
  return {};
}

}  // namespace

const Limits& limits() { return limitsInForce(); }
void setLimitsForTesting(const Limits& l) { limitsInForce() = l; }

std::optional<Dict> parseDict(const std::string& xml, const std::string& what) {
  // This must come before Parse, which builds the whole tree in memory.
  if (std::string passed = passedLimit(xml, limits()); !passed.empty()) {
    logWarn("plist %s: %s, the limit of a plist; not loaded", what.c_str(), passed.c_str());
    return std::nullopt;
  }
  tinyxml2::XMLDocument doc;
  if (doc.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS) {
    logWarn("plist %s: bad XML at line %d: %s", what.c_str(), doc.ErrorLineNum(), doc.ErrorName());
    return std::nullopt;
  }
  const tinyxml2::XMLElement* root = doc.RootElement();
  // The <plist> wrapper is optional, and only its first child element is read. An empty wrapper
  // leaves root null and is refused below.
  if (root && !std::strcmp(root->Name(), "plist")) root = root->FirstChildElement();
  if (!root || std::strcmp(root->Name(), "dict") != 0) {
    logWarn("plist %s: the root is not a dict", what.c_str());
    return std::nullopt;
  }
  Reader reader;
  auto dict = reader.readDict(root);
  if (reader.faults > 0)
    logWarn("plist %s: %d malformed entries skipped (first: %s)", what.c_str(), reader.faults,
            reader.firstFault.c_str());
  // The local pointer is the only owner, so the map can be moved out without copying the entries.
  return std::move(*dict);
}

double getNumber(const Dict& d, const std::string& key, double def) {
  auto it = d.find(key);
  if (it == d.end()) return def;
  if (auto p = std::get_if<double>(&it->second.v)) return *p;
  // A string "12.5" gives 12.5, while "12x" gives the default.
  if (auto s = std::get_if<std::string>(&it->second.v)) return parseNumber(s->c_str()).value_or(def);
  return def;
}

std::string getString(const Dict& d, const std::string& key, const std::string& def) {
  auto it = d.find(key);
  if (it == d.end()) return def;
  // Numbers are not turned into text, so <integer>5</integer> gives the default.
  auto s = std::get_if<std::string>(&it->second.v);
  return s ? *s : def;
}

bool getBool(const Dict& d, const std::string& key, bool def) {
  auto it = d.find(key);
  if (it == d.end()) return def;
  // Only <true/> and <false/> count; the number 1 or the string "true" gives the default.
  auto b = std::get_if<bool>(&it->second.v);
  return b ? *b : def;
}

}  // namespace eng::plist
