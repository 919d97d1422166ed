// The heap that the targets hand the library: malloc, refusing blocks too large for a short run,
// and ending the program when a block outlives the input that asked for it.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "mirel/types.h"

namespace mirel::fuzz {

class FuzzHeap : public Heap {
 public:
  // Far more than any input of the targets needs; larger requests fail as they may on a phone.
  static constexpr uint32_t kLargestBlock = 256u << 20;

  FuzzHeap() { ops = &kOps; }
  FuzzHeap(const FuzzHeap&) = delete;
  FuzzHeap& operator=(const FuzzHeap&) = delete;
  ~FuzzHeap() {
    if (liveBlocks_ == 0) return;
    std::fprintf(stderr, "%lld blocks of the heap were never freed\n", liveBlocks_.load());
    std::abort();
  }

 private:
  static void* Alloc(Heap* heap, uint32_t size) {
    if (size > kLargestBlock) return nullptr;
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block != nullptr) ++static_cast<FuzzHeap*>(heap)->liveBlocks_;
    return block;
  }

  static void Free(Heap* heap, void* block) {
    if (block == nullptr) return;
    --static_cast<FuzzHeap*>(heap)->liveBlocks_;
    std::free(block);
  }

  static constexpr HeapOps kOps = {[](Heap*) {}, Alloc, Free};

  // Worker threads reach the heap one call at a time, but from threads of their own.
  std::atomic<long long> liveBlocks_ = 0;
};

}  // namespace mirel::fuzz
