// Shared helpers of the skeleton tests: a log capture, the fixture folders
// (JSON and atlas files in the source tree, page pictures made on the fly) and
// loading skeleton text without files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/file_utils.h"
#include "engine/core/log.h"
#include "engine/render/image.h"
#include "engine/skeleton/animation_state.h"
#include "engine/skeleton/skeleton.h"
#include "engine/skeleton/skeleton_data.h"
#include "tests/support/log_capture.h"

namespace sktest {

using bbtest::LogCapture;

inline constexpr float kFrame = 1.0f / 60.0f;

// Log lines go to captures only; the fixtures' missing pictures are expected.
inline const bool kQuietLog = (eng::setLogToStderr(false), true);

// Page picture of pair.atlas: red and blue squares, and a region stored
// turned (green on top, yellow below once turned back upright).
inline void writePairPage(const std::filesystem::path& file) {
  eng::Image img;
  img.reset(64, 32);
  auto put = [&](int x, int y, uint32_t rgba) {
    uint8_t* p = &img.pixels()[(static_cast<size_t>(y) * 64 + x) * 4];
    p[0] = rgba >> 24, p[1] = (rgba >> 16) & 255, p[2] = (rgba >> 8) & 255, p[3] = rgba & 255;
  };
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) put(x, y, 0xff0000ff), put(16 + x, y, 0x0000ffff);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) put(32 + x, y, x < 8 ? 0x00ff00ff : 0xffff00ff);
  img.savePNG(file.string());
}

// Search paths: the fixture JSON and atlases, then a folder with their pages.
inline void useFixtures() {
  std::filesystem::path gen = std::filesystem::path(BB_BINARY_DIR) / "skeleton_test_pages";
  std::filesystem::create_directories(gen);
  if (!std::filesystem::exists(gen / "pair.png")) writePairPage(gen / "pair.png");
  eng::FileUtils::instance().setSearchPaths({std::string(BB_SOURCE_DIR) + "/tests/skeleton/fixtures", gen.string()});
}

// One page "p.png" (64 x 64, no picture) with 16 x 16 regions named in `regions`.
inline std::shared_ptr<eng::spine::Atlas> atlasWith(const std::vector<std::string>& regions) {
  std::string text = "p.png\nsize: 64,64\nformat: RGBA8888\n";
  for (size_t i = 0; i < regions.size(); ++i)
    text += regions[i] + "\n  xy: " + std::to_string(16 * (i % 4)) + ", " + std::to_string(16 * (i / 4)) +
            "\n  size: 16, 16\n";
  auto atlas = std::make_shared<eng::spine::Atlas>();
  atlas->parse(text, "inline.atlas", nullptr);
  return atlas;
}

inline std::shared_ptr<eng::spine::SkeletonData> load(const std::string& json,
                                                      const std::vector<std::string>& regions = {"a", "b", "c"},
                                                      float scale = 1) {
  return eng::spine::loadSkeletonJson(json, atlasWith(regions), scale, "inline.json");
}

// Skeleton data from fixture files (page pictures are not loaded).
inline std::shared_ptr<eng::spine::SkeletonData> loadFixture(const std::string& json, const std::string& atlas) {
  useFixtures();
  auto& files = eng::FileUtils::instance();
  auto a = std::make_shared<eng::spine::Atlas>();
  a->parse(files.getString(atlas).value_or(""), atlas, nullptr);
  return eng::spine::loadSkeletonJson(files.getString(json).value_or(""), a, 1, json);
}

// A skeleton and its state, posed at `time` seconds of `anim`.
struct Posed {
  std::shared_ptr<eng::spine::SkeletonData> data;
  std::unique_ptr<eng::spine::Skeleton> skeleton;
  explicit Posed(std::shared_ptr<eng::spine::SkeletonData> d)
      : data(std::move(d)), skeleton(std::make_unique<eng::spine::Skeleton>(data)) {}
  eng::spine::Skeleton& at(const std::string& anim, float time) {
    skeleton->setToSetupPose();
    eng::spine::applyAnimation(*data->findAnimation(anim), *skeleton, time);
    skeleton->updateWorldTransform();
    return *skeleton;
  }
};

}  // namespace sktest
