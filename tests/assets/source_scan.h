// Finds the asset names the game's code uses: string literals that end in an
// asset file extension (a "%d" among them makes a family pattern), the
// skeleton named by the first literal argument of a call whose qualified name
// holds "Skeleton" or "Character" (SkeletonAnimation::createWithName,
// addCharacter; not when the function's own name holds "Anim": those set
// animations), and
// the font named by LabelTTF::create's second argument, initWithString's
// second or setFontName's first.
#pragma once

#include <string>
#include <vector>

namespace scan {

enum class Use { File, Family, Skeleton, Font };

struct AssetUse {
  Use kind;
  std::string name;
  int line = 0;
  bool operator==(const AssetUse& o) const { return kind == o.kind && name == o.name; }
};

std::vector<AssetUse> scanSource(const std::string& code);

struct Found {
  AssetUse use;
  std::string file;  // relative to the scanned root
};
// Every .cpp/.cc/.h/.hpp file below root/dir for each dir (missing dirs are skipped).
std::vector<Found> scanTree(const std::string& root, const std::vector<std::string>& dirs);

const char* useName(Use u);

}  // namespace scan
