// Where things are in a face's point array; mirel/features.h draws the whole map.
#pragma once

#include <span>

#include "mirel/features.h"
#include "mirel/types.h"

namespace mirel {

struct PointRange {
  int first;
  int count;

  constexpr int end() const { return first + count; }

  template <typename P>
  constexpr std::span<P> of(P* points) const {
    return {points + first, static_cast<size_t>(count)};
  }
};

inline constexpr PointRange kLandmarkPoints = {0, 62};
inline constexpr PointRange kEyePoints = {12, 12};
inline constexpr PointRange kOuterLipPoints = {32, 12};
inline constexpr PointRange kJawPoints = {47, 15};
inline constexpr PointRange kLipCurvePoints = {62, 6};

// The points that an application sees and may move.
inline constexpr PointRange kEditablePoints[] = {kEyePoints, kOuterLipPoints, kLipCurvePoints};

// An eye's six points by their place on the upright face; lids run from left to right.
struct EyePoints {
  int leftCorner;
  int upperLid[2];
  int rightCorner;
  int lowerLid[2];
};

inline constexpr EyePoints kFirstEye = {15, {16, 17}, 12, {14, 13}};
inline constexpr EyePoints kSecondEye = {18, {19, 20}, 21, {23, 22}};

inline constexpr int kLeftMouthCorner = 32;
inline constexpr int kRightMouthCorner = 38;

}  // namespace mirel
