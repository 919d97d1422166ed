#include "landmarks/shape_model.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "base/fixed_point.h"

namespace mirel::landmarks {
namespace {

// sum / 2^kBits, halves away from zero. Beyond 2^31 it leans outward by a hair.
template <int kBits>
int32_t RoundSum(int64_t sum) {
  return static_cast<int32_t>(RoundShiftUp<kBits>(sum + (sum >> 31)));
}

void Damp(std::span<int32_t> parameters, Table previous, int damping) {
  constexpr size_t kLooseParameters = 2;
  for (size_t j = 0; j < parameters.size(); ++j) {
    const int divisor = j < kLooseParameters ? 2 : damping;
    const int32_t change = parameters[j] - previous[j];
    if (std::abs(change) > std::abs(previous[j]) / divisor) {
      parameters[j] = previous[j] + change / divisor;
    }
  }
}

}  // namespace

void ProjectShape(Table model, std::span<const Point> points, std::span<int32_t> parameters) {
  const size_t count = points.size();
  for (size_t j = 0; j < parameters.size(); ++j) {
    const Table basis = model.subspan((j + 1) * 2 * count, 2 * count);
    int64_t sum = 0;
    for (size_t i = 0; i < count; ++i) {
      sum += WrappingMultiply(basis[i], points[i].x - (model[i] >> 6));
      sum += WrappingMultiply(basis[count + i], points[i].y - (model[count + i] >> 6));
    }
    parameters[j] = RoundSum<10>(sum);
  }
}

void RebuildShape(Table model, std::span<const int32_t> parameters, std::span<Point> points) {
  const size_t count = points.size();
  const auto rebuild = [&](size_t coordinate) {
    int64_t sumQ24 = int64_t{model[coordinate]} << 8;
    for (size_t j = 0; j < parameters.size(); ++j) {
      sumQ24 += WrappingMultiply(parameters[j] >> 4, model[(j + 1) * 2 * count + coordinate] >> 4);
    }
    return RoundSum<14>(sumQ24);
  };
  for (size_t i = 0; i < count; ++i) points[i] = {rebuild(i), rebuild(count + i)};
}

void FitPointGroup(Table model, std::span<Point> points, int parameterCount,
                   const Restraints& restraints) {
  std::array<int32_t, kMaxShapeParameters> storage;
  const auto parameters = std::span(storage).first(parameterCount);
  ProjectShape(model, points, parameters);
  if (!restraints.previous.empty() && restraints.previous[0] != 0) {
    Damp(parameters, restraints.previous, restraints.damping);
  }
  if (!restraints.limits.empty()) {
    for (int j = 0; j < parameterCount; ++j) {
      parameters[j] = std::clamp(parameters[j], -restraints.limits[j], restraints.limits[j]);
    }
  }
  RebuildShape(model, parameters, points);
}

}  // namespace mirel::landmarks
