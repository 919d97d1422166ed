// Moving each point on its own: by a regression from its descriptor, or by a local search.
#pragma once

#include <cstdint>
#include <span>

#include "landmarks/descriptor.h"
#include "landmarks/model.h"

namespace mirel::landmarks {

struct PointRule {
  enum Move { kStay, kRegress, kSearch };

  Move move = kStay;
  Binning binning = Binning::kBetweenAxes;
  Point reach = {};  // Of a search, in whole pixels each way: 1 to 7 across, 1 to 3 down.
};

struct PointPass {
  std::span<const PointRule> rules;  // One for each point.
  int32_t maxMove;                   // Of a regression, Q10, on each axis.
  int searchStep;                    // Between the columns that a search visits.
};

void ExtractPointDescriptors(ConstGrayView patch, std::span<const PointRule> rules,
                             std::span<const Point> points,
                             std::span<OrientationDescriptor> descriptors);

// The position round `point` with the lowest score, taken from the 3 x 3 block of positions with
// the lowest sum; `point` itself when none qualifies.
Point SearchPointByDescriptor(ConstGrayView patch, Point point, Table scorer, const PointRule& rule,
                              int searchStep);

// Moves every point by its rule. `descriptors` are those of the points, of which only the
// regressed ones are read.
void MovePoints(ConstGrayView patch, const PointPass& pass, const PointMovers& movers,
                std::span<const OrientationDescriptor> descriptors, std::span<Point> points);

}  // namespace mirel::landmarks
