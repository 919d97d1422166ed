// Exposure, measured on the two analysis copies: how much to brighten the face and, less, the rest
// of the image, and the black and white levels to stretch each between.
#pragma once

#include <cstdint>

#include "image/image.h"
#include "image/tone.h"

namespace mirel {

// 255 (i / 255)^0.75, rounded: the most brightening there is.
extern const ToneLut kBrightenCurve;

struct ExposureCurves {
  ToneLut whole;           // T1, for the rest of the image.
  ToneLut face;            // T2, stronger.
  uint8_t wholeBlack = 0;  // a; the white level of the whole image is 255.
  uint8_t faceBlack = 0;   // c, within 15 of a.
  uint8_t faceWhite = 0;   // d
};

// The weight of kBrightenCurve is chosen by the face's median level: all of it up to 101, none
// from 126. The whole image gets two thirds of the face's weight. The levels are percentiles of all
// three channels: 3% of the whole copy for its black, 2% and 99% of the face copy for its own.
// kBadArgument unless both are valid images.
Status BuildExposureCurves(const EngineImage& wholeCopy, const EngineImage& faceCopy,
                           ExposureCurves& curves);

// Identity blended with kBrightenCurve by a median gain in Q10 (768..1024): T2 takes (1024 - gain)
// / 256 of the curve, T1 two thirds of that.
void BuildToneCurves(int gain, ToneLut& whole, ToneLut& face);

// ramp[source[i]]: the ramp is 0 below `low`, rises to 255 at high - 1 and stays there; with
// low >= high it steps from 0 to 255 at `high`.
ToneLut StretchBetween(const ToneLut& source, int low, int high);

}  // namespace mirel
