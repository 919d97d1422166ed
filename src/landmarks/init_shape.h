// The shape that a face starts from.
#pragma once

#include <cstdint>

#include "landmarks/face.h"
#include "landmarks/model.h"

namespace mirel::landmarks {

// The direction of a vector in 1/128 degree, 0..46079; exact on the axes.
int32_t LandmarkAtan2(Point vector);

// A roll in 1/128 degree as whole degrees, -179..180.
int32_t RollInDegrees(int32_t roll);

// Gives the face a fresh TrackingBlock: the mean shape, bent by the hints and laid on the eyes
// and the mouth or, without eyes, on the box. Eyes also set the record's roll and box width.
// `eyeSnap` says that the eyes are exact. Returns whether the start is a firm one: by eyes that
// are at least 22 pixels apart.
bool InitShape(Face& face, const MeanShape& model, bool eyeSnap);

}  // namespace mirel::landmarks
