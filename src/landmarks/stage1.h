// Stage 1: finds the face as a whole on a 96-pixel patch, with the 37 points of the summary.
#pragma once

#include <array>
#include <cstdint>

#include "landmarks/alignment.h"
#include "landmarks/face.h"
#include "landmarks/point_pass.h"
#include "landmarks/summary.h"

namespace mirel::landmarks {

// Refines a shape on the patch, and writes the face's score and appearance parameters. A face with
// eyes but no mouth takes the eye-guided path, which leaves both 0. `iteration` counts the passes
// over this face; `smoothing` damps the shape against the last frame's.
void RegressStage1(Face& face, const Stage1Model& model, ConstGrayView patch, Shape& shape,
                   int iteration, bool smoothing);

// What follows are its steps, for the trainer to run one at a time.

inline constexpr int kAppearanceLength = kSummaryCount * kDescriptorLength;
inline constexpr int kAppearanceModes = 6;
inline constexpr int kCoarseParameters = 6;  // Those that the increments move.
inline constexpr int kSummaryParameters = 9;
inline constexpr int kSummaryMouthParameters = 4;
inline constexpr int kSummaryJawParameters = 6;

using SummaryDescriptors = std::array<OrientationDescriptor, kSummaryCount>;
using Residual = std::array<int16_t, kAppearanceLength>;
using CoarseParameters = std::array<int32_t, kCoarseParameters>;

extern const PointPass kStage1Pass;

SummaryDescriptors DescribeSummary(ConstGrayView patch, const ShapeSummary& summary);

// What the appearance model cannot explain.
Residual AppearanceResidual(Table appearanceModel, const SummaryDescriptors& descriptors);

int32_t TrackingScore(const Residual& residual);

// Takes the summary, about its centroid, onto the centred mean of the shape model.
ScaledTurn AlignWithMean(const Stage1Model& model, const ShapeSummary& summary);

// The parameters that the increments are added to: the summary's own, unless it is `unbent`, the
// mean shape as placed.
CoarseParameters StartingParameters(const Stage1Model& model, const ShapeSummary& summary,
                                    bool unbent);

// Adds the increments that the residual asks for, and replaces the summary by the shape of the
// resulting parameters, placed as the summary was.
void MoveAsAWhole(const Stage1Model& model, const Residual& residual, CoarseParameters& parameters,
                  ShapeSummary& summary);

}  // namespace mirel::landmarks
