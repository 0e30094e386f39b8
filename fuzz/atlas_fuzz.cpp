// Atlas text from arbitrary bytes: parse, then look up every region read.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/core/log.h"
#include "engine/skeleton/atlas.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  // The static initialiser turns stderr logging off once, on the first input.
  static const bool quiet = (eng::setLogToStderr(false), true);
  (void)quiet;
  eng::spine::Atlas atlas;
  atlas.parse(std::string_view(reinterpret_cast<const char*>(bytes), size), "fuzz.atlas", nullptr);
  for (const eng::spine::AtlasRegion& r : atlas.regions()) {
    const eng::spine::AtlasRegion* found = atlas.findRegion(r.name);
    // With duplicate names the lookup may give a region other than r, so the found one's page
    // index is checked, before pageOf receives it.
    if (!found || found->page < 0 || found->page >= static_cast<int>(atlas.pages().size())) __builtin_trap();
    (void)atlas.pageOf(*found);
  }
  return 0;
}
