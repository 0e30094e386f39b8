// Per-frame figures of a headless run (--stats FILE), one CSV line a frame:
// our own CPU time on the main thread with the GL driver's drawing, clearing
// and reading split out (on a software rasteriser that time is the
// rasteriser's), draw calls, quads drawn and left out, live textures with
// their bytes on the GPU and as CPU copies, the live heap and the resident
// set; then whether the frame was drawn (0 for a frame that drew nothing:
// paused, no GL, or skipped because it would draw the picture shown), quads
// left out under opaque pictures, and the screen area drawn, drawn with
// blending and sent by the scene, in screens (overdraw); and the frame's
// wall-clock time on the main thread (waits and time off the CPU included;
// less raster_cpu_us it is what a device's CPU side would take); and the
// picture files the main thread decoded itself in the frame (no worker had
// them ready), their decoded bytes and its CPU for them; and the times the
// main thread blocked in the frame (waits, locks) and was preempted (its
// CPU given to another thread: on a loaded machine, wall time lost). A summary line
// goes to standard error at the end, and one for what came before frame 0:
// the launch's steps and its wait for the title's decodes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "engine/render/renderer.h"
#include "engine/render/texture.h"

namespace desktop {

class FrameStats {
 public:
  ~FrameStats();
  bool open(const std::string& path, std::string& error);
  bool isOpen() const { return file_ != nullptr; }
  // Around one frame of the game.
  void beginFrame();
  void endFrame(uint64_t frame);
  // Around one step of the launch before frame 0 (our CPU, as for a frame).
  void beginStep();
  void endStep(const char* name);
  // Around the launch's wait for its decodes (wall clock; `complete`: all
  // were done, the wait did not give up).
  void beginWait();
  void endWait(bool complete);
  void close();

 private:
  std::FILE* file_ = nullptr;
  int64_t start_ = 0, wallStart_ = 0;
  int64_t worst_ = 0;
  uint64_t worstFrame_ = 0;
  std::string worstScene_;
  size_t peakRss_ = 0;
  int64_t stepStart_ = 0, worstStep_ = 0, waitStart_ = 0, waitNanos_ = 0;
  const char* worstStepName_ = "";
  bool waitComplete_ = true;
  eng::Texture2D::MainThreadDecodes decodesAtStart_;  // when the frame began
  std::pair<long, long> switchesAtStart_{0, 0};
  eng::RenderStats renderAtStart_;  // the renderer's totals when the frame or step began
  uint64_t drawn_ = 0, skipped_ = 0, undrawn_ = 0;
};

}  // namespace desktop
