#include "engine/formats/plist.h"

#include <tinyxml2.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/core/log.h"

namespace eng::plist {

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
  if (end == text) return std::nullopt;
  while (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n') ++end;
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

  Value read(const tinyxml2::XMLElement* e) {
    const char* name = e->Name();
    Value out;
    if (!std::strcmp(name, "dict")) {
      out.v = readDict(e);
    } else if (!std::strcmp(name, "array")) {
      auto arr = std::make_shared<Array>();
      for (auto* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) arr->push_back(read(c));
      out.v = arr;
    } else if (!std::strcmp(name, "string") || !std::strcmp(name, "date")) {
      const char* t = e->GetText();
      out.v = std::string(t ? t : "");
    } else if (!std::strcmp(name, "real") || !std::strcmp(name, "integer")) {
      if (auto d = parseNumber(e->GetText())) {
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
      out.v = std::move(b64);
    } else {
      fault(std::string("unknown element <") + name + ">");
    }
    return out;
  }

  std::shared_ptr<Dict> readDict(const tinyxml2::XMLElement* e) {
    auto dict = std::make_shared<Dict>();
    for (auto* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
      if (std::strcmp(c->Name(), "key") != 0) {
        fault(std::string("<") + c->Name() + "> where a <key> belongs");
        continue;
      }
      const char* k = c->GetText();
      std::string key = k ? k : "";
      auto* valueElem = c->NextSiblingElement();
      if (!valueElem || !std::strcmp(valueElem->Name(), "key")) {
        fault("key \"" + key + "\" has no value");
        continue;
      }
      (*dict)[key] = read(valueElem);  // a repeated key keeps its last value
      c = valueElem;
    }
    return dict;
  }
};

}  // namespace

std::optional<Dict> parseDict(const std::string& xml, const std::string& what) {
  tinyxml2::XMLDocument doc;
  if (doc.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS) {
    logWarn("plist %s: bad XML at line %d: %s", what.c_str(), doc.ErrorLineNum(), doc.ErrorName());
    return std::nullopt;
  }
  const tinyxml2::XMLElement* root = doc.RootElement();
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
  return std::move(*dict);
}

double getNumber(const Dict& d, const std::string& key, double def) {
  auto it = d.find(key);
  if (it == d.end()) return def;
  if (auto p = std::get_if<double>(&it->second.v)) return *p;
  if (auto s = std::get_if<std::string>(&it->second.v)) return parseNumber(s->c_str()).value_or(def);
  return def;
}

std::string getString(const Dict& d, const std::string& key, const std::string& def) {
  auto it = d.find(key);
  if (it == d.end()) return def;
  auto s = std::get_if<std::string>(&it->second.v);
  return s ? *s : def;
}

bool getBool(const Dict& d, const std::string& key, bool def) {
  auto it = d.find(key);
  if (it == d.end()) return def;
  auto b = std::get_if<bool>(&it->second.v);
  return b ? *b : def;
}

}  // namespace eng::plist
