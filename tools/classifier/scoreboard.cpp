/*
 * Turns a face's labels into the model's class numbers and measures how well the classifier's
 * answers agree with them. Add keeps one outcome for each scored face, and every figure is worked
 * out from that list when asked for. Percent does the counting: one test picks the faces that
 * matter, the other those that succeed. Print may therefore be called at any point, and covers
 * what has been added so far.
 */
#include "tools/classifier/scoreboard.h"

#include <algorithm>
#include <cstdio>

#include "mirel/features.h"

namespace mirel::tools {
namespace {

// Only the start of the range decides: 18 to 25 is a teen, and 45 to 55 an adult.
AgeGroup GroupOf(const std::optional<support::AgeRange>& age) {
  if (!age) return AgeGroup::kUnknown;
  if (age->from < 10) return AgeGroup::kChild;
  if (age->from < 20) return AgeGroup::kTeen;
  if (age->from < 50) return AgeGroup::kAdult;
  return age->from < 60 ? AgeGroup::kFifties : AgeGroup::kSenior;
}

}  // namespace

// A gender of 0 leaves class 0; any other letter than 'f' becomes male.
Labels Labels::Of(const support::LabelledFace& face) {
  Labels labels = {GroupOf(face.age), 0};
  if (face.gender != 0) labels.genderClass = face.gender == 'f' ? GENDER_FEMALE : GENDER_MALE;
  return labels;
}

// The borderline and unknown groups give 0, by which IsScored leaves them out.
uint32_t Labels::ageClass() const {
  switch (age) {
    case AgeGroup::kChild: return AGE_CHILD;
    case AgeGroup::kAdult: return AGE_ADULT;
    case AgeGroup::kSenior: return AGE_SENIOR;
    default: return 0;
  }
}

void Scoreboard::Add(const Labels& labels, uint32_t ageClass, uint32_t genderClass) {
  if (!labels.IsScored()) return;
  outcomes_.push_back({labels.ageClass(), labels.genderClass, ageClass, genderClass});
}

template <typename Among, typename Counted>
double Scoreboard::Percent(Among among, Counted counted) const {
  const auto both = [&](const Outcome& face) { return among(face) && counted(face); };
  // The divisor is at least 1, so a figure over no faces is 0 rather than a division by zero.
  return 100.0 * std::ranges::count_if(outcomes_, both) /
         std::max<double>(std::ranges::count_if(outcomes_, among), 1);
}

double Scoreboard::AgeRecall(uint32_t ageClass) const {
  return Percent([&](const Outcome& face) { return face.trueAge == ageClass; },
                 [&](const Outcome& face) { return face.age == ageClass; });
}

// Each class weighs the same however few its faces: recalls of 90, 80 and 40 give 70.
double Scoreboard::MeanAgeRecall() const {
  return (AgeRecall(AGE_CHILD) + AgeRecall(AGE_ADULT) + AgeRecall(AGE_SENIOR)) / 3;
}

double Scoreboard::ChildrenSpared() const {
  return Percent([](const Outcome& face) { return face.trueAge == AGE_CHILD; },
                 [](const Outcome& face) { return face.age == AGE_CHILD || face.age == 0; });
}

double Scoreboard::GenderAccuracy(uint32_t genders, Genderless genderless) const {
  // A face of unknown gender has no bit in the mask, so it drops out here.
  return Percent(
      [&](const Outcome& face) {
        return face.trueAge != AGE_CHILD && (face.trueGender & genders) != 0 &&
               (face.gender != 0 || genderless == Genderless::kWrong);
      },
      [](const Outcome& face) { return face.gender == face.trueGender; });
}

void Scoreboard::Print() const {
  const double unclassed = Percent([](const Outcome&) { return true; },
                                   [](const Outcome& face) { return face.age == 0; });
  std::printf(
      "  age of %zu faces: mean recall %.1f%% (child %.1f%%, adult %.1f%%, senior %.1f%%)\n",
      outcomes_.size(), MeanAgeRecall(), AgeRecall(AGE_CHILD), AgeRecall(AGE_ADULT),
      AgeRecall(AGE_SENIOR));
  std::printf("  without a class: %.1f%%; children of class 1 or 0: %.1f%%\n", unclassed,
              ChildrenSpared());
  for (const Genderless rule : {Genderless::kLeftOut, Genderless::kWrong}) {
    std::printf("  gender, %s: %.1f%% (female %.1f%%, male %.1f%%)\n",
                rule == Genderless::kLeftOut ? "where one is given" : "none counting as wrong",
                GenderAccuracy(GENDER_FEMALE | GENDER_MALE, rule),
                GenderAccuracy(GENDER_FEMALE, rule), GenderAccuracy(GENDER_MALE, rule));
  }
}

}  // namespace mirel::tools
