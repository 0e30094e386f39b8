#include "engine/render/renderer.h"

namespace eng {
namespace {
Renderer* g_current = nullptr;
}

Renderer* Renderer::current() { return g_current; }
void Renderer::setCurrent(Renderer* r) { g_current = r; }

}  // namespace eng
