// Finds the asset names the game's code uses:
// - files: string literals that end in an asset file extension; a "%d" among
//   them makes a family pattern;
// - skeletons: the first literal argument of a call whose qualified name holds
//   "Skeleton" or "Character" (SkeletonAnimation::createWithName,
//   createCharacter), unless the function's own name holds "Anim";
// - fonts: LabelTTF::create's and initWithString's second argument,
//   setFontName's first;
// - animations: the first literal argument (not a file name) of a call whose
//   own name holds "Animation" (setAnimation, addAnimation, queueAnimation),
//   and the literal after the skeleton name in a Skeleton/Character call.
// Screens are written as tables of rows, so rows of arrays of a struct count
// too: a column named like *skeleton* or *character* holds skeleton names, a
// *file*/*picture*/*image*/*asset* column's literals without an extension are
// skeleton names (every other asset has one), *font* columns hold fonts and
// *anim* columns animations of the row's skeleton. A literal given to a
// variable or member named like *font* or *skeleton* ("kLabelFont = ...")
// counts as well.
#pragma once

#include <string>
#include <vector>

namespace scan {

enum class Use { File, Family, Skeleton, Font, Animation };

struct AssetUse {
  Use kind;
  std::string name;
  std::string skeleton = {};  // for an animation: the skeleton it is played on, when known
  int line = 0;
  bool operator==(const AssetUse& o) const { return kind == o.kind && name == o.name && skeleton == o.skeleton; }
};

std::vector<AssetUse> scanSource(const std::string& code);

struct Found {
  AssetUse use;
  std::string file;  // relative to the scanned root
};
// Every .cpp/.cc/.h/.hpp file below root/dir for each dir (missing dirs are
// skipped). Struct tables are matched across the files of the scan.
std::vector<Found> scanTree(const std::string& root, const std::vector<std::string>& dirs);

const char* useName(Use u);

}  // namespace scan
