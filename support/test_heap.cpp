/*
 * Routes the three heap operations through a short-lived Call, which marks the heap busy for the
 * length of one operation. Blocks are entered in a map with their sizes on allocation and looked
 * up again on release; this yields the live and peak byte counts and, at destruction, the leak
 * check.
 */
#include "support/test_heap.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace mirel::support {
namespace {

void Require(bool holds, const char* fault) {
  if (holds) return;
  std::fprintf(stderr, "TestHeap: %s\n", fault);
  std::abort();
}

}  // namespace

// Relaxed, so that it hides no missing lock from ThreadSanitizer.
class TestHeap::Call {
 public:
  // The temporary made in each operation lives until its full expression ends, so busy_ stays set
  // through the whole of Alloc or Free.
  explicit Call(Heap* heap) : heap_(static_cast<TestHeap*>(heap)) {
    Require(!heap_->busy_.exchange(true, std::memory_order_relaxed), "two calls at once");
  }
  ~Call() { heap_->busy_.store(false, std::memory_order_relaxed); }
  TestHeap* operator->() const { return heap_; }

 private:
  TestHeap* heap_;
};

TestHeap::TestHeap(std::optional<uint8_t> pattern) : pattern_(pattern) {
  static constexpr HeapOps kOps = {
      [](Heap* heap) { ++Call(heap)->destroyCalls_; },
      [](Heap* heap, uint32_t size) { return Call(heap)->Alloc(size); },
      [](Heap* heap, void* block) { Call(heap)->Free(block); }};
  ops = &kOps;
}

TestHeap::~TestHeap() { Require(blocks_.empty(), "blocks were leaked"); }

void TestHeap::FailAt(int n, Failure failure) {
  failAt_ = requests_ + n;
  failure_ = failure;
}

void* TestHeap::Alloc(uint32_t size) {
  const int request = requests_++;
  // After 5 requests, FailAt(2) sets failAt_ to 7: requests 5 and 6 pass and 7 is refused.
  if (failAt_ >= 0 && (failure_ == Failure::kOnce ? request == failAt_ : request >= failAt_)) {
    ++refusals_;
    return nullptr;
  }
  // A request for no bytes gets null and counts as a request, but not as a refusal.
  void* block = size > 0 ? std::malloc(size) : nullptr;
  if (block == nullptr) return nullptr;
  if (pattern_) std::memset(block, *pattern_, size);
  blocks_[block] = size;
  liveBytes_ += size;
  peakBytes_ = std::max(peakBytes_, liveBytes_);
  return block;
}

void TestHeap::Free(void* block) {
  const auto found = blocks_.find(block);
  Require(found != blocks_.end(), "freed a block that it had not given out");
  liveBytes_ -= found->second;
  blocks_.erase(found);
  std::free(block);
}

}  // namespace mirel::support
