// A first-fit heap inside a buffer of the caller's.
//
// Blocks are named by their offset from the heap's start, so that the layout is the same on every
// target. They form a ring in address order, closed by two blocks that are always in use: one in
// the heap's own record and an end marker. The free ones form a second ring through their
// payloads, whose sentinel is the payload of the first of those two.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>

#include "mirel/landmarks.h"

namespace mirel::landmarks {
namespace {

using Offset = uint32_t;

constexpr uint32_t kAlignment = 8;
constexpr uint32_t kLargestSlack = 20;  // What a block may have to spare without being split.
constexpr uint32_t kUnusedTail = 16;

struct Block {
  static constexpr uint32_t kHeaderSize = 8;

  Offset next : 31;  // Halved: offsets are even.
  Offset inUse : 1;
  Offset previous;
  // The start of the payload, and links only while the block is free.
  Offset nextFree;
  Offset previousFree;
};

class BufferHeap {
 public:
  // `size` bytes from `this` on are the heap's.
  explicit BufferHeap(uint32_t size) {
    const Offset first = sizeof(BufferHeap);
    const Offset end = (size - kUnusedTail) / kAlignment * kAlignment - Block::kHeaderSize;
    at(kAnchor).inUse = true;
    at(first).inUse = false;
    at(end).inUse = true;
    Join(kAnchor, first);
    Join(first, end);
    Join(end, kAnchor);
    JoinFree(kAnchor, first);
    JoinFree(first, kAnchor);
  }

  Heap* heap() { return &heap_; }

 private:
  static constexpr Offset kAnchor = kAlignment;

  static BufferHeap& Of(Heap* heap) { return *reinterpret_cast<BufferHeap*>(heap); }
  static void ResetBufferHeap(Heap* heap) { Of(heap).Reset(); }
  static void* BufferHeapAlloc(Heap* heap, uint32_t size) { return Of(heap).Alloc(size); }
  static void BufferHeapFree(Heap* heap, void* payload) { Of(heap).Free(payload); }
  static constexpr HeapOps kBufferHeapOps = {ResetBufferHeap, BufferHeapAlloc, BufferHeapFree};

  std::byte* start() { return reinterpret_cast<std::byte*>(this); }
  Block& at(Offset block) { return *reinterpret_cast<Block*>(start() + block); }
  Offset After(Offset block) { return Offset{at(block).next} * 2; }
  uint32_t PayloadSize(Offset block) { return After(block) - block - Block::kHeaderSize; }

  void Join(Offset lower, Offset upper) {
    at(lower).next = upper / 2;
    at(upper).previous = lower;
  }

  void JoinFree(Offset earlier, Offset later) {
    at(earlier).nextFree = later;
    at(later).previousFree = earlier;
  }

  void Unlist(Offset block) { JoinFree(at(block).previousFree, at(block).nextFree); }

  void ListBefore(Offset later, Offset block) {
    JoinFree(at(later).previousFree, block);
    JoinFree(block, later);
  }

  // An empty free list and an anchor that is its own successor: nothing is given out again, not
  // even the blocks that are freed afterwards.
  void Reset() {
    Join(kAnchor, kAnchor);
    JoinFree(kAnchor, kAnchor);
  }

  bool IsDestroyed() { return After(kAnchor) == kAnchor; }

  void* Alloc(uint32_t size) {
    if (size > UINT32_MAX - kAlignment || IsDestroyed()) return nullptr;
    const uint32_t wanted = (std::max(size, 1u) + kAlignment - 1) / kAlignment * kAlignment;
    Offset block = at(kAnchor).nextFree;
    while (block != kAnchor && PayloadSize(block) < wanted) block = at(block).nextFree;
    if (block == kAnchor) return nullptr;

    if (PayloadSize(block) - wanted > kLargestSlack) {
      const Offset rest = block + Block::kHeaderSize + wanted;
      at(rest).inUse = false;
      Join(rest, After(block));
      Join(block, rest);
      ListBefore(block, rest);
    }
    Unlist(block);
    at(block).inUse = true;
    return start() + block + Block::kHeaderSize;
  }

  // A merged block keeps the place in the free list of its lowest part that had one.
  void Free(void* payload) {
    if (payload == nullptr || IsDestroyed()) return;
    const auto block =
        static_cast<Offset>(static_cast<std::byte*>(payload) - start() - Block::kHeaderSize);
    const Offset lower = at(block).previous;
    const Offset upper = After(block);
    at(block).inUse = false;
    ListBefore(at(upper).inUse ? kAnchor : upper, block);
    if (!at(upper).inUse) Absorb(block, upper);
    if (!at(lower).inUse) Absorb(lower, block);
  }

  void Absorb(Offset block, Offset upper) {
    Unlist(upper);
    Join(block, After(upper));
  }

  Heap heap_ = {&kBufferHeapOps};
  [[maybe_unused]] alignas(kAlignment) Block anchor_;
};

}  // namespace
}  // namespace mirel::landmarks

int32_t TavCreateHeap(void* buffer, uint32_t size, Heap** heap) {
  using namespace mirel::landmarks;
  if (heap == nullptr) return STATUS_BAD_ARGUMENT;
  *heap = nullptr;
  if (buffer == nullptr || size < TAV_MIN_HEAP_SIZE) return STATUS_BAD_ARGUMENT;

  const auto padding = static_cast<uint32_t>(-reinterpret_cast<uintptr_t>(buffer) % kAlignment);
  *heap = (new (static_cast<std::byte*>(buffer) + padding) BufferHeap(size - padding))->heap();
  return STATUS_OK;
}
