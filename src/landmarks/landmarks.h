// The landmark library: places 62 points on each given face. This is all that its users include.
//
// For each frame: addFace for every face, detectLandmarks once, then getLandmarks and getFaceInfo.
// The next addFace, or endFrame, closes the frame. A detector serves one thread at a time.
#pragma once

#include <cstdint>

#include "base/status.h"
#include "mirel/types.h"

namespace mirel::landmarks {

// Brows 0-11, eyes 12-23, nose 24-31, outer lips 32-43, lip line 44-46, jaw 47-61.
inline constexpr int kPointCount = 62;

// The points are delivered, but the face was too small to be fitted.
inline constexpr Status kUnreliableFace = FromCode(102);
inline constexpr Status kNoSuchFace = FromCode(-102);
inline constexpr Status kFaceOutOfRange = FromCode(-103);

struct LandmarkCreateParams {
  static constexpr uint32_t kEyeSnap = 1;   // Move the fitted eyes onto the given ones.
  static constexpr uint32_t kTracking = 2;  // Start each face from its shape of the last frame.

  uint32_t size = sizeof(LandmarkCreateParams);
  uint32_t flags = 0;
  uint32_t level = 0;  // How many of the four stages run; 0 means all.
};
static_assert(sizeof(LandmarkCreateParams) == 12);

// In pixels of the image. A coordinate of 0 says that the eyes are, or the mouth is, not given;
// without eyes the face is placed by its box and roll.
struct LandmarkFaceRecord {
  int32_t size = sizeof(LandmarkFaceRecord);
  Rect box = {};
  int32_t roll = 0;  // Clockwise degrees; outside -179..180 it counts as 0.
  Point firstEye = {};
  Point secondEye = {};
  int32_t id = 0;  // Finds the face again when tracking.
  Point mouth = {};
  int32_t hint1 = 0;  // Degrees that the nose is turned to the image's left; limited to 20.
  int32_t hint2 = 0;  // Degrees that the nose is turned down.
};
static_assert(sizeof(LandmarkFaceRecord) == 60);

struct LandmarkDetector;

// An `index` counts the faces of the current frame in the order they were added. A missing
// pointer or a negative index gives kBadArgument.
struct LandmarkOps {
  void (*destroy)(LandmarkDetector* detector);

  // Also kBadRecord, kFaceOutOfRange or kOutOfMemory.
  Status (*addFace)(LandmarkDetector* detector, const LandmarkFaceRecord* record);

  uint32_t (*getFaceCount)(const LandmarkDetector* detector);

  // The detector's copy, or null. Detection updates its roll, box width, eyes and mouth.
  const LandmarkFaceRecord* (*getFaceRecord)(const LandmarkDetector* detector, int32_t index);

  // The index of the first face with this id; -1 when there is none, -4 without a detector.
  int32_t (*findFace)(const LandmarkDetector* detector, int32_t id);

  // Reads plane 0 alone. Also kBadFormat or kOutOfMemory.
  Status (*detectLandmarks)(LandmarkDetector* detector, const EngineImage* image);

  // The points stay the detector's. `count` is optional. Also kUnreliableFace or kNoSuchFace.
  Status (*getLandmarks)(const LandmarkDetector* detector, int32_t index, const Point** points,
                         uint32_t* count);

  // Degrees, each optional; the poses are signed like the hints. Results as of getLandmarks.
  Status (*getFaceInfo)(const LandmarkDetector* detector, int32_t index, int32_t* roll,
                        int32_t* poseA, int32_t* poseB);

  void (*endFrame)(LandmarkDetector* detector);

  // Makes every face start afresh.
  void (*resetTracking)(LandmarkDetector* detector);
};

struct LandmarkDetector {
  const LandmarkOps* ops;
};

// For std::unique_ptr.
struct LandmarkDetectorDeleter {
  void operator()(LandmarkDetector* detector) const { detector->ops->destroy(detector); }
};

struct LandmarkDescriptor {
  uint32_t size;
  uint32_t identity[5];
  uint32_t version;
  const char* buildDate;
  const char* banner;
  uint32_t reserved;
  const ImageFormat* formats;  // What detectLandmarks accepts, ended by 0.
};

struct LandmarkEntryTable {
  const LandmarkDescriptor* (*getDescriptor)();
  int32_t (*createHeap)(void* buffer, uint32_t size, Heap** heap);

  // The heap stays the caller's. kBadArgument, kBadRecord, kFailed (no heap) or kOutOfMemory.
  Status (*createDetector)(Heap* heap, const LandmarkCreateParams* params,
                           LandmarkDetector** detector);
};

const LandmarkEntryTable& GetLandmarkEntryTable();

}  // namespace mirel::landmarks
