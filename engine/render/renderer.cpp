/*
 * Keeps the one shared renderer pointer, reads the calling thread's CPU clock, and tests quads
 * against the current view rectangle, counting those it rejects in the frame's statistics.
 */
#include "engine/render/renderer.h"

#include <ctime>

namespace eng {
namespace {
Renderer* g_current = nullptr;
}

Renderer* Renderer::current() { return g_current; }
void Renderer::setCurrent(Renderer* r) { g_current = r; }

int64_t threadCpuNanos() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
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
