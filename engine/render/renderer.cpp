#include "engine/render/renderer.h"

#include <cmath>
#include <ctime>
#include <utility>

#include "engine/render/image.h"

namespace eng {
namespace {
Renderer* g_current = nullptr;
}

Renderer* Renderer::current() { return g_current; }
void Renderer::setCurrent(Renderer* r) { g_current = r; }

uint32_t Renderer::uploadImage(const Image& image) {
  if (!image.uploadForm()) return createTexture(image.width(), image.height(), image.pixels().data());
  const Image rgba = image.unpacked();
  return createTexture(rgba.width(), rgba.height(), rgba.pixels().data());
}

int64_t threadCpuNanos() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

RenderStats& RenderStats::operator+=(const RenderStats& o) {
  drawCalls += o.drawCalls;
  quads += o.quads;
  triangles += o.triangles;
  culledQuads += o.culledQuads;
  readBacks += o.readBacks;
  stateSets += o.stateSets;
  uploadNanos += o.uploadNanos;
  rasterNanos += o.rasterNanos;
  coveredQuads += o.coveredQuads;
  framesDrawn += o.framesDrawn;
  framesSkipped += o.framesSkipped;
  submittedArea += o.submittedArea;
  drawnArea += o.drawnArea;
  blendedArea += o.blendedArea;
  return *this;
}

RenderStats& RenderStats::operator-=(const RenderStats& o) {
  drawCalls -= o.drawCalls;
  quads -= o.quads;
  triangles -= o.triangles;
  culledQuads -= o.culledQuads;
  readBacks -= o.readBacks;
  stateSets -= o.stateSets;
  uploadNanos -= o.uploadNanos;
  rasterNanos -= o.rasterNanos;
  coveredQuads -= o.coveredQuads;
  framesDrawn -= o.framesDrawn;
  framesSkipped -= o.framesSkipped;
  submittedArea -= o.submittedArea;
  drawnArea -= o.drawnArea;
  blendedArea -= o.blendedArea;
  return *this;
}

float Renderer::areaInView(const Vertex* const* corners, int n) const {
  // Sutherland-Hodgman against the view's four sides, then the shoelace formula.
  struct P {
    float x, y;
  };
  P a[16], b[16];
  int count = n < 8 ? n : 8;
  for (int i = 0; i < count; ++i) a[i] = {corners[i]->x, corners[i]->y};
  const float lo[2] = {viewRect_.minX(), viewRect_.minY()}, hi[2] = {viewRect_.maxX(), viewRect_.maxY()};
  P* in = a;
  P* out = b;
  for (int side = 0; side < 4 && count > 0; ++side) {
    const int axis = side / 2;
    const bool upper = side % 2 == 1;
    const float edge = upper ? hi[axis] : lo[axis];
    auto inside = [&](const P& p) { return upper ? (axis ? p.y : p.x) <= edge : (axis ? p.y : p.x) >= edge; };
    auto cross = [&](const P& p, const P& q) {
      const float pv = axis ? p.y : p.x, qv = axis ? q.y : q.x;
      const float t = (edge - pv) / (qv - pv);
      return P{p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t};
    };
    int m = 0;
    for (int i = 0; i < count; ++i) {
      const P& cur = in[i];
      const P& prev = in[(i + count - 1) % count];
      const bool ci = inside(cur), pi = inside(prev);
      if (ci) {
        if (!pi && m < 16) out[m++] = cross(prev, cur);
        if (m < 16) out[m++] = cur;
      } else if (pi && m < 16) {
        out[m++] = cross(prev, cur);
      }
    }
    count = m;
    std::swap(in, out);
  }
  float twice = 0;
  for (int i = 0; i < count; ++i) {
    const P& p = in[i];
    const P& q = in[(i + 1) % count];
    twice += p.x * q.y - q.x * p.y;
  }
  return std::fabs(twice) * 0.5f;
}

// Corners beyond different sides, or exactly on an edge, do not cull the quad.
bool Renderer::culls(const Vertex* q) {
  const float x0 = viewRect_.minX(), x1 = viewRect_.maxX(), y0 = viewRect_.minY(), y1 = viewRect_.maxY();
  auto all = [q](auto outside) { return outside(q[0]) && outside(q[1]) && outside(q[2]) && outside(q[3]); };
  bool out = all([x0](const Vertex& v) { return v.x < x0; }) || all([x1](const Vertex& v) { return v.x > x1; }) ||
             all([y0](const Vertex& v) { return v.y < y0; }) || all([y1](const Vertex& v) { return v.y > y1; });
  if (out) ++stats_.culledQuads;
  return out;
}

}  // namespace eng
