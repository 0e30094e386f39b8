/*
 * Cuts drawn triangles to a mask polygon. begin() splits the polygon into counter-clockwise
 * triangles kept in pieces_; clip() then trims each input triangle against each piece,
 * interpolates texture coordinates at the cuts and builds a new indexed list. With pieces_ empty,
 * clip() outputs nothing rather than passing the input through, so check active() first when
 * unmasked drawing is wanted.
 */
#include "engine/skeleton/clipping.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace eng::spine {

namespace {

// Twice the signed area of abc: positive when c lies left of the line from a to b, zero when it
// lies on it.
float cross(float ax, float ay, float bx, float by, float cx, float cy) {
  return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

// p inside or on triangle abc (counter-clockwise).
bool inTriangle(float px, float py, const float* a, const float* b, const float* c) {
  return cross(a[0], a[1], b[0], b[1], px, py) >= 0 && cross(b[0], b[1], c[0], c[1], px, py) >= 0 &&
         cross(c[0], c[1], a[0], a[1], px, py) >= 0;
}

struct Point {
  float x = 0, y = 0, u = 0, v = 0;
};

}  // namespace

bool SkeletonClipper::begin(const float* polygon, int n) {
  pieces_.clear();
  if (n < 3) return false;
  std::vector<int> ring(n);
  float area = 0;
  for (int i = 0; i < n; ++i) {
    ring[i] = i;
    int j = (i + 1) % n;
    area += polygon[2 * i] * polygon[2 * j + 1] - polygon[2 * j] * polygon[2 * i + 1];
  }
  // Written as a negated test so that a NaN area is turned away too. The ring is then put in
  // counter-clockwise order, which the convexity test below relies on.
  if (!(std::fabs(area) > 1e-6f)) return false;
  if (area < 0) std::reverse(ring.begin(), ring.end());
  // Ear cutting: a convex corner with no other corner inside its triangle.
  auto pt = [&](int i) { return &polygon[2 * ring[i]]; };
  int guard = 0;
  while (ring.size() > 3 && guard++ < 4 * n) {
    const int m = static_cast<int>(ring.size());
    bool cut = false;
    for (int i = 0; i < m && !cut; ++i) {
      const float *a = pt((i + m - 1) % m), *b = pt(i), *c = pt((i + 1) % m);
      // A reflex or flat corner cannot be an ear; cutting it would add area outside the polygon or
      // an empty triangle.
      if (cross(a[0], a[1], b[0], b[1], c[0], c[1]) <= 0) continue;
      bool empty = true;
      for (int k = 0; k < m && empty; ++k) {
        if (k == i || k == (i + 1) % m || k == (i + m - 1) % m) continue;
        empty = !inTriangle(pt(k)[0], pt(k)[1], a, b, c);
      }
      if (!empty) continue;
      pieces_.insert(pieces_.end(), {a[0], a[1], b[0], b[1], c[0], c[1]});
      ring.erase(ring.begin() + i);
      cut = true;
    }
    if (!cut) break;  // not a simple polygon: what is left is fanned below
  }
  for (size_t i = 1; i + 1 < ring.size(); ++i) {
    const float *a = pt(0), *b = pt(static_cast<int>(i)), *c = pt(static_cast<int>(i + 1));
    // Clockwise or flat fan triangles are dropped, because clip() takes the left side of each edge
    // as the inside.
    if (cross(a[0], a[1], b[0], b[1], c[0], c[1]) > 0)
      pieces_.insert(pieces_.end(), {a[0], a[1], b[0], b[1], c[0], c[1]});
  }
  return !pieces_.empty();
}

void SkeletonClipper::clip(const float* xy, const float* uv, int vertexCount, const uint16_t* indices, int indexCount,
                           std::vector<float>& outXY, std::vector<float>& outUV,
                           std::vector<uint16_t>& outIndices) const {
  outXY.clear(), outUV.clear(), outIndices.clear();
  std::vector<Point> poly, next;
  for (int t = 0; t + 2 < indexCount; t += 3) {
    int i0 = indices[t], i1 = indices[t + 1], i2 = indices[t + 2];
    if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount) continue;
    for (size_t p = 0; p + 6 <= pieces_.size(); p += 6) {
      const float* c = &pieces_[p];
      poly = {{xy[2 * i0], xy[2 * i0 + 1], uv[2 * i0], uv[2 * i0 + 1]},
              {xy[2 * i1], xy[2 * i1 + 1], uv[2 * i1], uv[2 * i1 + 1]},
              {xy[2 * i2], xy[2 * i2 + 1], uv[2 * i2], uv[2 * i2 + 1]}};
      // Keep the part on the inner side of each edge of the mask triangle.
      for (int e = 0; e < 3 && !poly.empty(); ++e) {
        float ax = c[2 * e], ay = c[2 * e + 1], bx = c[2 * ((e + 1) % 3)], by = c[2 * ((e + 1) % 3) + 1];
        next.clear();
        for (size_t k = 0; k < poly.size(); ++k) {
          const Point& s = poly[k];
          const Point& f = poly[(k + 1) % poly.size()];
          float ds = cross(ax, ay, bx, by, s.x, s.y), df = cross(ax, ay, bx, by, f.x, f.y);
          if (ds >= 0) next.push_back(s);
          if ((ds >= 0) != (df >= 0)) {
            // The signs differ here, so the divisor is not zero. With ds = 2 and df = -1, q is 2/3
            // of the way from s to f.
            float q = ds / (ds - df);
            next.push_back(
                {s.x + (f.x - s.x) * q, s.y + (f.y - s.y) * q, s.u + (f.u - s.u) * q, s.v + (f.v - s.v) * q});
          }
        }
        std::swap(poly, next);
      }
      // Output indices are 16 bits wide, so a piece that would push the vertex count past 65535 is
      // left out whole.
      if (poly.size() < 3 || outXY.size() / 2 + poly.size() > 65535) continue;
      auto base = static_cast<uint16_t>(outXY.size() / 2);
      for (const Point& q : poly) outXY.insert(outXY.end(), {q.x, q.y}), outUV.insert(outUV.end(), {q.u, q.v});
      // The trimmed polygon is convex, so a fan from its first corner covers it: 5 corners give 3
      // triangles.
      for (size_t k = 1; k + 1 < poly.size(); ++k)
        outIndices.insert(outIndices.end(),
                          {base, static_cast<uint16_t>(base + k), static_cast<uint16_t>(base + k + 1)});
    }
  }
}

}  // namespace eng::spine
