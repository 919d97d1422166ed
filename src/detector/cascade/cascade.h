// The built-in soft cascades: boosted sequences of weak classifiers whose scores add up, with a
// reject threshold after every classifier.
#pragma once

#include <cstdint>

#include "detector/cascade/features.h"

namespace mirel::detector {

// The weak classifiers of a cascade in the order in which they run: its rectangle classifiers,
// then its census ones.
struct CascadeStages {
  const RectWeakClassifier* rects;
  uint32_t rectCount;
  const CensusWeakClassifier* census;
  uint32_t censusCount;

  uint32_t Count() const { return rectCount + censusCount; }
};

struct SoftCascade {
  CascadeStages stages;
  int32_t finalThreshold;  // Equals the last record's threshold.
  int32_t scoreScale;      // Score = (scoreScale * (sum - finalThreshold)) >> 16.
};

inline constexpr int kFaceRectClassifiers = 100;
inline constexpr int kFaceCensusClassifiers = 60;
inline constexpr int kFaceClassifiers = kFaceRectClassifiers + kFaceCensusClassifiers;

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
extern const CascadeStages kEyeCascade;

// The running sum of a window through the cascade's classifiers with every threshold met, or -1
// at the first record whose threshold is above the sum. The features are read through symmetry
// row `row`, 0..7 (see kFeatureEvaluators).
int32_t RunStages(const CascadeStages& stages, const WindowContext& context, int row);

// The same with a budget of thresholds that may be missed after the first `protectedCount`
// records; a missed record counts as exactly meeting its threshold step.
int32_t RunStagesForgiving(const CascadeStages& stages, const WindowContext& context, int row,
                           int32_t protectedCount, int32_t budget);

// The corners of a cascade's records for one scale, base window, stride and row: what every window
// of a level reads in place of scaling each record's grid to the window.
struct StageCorners {
  const RectCorners* rects;  // One for each rectangle record.
  const int32_t* census;     // The first corner of each census record, from P(0, 0).
};

// Fills `rects` (rectCount entries) and `census` (censusCount) for the context's scale, base
// window and stride; the context's corner is not read.
void MakeStageCorners(const CascadeStages& stages, const WindowContext& context, int row,
                      RectCorners* rects, int32_t* census);

// RunStages and RunStagesForgiving with the records' corners read from `corners`, made for the
// context's scale, base window and stride.
int32_t RunStages(const CascadeStages& stages, const StageCorners& corners,
                  const WindowContext& context, int row);
int32_t RunStagesForgiving(const CascadeStages& stages, const StageCorners& corners,
                           const WindowContext& context, int row, int32_t protectedCount,
                           int32_t budget);

}  // namespace mirel::detector
