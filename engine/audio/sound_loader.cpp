#include "engine/audio/sound_loader.h"

#include <algorithm>

namespace eng {

SoundLoader& SoundLoader::instance() {
  // Never destroyed: the worker may still be finishing a decode at exit.
  static auto* loader = new SoundLoader();
  return *loader;
}

SoundLoader::SoundLoader(int workers) : workerCount_(std::max(1, workers)) {}

SoundLoader::~SoundLoader() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : workers_) t.join();
}

std::shared_ptr<SoundLoader::Job> SoundLoader::enqueue(const std::string& path, const AudioDecodeOptions& options,
                                                       uint64_t tag, bool first) {
  std::shared_ptr<Job> job;
  {
    std::lock_guard lock(mutex_);
    if (auto it = jobs_.find(path); it != jobs_.end()) {
      job = it->second;
      if (!first) return job;
      job->pinned = true;
      // Still queued: moved ahead of the rest.
      if (auto q = std::find(queue_.begin(), queue_.end(), job); q != queue_.end()) {
        queue_.erase(q);
        queue_.push_front(job);
      }
      return job;
    }
    job = std::make_shared<Job>();
    job->path = path;
    job->options = options;
    job->tag = tag;
    job->pinned = first;
    jobs_.emplace(path, job);
    if (first)
      queue_.push_front(job);
    else
      queue_.push_back(job);
    if (workers_.empty())
      for (int i = 0; i < workerCount_; ++i) workers_.emplace_back([this] { work(); });
  }
  wake_.notify_one();
  return job;
}

void SoundLoader::prefetch(const std::string& path, const AudioDecodeOptions& options, uint64_t tag) {
  enqueue(path, options, tag, false);
}

void SoundLoader::prefetchFirst(const std::string& path, const AudioDecodeOptions& options) {
  enqueue(path, options, 0, true);
}

void SoundLoader::work() {
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      job = std::move(queue_.front());
      queue_.pop_front();
      job->running = true;
    }
    // Only this thread touches the job's path and options while it runs.
    Result result;
    result.audio = readAudioFile(job->path, job->options, result.warning, &result.debugLines);
    {
      std::lock_guard lock(mutex_);
      job->result = std::move(result);
      job->done = true;
    }
    finished_.notify_all();
  }
}

std::optional<SoundLoader::Result> SoundLoader::take(const std::string& path, const AudioDecodeOptions& options) {
  std::unique_lock lock(mutex_);
  auto it = jobs_.find(path);
  if (it == jobs_.end()) return std::nullopt;
  std::shared_ptr<Job> job = it->second;
  jobs_.erase(it);
  if (!job->running) {
    // Still queued: the caller decodes it now rather than wait its turn.
    queue_.erase(std::remove(queue_.begin(), queue_.end(), job), queue_.end());
    return std::nullopt;
  }
  // Decoded for another mixer format: of no use (a decode under way
  // finishes into a job nobody holds any more).
  if (!(job->options == options)) return std::nullopt;
  finished_.wait(lock, [&] { return job->done; });
  return std::move(job->result);
}

bool SoundLoader::isDone(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto it = jobs_.find(path);
  return it != jobs_.end() && it->second->done;
}

void SoundLoader::forget(const std::string& path) {
  std::lock_guard lock(mutex_);
  auto it = jobs_.find(path);
  if (it == jobs_.end()) return;
  queue_.erase(std::remove(queue_.begin(), queue_.end(), it->second), queue_.end());
  jobs_.erase(it);
}

size_t SoundLoader::dropUntaken(uint64_t tag) {
  std::lock_guard lock(mutex_);
  auto dropped = [tag](const std::shared_ptr<Job>& job) { return !job->pinned && job->tag <= tag; };
  std::erase_if(queue_, dropped);
  size_t bytes = 0;
  for (auto it = jobs_.begin(); it != jobs_.end();) {
    if (!dropped(it->second)) {
      ++it;
      continue;
    }
    if (it->second->done && it->second->result.audio) bytes += it->second->result.audio->pcm.size() * sizeof(int16_t);
    it = jobs_.erase(it);
  }
  return bytes;
}

size_t SoundLoader::pendingCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<size_t>(
      std::count_if(jobs_.begin(), jobs_.end(), [](const auto& kv) { return !kv.second->done; }));
}

size_t SoundLoader::heldBytes() const {
  std::lock_guard lock(mutex_);
  size_t bytes = 0;
  for (const auto& [path, job] : jobs_)
    if (job->done && job->result.audio) bytes += job->result.audio->pcm.size() * sizeof(int16_t);
  return bytes;
}

}  // namespace eng
