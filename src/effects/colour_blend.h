// How make-up gets onto the image: three tone tables, applied under a mask.
#pragma once

#include "base/geometry.h"
#include "base/status.h"
#include "image/channel.h"
#include "image/plane.h"
#include "image/tone.h"

namespace mirel {

inline constexpr int kFullBlendWeight = 1 << 12;

// The Q12 weight of a level, where `fullLevel` would give all of the colour.
constexpr int BlendWeight(int level, int fullLevel) { return level * kFullBlendWeight / fullLevel; }

// value + (target - value) * weight / 4096, rounded down, for a weight in 0..4096.
constexpr uint8_t MixQ12(int value, int target, int weight) {
  return static_cast<uint8_t>((target * weight + value * (kFullBlendWeight - weight)) /
                              kFullBlendWeight);
}

// Moves every value toward `target` by a Q12 weight. A target above 255 gives the identity.
ToneLut BuildBlendLut(int weight, uint32_t target);

// Moves chroma toward a colour by a Q12 weight, and luma half as far, so that what is painted
// keeps most of its own light and shade.
YuvLuts BuildTintLuts(int weight, Yuv colour);

// Moves the pixels of a rectangle toward their table values, by mask / 256 where they are bright
// and by as little as a fifth of that where they are dark. The mask covers the whole image, reduced
// by a power of two, and is enlarged bilinearly.
//
// Packed images round x and width down to even numbers; the others round the rectangle's edges
// down to multiples of 8. What is left over beside the last whole block of the mask is not changed,
// so leave a margin round the painted area.
//
// kNotSupported for FORMAT_NV21 and unless IsBeautifierFormat; kBadArgument for an invalid image, a
// mask that is empty or of an impossible width, or a rectangle that is empty or not inside.
Status BlendColourUnderMask(const EngineImage& image, const Rect& rect, const YuvLuts& luts,
                            ConstGrayView mask);

// Extends a rectangle inside the image so that the blend's rounding to multiples of 8 takes nothing
// from it. For a margin that may be narrower than that.
Rect PadForBlend(const Rect& rect, ImageFormat format);

}  // namespace mirel
