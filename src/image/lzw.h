// The LZW code of the built-in templates.
//
// Codes are packed from the most significant bit down. 0..255 stand for themselves. Each code
// that stands for bytes defines the next free code as those bytes and the first byte of the
// following code's. Codes are as wide as the next free one needs, from 9 to 16 bits.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <span>

#include "base/heap.h"
#include "base/status.h"

namespace mirel {

inline constexpr int kLzwClearCode = 256;  // Forgets every defined code.
inline constexpr int kLzwEndCode = 257;
inline constexpr int kLzwFirstFreeCode = 258;
inline constexpr int kLzwCodeCount = 1 << 16;  // Once all are defined, only clear or end may come.

constexpr int LzwCodeBits(int nextFreeCode) {
  return std::bit_width(static_cast<uint32_t>(std::min(nextFreeCode, kLzwCodeCount - 1)));
}

// kBadRecord for a code that is not defined yet or a stream without the end code.
Status DecodeLzw(Heap& heap, std::span<const uint8_t> stream, HeapArray<uint8_t>& decoded);

}  // namespace mirel
