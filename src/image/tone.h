// Tone curves, and applying them under a mask.
#pragma once

#include <array>
#include <cstdint>

#include "base/geometry.h"
#include "base/status.h"
#include "image/image.h"
#include "image/plane.h"

namespace mirel {

// output = lut[input].
using ToneLut = std::array<uint8_t, 256>;

inline constexpr ToneLut kIdentityLut = [] {
  ToneLut lut{};
  for (size_t level = 0; level < lut.size(); ++level) lut[level] = static_cast<uint8_t>(level);
  return lut;
}();

inline void ApplyToneLut(GrayView plane, const ToneLut& lut) {
  for (int y = 0; y < plane.height; ++y) {
    for (uint8_t& value : plane.span(y)) value = lut[value];
  }
}

struct YuvLuts {
  ToneLut y = kIdentityLut;
  ToneLut u = kIdentityLut;
  ToneLut v = kIdentityLut;
};

// Moves Y, U and V of a rectangle toward their table values by mask / 256. The mask is stretched
// over the rectangle. Before its lookup, luma p is stretched away from the local mean b:
// b + (p - b) * contrast / (2 * contrast - 255). So 255 changes nothing and 128..254 sharpen; 0
// skips the stretch, except in packed images.
//
// The rectangle's x and width are rounded down to even numbers, and outside packed images its y and
// height too. `blurred` holds b for that area.
//
// kNotSupported for FORMAT_NV21 and unless IsBeautifierFormat; kBadArgument for an invalid image, a
// rectangle that is not inside it, an empty mask, or too small a blurred copy.
Status ApplyMaskedToneLut(const EngineImage& image, ConstGrayView blurred, const Rect& rect,
                          const YuvLuts& luts, ConstGrayView mask, int contrast);

// How many pixels have each level.
using Histogram = std::array<uint32_t, 256>;

// Of a rectangle inside an image that is grey or IsBeautifierFormat.
Histogram LumaHistogram(const EngineImage& image, const Rect& rect);

// The lowest level below which at least `percent` of the rectangle's luma lies, at most 255; 0 for
// a percentage of 0. kBadArgument for an invalid image or a rectangle that is not inside it;
// kNotSupported unless the image is grey or IsBeautifierFormat. `level` is written on success only.
Status LumaPercentileInRect(const EngineImage& image, const Rect& rect, int percent, int& level);

}  // namespace mirel
