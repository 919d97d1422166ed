// What the library keeps of one face.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "landmarks/landmarks.h"
#include "landmarks/shape.h"

namespace mirel::landmarks {

// The tracking score says how unlike a face stage 1 found what it settled on; 0 is "not measured".
inline constexpr int32_t kGoodScore = 800;
inline constexpr int32_t kLostScore = 1300;

// The state of the fit, which tracking carries from one frame to the next.
struct TrackingBlock {
  int32_t roll;  // In 1/128 degree, 0..46079.
  Shape shape;   // In the image.
  std::array<int32_t, 6> appearanceParameters;
  int32_t poseA;
  int32_t poseB;
  int32_t score;

  // The shape parameters of the finished fit in the frame of each stage.
  std::array<int32_t, 12> stage1Coefficients;
  std::array<int32_t, 24> stage2Coefficients;
  std::array<int32_t, 36> stage3Coefficients;
};

enum class FitStatus {
  kPartial,     // The face was too small for a later stage.
  kComplete,    // Every stage up to the detector's level ran.
  kUnreliable,  // It was too small for the first.
};

struct Face {
  LandmarkFaceRecord record;  // Without its hints.
  int32_t hint1 = 0;
  int32_t hint2 = 0;
  FitStatus status = FitStatus::kPartial;
  std::optional<TrackingBlock> fit;  // From the first detection on.

  bool HasHints() const { return hint1 != 0 || hint2 != 0; }
};

constexpr bool IsGiven(Point point) { return point.x != 0 && point.y != 0; }

constexpr bool HasEyes(const LandmarkFaceRecord& record) {
  return IsGiven(record.firstEye) && IsGiven(record.secondEye);
}

}  // namespace mirel::landmarks
