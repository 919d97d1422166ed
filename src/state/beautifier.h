// The beautifier object: what its operations, face analysis and the effects read and write.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "base/geometry.h"
#include "base/heap.h"
#include "image/channel.h"
#include "image/image.h"
#include "mirel/beautifier.h"
#include "state/face_entry.h"
#include "state/face_record.h"

namespace mirel {

// The operations that have been called, on an engine or a beautifier. Bits are never cleared, and
// travel in state blobs.
enum OperationFlags : uint32_t {
  kRanDestroyFaceSet = 0x1,
  kRanDetectFaces = 0x2,
  kRanPreprocess = 0x4,
  kRanAnalyzeFaces = 0x8,
  kRanGetRecommendedConfigurations = 0x10,
  kRanProcess = 0x20,
  kRanSetImageOrientation = 0x40,
  kRanComputeGrades = 0x80,
  kRanSetParameters = 0x100,
  kRanGetFaceResult = 0x200,
};

// What BeautifierSetParameters took. Levels are 0 (off) to 255. The types and modes of a feature
// that is on are within their ranges.
struct FeatureSettings {
  uint32_t paramsFlags = 0;
  FeatureMask enabledFeatures = 0;  // Those whose level is not 0.

  int skinSmoothingLevel = 0;
  int skinSmoothingVariant = 3;    // 1..3
  uint32_t skinSmoothingType = 1;  // The low byte is 1..3.
  int skinSmoothingMode = 0;       // 1..2
  int skinToningLevel = 0;
  int skinToningType = 0;  // 1..5
  int skinToningMode = 0;  // 1..2
  uint8_t foundationU = 0;
  uint8_t foundationV = 0;
  int blemishLevel = 0;
  int deflashLevel = 0;

  int eyesEnhancementLevel = 0;
  int eyesEnlargementLevel = 0;
  int eyeCirclesLevel = 0;
  int catchlightLevel = 0;
  int catchlightType = 0;  // 1..5
  int mascaraLevel = 0;
  int mascaraTopType = 0;  // Both 1..6.
  int mascaraBottomType = 0;
  int eyeshadowLevel = 0;
  int eyeshadowType = 0;  // 1..4
  std::array<Yuv, 3> eyeshadowYuv;
  int eyelinerLevel = 0;
  int eyelinerType = 0;  // 1..6

  int teethWhiteningLevel = 0;
  int lipstickLevel = 0;
  Yuv lipstickYuv;
  int liplinerLevel = 0;
  Yuv liplinerYuv;
  int lipsharpeningLevel = 0;
  int lipsharpeningType = 0;  // 1..3
  int blushLevel = 0;
  Yuv blushYuv;

  int faceSlimmingLevel = 0;

  // Kept, but no feature interprets them.
  uint8_t lipstickStyle = 0;
  uint8_t liplinerStyle = 0;
  uint32_t reservedParam = 0;
};

inline constexpr int kSmallSide = 320;

// What holds for one operation on one image; it is reset when the operation ends.
struct OperationState {
  // The caller's pixels, in a format for which IsBeautifierFormat holds, but never FORMAT_NV21:
  // that is swapped to FORMAT_NV12 meanwhile. A last column or row without chroma of its own is
  // left out, so a subsampled side is even.
  EngineImage image = {};

  // The image fitted into 1024 (unless the caller chose the work size) and into 320. Both are even,
  // not empty and no larger than the image.
  Size workSize;
  Size smallSize;

  // The image's size over those: they take work and small coordinates to the image.
  ScaleFactors imageToWork;
  ScaleFactors imageToSmall;

  int minBlobArea = 0;  // At the small size.
  int skinPercentileMode = 1;

  ProgressCallback progressCallback = nullptr;
  void* progressData = nullptr;

  bool faceIdsZero = false;

  // The rest is set for processing only.

  // As the caller gave them: inside the caller's image, but not clipped, numbered or normalised.
  std::span<const BeautifierFace> inputFaces;
  ScaleFactors inputToImage;  // Not 1 when they belong to a work image.
  bool facesOrWholeImage = false;

  // The faces that are large enough to work on; none in whole-image mode.
  std::span<FaceEntry> faceEntries;
};

struct Beautifier : VxBeautifier, FeatureSettings, OperationState {
  Heap* heap = nullptr;
  uint32_t operationFlags = 0;
  int skinChromaRadius = 15;

  // Tests false until faces have been analysed.
  HeapArray<FaceCacheRecord> faceRecords;

  Size imageSize() const { return SizeOf(image); }

  // Rounding can leave the result a pixel outside the image.
  Rect WorkToImage(const Rect& rect) const { return ScaleRectQ10(rect, imageToWork); }

  // Null for a face that was not analysed.
  FaceCacheRecord* RecordOf(const BeautifierFace& face) const {
    return FindFaceRecord(faceRecords, face.id);
  }

  // Whether the caller wants the operation to stop.
  bool ReportProgress(int kind, int units) const {
    return progressCallback(progressData, kind, units, 0) != 0;
  }
};

}  // namespace mirel
