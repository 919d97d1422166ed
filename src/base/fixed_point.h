// Integer arithmetic that the whole library shares. Qn means that 2^n stands for 1.
#pragma once

#include <algorithm>
#include <bit>
#include <concepts>
#include <cstdint>

namespace mirel {

inline constexpr int kOneQ10 = 1 << 10;
inline constexpr int kOneQ16 = 1 << 16;

template <std::integral T>
constexpr T Square(T value) {
  return value * value;
}

constexpr uint8_t ClampToByte(int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

constexpr int32_t SaturateToInt32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// value / 2^kBits to the nearest integer, halves away from zero.
template <int kBits, std::signed_integral T>
constexpr T RoundShift(T value) {
  return (((value - (value < 0)) >> (kBits - 1)) + 1) >> 1;
}

// value / 2^kBits to the nearest integer, halves upward.
template <int kBits, std::integral T>
constexpr T RoundShiftUp(T value) {
  return ((value >> (kBits - 1)) + 1) >> 1;
}

// value * factor / 1024, halves away from zero. Saturates where 32 bits do not hold the result.
constexpr int32_t ScaleQ10(int32_t value, int32_t factor) {
  return SaturateToInt32(RoundShift<10>(int64_t{value} * factor));
}

// numerator / denominator in Q10, rounded toward zero.
constexpr int32_t RatioQ10(int32_t numerator, int32_t denominator) {
  return SaturateToInt32(int64_t{numerator} * kOneQ10 / denominator);
}

// numerator / denominator to the nearest integer, halves upward; for a numerator of at least 0 and
// a positive denominator.
constexpr int64_t DivideRounding(int64_t numerator, int64_t denominator) {
  return (2 * numerator + denominator) / (2 * denominator);
}

// For a numerator of at least 0 and a positive denominator.
constexpr int DivideRoundingUp(int numerator, int denominator) {
  return (numerator + denominator - 1) / denominator;
}

// Arithmetic that is meant to wrap round at 32 bits.
constexpr int32_t WrappingAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t WrappingMultiply(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// The index of the highest set bit; -1 for 0.
constexpr int FloorLog2(uint32_t value) { return 31 - std::countl_zero(value); }

// A tie goes to the smaller power; values below 1 give 1. For values below 2^30.
constexpr int NearestPowerOfTwo(int value) {
  if (value < 1) return 1;
  const int lower = 1 << FloorLog2(value);
  return value - lower > 2 * lower - value ? 2 * lower : lower;
}

// The largest r with r * r <= value.
uint32_t IntegerSqrt(uint32_t value);
uint32_t IntegerSqrt64(uint64_t value);

}  // namespace mirel
