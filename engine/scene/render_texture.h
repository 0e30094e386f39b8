// Render texture: an off-screen target nodes can be drawn into (begin, clear,
// visit, end), shown as a sprite, and saved as JPEG or PNG. Drawing a node
// with a custom blend function (the eraser stamp) works through the node's
// own blend setting.
#pragma once

#include <functional>
#include <string>

#include "engine/render/image.h"
#include "engine/render/renderer.h"
#include "engine/scene/node.h"

namespace eng {

class Sprite;
class Texture2D;

class RenderTexture : public Node {
 public:
  static RenderTexture* create(int width, int height);
  ~RenderTexture() override;
  bool initWithSize(int width, int height);

  void begin();
  void beginWithClear(float r, float g, float b, float a);
  void clear(float r, float g, float b, float a);
  void end();
  // Draws a node (and its subtree) into the target; call between begin/end.
  void drawNode(Node* node);

  Sprite* getSprite() const { return sprite_; }
  // Pixels of the target (top row first), straight (not premultiplied) alpha.
  // Without a GPU only clears change them.
  Image newImage() const;
  // Saves in the writable directory under the base name of fileName;
  // reports the written path to FileUtils' observer. False on failure (logged).
  bool saveToFile(const std::string& fileName, Image::Format format);
  // The same save with only the read-back done now: a worker thread encodes
  // and writes the picture while frames go on, and at the end of the next
  // frame (waiting for the worker then if it is not done) the main thread
  // logs its warnings, reports the written path and calls `done` with the
  // result, the file complete. The target may go meanwhile.
  void saveToFileLater(const std::string& fileName, Image::Format format, std::function<void(bool saved)> done);

  void visit(Renderer& renderer, const AffineTransform& parentWorld) override;
  const char* typeName() const override { return "render-texture"; }

  // Called after a context loss: every target is forgotten (its GL names
  // died with the context) and is rebuilt from its CPU copy later, by
  // restoreLost or at once when it is drawn into.
  static void contextLost();
  // Rebuilds lost targets while the bytes uploaded this frame (`used` so
  // far) stay within `byteBudget`, over it only as the frame's first upload;
  // returns the frame's bytes.
  static size_t restoreLost(size_t byteBudget, size_t used = 0);
  static size_t lostCount();
  // Reads every target drawn into since its last read back into its CPU
  // copy: before the context goes (a known loss, the application leaving
  // for the background).
  static void keepAllPixels();

 private:
  // Makes the GPU target (from the CPU copy after a loss).
  void ensureTarget(Renderer& renderer);
  // Makes `texture_` show the target's colour texture.
  void attachTargetTexture(Renderer& renderer);

  RenderTarget target_;
  Sprite* sprite_ = nullptr;
  Texture2D* texture_ = nullptr;
  int width_ = 0, height_ = 0;
  bool drawing_ = false;
  Renderer* drawingWith_ = nullptr;
  // Reads the target back into pixels_ if it was drawn into since.
  void keepPixels() const;

  // Premultiplied copy of the target: what a context loss restores and what
  // gets saved. Read back from the GPU only when wanted (gpuAhead_ says the
  // target holds newer strokes); without a GPU clears write it directly.
  mutable Image pixels_;
  mutable bool gpuAhead_ = false;
  bool lost_ = false;  // the target died with a context: rebuilt from pixels_
  // Nothing drawn since it was made or cleared to transparent: showing it
  // would blend a screenful of clear pixels, so it is not drawn.
  bool blank_ = true;
};

}  // namespace eng
