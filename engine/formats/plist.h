// XML property list reader (dict, array, key, string, real, integer, true,
// false, data). Wrong types are reported by the typed getters' defaults, never
// by a crash. A <data> value is kept as its base64 text (whitespace removed),
// the same as a base64 <string>, so readers decode both one way.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace eng::plist {

struct Value;
using Dict = std::map<std::string, Value>;
using Array = std::vector<Value>;

struct Value {
  std::variant<std::monostate, bool, double, std::string, std::shared_ptr<Dict>, std::shared_ptr<Array>> v;
  bool isNumber() const { return std::holds_alternative<double>(v); }
  bool isString() const { return std::holds_alternative<std::string>(v); }
  bool isBool() const { return std::holds_alternative<bool>(v); }
  const Dict* dict() const;
  const Array* array() const;
};

// Sizes past which a document is refused whole, before it is parsed, with one
// warning naming the limit. A particle description has about 70 keys.
struct Limits {
  size_t keys = 10'000;         // <key> elements in the whole document
  size_t arrayItems = 100'000;  // values inside <array> elements, all together
  size_t depth = 32;            // elements inside one another, <plist> included
  size_t elements = 250'000;    // elements of any kind
};
const Limits& limits();
// Tests lower the limits to reach them with small documents; {} restores them.
void setLimitsForTesting(const Limits& l);

// Parses a whole document; nullopt (with a log line naming `what`) on bad XML
// or when the root is not a dict.
std::optional<Dict> parseDict(const std::string& xml, const std::string& what);

// Typed lookups: `def` when missing or of another type. Numbers given as
// strings are accepted.
double getNumber(const Dict& d, const std::string& key, double def);
std::string getString(const Dict& d, const std::string& key, const std::string& def = "");
bool getBool(const Dict& d, const std::string& key, bool def);

}  // namespace eng::plist
