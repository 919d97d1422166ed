// Engines are independent: four on four threads give the bytes of one alone.
#include <array>
#include <thread>
#include <vector>

#include "base/heap.h"
#include "tests/testing.h"
#include "tests/whole_run/whole_run.h"

namespace mirel::test {
namespace {

TEST(WholeRunThreads, FourEnginesOnFourThreadsGiveTheBytesOfOne) {
  const RunResult alone = RunWhole(SamplePortrait(), DefaultHeap());
  // Two failing runs could compare equal too, so the lone run must be free of errors first.
  ASSERT_EQ(alone.FirstError(), kStepCount) << alone.Describe();

  constexpr int kEngines = 4;
  std::array<support::TestHeap, kEngines> heaps;
  std::array<RunResult, kEngines> results;
  std::vector<std::thread> threads;
  for (int i = 0; i < kEngines; ++i) {
    // `i` is captured by value because the loop goes on changing it. Each thread writes only its
    // own element of the arrays, so they need no lock.
    threads.emplace_back([&, i] { results[i] = RunWhole(SamplePortrait(), heaps[i]); });
  }
  // Every join must come before the results are read.
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < kEngines; ++i) {
    EXPECT_EQ(results[i].statuses, alone.statuses) << i << ": " << results[i].Describe();
    EXPECT_EQ(results[i].digest, alone.digest) << i;
    EXPECT_EQ(heaps[i].liveBlocks(), 0u) << i;
  }
}

}  // namespace
}  // namespace mirel::test
