// Decoding pictures ahead of need on worker threads. The game names the
// pictures a screen will load a little before it builds it (the map knows
// the next activity from the tap); workers read and decode those files while
// frames go on, and the texture cache takes the decoded pixels when the
// picture is asked for. A picture asked for while still queued is decoded at
// once on the asking thread, as without the loader; one being decoded is
// waited for. Workers only read files and decode pixels: they never touch GL,
// the scene graph, the log or the file lookup, so warnings are handed over
// and logged when the picture is asked for, exactly as a decode on demand
// would log them.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/decode_ahead.h"
#include "engine/render/image.h"
#include "engine/render/image_budget.h"

namespace eng {

class PictureLoader {
 public:
  static PictureLoader& instance();
  // Worker threads, started with the first request (at least one).
  explicit PictureLoader(int workers = defaultWorkerCount());
  PictureLoader(const PictureLoader&) = delete;
  PictureLoader& operator=(const PictureLoader&) = delete;
  static int defaultWorkerCount();

  // Main thread: queue a picture file already found at `path` under its
  // asset name, with a tag (the scene generation it was asked in). Names
  // queued or decoded already are left as they are, except that `first`
  // moves the request ahead of the others and keeps it from dropUntaken
  // until it is taken or forgotten (pictures the screen is waiting for).
  // `reserved`: bytes of the budget of decoded pictures held for this
  // picture already (a texture lost with its context hands over its own), so
  // the decode needs no more; freed with the request when it is dropped, or
  // when the name was queued already. `pack`: the decoded pixels are put in
  // their upload form right away (Image::packForUpload), so they wait for
  // the upload at the bytes they will have on the GPU.
  void prefetch(const std::string& name, const std::string& path, uint64_t tag = 0, bool first = false,
                ImageBudget::Charge reserved = {}, bool pack = false);
  // The same for a picture whose bytes were read already (assets that are
  // not files, such as those inside an application package).
  void prefetchBytes(const std::string& name, std::vector<uint8_t> bytes, uint64_t tag = 0, bool first = false,
                     ImageBudget::Charge reserved = {}, bool pack = false);

  // Whether `name` is queued, being decoded or decoded and not taken yet.
  bool has(const std::string& name) const { return queue_.has(name); }

  struct Result {
    bool ok = false;  // decoded; else the file was unreadable or broken
    Image image;      // carries its charge of the budget until it is freed or taken over
    std::vector<std::string> warnings;  // to be logged by the caller, in order
    bool deferred = false;              // left to the caller (over the picture budget)
  };
  // Main thread: the decoded picture when it was prefetched (waiting for a
  // decode under way), nullopt when it was not or was still queued (then the
  // caller decodes it itself, and a queued request's reservation goes to
  // `reservedBack` when given: a lost picture's bytes stay held for it, no
  // worker can take them in between).
  std::optional<Result> take(const std::string& name, ImageBudget::Charge* reservedBack = nullptr);

  // Main thread: whether `name` is decoded (take() then returns at once).
  bool isReady(const std::string& name) const { return queue_.isDone(name); }
  // Waits for the decode of `name` (queued: it is decoded next).
  void waitFor(const std::string& name) { queue_.waitFor(name); }
  // Drops `name`, queued or decoded (nobody will ask for it).
  void forget(const std::string& name) { queue_.forget(name); }

  // Drops what was decoded but never asked for, and what is still queued,
  // of the requests tagged up to `tag` (all without one), but for the names
  // `keep` keeps; returns the decoded bytes dropped. They are freed on a
  // worker, which then runs `afterwards` (memory work only, such as handing
  // freed memory back).
  size_t dropUntaken(uint64_t tag = UINT64_MAX, std::function<void()> afterwards = {},
                     const std::function<bool(const std::string&)>& keep = {}) {
    return queue_.dropUntaken(tag, std::move(afterwards), keep);
  }
  // The same, freed at once on this thread (and waiting for the decodes
  // under way among them): for a decode short of budget, whose picture is
  // wanted now, before anything decoded for later.
  void dropUntakenNow(uint64_t tag = UINT64_MAX) { queue_.dropUntakenNow(tag); }
  // Runs `chore` on a worker before its next decode (memory work only).
  void runOnWorker(std::function<void()> chore) { queue_.runOnWorker(std::move(chore)); }
  size_t pendingCount() const { return queue_.pendingCount(); }
  size_t heldBytes() const { return queue_.heldBytes(); }
  // Main thread: blocks until every queued picture is decoded (or gone), at
  // most until `deadline`; true when none is left pending.
  bool waitUntilIdle(std::chrono::steady_clock::time_point deadline) const { return queue_.waitUntilIdle(deadline); }
  // Tests: workers start no new decode while paused.
  void setPaused(bool paused) { queue_.setPaused(paused); }
  // How the asks through take() went since the start: answered with a picture
  // decoded ahead, or left to the caller to decode itself.
  struct Takes {
    size_t decodedAhead = 0;
    size_t leftToCaller = 0;
  };
  Takes takes() const { return takes_; }

 private:
  struct Request {
    std::string name, path;
    std::optional<std::vector<uint8_t>> bytes;  // read already, else read from path
    ImageBudget::Charge reserved;               // handed to the decode
    bool pack = false;                          // into the upload form once decoded
  };
  static Result decode(Request& request);

  DecodeAhead<Request, Result> queue_;
  Takes takes_;  // main thread only
};

}  // namespace eng
