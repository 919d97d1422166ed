// What every test file includes.
#pragma once

#include <gtest/gtest.h>

#include <ostream>

#include "base/status.h"
#include "support/dataset.h"
#include "support/frame.h"
#include "support/test_heap.h"

// Skips a test that needs the labelled photographs when they are missing. CI insists on them.
#define REQUIRE_PHOTOGRAPHS() \
  if (!::mirel::support::HaveFaces()) GTEST_SKIP() << "the labelled photographs are missing"

inline std::ostream& operator<<(std::ostream& out, Point point) {
  return out << '(' << point.x << ", " << point.y << ')';
}

inline std::ostream& operator<<(std::ostream& out, const Rect& rect) {
  return out << rect.width << 'x' << rect.height << " at " << Point{rect.x, rect.y};
}

namespace mirel {

inline std::ostream& operator<<(std::ostream& out, Status status) {
  return out << "status " << ToCode(status);
}

namespace test {

// Under a sanitizer or an emulator, where a test takes fewer photographs.
#ifdef MIREL_SLOW_BUILD
inline constexpr bool kSlowBuild = true;
#else
inline constexpr bool kSlowBuild = false;
#endif

// Runs `operation(heap)` with its first allocation refused, then its second, and so on. Each
// such run must give kOutOfMemory, and the last, undisturbed one `success`; none may leak.
template <typename Operation>
void ExpectSurvivesEachFailedAllocation(Operation operation, Status success = Status::kOk) {
  for (int n = 0;; ++n) {
    support::TestHeap heap;
    heap.FailAt(n);
    const Status status = operation(heap);
    ASSERT_EQ(status, heap.refusals() > 0 ? Status::kOutOfMemory : success) << "allocation " << n;
    if (heap.refusals() == 0) return;
  }
}

}  // namespace test
}  // namespace mirel
