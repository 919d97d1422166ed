// The two detections that follow frame preparation: still/ starts afresh in every picture, video/
// keeps and follows the faces from frame to frame.
#pragma once

#include "base/status.h"

namespace mirel::detector {

struct FaceDetectorObject;

// Every level scanned, the candidates grouped, a second pass through the S-shaped curve when the
// highest accuracy finds nothing, then the eyes. kOk, kDetectionCancelled when a progress answer
// was not 0, kOutOfMemory.
Status DetectStill(FaceDetectorObject& detector);

// One frame: kOk, kDetectionCancelled when a progress answer was not 0, kOutOfMemory when the
// buffer of the angle cycle was refused.
Status DetectVideo(FaceDetectorObject& detector);

}  // namespace mirel::detector
