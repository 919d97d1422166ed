/*
 * Turns the run-time choice of symmetry row and feature kind into a table lookup. Index sequences
 * instantiate the kernels for the row and kind pairs at compile time, and the function pointers
 * land in two tables, one of evaluators that take an untyped record and one of raw rectangle
 * values.
 */
#include "detector/cascade/features.h"

#include <array>
#include <utility>

#include "detector/cascade/feature_kernels.h"

namespace mirel::detector {
namespace {

using kernels::CensusScore;
using kernels::RectScore;
using kernels::RectValue;

template <int kRow, int kKind>
int EvaluateRect(const WindowContext& context, const void* record) {
  return RectScore<kRow, kKind>(context, *static_cast<const RectWeakClassifier*>(record));
}

template <int kRow, int kKind>
int EvaluateCensus(const WindowContext& context, const void* record) {
  return CensusScore<kRow>(context, *static_cast<const CensusWeakClassifier*>(record), kKind);
}

template <int kRow, int kKind>
constexpr FeatureEvaluator Evaluator() {
  // Picks the record type that the untyped pointer is cast to, so the column must agree with the
  // record's kind: column 8 reads a census record, column 9 a rectangle record.
  if constexpr (kKind < kCensusKinds)
    return &EvaluateCensus<kRow, kKind>;
  else
    return &EvaluateRect<kRow, kKind>;
}

template <int kRow, size_t... kKinds>
constexpr EvaluatorRow Row(std::index_sequence<kKinds...>) {
  return {Evaluator<kRow, static_cast<int>(kKinds)>()...};
}

using RectValueFunction = int32_t (*)(const WindowContext&, const RectWeakClassifier&);

template <int kRow, size_t... kKinds>
constexpr std::array<RectValueFunction, kFeatureKinds - kFirstRectKind> ValueRow(
    std::index_sequence<kKinds...>) {
  return {&RectValue<kRow, kFirstRectKind + static_cast<int>(kKinds)>...};
}

template <size_t... kRows>
constexpr auto ValueTable(std::index_sequence<kRows...>) {
  return std::array{ValueRow<static_cast<int>(kRows)>(
      std::make_index_sequence<kFeatureKinds - kFirstRectKind>())...};
}

constexpr auto kRectValues = ValueTable(std::make_index_sequence<kSymmetryRows>());

template <size_t... kRows>
constexpr std::array<EvaluatorRow, kSymmetryRows> EvaluatorTable(std::index_sequence<kRows...>) {
  return {Row<static_cast<int>(kRows)>(std::make_index_sequence<kFeatureKinds>())...};
}

}  // namespace

// The header's extern declaration gives this table external linkage; without it a constexpr
// variable here would be local to this source file.
constexpr std::array<EvaluatorRow, kSymmetryRows> kFeatureEvaluators =
    EvaluatorTable(std::make_index_sequence<kSymmetryRows>());

int RectFeatureIndex(int32_t value, const WindowContext& context, int shift) {
  return kernels::RectIndex(value, context, shift);
}

int32_t RectFeatureValue(int row, const WindowContext& context, const RectWeakClassifier& record) {
  // Nothing is range-checked: row must be 0..7 and kind 9..16. Kind 9 reads column 0 and kind 16
  // column 7.
  return kRectValues[row][record.kind - kFirstRectKind](context, record);
}

}  // namespace mirel::detector
