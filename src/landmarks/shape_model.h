// Linear models of point sets, which pull freely moved points back onto a plausible shape.
//
// A model of n points is a run of vectors of n x values and then n y values, in Q16: the mean,
// then the basis. Points are Q10 pixels and parameters Q16 pixels. The basis need not be
// orthonormal: a short vector lets only a part of its mode through.
#pragma once

#include <cstdint>
#include <span>

#include "landmarks/model.h"

namespace mirel::landmarks {

inline constexpr int kMaxShapeParameters = 36;

// p = B' (x - mean), for as many basis vectors as there are parameters.
void ProjectShape(Table model, std::span<const Point> points, std::span<int32_t> parameters);

// x = mean + B p.
void RebuildShape(Table model, std::span<const int32_t> parameters, std::span<Point> points);

// What keeps the parameters of a fit in bounds. Both tables are optional.
struct Restraints {
  Table limits;

  // The parameters of the last frame. A parameter that leaves its old value by more than a
  // share of it goes only that share of the way: a half for the first two, else 1 / damping.
  Table previous;
  int damping = 1;
};

// Projects the points onto the first `parameterCount` basis vectors and rebuilds them.
void FitPointGroup(Table model, std::span<Point> points, int parameterCount,
                   const Restraints& restraints = {});

}  // namespace mirel::landmarks
