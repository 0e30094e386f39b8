// Shared set-up of the rendering tests: a headless EGL context with the GLES2
// renderer current, a temporary folder for fixture pictures (a search path and
// the writable directory), pixel reads in GL coordinates and a log recorder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/types.h"
#include "engine/render/gl/egl_context.h"
#include "engine/render/gl/gles2_renderer.h"
#include "engine/render/image.h"

namespace eng {
class Node;
class Sprite;
}  // namespace eng

namespace rendertest {

// Opaque colours the pixel checks use.
inline constexpr eng::Color4B kRed{255, 0, 0, 255};
inline constexpr eng::Color4B kGreen{0, 255, 0, 255};
inline constexpr eng::Color4B kBlue{0, 0, 255, 255};
inline constexpr eng::Color4B kBlack{0, 0, 0, 255};

// A picture of one colour.
eng::Image solid(int w, int h, eng::Color4B c);
// Writes `img` as PNG under `name` in `dir`.
void writePNG(const std::filesystem::path& dir, const std::string& name, const eng::Image& img);
// A fresh empty folder under the system's temp directory.
std::filesystem::path freshDir(const std::string& tag);

// Colour at GL coordinates (origin bottom-left) of a top-row-first image.
eng::Color4B at(const eng::Image& img, int x, int y);
// Each channel within `tolerance`.
::testing::AssertionResult near(eng::Color4B actual, eng::Color4B expected, int tolerance = 3);

// Collects log lines while alive.
class LogRecorder {
 public:
  LogRecorder();
  ~LogRecorder();
  const std::vector<std::string>& lines() const { return lines_; }
  // Number of lines containing every one of the words.
  int count(std::initializer_list<const char*> words) const;

 private:
  int id_ = 0;
  std::vector<std::string> lines_;
};

class GLTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Surface size of the context (pixels); the design size defaults to it.
  virtual eng::Size surface() const { return {64, 64}; }

  // Draws root as one frame over black and reads the frame back.
  eng::Image render(eng::Node* root, eng::Color4F clear = {0, 0, 0, 1});
  // After a context loss: frames until one shows the whole scene, at most
  // `maxFrames`; every frame before it must show the clear colour alone.
  // `frames` (if given) gets how many it took.
  eng::Image renderUntilWhole(eng::Node* root, int maxFrames = 40, int* frames = nullptr);
  // A sprite of one colour, w x h, from a fixture picture written on first use.
  eng::Sprite* solidSprite(const std::string& name, int w, int h, eng::Color4B c);
  // A root node kept alive for the test.
  eng::Node* root();

  eng::Size design_;
  std::filesystem::path dir_;
  eng::EglHeadlessContext context_;
  eng::GLES2Renderer renderer_;

 private:
  eng::Node* root_ = nullptr;
};

}  // namespace rendertest
