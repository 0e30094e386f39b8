// Placeholder particle descriptions: XML property lists in the usual particle
// designer layout, in three styles (burst, rain, stars). The texture is either
// embedded (base64 of a gzip-compressed PNG) or a picture of the pack named
// by textureFileName.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assets/generator/manifest.h"

namespace assets {

const std::vector<std::string>& particleStyles();

// The plist text of a particles row; `error` is set for an unknown style.
std::string particlePlist(const Row& row, std::string& error);

// Texture name written into the plist: the texture= picture, or for an
// embedded texture a name that is not in the pack ("<stem>_texture.png").
std::string particleTextureName(const Row& row);

std::vector<uint8_t> gzipBytes(const std::vector<uint8_t>& data);
std::string base64(const std::vector<uint8_t>& data);

}  // namespace assets
