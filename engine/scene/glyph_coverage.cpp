#include "engine/scene/glyph_coverage.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace eng {

namespace {

struct Edge {
  double x0, y0, x1, y1;  // pixels, y up
};

struct Flattener {
  std::vector<Edge> edges;
  double x = 0, y = 0, startX = 0, startY = 0;
  bool open = false;

  static double px(FT_Pos v) { return double(v) / 64.0; }
  void line(double nx, double ny) {
    if (ny != y) edges.push_back({x, y, nx, ny});
    x = nx;
    y = ny;
  }
  void close() {
    if (open) line(startX, startY);
    open = false;
  }
  // Curves become a fixed number of lines, so nothing depends on rounding
  // in a flatness test.
  static constexpr int kSteps = 12;
  void conic(double cx, double cy, double ex, double ey) {
    const double sx = x, sy = y;
    for (int i = 1; i <= kSteps; ++i) {
      const double t = double(i) / kSteps, u = 1 - t;
      line(u * u * sx + 2 * u * t * cx + t * t * ex, u * u * sy + 2 * u * t * cy + t * t * ey);
    }
  }
  void cubic(double c1x, double c1y, double c2x, double c2y, double ex, double ey) {
    const double sx = x, sy = y;
    for (int i = 1; i <= kSteps; ++i) {
      const double t = double(i) / kSteps, u = 1 - t;
      const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
      line(a * sx + b * c1x + c * c2x + d * ex, a * sy + b * c1y + c * c2y + d * ey);
    }
  }

  static Flattener& of(void* user) { return *static_cast<Flattener*>(user); }
  static int moveTo(const FT_Vector* to, void* user) {
    Flattener& f = of(user);
    f.close();
    f.x = f.startX = px(to->x);
    f.y = f.startY = px(to->y);
    f.open = true;
    return 0;
  }
  static int lineTo(const FT_Vector* to, void* user) {
    of(user).line(px(to->x), px(to->y));
    return 0;
  }
  static int conicTo(const FT_Vector* c, const FT_Vector* to, void* user) {
    of(user).conic(px(c->x), px(c->y), px(to->x), px(to->y));
    return 0;
  }
  static int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    of(user).cubic(px(c1->x), px(c1->y), px(c2->x), px(c2->y), px(to->x), px(to->y));
    return 0;
  }
};

}  // namespace

bool rasteriseOutline(FT_Outline& outline, GlyphCoverage& g) {
  Flattener f;
  FT_Outline_Funcs funcs{};
  funcs.move_to = &Flattener::moveTo;
  funcs.line_to = &Flattener::lineTo;
  funcs.conic_to = &Flattener::conicTo;
  funcs.cubic_to = &Flattener::cubicTo;
  if (FT_Outline_Decompose(&outline, &funcs, &f) != 0) return false;
  f.close();
  FT_BBox box;
  FT_Outline_Get_CBox(&outline, &box);
  // The same box FreeType's renderer gives its bitmap.
  const int x0 = int(std::floor(box.xMin / 64.0)), x1 = int(std::ceil(box.xMax / 64.0));
  const int y0 = int(std::floor(box.yMin / 64.0)), y1 = int(std::ceil(box.yMax / 64.0));
  g.left = x0;
  g.top = y1;
  g.width = std::max(0, x1 - x0);
  g.rows = std::max(0, y1 - y0);
  g.cover.assign(size_t(g.width) * size_t(g.rows), 0.0f);
  if (g.width == 0 || g.rows == 0) return true;

  constexpr int kSubRows = 5;
  const bool evenOdd = (outline.flags & FT_OUTLINE_EVEN_ODD_FILL) != 0;
  std::vector<std::pair<double, int>> crossings;  // x, winding
  std::vector<double> row(size_t(g.width));
  for (int r = 0; r < g.rows; ++r) {
    std::fill(row.begin(), row.end(), 0.0);
    for (int s = 0; s < kSubRows; ++s) {
      const double sy = double(y1 - r) - (s + 0.5) / kSubRows;
      crossings.clear();
      for (const Edge& e : f.edges) {
        const bool up = e.y1 > e.y0;
        const double lo = up ? e.y0 : e.y1, hi = up ? e.y1 : e.y0;
        if (sy < lo || sy >= hi) continue;
        const double t = (sy - e.y0) / (e.y1 - e.y0);
        crossings.emplace_back(e.x0 + t * (e.x1 - e.x0) - x0, up ? 1 : -1);
      }
      std::sort(crossings.begin(), crossings.end());
      int winding = 0;
      for (size_t i = 0; i + 1 < crossings.size(); ++i) {
        winding += crossings[i].second;
        const bool inside = evenOdd ? (winding & 1) != 0 : winding != 0;
        if (!inside) continue;
        const double a = std::max(0.0, crossings[i].first), b = std::min(double(g.width), crossings[i + 1].first);
        for (int px = int(std::floor(a)); px < g.width && px < b; ++px)
          row[size_t(px)] += std::min(b, px + 1.0) - std::max(a, double(px));
      }
    }
    for (int c = 0; c < g.width; ++c)
      g.cover[size_t(r) * size_t(g.width) + size_t(c)] = float(std::min(1.0, row[size_t(c)] / kSubRows));
  }
  return true;
}

}  // namespace eng
