// A heap that counts, finds leaks and misuse, and fails on demand.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "mirel/types.h"

namespace mirel::support {

// Fresh blocks hold a pattern, so that reading one before writing it shows. Freeing a foreign
// block, two calls at once, and blocks still held when the heap goes end the program.
class TestHeap : public Heap {
 public:
  enum class Failure { kOnce, kFromThenOn };

  explicit TestHeap(std::optional<uint8_t> pattern = 0xcd);
  TestHeap(const TestHeap&) = delete;
  TestHeap& operator=(const TestHeap&) = delete;
  ~TestHeap();

  // Refuses the n-th request from now, counted from 0.
  void FailAt(int n, Failure failure = Failure::kOnce);
  void StopFailing() { failAt_ = -1; }

  int requests() const { return requests_; }
  int refusals() const { return refusals_; }
  int destroyCalls() const { return destroyCalls_; }
  size_t liveBlocks() const { return blocks_.size(); }
  size_t liveBytes() const { return liveBytes_; }
  size_t peakBytes() const { return peakBytes_; }
  void ResetPeak() { peakBytes_ = liveBytes_; }

 private:
  class Call;
  void* Alloc(uint32_t size);
  void Free(void* block);

  std::optional<uint8_t> pattern_;
  std::unordered_map<void*, uint32_t> blocks_;
  std::atomic<bool> busy_ = false;
  int failAt_ = -1;
  Failure failure_ = Failure::kOnce;
  int requests_ = 0;
  int refusals_ = 0;
  int destroyCalls_ = 0;
  size_t liveBytes_ = 0;
  size_t peakBytes_ = 0;
};

}  // namespace mirel::support
