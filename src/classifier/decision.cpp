#include "classifier/decision.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

#include "mirel/features.h"

namespace mirel::classifier {
namespace {

// The sum without the smallest and the largest slot, over eight.
int32_t TrimmedMean(const ScoreHistory& history) {
  constexpr int32_t kFirstSlotLimit = 10000 << 16;
  ScoreHistory ranked = history;
  ranked[0] = std::clamp(ranked[0], -kFirstSlotLimit, kFirstSlotLimit);
  const auto smallest = std::ranges::min_element(ranked) - ranked.begin();
  const auto largest = std::ranges::max_element(ranked) - ranked.begin();
  int64_t sum = std::accumulate(history.begin(), history.end(), int64_t{0}) - history[smallest];
  if (largest != smallest) sum -= history[largest];
  return static_cast<int32_t>(sum >> 3);
}

// A margin of 65536 is certainty; over a history it takes eight times as much.
uint32_t Confidence(int64_t margin, bool keepHistory) {
  const int64_t percent = (std::abs(margin) * 100) >> (keepHistory ? 19 : 16);
  return static_cast<uint32_t>(std::min<int64_t>(percent, 100));
}

struct AgeChoice {
  uint32_t ageClass = 0;
  int32_t best = 0;
  int32_t runnerUp = 0;
};

// A child gets no gender, so that class asks for more than the largest score.
AgeChoice ChooseAge(const Scores& scores) {
  const int32_t adult = scores[kAdultScore];
  const int32_t senior = scores[kSeniorScore];
  const int32_t child = scores[kChildScore];
  if (adult >= senior && adult >= child) return {AGE_ADULT, adult, std::max(senior, child)};
  if (senior >= child) return {AGE_SENIOR, senior, std::max(adult, child)};
  if (child > 0 && adult < 0) return {AGE_CHILD, child, std::max(adult, senior)};
  return {};
}

void Decide(const Scores& scores, bool keepHistory, ClassifierResult& result) {
  const AgeChoice age = ChooseAge(scores);
  result.ageClass = age.ageClass;
  if (age.ageClass == 0) result.ageConfidence = 0;
  if (age.runnerUp != 0) {
    result.ageConfidence = Confidence(int64_t{age.best} - age.runnerUp, keepHistory);
  }

  if (age.ageClass == AGE_ADULT || age.ageClass == AGE_SENIOR) {
    const int32_t gender =
        scores[age.ageClass == AGE_ADULT ? kAdultGenderScore : kSeniorGenderScore];
    result.genderClass = gender > 0 ? GENDER_FEMALE : GENDER_MALE;
    result.genderConfidence = Confidence(gender, keepHistory);
  } else {
    result.genderClass = 0;
    result.genderConfidence = Confidence(age.runnerUp, keepHistory);
  }
}

}  // namespace

void RecordScores(const Scores& scores, bool keepHistory, ClassifierResult& result) {
  Scores deciding = scores;
  for (int k = 0; k < kScoreCount; ++k) {
    result.histories[k][result.historyIndex] = scores[k];
    if (keepHistory) deciding[k] = TrimmedMean(result.histories[k]);
  }
  if (keepHistory) result.historyIndex = (result.historyIndex + 1) % kHistoryLength;
  result.status = 1;
  result.pendingSamples = 0;
  Decide(deciding, keepHistory, result);
}

void RecordUnclassified(ClassifierResult& result) {
  result.status = 0;
  result.pendingSamples = 0;
  result.historyIndex = 0;
}

}  // namespace mirel::classifier
