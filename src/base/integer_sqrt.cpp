#include <array>

#include "base/fixed_point.h"

namespace mirel {
namespace {

// One bit of the root a step.
constexpr uint32_t BitwiseSqrt(uint64_t value) {
  uint32_t root = 0;
  for (int bit = (std::bit_width(value) + 1) / 2 - 1; bit >= 0; --bit) {
    const uint64_t trial = root | (uint32_t{1} << bit);
    if (trial * trial <= value) root = static_cast<uint32_t>(trial);
  }
  return root;
}

// floor(16 * sqrt(i)).
constexpr auto kSqrtTable = [] {
  std::array<uint8_t, 256> table{};
  for (uint32_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(BitwiseSqrt(256 * i));
  return table;
}();

}  // namespace

uint32_t IntegerSqrt(uint32_t value) {
  if (value < kSqrtTable.size()) return kSqrtTable[value] >> 4;
  if (value >= Square(65535u)) return 65535;

  // The top eight bits give a seed good to about seven; each Newton step doubles that.
  const int halfShift = (FloorLog2(value) - 6) / 2;
  uint32_t root = (uint32_t{kSqrtTable[value >> (2 * halfShift)]} << halfShift) >> 4;
  const auto newton = [&] { root = (root + 1 + value / root) >> 1; };
  if (value < 1u << 16) {
    ++root;
  } else {
    newton();
    if (value >= 1u << 24) newton();
  }
  return root * root > value ? root - 1 : root;
}

uint32_t IntegerSqrt64(uint64_t value) {
  return value <= UINT32_MAX ? IntegerSqrt(static_cast<uint32_t>(value)) : BitwiseSqrt(value);
}

}  // namespace mirel
