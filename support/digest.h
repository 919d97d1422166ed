// A 64-bit FNV-1a digest, for showing that two runs give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "support/frame.h"

namespace mirel::support {

class Digest {
 public:
  void Add(std::span<const uint8_t> bytes) {
    for (const uint8_t byte : bytes) value_ = (value_ ^ byte) * 0x100000001b3;
  }
  void Add(const void* bytes, size_t size) { Add({static_cast<const uint8_t*>(bytes), size}); }
  template <typename T>
  void AddValue(const T& value) {
    Add(&value, sizeof value);
  }
  // The frame's samples, component by component and row by row, whatever its layout.
  void AddFrame(const Frame& frame) {
    for (int component = 0; component < 3; ++component) {
      for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) AddValue(frame.sample(component, x, y));
      }
    }
  }
  uint64_t value() const { return value_; }

 private:
  uint64_t value_ = 0xcbf29ce484222325;
};

}  // namespace mirel::support
