/*
 * Checks that jobs and tasks run on several threads exactly as often as asked, or not at all if a
 * thread can't be started, and that a locked heap can be shared.
 */
#include "base/workers.h"

#include <atomic>
#include <latch>
#include <vector>

#include "base/locking_heap.h"
#include "support/thread_faults.h"
#include "tests/testing.h"

namespace mirel {
namespace {

TEST(RunJobs, RunsEachJobOnce) {
  for (const int jobCount : {0, 1, 4, 1000}) {
    std::vector<int> runs(jobCount);
    // Each job writes only its own element, so no lock is needed.
    ASSERT_EQ(RunJobs(4, jobCount, [&](int index) { ++runs.at(index); }), Status::kOk);
    EXPECT_EQ(runs, std::vector<int>(jobCount, 1));
  }
}

TEST(RunJobs, RunsNothingWhenAnyThreadIsRefused) {
  for (int refused = 0; refused < 4; ++refused) {
    support::ThreadFaults faults;
    faults.FailAt(refused);
    std::atomic<int> runs = 0;
    EXPECT_EQ(RunJobs(4, 16, [&](int) { ++runs; }), Status::kFailed);
    // Threads granted before the refused one must not have begun a job either.
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(faults.requests(), refused + 1);
  }
}

// Neither task gets past the latch alone, and a TestHeap ends the program on two calls at once.
TEST(RunTasks, RunSideBySideAndShareAHeapThroughTheLock) {
  support::TestHeap heap;
  LockingHeap shared(heap);
  HeapArray<int> first, second;
  std::latch bothRunning(2);
  const auto churn = [&](HeapArray<int>& result, int count) {
    bothRunning.arrive_and_wait();
    // Each assignment also frees the block before, so that only the last one of each task stays
    // live.
    for (int i = 0; i < 5000; ++i) result = HeapArray<int>::Zeroed(shared, count);
  };
  ASSERT_EQ(RunTasks([&] { churn(first, 1); }, [&] { churn(second, 2); }), Status::kOk);
  EXPECT_EQ(first.size(), 1);
  EXPECT_EQ(second.size(), 2);
  EXPECT_EQ(heap.liveBlocks(), 2u);

  // Destroying the wrapper must leave the wrapped heap alone, as both arrays still hold blocks
  // from it.
  HeapDestroy(shared);
  EXPECT_EQ(heap.destroyCalls(), 0);
}

}  // namespace
}  // namespace mirel
