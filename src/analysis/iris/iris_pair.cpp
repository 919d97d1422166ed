/*
 * Searches both eye boxes of a face at the same time and keeps the irises only if their sizes and
 * spacing suit a pair. Accepted positions are then made relative to the face, and the record is
 * marked as found last.
 */
#include "analysis/iris/iris_pair.h"

#include <cstdlib>

#include "analysis/iris/locate_iris.h"
#include "base/locking_heap.h"
#include "base/workers.h"
#include "image/format.h"

namespace mirel {
namespace {

constexpr int kMaxRadiusDifferencePercent = 59;
constexpr int kMinSpacingInRadii = 7;
constexpr int kMaxSpacingInRadii = 13;

void MakeRelative(IrisResult& iris, Point origin, QuarterTurn turn) {
  iris.eyeRegion = Translate(iris.eyeRegion, Point{} - origin);
  iris.eyeSpare -= origin.y;
  iris.irisCenter = iris.irisCenter - origin;
  // The edges are x coordinates when the eye lies sideways, y coordinates otherwise.
  const int edgeOrigin = IsSideways(turn) ? origin.x : origin.y;
  iris.irisTopEdge -= edgeOrigin;
  iris.irisBottomEdge -= edgeOrigin;
}

}  // namespace

bool IsIrisPair(const IrisResult& first, const IrisResult& second) {
  // Also keeps the divisor below from being zero.
  if (first.irisRadius == 0 || second.irisRadius == 0) return false;
  const int64_t radii = int64_t{first.irisRadius} + second.irisRadius;
  // In percent of the mean radius: radii 10 and 18 give 57 and pass, 10 and 19 give 62 and do not.
  const int64_t difference = int64_t{200} * std::abs(first.irisRadius - second.irisRadius) / radii;
  // Rounded down, so with two radii of 20 a distance of 279 still counts as 13, and 280 is too
  // far.
  const int64_t spacing = int64_t{2} * Distance(first.irisCenter, second.irisCenter) / radii;
  return difference <= kMaxRadiusDifferencePercent && spacing >= kMinSpacingInRadii &&
         spacing <= kMaxSpacingInRadii;
}

Status AnalyzeIrises(Heap& heap, const EngineImage& image, const BeautifierFace& face,
                     FaceCacheRecord& record) {
  const QuarterTurn turn = QuarterTurnOf(face.angle);
  // Both tasks allocate from the one heap while they run side by side.
  LockingHeap shared(heap);
  const auto locate = [&](const Rect& eyeBox, IrisResult& iris) {
    return LocateIris(shared, image, AlignRectToChroma(eyeBox, image.format), turn, iris);
  };
  record.firstIris = record.secondIris = {};
  Status first = Status::kFailed;
  Status second = Status::kFailed;
  MIREL_TRY(RunTasks([&] { first = locate(face.firstEyeBox, record.firstIris); },
                     [&] { second = locate(face.secondEyeBox, record.secondIris); }));
  // A search short of memory must not hide behind the other eye having no iris.
  if (first == Status::kOutOfMemory || second == Status::kOutOfMemory) return Status::kOutOfMemory;
  MIREL_TRY(first);
  MIREL_TRY(second);

  record.irisFaceWidth = face.rect.width;
  // A refused pair stays in the record in image coordinates.
  if (!IsIrisPair(record.firstIris, record.secondIris)) return Status::kNotApplicable;
  MakeRelative(record.firstIris, Origin(face.rect), turn);
  MakeRelative(record.secondIris, Origin(face.rect), turn);
  record.irisFound = true;
  return Status::kOk;
}

}  // namespace mirel
