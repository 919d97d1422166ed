// The built-in soft cascades: boosted sequences of weak classifiers whose scores add up, with a
// reject threshold after every classifier.
#pragma once

#include <cstdint>

#include "detector/cascade/features.h"

namespace mirel::detector {

// The records of a stage are contiguous and of one family.
struct CascadeStage {
  const void* records;  // RectWeakClassifier or CensusWeakClassifier records.
  uint32_t count;
  uint32_t stride;  // sizeof the record: 16 for rectangles, 12 for census (on 32-bit targets).
};

struct SoftCascade {
  const CascadeStage* stages;
  uint32_t stageCount;
  uint32_t constant;       // 45880; not read.
  int32_t finalThreshold;  // Equals the last record's threshold.
  int32_t scoreScale;      // Score = (scoreScale * (sum - finalThreshold)) >> 16.
  uint32_t classifierCount;
  uint32_t idAndBlockSize;  // (id << 24) | lookup block size in bytes; not read.
  const int16_t* lookups;   // The lookup block; not read, each record points into it.
};

inline constexpr uint32_t kSoftCascadeConstant = 45880;
inline constexpr int kFaceRectClassifiers = 100;
inline constexpr int kFaceCensusClassifiers = 60;
inline constexpr int kFaceClassifiers = kFaceRectClassifiers + kFaceCensusClassifiers;
inline constexpr int kFaceLookupEntries =
    kFaceRectClassifiers * kRectBins + kFaceCensusClassifiers * kCensusCodes;  // 43520 bytes.

// Each pair is the scan cascade and the refine cascade: the same 160 weak classifiers (rectangle
// kinds 9..13, then census) in different orders, with their own thresholds.
enum CascadePairIndex : int {
  kSmallFrontalPair,  // Base window 14, id 7.
  kFrontalPair,       // 22, id 4.
  kTilt30Pair,        // 22, id 5; faces turned by 30 degrees counter-clockwise.
  kTilt45Pair,        // 22, id 6; the same by 45 degrees.
  kHalfProfilePair,   // 22, id 9.
  kProfilePair,       // 22, id 13.
  kCascadePairs,
};

struct CascadePair {
  SoftCascade scan;
  SoftCascade refine;
};

extern const CascadePair kFaceCascades[kCascadePairs];

// The eye classifier's cascade on a 14-pixel window: 10 rectangle classifiers (kinds 10, 12, 14,
// 16), then 30 census classifiers. Its score mapping is fixed: the last threshold is
// kEyeFinalThreshold and score = ((sum - kEyeFinalThreshold) * kEyeScoreScale) >> 16.
inline constexpr int kEyeRectClassifiers = 10;
inline constexpr int kEyeCensusClassifiers = 30;
inline constexpr int32_t kEyeFinalThreshold = 13150;
inline constexpr int32_t kEyeScoreScale = 6678;
inline constexpr int kEyeBaseWindow = 14;
extern const CascadeStage kEyeCascade[2];

// The running sum of a window through the cascade's stages with every threshold met, or -1 at
// the first record whose threshold is above the sum.
int32_t RunStages(const CascadeStage* stages, uint32_t stageCount, const WindowContext& context,
                  const FeatureEvaluator* row);

}  // namespace mirel::detector
