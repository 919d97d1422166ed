// What the labels say about a face's classes, and how often the classifier agrees.
#pragma once

#include <cstdint>
#include <vector>

#include "support/dataset.h"

namespace mirel::tools {

// Teens and people in their fifties are borderline, and not scored. The portraits that come
// without an age all show grown-ups.
enum class AgeGroup { kChild, kTeen, kAdult, kFifties, kSenior, kUnknown };
inline constexpr int kAgeGroupCount = 6;

struct Labels {
  AgeGroup age;
  uint32_t genderClass;  // 0 when unknown.

  static Labels Of(const support::LabelledFace& face);
  bool IsScored() const { return ageClass() != 0; }
  uint32_t ageClass() const;
};

// All figures are percentages.
class Scoreboard {
 public:
  void Add(const Labels& labels, uint32_t ageClass, uint32_t genderClass);

  // Class 0 counts as wrong.
  double AgeRecall(uint32_t ageClass) const;
  double MeanAgeRecall() const;

  // Children of class 1 or 0, who are recommended nothing meant for grown-ups.
  double ChildrenSpared() const;

  // Of adults and seniors of the genders in the mask. One who is taken for a child gets no gender,
  // and is either left out or counted as wrong.
  enum class Genderless { kLeftOut, kWrong };
  double GenderAccuracy(uint32_t genders, Genderless genderless) const;

  void Print() const;

 private:
  struct Outcome {
    uint32_t trueAge;
    uint32_t trueGender;
    uint32_t age;
    uint32_t gender;
  };

  template <typename Among, typename Counted>
  double Percent(Among among, Counted counted) const;

  std::vector<Outcome> outcomes_;
};

}  // namespace mirel::tools
