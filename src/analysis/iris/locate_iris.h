// The search for the iris in one eye box.
#pragma once

#include "base/status.h"
#include "image/face_geometry.h"
#include "state/face_record.h"

namespace mirel {

// Writes `iris` in image coordinates; for a sideways face its two edges are x values.
//
// kNotApplicable when the box shows no iris, which may leave a part of `iris` written; otherwise
// fails as ExtractEyePatch does.
Status LocateIris(Heap& heap, const EngineImage& image, const Rect& eyeBox, QuarterTurn turn,
                  IrisResult& iris);

}  // namespace mirel
