// BT.601 in full range between YUV bytes and RGB, in Q16, as exposure and white balance use it.
// Every shift rounds toward minus infinity.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "base/fixed_point.h"

namespace mirel {

// Channels of T; white balance's gains take them far beyond 0..255 before they are scaled back.
template <typename T>
struct Rgb {
  T r;
  T g;
  T b;
};
using RgbPixel = Rgb<int32_t>;

// Limited to 0..255 in the type that holds the value.
template <typename T>
constexpr uint8_t LimitToByte(T value) {
  return static_cast<uint8_t>(std::clamp<T>(value, 0, 255));
}

// What a chroma sample adds to each channel, in Q16, shared by the pixels that it covers.
struct ChromaTerms {
  int32_t r;
  int32_t g;
  int32_t b;
};

// R = Y + 1.402 (V - 128), G = Y - 0.344 (U - 128) - 0.714 (V - 128), B = Y + 1.772 (U - 128).
constexpr ChromaTerms ChromaTermsOf(int u, int v) {
  return {91881 * (v - 128), -22554 * (u - 128) - 46802 * (v - 128), 116130 * (u - 128)};
}

// Each channel limited to 0..255.
constexpr RgbPixel ToRgb(int y, ChromaTerms chroma) {
  const int32_t luma = y * kOneQ16;
  return {ClampToByte((luma + chroma.r) >> 16), ClampToByte((luma + chroma.g) >> 16),
          ClampToByte((luma + chroma.b) >> 16)};
}

// The sums below are made in T: 32 bits hold them for channels up to 2^14.

// Y = 0.299 R + 0.587 G + 0.114 B, not limited.
template <typename T = int32_t>
constexpr T LumaOfRgb(std::type_identity_t<Rgb<T>> c) {
  return (19654 * c.r + 38470 * c.g + 7471 * c.b) >> 16;
}

// U = -0.169 R - 0.331 G + 0.5 B + 128 and V = 0.5 R - 0.419 G - 0.081 B + 128, limited.
template <typename T = int32_t>
constexpr uint8_t ChromaUOfRgb(std::type_identity_t<Rgb<T>> c) {
  return LimitToByte<T>(((-11059 * c.r - 21709 * c.g + 32768 * c.b) >> 16) + 128);
}
template <typename T = int32_t>
constexpr uint8_t ChromaVOfRgb(std::type_identity_t<Rgb<T>> c) {
  return LimitToByte<T>(((32768 * c.r - 27439 * c.g - 5329 * c.b) >> 16) + 128);
}

}  // namespace mirel
