#include <cstdlib>

#include "base/heap.h"

namespace mirel {
namespace {

// Every block is rounded up to whole words and followed by this many unused bytes.
constexpr uint32_t kSlackBytes = 16;

void DefaultHeapDestroy(Heap*) {}

void* DefaultHeapAlloc(Heap*, uint32_t size) {
  if (size == 0 || size > UINT32_MAX - kSlackBytes - 3) return nullptr;
  return std::malloc((size + kSlackBytes + 3) & ~3u);
}

void DefaultHeapFree(Heap*, void* block) { std::free(block); }

constexpr HeapOps kDefaultHeapOps = {DefaultHeapDestroy, DefaultHeapAlloc, DefaultHeapFree};

}  // namespace

Heap& DefaultHeap() {
  static constinit Heap heap = {&kDefaultHeapOps};  // Never written; the C interface lacks const.
  return heap;
}

}  // namespace mirel
