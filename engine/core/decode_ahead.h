// Work done ahead of need on worker threads, by name: the queue under both
// the picture and the sound loaders. The main thread queues a request under
// a key; a worker runs the decode function on it while frames go on; the
// main thread takes the result when it needs it. A request still queued when
// it is taken is handed back undone (the caller does it at once rather than
// wait its turn); one under way is waited for. The decode function runs on a
// worker without the lock and must touch nothing but its request. Big
// results dropped unused are freed on a worker too, and other chores that
// are only memory work (handing freed memory back) can be left to them.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/core/worker_threads.h"

namespace eng {

template <class Request, class Result>
class DecodeAhead {
 public:
  using Decode = std::function<Result(Request&)>;
  using Bytes = std::function<size_t(const Result&)>;

  // Worker threads (at least one) are started with the first request.
  DecodeAhead(int workers, Decode decode, Bytes bytes)
      : workerCount_(std::max(1, workers)), decode_(std::move(decode)), bytes_(std::move(bytes)) {}
  ~DecodeAhead() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
    for (auto& chore : chores_) chore();
  }
  DecodeAhead(const DecodeAhead&) = delete;
  DecodeAhead& operator=(const DecodeAhead&) = delete;

  // Queues `request` under `key`, tagged (the scene generation it was asked
  // in). A key queued or done already is left as it is but for its tag
  // (asked again later, it is kept as long as the later ask), except that
  // `first` moves it ahead of everything queued and keeps it from
  // dropUntaken until it is taken or forgotten.
  void enqueue(const std::string& key, Request request, uint64_t tag, bool first = false) {
    {
      std::lock_guard lock(mutex_);
      if (auto it = jobs_.find(key); it != jobs_.end()) {
        const std::shared_ptr<Job>& job = it->second;
        job->tag = std::max(job->tag, tag);
        if (!first) return;
        job->pinned = true;
        if (auto q = std::find(queue_.begin(), queue_.end(), job); q != queue_.end()) {
          queue_.erase(q);
          queue_.push_front(job);
        }
        return;
      }
      auto job = std::make_shared<Job>();
      job->request = std::move(request);
      job->tag = tag;
      job->pinned = first;
      jobs_.emplace(key, job);
      if (first)
        queue_.push_front(std::move(job));
      else
        queue_.push_back(std::move(job));
      startWorkers();
    }
    wake_.notify_one();
  }

  // Runs `chore` on a worker before its next decode. For memory work only
  // (freeing, trimming): like a decode it must touch nothing the main
  // thread uses.
  void runOnWorker(std::function<void()> chore) {
    {
      std::lock_guard lock(mutex_);
      chores_.push_back(std::move(chore));
      startWorkers();
    }
    wake_.notify_one();
  }

  // The result under `key`, waiting for one under way; nullopt when it was
  // not queued, was still queued, or `usable` refuses its request (then it
  // is dropped without waiting; `usable` reads the request while its decode
  // may run, so the decode must leave what it reads as it is). Taking
  // removes the key either way; a request still queued goes to `unstarted`
  // when given.
  std::optional<Result> take(const std::string& key, const std::function<bool(const Request&)>& usable = {},
                             std::optional<Request>* unstarted = nullptr) {
    std::unique_lock lock(mutex_);
    auto it = jobs_.find(key);
    if (it == jobs_.end()) return std::nullopt;
    std::shared_ptr<Job> job = it->second;
    jobs_.erase(it);
    if (!job->running) {
      queue_.erase(std::remove(queue_.begin(), queue_.end(), job), queue_.end());
      if (unstarted) *unstarted = std::move(job->request);  // what it holds goes to the caller
      return std::nullopt;
    }
    // A decode under way that is of no use finishes into a job nobody holds.
    if (usable && !usable(job->request)) return std::nullopt;
    finished_.wait(lock, [&] { return job->done; });
    return std::move(job->result);
  }

  // Whether `key` is queued, under way or done (not taken or dropped yet).
  bool has(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return jobs_.count(key) != 0;
  }

  // Whether the work under `key` has finished (take() will not wait).
  bool isDone(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = jobs_.find(key);
    return it != jobs_.end() && it->second->done;
  }

  // Waits until the work under `key` is done, moving it ahead of everything
  // queued when it has not started (the caller cannot go on without it).
  // While the workers are paused a request not started is not waited for.
  void waitFor(const std::string& key) {
    std::unique_lock lock(mutex_);
    auto it = jobs_.find(key);
    if (it == jobs_.end()) return;
    std::shared_ptr<Job> job = it->second;
    if (paused_ && !job->running) return;
    if (!job->running)
      if (auto q = std::find(queue_.begin(), queue_.end(), job); q != queue_.end()) {
        queue_.erase(q);
        queue_.push_front(job);
        wake_.notify_one();
      }
    finished_.wait(lock, [&] { return job->done || stopping_; });
  }

  // Drops `key`, queued or done.
  void forget(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto it = jobs_.find(key);
    if (it == jobs_.end()) return;
    queue_.erase(std::remove(queue_.begin(), queue_.end(), it->second), queue_.end());
    jobs_.erase(it);
  }

  // Drops what was done but never taken, and what is still queued, of the
  // requests tagged up to `tag`, except those queued first and the keys
  // `keep` names; returns the result bytes dropped.
  // The dropped results are freed on a worker (letting go of tens of
  // megabytes of pixels is not the main thread's frame time), which then
  // runs `afterwards`, if given, as a chore (see runOnWorker).
  size_t dropUntaken(uint64_t tag, std::function<void()> afterwards = {},
                     const std::function<bool(const std::string&)>& keep = {}) {
    std::lock_guard lock(mutex_);
    auto dropped = [tag](const Job& job) { return !job.pinned && job.tag <= tag; };
    size_t bytes = 0;
    auto trash = std::make_shared<std::vector<std::shared_ptr<Job>>>();
    for (auto it = jobs_.begin(); it != jobs_.end();) {
      Job& job = *it->second;
      if (!dropped(job) || (keep && keep(it->first))) {
        ++it;
        continue;
      }
      // Still queued: out of the queue; a decode under way finishes into a
      // job nobody holds.
      if (!job.running) queue_.erase(std::remove(queue_.begin(), queue_.end(), it->second), queue_.end());
      if (job.done) bytes += bytes_(job.result);
      trash->push_back(std::move(it->second));
      it = jobs_.erase(it);
    }
    finished_.notify_all();  // a wait for idle may be over
    if (!trash->empty() || afterwards) {
      // A job still running is held by its worker too and goes with it.
      chores_.push_back([trash = std::move(trash), afterwards = std::move(afterwards)]() mutable {
        trash.reset();
        if (afterwards) afterwards();
      });
      startWorkers();
      wake_.notify_one();
    }
    return bytes;
  }

  // Drops, as dropUntaken does, what was done but never taken and what is
  // still queued, but frees it here and now, with what earlier drops left to
  // the workers' chores (run here: they are memory work only), and waits for
  // the decodes under way among them to finish and be freed: what they held
  // is given back when this returns (a caller short of memory asks again at
  // once).
  void dropUntakenNow(uint64_t tag) {
    std::vector<std::shared_ptr<Job>> trash;
    std::vector<std::weak_ptr<Job>> running;
    std::deque<std::function<void()>> chores;
    {
      std::lock_guard lock(mutex_);
      chores.swap(chores_);
      for (auto it = jobs_.begin(); it != jobs_.end();) {
        Job& job = *it->second;
        if (job.pinned || job.tag > tag) {
          ++it;
          continue;
        }
        if (!job.running) queue_.erase(std::remove(queue_.begin(), queue_.end(), it->second), queue_.end());
        if (job.running && !job.done) running.push_back(it->second);
        trash.push_back(std::move(it->second));
        it = jobs_.erase(it);
      }
    }
    trash.clear();  // freed here, but for those a worker still holds
    for (auto& chore : chores) chore();
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [&] {
      return std::all_of(running.begin(), running.end(), [](const std::weak_ptr<Job>& j) { return j.expired(); });
    });
  }

  // Blocks until nothing is queued or under way (what was queued is done,
  // taken or dropped), or until `deadline`; true when nothing is pending.
  bool waitUntilIdle(std::chrono::steady_clock::time_point deadline) const {
    std::unique_lock lock(mutex_);
    return finished_.wait_until(lock, deadline, [this] {
      return std::none_of(jobs_.begin(), jobs_.end(), [](const auto& kv) { return !kv.second->done; });
    });
  }

  // While paused, workers start no new request (one under way finishes):
  // tests use it for decodes that never come.
  void setPaused(bool paused) {
    {
      std::lock_guard lock(mutex_);
      paused_ = paused;
    }
    wake_.notify_all();
  }

  size_t pendingCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<size_t>(
        std::count_if(jobs_.begin(), jobs_.end(), [](const auto& kv) { return !kv.second->done; }));
  }

  size_t heldBytes() const {
    std::lock_guard lock(mutex_);
    size_t bytes = 0;
    for (const auto& [key, job] : jobs_)
      if (job->done) bytes += bytes_(job->result);
    return bytes;
  }

 private:
  struct Job {
    Request request{};
    uint64_t tag = 0;
    bool pinned = false, running = false, done = false;
    Result result{};
  };

  // Under the lock.
  void startWorkers() {
    if (workers_.empty())
      for (int i = 0; i < workerCount_; ++i) workers_.emplace_back([this] { work(); });
  }

  void work() {
    // Below the main thread: a decode ahead of need never pushes a frame off its core.
    lowerThisThreadPriority();
    for (;;) {
      std::shared_ptr<Job> job;
      std::function<void()> chore;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || (!paused_ && !queue_.empty()) || !chores_.empty(); });
        if (stopping_) return;
        if (!chores_.empty()) {
          chore = std::move(chores_.front());
          chores_.pop_front();
        } else {
          job = std::move(queue_.front());
          queue_.pop_front();
          job->running = true;
        }
      }
      if (chore) {
        chore();
        continue;
      }
      // Only this thread touches the request while it runs.
      Result result = decode_(job->request);
      {
        std::lock_guard lock(mutex_);
        job->result = std::move(result);
        job->done = true;
      }
      finished_.notify_all();
      // A job dropped while it ran goes with this hold; whoever waits for it
      // to be freed (dropUntakenNow) hears of it.
      job.reset();
      { std::lock_guard lock(mutex_); }
      finished_.notify_all();
    }
  }

  const int workerCount_;
  const Decode decode_;
  const Bytes bytes_;
  // Guards the fields below it: the queue, the chores, the jobs by key and
  // every Job's fields (a running decode reads its request without it, so
  // nothing else writes a running job's request), `workers_` while they
  // start, and the two flags. Taken by the main thread in every public
  // operation and by each worker thread to take its next job or chore and to
  // hand a result back. `wake_` wakes the workers; `finished_` wakes the main
  // thread waiting for a result under way.
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  mutable std::condition_variable finished_;
  std::deque<std::shared_ptr<Job>> queue_;
  std::deque<std::function<void()>> chores_;
  std::unordered_map<std::string, std::shared_ptr<Job>> jobs_;
  std::vector<std::thread> workers_;
  bool stopping_ = false, paused_ = false;
};

}  // namespace eng
