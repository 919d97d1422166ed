// The heap that the library builds inside a buffer of the caller's.
#include <array>
#include <cstddef>
#include <vector>

#include "base/heap.h"
#include "mirel/landmarks.h"
#include "tests/testing.h"

namespace mirel {
namespace {

constexpr uint32_t kHeaderBytes = 8;
constexpr uint32_t kWholeFreeBlock = 131016;  // Of a heap of TAV_MIN_HEAP_SIZE.

class BufferHeap : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(Create(0, TAV_MIN_HEAP_SIZE), STATUS_OK); }

  int32_t Create(size_t offset, uint32_t size) {
    buffer_.assign(size + 16, std::byte{0x5a});
    return TavCreateHeap(buffer_.data() + offset, size, &heap_);
  }

  std::byte* Alloc(uint32_t size) { return static_cast<std::byte*>(HeapAlloc(*heap_, size)); }
  void Free(void* block) { HeapFree(*heap_, block); }

  // Takes what is left of the buffer's free block, so that freed blocks are all there is.
  void TakeTheRest() {
    for (uint32_t size = kWholeFreeBlock; size >= 8; size -= 8) {
      if (Alloc(size) != nullptr) return;
    }
  }

  // Each block's payload, as its successor's place tells.
  uint32_t PayloadOf(const std::byte* block, const std::byte* next) {
    return static_cast<uint32_t>(next - block) - kHeaderBytes;
  }

  std::vector<std::byte> buffer_;
  Heap* heap_ = nullptr;
};

TEST_F(BufferHeap, RefusesSmallBuffersAndNullPointers) {
  Heap* heap = heap_;
  EXPECT_EQ(TavCreateHeap(buffer_.data(), TAV_MIN_HEAP_SIZE - 1, &heap), STATUS_BAD_ARGUMENT);
  EXPECT_EQ(heap, nullptr);
  heap = heap_;
  EXPECT_EQ(TavCreateHeap(nullptr, TAV_MIN_HEAP_SIZE, &heap), STATUS_BAD_ARGUMENT);
  EXPECT_EQ(heap, nullptr);
  EXPECT_EQ(TavCreateHeap(buffer_.data(), TAV_MIN_HEAP_SIZE, nullptr), STATUS_BAD_ARGUMENT);
}

TEST_F(BufferHeap, StartsWithOneFreeBlockAndLivesInsideTheBuffer) {
  for (const size_t offset : {0, 1, 2, 3, 5, 7}) {
    ASSERT_EQ(Create(offset, TAV_MIN_HEAP_SIZE), STATUS_OK) << offset;
    EXPECT_EQ(Alloc(kWholeFreeBlock + 1), nullptr) << offset;
    std::byte* whole = Alloc(kWholeFreeBlock - 8 * (offset != 0));
    ASSERT_NE(whole, nullptr) << offset;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(whole) % alignof(uint64_t), 0u);
    EXPECT_GE(whole, buffer_.data() + offset);
    EXPECT_LE(whole + kWholeFreeBlock, buffer_.data() + offset + TAV_MIN_HEAP_SIZE);
    EXPECT_EQ(Alloc(0), nullptr);
    Free(whole);
    EXPECT_NE(Alloc(100), nullptr);
  }
}

TEST_F(BufferHeap, RoundsRequestsUpToWholeWordsOfEightBytes) {
  struct Case {
    uint32_t request;
    uint32_t payload;
  };
  for (const Case c : {Case{0, 8}, {1, 8}, {8, 8}, {9, 16}, {17, 24}, {100, 104}}) {
    std::byte* block = Alloc(c.request);
    std::byte* next = Alloc(8);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(PayloadOf(block, next), c.payload) << c.request;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 8, 0u);
  }
}

TEST_F(BufferHeap, RefusesRequestsThatWouldWrap) {
  for (const uint32_t request : {0xffffffffu, 0xfffffff9u, 0xfffffff8u, 0x80000000u}) {
    EXPECT_EQ(Alloc(request), nullptr) << request;
  }
  EXPECT_NE(Alloc(8), nullptr);
}

TEST_F(BufferHeap, HandsOutSmallRemaindersWholeAndSplitsLargerOnes) {
  std::byte* first = Alloc(64);
  std::byte* fence = Alloc(8);
  TakeTheRest();
  Free(first);
  // 64 bytes hold 48 with 16 to spare: no block can be made of those.
  std::byte* whole = Alloc(48);
  EXPECT_EQ(whole, first);
  EXPECT_EQ(PayloadOf(whole, fence), 64u);
  Free(whole);
  // 40 leaves 24: a header and a free block of 16, which serves the next small request.
  EXPECT_EQ(Alloc(40), first);
  EXPECT_EQ(Alloc(16), first + 48);
}

TEST_F(BufferHeap, FirstFitFollowsTheOrderInWhichBlocksWereFreed) {
  std::array<std::byte*, 5> blocks;
  for (std::byte*& block : blocks) block = Alloc(32);
  Free(blocks[3]);  // Each joins the tail of the list, behind the rest of the buffer.
  Free(blocks[1]);
  std::byte* fromRest = Alloc(32);
  EXPECT_GT(fromRest, blocks[4]);
  Free(fromRest);

  TakeTheRest();
  EXPECT_EQ(Alloc(32), blocks[3]);
  EXPECT_EQ(Alloc(32), blocks[1]);
  EXPECT_EQ(Alloc(8), nullptr);
}

TEST_F(BufferHeap, MergesAFreedBlockWithFreeNeighbours) {
  std::array<std::byte*, 4> blocks;
  for (std::byte*& block : blocks) block = Alloc(32);
  TakeTheRest();
  Free(blocks[0]);
  Free(blocks[2]);
  Free(blocks[1]);
  // The three make one block of 3 x 32 payload and two headers, in the place of the lowest.
  EXPECT_EQ(Alloc(3 * 32 + 2 * kHeaderBytes), blocks[0]);
}

TEST_F(BufferHeap, RefusesEverythingOnceDestroyed) {
  std::byte* taken = Alloc(100);
  ASSERT_NE(taken, nullptr);
  HeapDestroy(*heap_);
  EXPECT_EQ(Alloc(0), nullptr);
  EXPECT_EQ(Alloc(8), nullptr);
  // A block taken before the destroy and freed after it gives nothing back.
  Free(taken);
  EXPECT_EQ(Alloc(8), nullptr);
  EXPECT_EQ(Alloc(100), nullptr);
}

}  // namespace
}  // namespace mirel
