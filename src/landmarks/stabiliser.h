// Keeps a tracked face from trembling.
#pragma once

#include "landmarks/face.h"

namespace mirel::landmarks {

// Puts back the previous positions of whatever moved too little, or too aimlessly, to be real
// movement, and the whole previous shape when the score is 0 or says that the face is lost. The
// roll follows the eyes once they have turned by a degree.
void StabiliseTrackedShape(TrackingBlock& fit, const Shape& previous, int imageWidth);

}  // namespace mirel::landmarks
