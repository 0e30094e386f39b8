// The asset manifest: one row per asset the game names, read by the pack
// generator and by the tests that hold the game's code and the pack to it.
//
// A row is a kind, the quoted file name exactly as the game spells it, and
// key=value attributes (values with blanks in double quotes):
//
//   picture "Cloud].png" size=160x90 shape=cloud colour=#ffffff label=Cloud
//
// A name holding "%d" is a family and needs n=FIRST..LAST; it expands to one
// row per number. In a family's values "%d" becomes the number, and a value
// holding ';' gives one entry per member ("3;2;1;GO").
#pragma once

#include <map>
#include <string>
#include <vector>

namespace assets {

enum class Kind { Picture, Sound, Voice, Particles, Skeleton, Font, Output };

const char* kindName(Kind k);

struct Row {
  Kind kind = Kind::Picture;
  std::string name;                 // exact file name (for a skeleton: the name N of N.json)
  std::string family;               // the "%d" pattern the row was expanded from, else ""
  int member = 0;                   // its number within the family
  int line = 0;                     // line in the manifest file
  std::string source = "manifest";  // that file's name
  int width = 0, height = 0;        // from size=WxH
  std::map<std::string, std::string> attrs;

  bool has(const std::string& key) const { return attrs.count(key) != 0; }
  std::string get(const std::string& key, const std::string& def = "") const;
  double number(const std::string& key, double def) const;
  // Comma-separated list value, entries trimmed.
  std::vector<std::string> list(const std::string& key) const;
  // Skeleton animations: "Name" or "Name:motion" entries of animations=.
  std::vector<std::pair<std::string, std::string>> animations() const;
  // The files this row puts in the pack (none for files the game writes).
  std::vector<std::string> files() const;
};

struct Family {
  std::string pattern;
  int first = 0, last = 0;
};

class Manifest {
 public:
  static Manifest parse(const std::string& text);
  // A file, or a folder whose *.txt files are read in name order as one.
  static Manifest load(const std::string& path);  // an error row when unreadable

  const std::vector<Row>& rows() const { return rows_; }
  const std::vector<Family>& families() const { return families_; }
  const std::vector<std::string>& errors() const { return errors_; }
  bool ok() const { return errors_.empty(); }

  const Row* find(const std::string& name) const;
  const Row* find(const std::string& name, Kind kind) const;
  // Members of the family with this exact pattern; empty when there is none.
  std::vector<std::string> expand(const std::string& pattern) const;

 private:
  void parseText(const std::string& text);
  void parseLine(const std::string& line, int lineNo);
  void checkUnique();
  void error(int lineNo, const std::string& what);
  std::string source_ = "manifest";
  std::vector<Row> rows_;
  std::vector<Family> families_;
  std::vector<std::string> errors_;
};

// snprintf of a one-number "%d" pattern ("%d", "%02d"); "" when the pattern
// holds anything else after a '%'.
std::string formatMember(const std::string& pattern, int n);

}  // namespace assets
