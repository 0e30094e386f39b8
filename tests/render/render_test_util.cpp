/*
 * Makes fixture pictures and folders, runs a headless GL context around each test and turns scenes
 * into images whose pixels can be compared. GLTest::SetUp creates the context, makes the renderer
 * current and then points file lookup and writing at a fresh folder, so sprites made by name find
 * the pictures written there. Tests hang nodes on root(), render() draws one frame and reads it
 * back, and at() and near() check single colours. TearDown releases the scene before the renderer
 * stops being current.
 */
#include "tests/render/render_test_util.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "engine/core/file_utils.h"
#include "engine/core/ref.h"
#include "engine/render/texture.h"
#include "engine/scene/node.h"
#include "engine/scene/sprite.h"

namespace rendertest {

using namespace eng;

Image solid(int w, int h, Color4B c) {
  Image img;
  img.reset(w, h);
  auto& p = img.pixels();
  for (size_t i = 0; i < p.size(); i += 4) {
    p[i] = c.r;
    p[i + 1] = c.g;
    p[i + 2] = c.b;
    p[i + 3] = c.a;
  }
  return img;
}

void writePNG(const std::filesystem::path& dir, const std::string& name, const Image& img) {
  std::filesystem::create_directories((dir / name).parent_path());
  // A failed ASSERT returns from this helper only; the calling test is marked as failed but runs
  // on.
  ASSERT_TRUE(img.savePNG((dir / name).string())) << name;
}

std::filesystem::path freshDir(const std::string& tag) {
  // One folder level, so removing it leaves nothing behind: a parameterised
  // test's name ("Name/case") would otherwise make a folder inside another.
  std::string flat = tag;
  std::replace(flat.begin(), flat.end(), '/', '_');
  // The process id keeps test programs running side by side apart. Within one process the same tag
  // gives the same path, and a second call empties it.
  auto dir = std::filesystem::temp_directory_path() / ("bb_render_" + std::to_string(::getpid()) + "_" + flat);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

Color4B at(const Image& img, int x, int y) {
  // Rows are stored top first, so y is flipped: in a picture 64 high, y 0 reads row 63. Red sits
  // in the highest byte of the packed value and alpha in the lowest.
  uint32_t v = img.pixelRGBA(x, img.height() - 1 - y);
  return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
          static_cast<uint8_t>(v)};
}

::testing::AssertionResult near(Color4B a, Color4B e, int tolerance) {
  auto off = [&](int x, int y) { return std::abs(x - y) > tolerance; };
  if (off(a.r, e.r) || off(a.g, e.g) || off(a.b, e.b) || off(a.a, e.a))
    return ::testing::AssertionFailure() << "got (" << +a.r << "," << +a.g << "," << +a.b << "," << +a.a << ") want ("
                                         << +e.r << "," << +e.g << "," << +e.b << "," << +e.a << ")";
  return ::testing::AssertionSuccess();
}

LogRecorder::LogRecorder() {
  setLogToStderr(false);
  // The sink holds a pointer to this object, so it has to be removed before the object goes. The
  // text is copied because a view need not outlast the call.
  id_ = addLogSink([this](LogLevel, std::string_view m) { lines_.emplace_back(m); });
}

LogRecorder::~LogRecorder() {
  removeLogSink(id_);
  setLogToStderr(true);
}

int LogRecorder::count(std::initializer_list<const char*> words) const {
  int n = 0;
  for (const auto& line : lines_) {
    bool all = true;
    for (const char* w : words) all = all && line.find(w) != std::string::npos;
    n += all;
  }
  return n;
}

void GLTest::SetUp() {
  Size s = surface();
  // Set before the test body runs, so a test can still choose another design size before it
  // renders.
  design_ = s;
  // CI has Mesa: no EGL is a failure, not a reason to skip.
  ASSERT_TRUE(context_.create(static_cast<int>(s.width), static_cast<int>(s.height))) << "headless EGL is required";
  Renderer::setCurrent(&renderer_);
  ASSERT_TRUE(renderer_.initGL());
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string tag = std::string(info->test_suite_name()) + "_" + info->name();
  for (char& c : tag)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  dir_ = freshDir(tag);
  FileUtils::instance().setSearchPaths({dir_.string()});
  FileUtils::instance().setWritablePath(dir_.string());
}

void GLTest::TearDown() {
  // Nodes and textures go while the renderer that made their GL names is current.
  if (root_) root_->release();
  root_ = nullptr;
  AutoreleasePool::instance().drain();
  TextureCache::instance().removeAllTextures();
  // Emptying the cache may leave more objects in the pool, so it is drained again while the
  // renderer is still current.
  AutoreleasePool::instance().drain();
  Renderer::setCurrent(nullptr);
  // A test's observer may refer to local variables of its body, which are gone by now.
  FileUtils::instance().setFileWrittenObserver(nullptr);
  std::filesystem::remove_all(dir_);
}

Node* GLTest::root() {
  if (!root_) {
    root_ = Node::create();
    // Without this reference the next drain of the pool could free the root in the middle of a
    // test; TearDown gives it back.
    root_->retain();
  }
  return root_;
}

Image GLTest::render(Node* node, Color4F clear) {
  renderer_.beginFrame(static_cast<int>(surface().width), static_cast<int>(surface().height), design_, clear);
  node->visit(renderer_, AffineTransform());
  renderer_.endFrame();
  Image img;
  EXPECT_TRUE(renderer_.readFramebuffer(img));
  return img;
}

Image GLTest::renderUntilWhole(Node* node, int maxFrames, int* frames) {
  Image img;
  for (int frame = 1; frame <= maxFrames; ++frame) {
    img = render(node);
    if (renderer_.lastFrameShowedScene()) {
      if (frames) *frames = frame;
      return img;
    }
    // A frame that is not whole must be opaque black in every pixel, which is the default clear
    // colour of render().
    bool clearOnly = true;
    for (int y = 0; y < img.height() && clearOnly; ++y)
      for (int x = 0; x < img.width() && clearOnly; ++x) clearOnly = img.pixelRGBA(x, y) == 0x000000FFu;
    EXPECT_TRUE(clearOnly) << "frame " << frame << " shows part of the scene";
  }
  ADD_FAILURE() << "the scene is not whole after " << maxFrames << " frames";
  // One more than the limit, so a caller can tell failure from success on the last allowed frame.
  if (frames) *frames = maxFrames + 1;
  return img;
}

Sprite* GLTest::solidSprite(const std::string& name, int w, int h, Color4B c) {
  // An existing file is used as it is, whatever size and colour are asked for, so within a test
  // each different picture needs its own name.
  if (!std::filesystem::exists(dir_ / name)) writePNG(dir_, name, solid(w, h, c));
  return Sprite::create(name);
}

}  // namespace rendertest
