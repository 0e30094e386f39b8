// The work queue under the picture and sound loaders: what it frees and
// runs on its workers. Run under ThreadSanitizer.
#include "engine/core/decode_ahead.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Records the thread each result was freed on.
struct FreedOn {
  std::mutex mutex;
  std::vector<std::thread::id> threads;
};

struct Probe {
  explicit Probe(std::shared_ptr<FreedOn> l) : log(std::move(l)) {}
  Probe(const Probe&) = delete;
  std::shared_ptr<FreedOn> log;
  ~Probe() {
    std::lock_guard lock(log->mutex);
    log->threads.push_back(std::this_thread::get_id());
  }
};

struct Result {
  std::shared_ptr<Probe> probe;
  size_t bytes = 0;
};

using Queue = eng::DecodeAhead<int, Result>;

TEST(DecodeAheadThreads, DroppedResultsAreFreedOnAWorkerBeforeTheChoreAfterThem) {
  auto log = std::make_shared<FreedOn>();
  Queue queue(
      2,
      [log](int& n) {
        return Result{std::make_shared<Probe>(log), size_t(n)};
      },
      [](const Result& r) { return r.bytes; });
  for (int n = 1; n <= 3; ++n) queue.enqueue("job" + std::to_string(n), n * 1000, /*tag=*/1);
  queue.enqueue("later", 7, /*tag=*/2);  // asked for a later screen: kept
  while (queue.pendingCount() > 0) std::this_thread::yield();

  std::atomic<bool> choreRan{false};
  std::atomic<size_t> freedBeforeChore{0};
  const size_t dropped = queue.dropUntaken(1, [&] {
    std::lock_guard lock(log->mutex);
    freedBeforeChore = log->threads.size();
    choreRan = true;
  });
  EXPECT_EQ(dropped, 6000u);
  while (!choreRan) std::this_thread::yield();
  EXPECT_EQ(freedBeforeChore.load(), 3u);
  {
    std::lock_guard lock(log->mutex);
    ASSERT_EQ(log->threads.size(), 3u);
    for (std::thread::id t : log->threads) EXPECT_NE(t, std::this_thread::get_id());
  }
  EXPECT_EQ(queue.heldBytes(), 7u);
  ASSERT_TRUE(queue.take("later"));
}

TEST(DecodeAheadThreads, AChoreLeftWhenTheQueueGoesStillRuns) {
  std::atomic<int> ran{0};
  {
    Queue queue(
        1, [](int&) { return Result{}; }, [](const Result&) { return size_t(0); });
    for (int i = 0; i < 50; ++i) queue.runOnWorker([&] { ++ran; });
  }
  EXPECT_EQ(ran.load(), 50);
}

TEST(DecodeAheadThreads, AWaitForIdleEndsWithTheLastDecodeOrAtItsDeadline) {
  Queue queue(
      2,
      [](int& n) {
        return Result{nullptr, size_t(n)};
      },
      [](const Result& r) { return r.bytes; });
  queue.setPaused(true);
  for (int n = 1; n <= 4; ++n) queue.enqueue("job" + std::to_string(n), n, /*tag=*/1);
  EXPECT_FALSE(queue.waitUntilIdle(std::chrono::steady_clock::now())) << "paused: nothing done, no waiting";
  // Asked again for a later screen, and kept when what was asked before goes.
  queue.enqueue("job1", 0, /*tag=*/2);
  queue.dropUntaken(1, {}, [](const std::string& key) { return key == "job2"; });
  EXPECT_EQ(queue.pendingCount(), 2u);
  queue.setPaused(false);
  EXPECT_TRUE(queue.waitUntilIdle(std::chrono::steady_clock::now() + std::chrono::hours(1)));
  EXPECT_EQ(queue.heldBytes(), 3u);  // job1 and job2
}

int threadNice() { return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid))); }

TEST(DecodeAheadThreads, WorkersAreCountedFromTheCpusThisProcessMayRunOn) {
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  const int available = CPU_COUNT(&saved);
  EXPECT_EQ(eng::usableCpuCount(), available);
  // Pinned to 1, 2 and 4 of the CPUs it has (as taskset would): one is
  // left to the main thread, and at least one worker is there.
  const struct { int cpus, most, workers; } cases[] = {{1, 3, 1}, {2, 3, 1}, {4, 3, 3}, {4, 2, 2}};
  for (const auto& c : cases) {
    if (c.cpus > available) continue;
    SCOPED_TRACE(c.cpus);
    cpu_set_t some;
    CPU_ZERO(&some);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < c.cpus; ++cpu)
      if (CPU_ISSET(cpu, &saved)) CPU_SET(cpu, &some), ++taken;
    ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
    EXPECT_EQ(eng::usableCpuCount(), c.cpus);
    EXPECT_EQ(eng::workerCountBesideMainThread(c.most), c.workers);
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
}

TEST(DecodeAheadThreads, WorkersRunBelowTheMainThreadsPriority) {
  std::atomic<int> workerNice{-100};
  Queue queue(
      1,
      [&](int&) {
        workerNice = threadNice();
        return Result{};
      },
      [](const Result&) { return size_t(0); });
  queue.enqueue("one", 1, 0);
  queue.waitFor("one");
  const int mine = threadNice();
  EXPECT_EQ(workerNice.load(), std::min(19, mine + 10));
  EXPECT_EQ(threadNice(), mine);  // the asking thread keeps its own
}

}  // namespace
