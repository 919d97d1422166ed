// The bytes of one fuzzing input, read front to back, and the writer that makes seeds in the same
// encoding. Reading past the end gives zeros, so that every input means something.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace mirel::fuzz {

// Ranges of up to 256 values take one byte, of up to 65536 two, others four.
constexpr int RangeBytes(int64_t count) { return count <= 256 ? 1 : count <= 65536 ? 2 : 4; }

// Of values: a first byte below kPlainShare picks one in the expected range, others any 32-bit
// value.
inline constexpr uint8_t kPlainShare = 240;

class FuzzInput {
 public:
  explicit FuzzInput(std::span<const uint8_t> bytes) : rest_(bytes) {}

  bool empty() const { return rest_.empty(); }
  size_t size() const { return rest_.size(); }

  template <std::integral T>
  T Take() {
    uint64_t value = 0;
    const std::span<const uint8_t> bytes = TakeBytes(sizeof(T));
    for (size_t i = 0; i < bytes.size(); ++i) value |= uint64_t{bytes[i]} << 8 * i;
    return static_cast<T>(value);
  }

  bool TakeBool() { return (Take<uint8_t>() & 1) != 0; }

  // lo..hi, both included.
  int32_t TakeInRange(int32_t lo, int32_t hi) {
    const int64_t count = int64_t{hi} - lo + 1;
    uint64_t raw = 0;
    switch (RangeBytes(count)) {
      case 1: raw = Take<uint8_t>(); break;
      case 2: raw = Take<uint16_t>(); break;
      default: raw = Take<uint32_t>(); break;
    }
    return static_cast<int32_t>(lo + static_cast<int64_t>(raw % count));
  }

  // Mostly in lo..hi, now and then anything at all.
  int32_t TakeValue(int32_t lo, int32_t hi) {
    if (Take<uint8_t>() >= kPlainShare) return Take<int32_t>();
    return TakeInRange(lo, hi);
  }

  // Mostly within half the extent of the picture's sides.
  int32_t TakeCoordinate(int32_t extent) { return TakeValue(-extent / 2, extent + extent / 2); }

  std::span<const uint8_t> TakeBytes(size_t count) {
    const std::span<const uint8_t> taken = rest_.first(std::min(count, rest_.size()));
    rest_ = rest_.subspan(taken.size());
    return taken;
  }

 private:
  std::span<const uint8_t> rest_;
};

// Writes what FuzzInput reads.
class SeedWriter {
 public:
  template <std::integral T>
  void Put(T value) {
    for (size_t i = 0; i < sizeof(T); ++i)
      bytes_.push_back(static_cast<uint8_t>(uint64_t(value) >> 8 * i));
  }

  void PutBool(bool value) { Put<uint8_t>(value); }

  void PutInRange(int32_t lo, int32_t hi, int32_t value) {
    const uint64_t raw = static_cast<uint64_t>(int64_t{value} - lo);
    switch (RangeBytes(int64_t{hi} - lo + 1)) {
      case 1: Put(static_cast<uint8_t>(raw)); break;
      case 2: Put(static_cast<uint16_t>(raw)); break;
      default: Put(static_cast<uint32_t>(raw)); break;
    }
  }

  void PutValue(int32_t lo, int32_t hi, int32_t value) {
    Put<uint8_t>(0);
    PutInRange(lo, hi, value);
  }

  void PutCoordinate(int32_t extent, int32_t value) {
    PutValue(-extent / 2, extent + extent / 2, value);
  }

  void PutBytes(std::span<const uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  }

  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace mirel::fuzz
