// Where teeth whitening takes Y, U and V at its full level.
#pragma once

#include "effects/tone_curves.h"
#include "image/tone.h"

namespace mirel {

// Luma is lifted most in the middle tones, and the dark of the mouth gets darker still. U rises
// and V falls, so that yellow and red end near grey. The splines give the curves' defined values
// exactly, which the digests check.
inline constexpr YuvLuts kTeethToneCurves = {
    .y = NaturalCurve({{0, 0}, {14, 5}, {52, 53}, {128, 189}, {154, 219}, {255, 255}}),
    .u = NaturalCurve({{0, 0},
                       {87, 104},
                       {112, 129},
                       {128, 133},
                       {154, 154},
                       {182, 183},
                       {219, 220},
                       {255, 255}}),
    .v = NaturalCurve(
        {{0, 0}, {81, 82}, {101, 102}, {129, 124}, {144, 132}, {198, 190}, {255, 255}}),
};
static_assert(CurveDigest(kTeethToneCurves.y) == 0xcf3d2f7201877b54);
static_assert(CurveDigest(kTeethToneCurves.u) == 0x98dae80047baf9ac);
static_assert(CurveDigest(kTeethToneCurves.v) == 0x099f77f6844abfbe);

}  // namespace mirel
