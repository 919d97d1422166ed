// How much to enlarge a pair of eyes: most when they are moderately open, and hardly at all when
// they are shut or already wide.
#pragma once

#include <cstdint>
#include <optional>

#include "base/geometry.h"
#include "mirel/beautifier.h"

namespace mirel {

// Twice the gap between the lids over the eye's width, in Q10 and at most 1024, as the mean of both
// eyes. For a face with landmarks that lies in the image; nothing when they are not plausible.
std::optional<int> MeasureEyeOpenness(const BeautifierFace& face, Size image);

// 0 without a gender class.
uint8_t EnlargementForOpenness(int openness, int genderClass);

}  // namespace mirel
