// Decoding sounds ahead of need on a worker thread. The game names the sounds
// a screen will play a little before it builds it (with its pictures); the
// worker reads and decodes those files while frames go on, and the backend
// takes the samples when the sound is first played. A sound asked for while
// still queued is decoded at once on the asking thread, as without the
// loader; one being decoded is waited for. The worker only reads files and
// decodes samples: it never touches the mixer, the log or the file lookup,
// so a broken file's warning is handed over and logged when the sound is
// asked for, exactly as a decode on demand would log it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/audio/audio_decoder.h"
#include "engine/core/decode_ahead.h"

namespace eng {

class SoundLoader {
 public:
  static SoundLoader& instance();
  // Worker threads, started with the first request.
  explicit SoundLoader(int workers = 1);
  SoundLoader(const SoundLoader&) = delete;
  SoundLoader& operator=(const SoundLoader&) = delete;

  // Main thread: queue the sound file found at `path`, decoded with
  // `options`, with a tag (the scene generation it was asked in). Paths
  // queued or decoded already are left as they are.
  void prefetch(const std::string& path, const AudioDecodeOptions& options, uint64_t tag = 0) {
    queue_.enqueue(path, Request{path, options}, tag);
  }
  // The same ahead of everything queued, and kept until taken or forgotten
  // whatever is dropped meanwhile (a sound that starts once it is decoded).
  void prefetchFirst(const std::string& path, const AudioDecodeOptions& options) {
    queue_.enqueue(path, Request{path, options}, 0, true);
  }

  struct Result {
    std::optional<DecodedAudio> audio;    // nullopt: unreadable or broken
    std::string warning;                  // the line to log when broken
    std::vector<std::string> debugLines;  // the decoder's own, for the debug log
    AudioFailure failure = AudioFailure::None;
  };
  // Main thread: the decoded sound when it was queued with these options
  // (waiting for a decode under way), nullopt when it was not, was queued
  // with other options or is still queued (then the caller decodes it).
  std::optional<Result> take(const std::string& path, const AudioDecodeOptions& options) {
    return queue_.take(path, [&options](const Request& r) { return r.options == options; });
  }
  // Whether `path` is queued, being decoded or decoded (and not taken).
  bool has(const std::string& path) const { return queue_.has(path); }
  // Whether the decode of `path` has finished (take() will not wait).
  bool isDone(const std::string& path) const { return queue_.isDone(path); }
  // Drops `path`, queued or decoded.
  void forget(const std::string& path) { queue_.forget(path); }

  // Drops what was decoded but never asked for, and what is still queued,
  // of the requests tagged up to `tag` (all without one), except those
  // queued first and the paths `keep` keeps; returns the decoded bytes
  // dropped.
  size_t dropUntaken(uint64_t tag = UINT64_MAX, const std::function<bool(const std::string&)>& keep = {}) {
    return queue_.dropUntaken(tag, {}, keep);
  }
  size_t pendingCount() const { return queue_.pendingCount(); }
  size_t heldBytes() const { return queue_.heldBytes(); }
  // Main thread: blocks until every queued sound is decoded (or gone), at
  // most until `deadline`; true when none is left pending.
  bool waitUntilIdle(std::chrono::steady_clock::time_point deadline) const { return queue_.waitUntilIdle(deadline); }
  // While paused the worker starts no new decode (tests: decodes that are late).
  void setPaused(bool paused) { queue_.setPaused(paused); }

 private:
  struct Request {
    std::string path;
    AudioDecodeOptions options;
  };

  DecodeAhead<Request, Result> queue_;
};

}  // namespace eng
