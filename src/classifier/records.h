// A face as the classifier is given it, and what the classifier remembers about it.
#pragma once

#include <array>
#include <cstdint>

#include "mirel/types.h"

namespace mirel::classifier {

// Left and right as the image shows an upright face. A coordinate of 0 marks a missing eye.
struct EyePair {
  Point left;
  Point right;

  bool complete() const { return left.x != 0 && left.y != 0 && right.x != 0 && right.y != 0; }
};

struct ClassifierFace {
  uint32_t size = sizeof(ClassifierFace);
  Rect rect;
  EyePair eyes;
  uint32_t id;
};
static_assert(sizeof(ClassifierFace) == 40);

// The model's five outputs. The largest of the first three chooses the age class; a positive gender
// score means female.
enum Score { kAdultScore, kSeniorScore, kChildScore, kAdultGenderScore, kSeniorGenderScore };
inline constexpr int kScoreCount = 5;
using Scores = std::array<int32_t, kScoreCount>;

inline constexpr int kHistoryLength = 10;
using ScoreHistory = std::array<int32_t, kHistoryLength>;

struct ClassifierResult {
  uint32_t id;  // 0 marks a free entry.
  Rect rect;
  uint32_t genderConfidence;
  uint32_t genderClass;
  int32_t faceWidth;
  uint32_t ageClass;
  uint32_t ageConfidence;
  int32_t pendingSamples;  // Scores written since the last decision.
  std::array<ScoreHistory, kScoreCount> histories;
  uint32_t historyIndex;  // The slot that the next scores go to.
  uint32_t status;        // 1 when the last call classified the face.
};
static_assert(sizeof(ClassifierResult) == 252);

}  // namespace mirel::classifier
