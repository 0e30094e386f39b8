// Shared fixture for the engine core tests: a fresh director with the null
// renderer and the fixed 1/60 s step, warnings captured instead of printed.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/types.h"
#include "engine/render/renderer.h"

namespace eng {
class Scene;
class Layer;
class Texture2D;
}  // namespace eng

namespace coretest {

constexpr float kFrame = 1.0f / 60.0f;

// Records what nodes draw: one entry per quad.
class RecordingRenderer : public eng::NullRenderer {
 public:
  struct Quad {
    eng::Texture2D* texture;
    eng::Vertex v[4];
    eng::BlendFunc blend;
  };
  void drawQuads(eng::Texture2D* t, const eng::Vertex* v, int n, const eng::BlendFunc& b) override;
  uint32_t createTexture(int, int, const uint8_t*) override { return ++created; }
  std::vector<Quad> quads;
  uint32_t created = 0;
};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs n frames of the fixed step.
  void frames(int n);
  // A running scene with one layer (touch and keypad off) named `name`.
  eng::Layer* stage(const std::string& name = "stage");
  // A temporary folder for files, removed after the test.
  const std::string& tempDir();
  int warningsContaining(const std::string& text) const;

  std::vector<std::string> warnings_;

 private:
  int sink_ = -1;
  std::string tempDir_;
};

// A texture of a size, for sprites that need a picture.
eng::Texture2D* makeTexture(int w, int h, const std::string& name);

}  // namespace coretest

#define EXPECT_VEC_NEAR(actual, ex, ey, tol) \
  do {                                       \
    const eng::Vec2 _v = (actual);           \
    EXPECT_NEAR(_v.x, (ex), (tol));          \
    EXPECT_NEAR(_v.y, (ey), (tol));          \
  } while (0)
