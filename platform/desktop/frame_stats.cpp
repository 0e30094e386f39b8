#include "platform/desktop/frame_stats.h"

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>

#include "engine/director/director.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "engine/scene/scene.h"

namespace desktop {

namespace {

// The second field of statm counts resident pages: 25600 pages of 4096 bytes give 104857600, shown
// as 100.0 MB. A failed read gives 0, which leaves the peak as it was.
size_t residentBytes() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  unsigned long pages = 0, resident = 0;
  int n = std::fscanf(f, "%lu %lu", &pages, &resident);
  std::fclose(f);
  return n == 2 ? resident * static_cast<size_t>(sysconf(_SC_PAGESIZE)) : 0;
}

// The calling thread's context switches so far: voluntary (it blocked: a
// wait, a lock, a sleep) and involuntary (the scheduler gave its CPU away).
std::pair<long, long> contextSwitches() {
  struct rusage use {};
  if (getrusage(RUSAGE_THREAD, &use) != 0) return {0, 0};
  return {use.ru_nvcsw, use.ru_nivcsw};
}

// A blocked thread uses almost no CPU time, so a wait has to be timed on this steady clock.
int64_t wallNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

FrameStats::~FrameStats() { close(); }

bool FrameStats::open(const std::string& path, std::string& error) {
  file_ = std::fopen(path.c_str(), "w");
  if (!file_) {
    error = "--stats: cannot write '" + path + "'";
    return false;
  }
  std::fputs(
      "frame,time,scene,our_cpu_us,raster_cpu_us,upload_cpu_us,draw_calls,quads,culled_quads,textures,texture_gpu_"
      "bytes,"
      "texture_cpu_bytes,heap_bytes,rss_bytes,drawn,skipped,covered_quads,overdraw,blended,submitted,wall_us,main_decodes,main_decode_bytes,main_decode_us,blocked,preempted\n",
      file_);
  return true;
}

void FrameStats::beginFrame() {
  if (!file_) return;
  start_ = eng::threadCpuNanos();
  wallStart_ = wallNanos();
  renderAtStart_ = eng::Director::instance().renderer().totalStats();
  decodesAtStart_ = eng::Texture2D::mainThreadDecodes();
  switchesAtStart_ = contextSwitches();
}

void FrameStats::endFrame(uint64_t frame) {
  if (!file_) return;
  const int64_t total = eng::threadCpuNanos() - start_;
  const int64_t wall = wallNanos() - wallStart_;
  eng::Director& director = eng::Director::instance();
  // What the renderer did inside this frame, whether it drew a frame or not
  // (paused, skipped, no GL): its figures then are what they are, not the
  // last drawn frame's.
  const eng::RenderStats r = director.renderer().totalStats() - renderAtStart_;
  const int64_t ours = total - r.rasterNanos;
  const eng::Scene* scene = director.getRunningScene();
  const std::string name = scene ? scene->screenName() : std::string();
  const eng::Texture2D::Residency tex = eng::Texture2D::residency();
  const struct mallinfo2 heap = mallinfo2();
  const size_t rss = residentBytes();
  const eng::Texture2D::MainThreadDecodes decodes = eng::Texture2D::mainThreadDecodes();
  const std::pair<long, long> switches = contextSwitches();
  std::fprintf(file_,
               "%llu,%.4f,%s,%lld,%lld,%lld,%d,%d,%d,%zu,%zu,%zu,%zu,%zu,%d,%d,%d,%.3f,%.3f,%.3f,%lld,%llu,%llu,%lld,%ld,%ld\n",
               static_cast<unsigned long long>(frame), director.getTotalTime(), name.c_str(),
               static_cast<long long>(ours / 1000), static_cast<long long>(r.rasterNanos / 1000),
               static_cast<long long>(r.uploadNanos / 1000), r.drawCalls, r.quads, r.culledQuads, tex.textures,
               tex.gpuBytes, tex.cpuBytes, heap.uordblks + heap.hblkhd, rss, r.framesDrawn, r.framesSkipped,
               r.coveredQuads, r.drawnArea, r.blendedArea, r.submittedArea, static_cast<long long>(wall / 1000),
               static_cast<unsigned long long>(decodes.count - decodesAtStart_.count),
               static_cast<unsigned long long>(decodes.bytes - decodesAtStart_.bytes),
               static_cast<long long>((decodes.cpuNanos - decodesAtStart_.cpuNanos) / 1000),
               switches.first - switchesAtStart_.first, switches.second - switchesAtStart_.second);
  if (r.framesDrawn > 0)
    ++drawn_;
  else if (r.framesSkipped > 0)
    ++skipped_;
  else
    ++undrawn_;

  if (ours > worst_) {
    worst_ = ours;
    worstFrame_ = frame;
    worstScene_ = name;
  }
  if (rss > peakRss_) peakRss_ = rss;
}

void FrameStats::beginStep() {
  if (!file_) return;
  stepStart_ = eng::threadCpuNanos();
  renderAtStart_ = eng::Director::instance().renderer().totalStats();
}

void FrameStats::endStep(const char* name) {
  if (!file_) return;
  // The driver's share (shader compiling, the blank frame) is left out, as in a frame.
  const int64_t ours = eng::threadCpuNanos() - stepStart_ -
                       (eng::Director::instance().renderer().totalStats() - renderAtStart_).rasterNanos;
  if (ours > worstStep_) {
    worstStep_ = ours;
    worstStepName_ = name;
  }
}

void FrameStats::beginWait() {
  if (file_) waitStart_ = wallNanos();
}

void FrameStats::endWait(bool complete) {
  if (!file_) return;
  waitNanos_ += wallNanos() - waitStart_;
  // Waits add up, and a single incomplete one marks the whole total as given up.
  waitComplete_ = waitComplete_ && complete;
}

void FrameStats::close() {
  if (!file_) return;
  std::fclose(file_);
  file_ = nullptr;
  std::fprintf(stderr,
               "stats: before frame 0, longest step of our CPU %.2f ms (%s); waited %.2f ms for the title's "
               "pictures and sounds decoded ahead (%s)\n",
               static_cast<double>(worstStep_) / 1e6, worstStepName_, static_cast<double>(waitNanos_) / 1e6,
               waitComplete_ ? "all done" : "gave up, the rest decoded when asked for");
  std::fprintf(stderr, "stats: longest frame of our CPU %.2f ms (frame %llu, %s); peak resident %.1f MB\n",
               static_cast<double>(worst_) / 1e6, static_cast<unsigned long long>(worstFrame_), worstScene_.c_str(),
               static_cast<double>(peakRss_) / (1024.0 * 1024.0));
  std::fprintf(stderr,
               "stats: %llu frames drawn, %llu not drawn again (the same picture), %llu drawing nothing (paused, no "
               "GL)\n",
               static_cast<unsigned long long>(drawn_), static_cast<unsigned long long>(skipped_),
               static_cast<unsigned long long>(undrawn_));
}

}  // namespace desktop
