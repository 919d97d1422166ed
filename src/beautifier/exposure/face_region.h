// Which part of which face exposure and white balance are measured on.
#pragma once

#include <optional>
#include <span>

#include "base/geometry.h"
#include "mirel/beautifier.h"

namespace mirel {

// The largest face by area (the first of equal ones) without a border of max(w, h) / (2 * divisor)
// on each side, aligned to the format's chroma. Nothing when no face has an area. The result may be
// empty for a face too thin to have a middle.
std::optional<Rect> MeasuredRegion(std::span<const BeautifierFace> faces, int divisor,
                                   ImageFormat format);

}  // namespace mirel
