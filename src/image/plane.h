// Two-dimensional arrays of samples: views of them, and an owner.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

#include "base/geometry.h"
#include "base/heap.h"

namespace mirel {

// Rows of adjacent samples that someone else owns. Copy it freely.
template <typename T>
struct PlaneView {
  T* data = nullptr;
  int width = 0;
  int height = 0;
  ptrdiff_t stride = 0;  // In samples.

  Size size() const { return {width, height}; }
  Rect bounds() const { return {0, 0, width, height}; }
  T* row(int y) const { return data + y * stride; }
  std::span<T> span(int y) const { return {row(y), static_cast<size_t>(width)}; }
  T& at(int x, int y) const { return row(y)[x]; }

  // The nearest sample, for any position.
  T& clamped(int x, int y) const {
    return at(std::clamp(x, 0, width - 1), std::clamp(y, 0, height - 1));
  }

  // The rectangle lies inside the plane.
  PlaneView crop(const Rect& rect) const {
    return {row(rect.y) + rect.x, rect.width, rect.height, stride};
  }

  void fill(std::remove_const_t<T> value) const {
    for (int y = 0; y < height; ++y) std::fill_n(row(y), width, value);
  }

  operator PlaneView<const T>() const requires(!std::is_const_v<T>) {
    return {data, width, height, stride};
  }
};

using GrayView = PlaneView<uint8_t>;
using ConstGrayView = PlaneView<const uint8_t>;

// Copies `source` into the top-left corner of `target`, which is at least as large.
template <typename T>
void CopyPlane(std::type_identity_t<PlaneView<const T>> source, PlaneView<T> target) {
  for (int y = 0; y < source.height; ++y) std::copy_n(source.row(y), source.width, target.row(y));
}

// A plane on a heap, without padding between its rows. It is a view of itself, and tests false
// when the size was negative or the memory was refused.
template <typename T>
class Plane : public PlaneView<T> {
 public:
  Plane() = default;
  Plane(Plane&& other) noexcept { *this = std::move(other); }
  Plane& operator=(Plane&& other) noexcept {
    PlaneView<T>::operator=(std::exchange<PlaneView<T>>(other, {}));
    samples_ = std::move(other.samples_);
    return *this;
  }

  // Uninitialised.
  [[nodiscard]] static Plane Allocate(Heap& heap, Size size) {
    Plane plane;
    if (size.width < 0 || size.height < 0) return plane;
    plane.samples_ = HeapArray<T>::Allocate(heap, Area(size));
    if (plane.samples_) {
      plane.PlaneView<T>::operator=({plane.samples_.data(), size.width, size.height, size.width});
    }
    return plane;
  }

  [[nodiscard]] static Plane Filled(Heap& heap, Size size, T value) {
    Plane plane = Allocate(heap, size);
    std::ranges::fill(plane.samples(), value);
    return plane;
  }

  [[nodiscard]] static Plane Zeroed(Heap& heap, Size size) { return Filled(heap, size, T{}); }

  [[nodiscard]] static Plane CopyOf(Heap& heap, PlaneView<const T> source) {
    Plane plane = Allocate(heap, source.size());
    if (plane) CopyPlane<T>(source, plane);
    return plane;
  }

  explicit operator bool() const { return static_cast<bool>(samples_); }
  PlaneView<T> view() const { return *this; }

  // All rows, one after the other.
  std::span<T> samples() const { return samples_.span(); }

 private:
  HeapArray<T> samples_;
};

using GrayImage = Plane<uint8_t>;

}  // namespace mirel
