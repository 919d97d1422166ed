// Owners of memory from a Heap. Every allocation may fail: an empty owner tests false.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

#include "mirel/types.h"

namespace mirel {

// The process-wide heap over malloc. Destroying it does nothing.
Heap& DefaultHeap();

inline void* HeapAlloc(Heap& heap, uint32_t size) { return heap.ops->alloc(&heap, size); }
inline void HeapFree(Heap& heap, void* block) {
  if (block != nullptr) heap.ops->free(&heap, block);
}
inline void HeapDestroy(Heap& heap) { heap.ops->destroy(&heap); }

// The largest block that is ever asked for, so that offsets fit int32_t on every target.
inline constexpr int64_t kMaxBlockBytes = INT32_MAX;

// An array of fixed length.
template <typename T>
class HeapArray {
 public:
  HeapArray() = default;
  HeapArray(HeapArray&& other) noexcept { swap(other); }
  HeapArray& operator=(HeapArray other) noexcept {
    swap(other);
    return *this;
  }
  ~HeapArray() {
    if (data_ == nullptr) return;
    std::destroy_n(data_, size_);
    HeapFree(*heap_, data_);
  }

  // Default-initialised elements: numbers are left as they are. A count of 0 succeeds; a negative
  // or oversized one fails.
  [[nodiscard]] static HeapArray Allocate(Heap& heap, int64_t count) {
    HeapArray array = Reserve(heap, count);
    std::uninitialized_default_construct_n(array.data_, array.size_);
    return array;
  }

  // Value-initialised elements: numbers are 0.
  [[nodiscard]] static HeapArray Zeroed(Heap& heap, int64_t count) {
    HeapArray array = Reserve(heap, count);
    std::uninitialized_value_construct_n(array.data_, array.size_);
    return array;
  }

  [[nodiscard]] static HeapArray CopyOf(Heap& heap, std::span<const T> source) {
    HeapArray array = Reserve(heap, source.size());
    std::uninitialized_copy_n(source.data(), array.size_, array.data_);
    return array;
  }

  explicit operator bool() const { return data_ != nullptr; }
  int size() const { return size_; }
  T* data() const { return data_; }
  T* begin() const { return data_; }
  T* end() const { return data_ + size_; }
  T& operator[](ptrdiff_t index) const { return data_[index]; }
  std::span<T> span() const { return {data_, static_cast<size_t>(size_)}; }

  // Hands the block to a caller of the C interface.
  [[nodiscard]] T* release() {
    size_ = 0;
    return std::exchange(data_, nullptr);
  }

 private:
  static HeapArray Reserve(Heap& heap, int64_t count) {
    HeapArray array;
    if (count < 0 || count > kMaxBlockBytes / static_cast<int64_t>(sizeof(T))) return array;
    const auto bytes = static_cast<uint32_t>((count == 0 ? 1 : count) * sizeof(T));
    array.heap_ = &heap;
    array.data_ = static_cast<T*>(HeapAlloc(heap, bytes));
    array.size_ = array.data_ != nullptr ? static_cast<int>(count) : 0;
    return array;
  }

  void swap(HeapArray& other) noexcept {
    std::swap(heap_, other.heap_);
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
  }

  Heap* heap_ = nullptr;
  T* data_ = nullptr;
  int size_ = 0;
};

// Destroys an object made by New and gives its memory back.
template <typename T>
void Delete(Heap& heap, T* object) {
  if (object == nullptr) return;
  std::destroy_at(object);
  HeapFree(heap, object);
}

struct HeapDeleter {
  Heap* heap = nullptr;
  template <typename T>
  void operator()(T* object) const {
    Delete(*heap, object);
  }
};

// One object.
template <typename T>
using HeapPtr = std::unique_ptr<T, HeapDeleter>;

template <typename T, typename... Args>
[[nodiscard]] HeapPtr<T> New(Heap& heap, Args&&... args) {
  static_assert(alignof(T) <= alignof(int64_t), "a heap promises no more than this");
  void* block = HeapAlloc(heap, sizeof(T));
  if (block == nullptr) return nullptr;
  return HeapPtr<T>(new (block) T(std::forward<Args>(args)...), HeapDeleter{&heap});
}

}  // namespace mirel
