// Masking by a clipping attachment's polygon: the polygon is cut into
// triangles once when the mask starts, and every triangle drawn while it is
// active is cut to the parts inside (texture coordinates follow the cut).
#pragma once

#include <cstdint>
#include <vector>

namespace eng::spine {

class SkeletonClipper {
 public:
  // Starts masking with a simple polygon of x, y pairs (either winding).
  // False, and no mask, when it has fewer than 3 points or no area.
  bool begin(const float* polygon, int vertexCount);
  void end() { pieces_.clear(); }
  bool active() const { return !pieces_.empty(); }

  // Cuts triangles (xy and uv pairs per vertex, 3 indices per triangle) to
  // the mask. Output replaces the contents of the out vectors.
  void clip(const float* xy, const float* uv, int vertexCount, const uint16_t* indices, int indexCount,
            std::vector<float>& outXY, std::vector<float>& outUV, std::vector<uint16_t>& outIndices) const;

  // The mask's triangles, counter-clockwise, 6 numbers each.
  const std::vector<float>& pieces() const { return pieces_; }

 private:
  std::vector<float> pieces_;
};

}  // namespace eng::spine
