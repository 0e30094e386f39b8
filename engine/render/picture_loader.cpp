#include "engine/render/picture_loader.h"

#include <algorithm>

#include "engine/core/safe_file.h"

namespace eng {

PictureLoader& PictureLoader::instance() {
  // Never destroyed: workers may still be finishing a decode at exit.
  static auto* loader = new PictureLoader();
  return *loader;
}

int PictureLoader::defaultWorkerCount() {
  // One core stays with the main thread (and the GPU driver's own threads).
  const unsigned cores = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(cores > 1 ? cores - 1 : 1u, 1u, 3u));
}

PictureLoader::PictureLoader(int workers) : workerCount_(std::max(1, workers)) {}

PictureLoader::~PictureLoader() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void PictureLoader::start() {
  if (!workers_.empty()) return;
  for (int i = 0; i < workerCount_; ++i) workers_.emplace_back([this] { work(); });
}

void PictureLoader::prefetch(const std::string& name, const std::string& path, uint64_t tag) {
  auto job = std::make_shared<Job>();
  job->name = name;
  job->path = path;
  job->tag = tag;
  enqueue(std::move(job));
}

void PictureLoader::prefetchBytes(const std::string& name, std::vector<uint8_t> bytes, uint64_t tag) {
  auto job = std::make_shared<Job>();
  job->name = name;
  job->bytes = std::move(bytes);
  job->tag = tag;
  enqueue(std::move(job));
}

void PictureLoader::enqueue(std::shared_ptr<Job> job) {
  {
    std::lock_guard lock(mutex_);
    if (jobs_.count(job->name)) return;
    jobs_.emplace(job->name, job);
    queue_.push_back(std::move(job));
    start();
  }
  wake_.notify_one();
}

void PictureLoader::work() {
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
    Result result;
    {
      Image::WarningCapture capture;
      if (job->bytes) {
        result.ok = result.image.decodePNG(job->bytes->data(), job->bytes->size(), job->name);
        job->bytes.reset();
      } else {
        std::string error;
        std::optional<std::string> bytes = readRegularFile(job->path, limits::kPictureBytes, error);
        if (!bytes)
          result.warnings.push_back("file cannot be read: \"" + job->path + "\" (" + error + ")");
        else
          result.ok = result.image.decodePNG(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size(), job->name);
      }
      result.deferred = capture.deferred;
      auto captured = capture.take();
      result.warnings.insert(result.warnings.end(), captured.begin(), captured.end());
    }
    {
      std::lock_guard lock(mutex_);
      job->result = std::move(result);
      job->done = true;
    }
    finished_.notify_all();
  }
}

std::optional<PictureLoader::Result> PictureLoader::take(const std::string& name) {
  std::unique_lock lock(mutex_);
  auto it = jobs_.find(name);
  if (it == jobs_.end()) return std::nullopt;
  std::shared_ptr<Job> job = it->second;
  jobs_.erase(it);
  if (!job->running) {
    // Still queued: the caller decodes it now rather than wait its turn.
    queue_.erase(std::remove(queue_.begin(), queue_.end(), job), queue_.end());
    return std::nullopt;
  }
  finished_.wait(lock, [&] { return job->done; });
  if (job->result.deferred) return std::nullopt;
  return std::move(job->result);
}

size_t PictureLoader::dropUntaken(uint64_t tag) {
  std::lock_guard lock(mutex_);
  size_t bytes = 0;
  std::erase_if(queue_, [tag](const std::shared_ptr<Job>& job) { return job->tag <= tag; });
  for (auto it = jobs_.begin(); it != jobs_.end();) {
    if (it->second->tag > tag) {
      ++it;
      continue;
    }
    // A decode under way finishes into a job nobody holds any more.
    bytes += it->second->done ? it->second->result.image.pixels().size() : 0;
    it = jobs_.erase(it);
  }
  return bytes;
}

size_t PictureLoader::pendingCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<size_t>(
      std::count_if(jobs_.begin(), jobs_.end(), [](const auto& kv) { return !kv.second->done; }));
}

size_t PictureLoader::heldBytes() const {
  std::lock_guard lock(mutex_);
  size_t bytes = 0;
  for (const auto& [name, job] : jobs_)
    if (job->done) bytes += job->result.image.pixels().size();
  return bytes;
}

}  // namespace eng
