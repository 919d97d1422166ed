#include "landmarks/stage1.h"

#include <algorithm>
#include <cstdlib>

#include "landmarks/shape_model.h"

namespace mirel::landmarks {
namespace {

constexpr int32_t kMaxMove = 5 * kOneQ10;
constexpr int kSearchStep = 2;
constexpr int kSearchingPasses = 2;
constexpr int kDamping = 4;

// The sides of the jaw search across, the chin up and down.
consteval std::array<PointRule, kSummaryCount> MakeRules(int sideReach) {
  constexpr PointGroup kChin = {31, 3};
  std::array<PointRule, kSummaryCount> rules;
  for (int k = 0; k < kSummaryCount; ++k) {
    const Point reach = kChin.Has(k) ? Point{1, 3} : Point{sideReach, 1};
    rules[k] = kSummaryJaw.Has(k) ? PointRule{PointRule::kSearch, Binning::kOnAxes, reach}
                                  : PointRule{PointRule::kRegress};
  }
  return rules;
}

constexpr auto kRules = MakeRules(7);
constexpr auto kEyeGuidedRules = MakeRules(3);
constexpr PointPass kEyeGuidedPass = {kEyeGuidedRules, kMaxMove, kSearchStep};

void FitMouth(const Stage1Model& model, ShapeSummary& summary) {
  FitPointGroup(model.mouthModel, kSummaryMouth.In(summary), kSummaryMouthParameters);
}

void FitJaw(const Stage1Model& model, ShapeSummary& summary) {
  FitPointGroup(model.jawModel, kSummaryJaw.In(summary), kSummaryJawParameters);
}

void ApplyJointRegressor(const JointRegressor& regressor, const SummaryDescriptors& descriptors,
                         ShapeSummary& summary) {
  const size_t outputs = regressor.outputs.size();
  std::array<int32_t, 2 * kSummaryCount> sums{};
  const int16_t* weights = regressor.weights.data();
  for (const int feature : regressor.features) {
    const int32_t value = descriptors[feature / kDescriptorLength][feature % kDescriptorLength];
    for (size_t i = 0; i < 2 * outputs; ++i) {
      sums[i] = WrappingAdd(sums[i], (value * *weights++) >> regressor.shift);
    }
  }
  for (size_t i = 0; i < outputs; ++i) {
    Point& point = summary[regressor.outputs[i]];
    point = point + Point{sums[i] >> 2, sums[outputs + i] >> 2};
  }
}

void RegressEyeGuided(const Stage1Model& model, ConstGrayView patch, ShapeSummary& summary,
                      bool firstPass) {
  constexpr Rect kBelievable = RectFromEdges(5120, 5120, 93184 + 1, 93184 + 1);
  SummaryDescriptors descriptors = DescribeSummary(patch, summary);
  ShapeSummary moved = summary;
  for (const JointRegressor& regressor : model.eyeGuided[firstPass ? 0 : 1]) {
    ApplyJointRegressor(regressor, descriptors, moved);
  }
  if (std::ranges::all_of(moved, [&](Point point) { return Contains(kBelievable, point); })) {
    summary = moved;
    if (!firstPass) FitJaw(model, summary);
    descriptors = DescribeSummary(patch, summary);
  }
  MovePoints(patch, kEyeGuidedPass, model.movers, descriptors, summary);
  if (!firstPass) FitMouth(model, summary);
  FitPointGroup(model.shapeModel, summary, kSummaryParameters);
}

void RegressFully(Face& face, const Stage1Model& model, ConstGrayView patch, ShapeSummary& summary,
                  int iteration, bool smoothing) {
  TrackingBlock& fit = *face.fit;
  Residual residual = AppearanceResidual(model.appearanceModel, DescribeSummary(patch, summary));
  fit.appearanceParameters = StartingParameters(model, summary, iteration == 0 && !face.HasHints());
  MoveAsAWhole(model, residual, fit.appearanceParameters, summary);

  if (iteration < kSearchingPasses) {
    const SummaryDescriptors descriptors = DescribeSummary(patch, summary);
    residual = AppearanceResidual(model.appearanceModel, descriptors);
    MovePoints(patch, kStage1Pass, model.movers, descriptors, summary);
  }
  if (iteration == 0) {
    FitMouth(model, summary);
    FitJaw(model, summary);
  }
  FitPointGroup(model.shapeModel, summary, kSummaryParameters,
                {model.parameterLimits, smoothing ? fit.stage1Coefficients : Table{}, kDamping});
  fit.score = TrackingScore(residual);
}

}  // namespace

constinit const PointPass kStage1Pass = {kRules, kMaxMove, kSearchStep};

SummaryDescriptors DescribeSummary(ConstGrayView patch, const ShapeSummary& summary) {
  SummaryDescriptors descriptors;
  ExtractPointDescriptors(patch, kRules, summary, descriptors);
  return descriptors;
}

Residual AppearanceResidual(Table appearanceModel, const SummaryDescriptors& descriptors) {
  const auto mode = [&](int j) { return appearanceModel.data() + (j + 1) * kAppearanceLength; };
  std::array<int32_t, kAppearanceLength> deviation;
  for (int point = 0, k = 0; point < kSummaryCount; ++point) {
    for (const uint16_t value : descriptors[point]) {
      deviation[k] = value - (appearanceModel[k] >> 16);
      ++k;
    }
  }

  std::array<int64_t, kAppearanceModes> coefficients;
  for (int j = 0; j < kAppearanceModes; ++j) {
    int64_t sum = 0;
    for (int k = 0; k < kAppearanceLength; ++k) sum += int64_t{deviation[k]} * mode(j)[k];
    coefficients[j] = RoundShift<16>(sum);
  }

  Residual residual;
  for (int k = 0; k < kAppearanceLength; ++k) {
    int64_t explained = 0;
    for (int j = 0; j < kAppearanceModes; ++j) explained += coefficients[j] * mode(j)[k];
    residual[k] = static_cast<int16_t>(deviation[k] - RoundShift<16>(explained));
  }
  return residual;
}

int32_t TrackingScore(const Residual& residual) {
  int32_t sum = 0;
  for (const int16_t value : residual) sum += std::abs(value);
  return sum >> 11;
}

ScaledTurn AlignWithMean(const Stage1Model& model, const ShapeSummary& summary) {
  return ScaledTurn::Aligning(summary, [&](int k) {
    return Point{model.shapeModel[k] - (model.shapeCentre[0] << 6),
                 model.shapeModel[kSummaryCount + k] - (model.shapeCentre[1] << 6)};
  });
}

CoarseParameters StartingParameters(const Stage1Model& model, const ShapeSummary& summary,
                                    bool unbent) {
  CoarseParameters parameters{};
  if (!unbent) ProjectShape(model.shapeModel, summary, parameters);
  return parameters;
}

void MoveAsAWhole(const Stage1Model& model, const Residual& residual, CoarseParameters& parameters,
                  ShapeSummary& summary) {
  for (int j = 0; j < kCoarseParameters; ++j) {
    const int32_t* weights = model.incrementMatrix.data() + j * kAppearanceLength;
    int32_t increment = 0;
    for (int k = 0; k < kAppearanceLength; ++k) {
      increment = WrappingAdd(increment, WrappingMultiply(residual[k], weights[k]));
    }
    parameters[j] += std::clamp(increment, -model.incrementLimits[j], model.incrementLimits[j]);
  }

  // mean - centre + B p, summed in Q19.
  const auto centred = [&](int coordinate, int32_t centre) {
    int32_t sum = model.shapeModel[coordinate] * 8 - (centre << 9);
    for (int j = 0; j < kCoarseParameters; ++j) {
      const int32_t basis = model.shapeModel[(j + 1) * 2 * kSummaryCount + coordinate];
      sum += WrappingMultiply(basis, parameters[j] >> 6) >> 7;
    }
    return sum >> 9;
  };
  const Point centroid = Centroid(summary);
  const ScaledTurn turn = AlignWithMean(model, summary);
  for (int k = 0; k < kSummaryCount; ++k) {
    summary[k] = centroid + turn.Undo({centred(k, model.shapeCentre[0]),
                                       centred(kSummaryCount + k, model.shapeCentre[1])});
  }
}

void RegressStage1(Face& face, const Stage1Model& model, ConstGrayView patch, Shape& shape,
                   int iteration, bool smoothing) {
  ShapeSummary summary = SummariseShape(shape);
  if (HasEyes(face.record) && !IsGiven(face.record.mouth)) {
    RegressEyeGuided(model, patch, summary, iteration == 0);
    face.fit->appearanceParameters = {};
    face.fit->score = 0;
  } else {
    RegressFully(face, model, patch, summary, iteration, smoothing);
  }
  shape = ExpandSummary(summary);
}

}  // namespace mirel::landmarks
