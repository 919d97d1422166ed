// The analysis operation: every face for every feature, kept for the calls that follow.
#include <algorithm>
#include <numeric>

#include "analysis/analyze_features.h"
#include "analysis/mouth_landmarks.h"
#include "beautifier/face_entries.h"
#include "beautifier/operation.h"
#include "beautifier/operations.h"

namespace mirel {
namespace {

// Fills in the lip-curve points of the caller's array, where it has room for them.
Status CompleteMouth(Beautifier& beautifier, FaceEntry& entry, BeautifierFace& given) {
  entry.landmarksPlausible = AreLandmarksPlausible(entry, {}, beautifier.imageSize());
  if (!entry.landmarksPlausible || given.pointCount < kLipCurvePoints.end()) return Status::kOk;
  const Status status = RefineMouthLandmarks(beautifier, {&entry, 1}, {});
  // The copy comes before the status is returned, so the caller receives the entry's points even
  // when refining has failed.
  std::ranges::copy(kLipCurvePoints.of(entry.points), given.points + kLipCurvePoints.first);
  return status;
}

// Faces with both eyes first, then the larger.
void WriteRankedIds(std::span<const BeautifierFace> faces, std::span<uint32_t> ids) {
  const auto rank = [&](uint32_t index) {
    return std::pair(HasEyeBoxes(faces[index]), Area(faces[index].rect));
  };
  // Until the last loop the array holds positions in faces, not ids, so the sort needs no memory
  // of its own.
  std::iota(ids.begin(), ids.end(), 0);
  // The positions before i are already ranked. The inner loop inserts the next one and carries
  // each displaced position onward: areas 4, 9, 6 with equal eyes go from 0 1 2 to 1 0 2 to 1 2 0.
  // Equal ranks may change their order.
  for (size_t i = 1; i < ids.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      if (rank(ids[i]) > rank(ids[j])) std::swap(ids[i], ids[j]);
    }
  }
  for (uint32_t& id : ids) id = faces[id].id;
}

}  // namespace

Status BeautifierAnalyzeFaces(Beautifier& beautifier, EngineImage* image, BeautifierFace* given,
                              int32_t count, uint32_t* faceIds) {
  if (!IsImageValid(image) || given == nullptr || count < 1) return Status::kBadArgument;
  Operation operation(beautifier, kRanAnalyzeFaces);
  MIREL_TRY(operation.Begin(*image, std::span(given, count)));

  FaceEntries entries;
  MIREL_TRY(entries.Reserve(*beautifier.heap, count));
  auto faces = HeapArray<BeautifierFace>::Allocate(*beautifier.heap, count);
  if (!faces) return Status::kOutOfMemory;
  for (int i = 0; i < count; ++i) {
    faces[i] =
        entries.Add(ClipFaceToImage(given[i], beautifier.imageSize()), beautifier.faceIdsZero);
    // Only the working copy loses its points; the caller's count stays and still decides whether
    // CompleteMouth writes back.
    if (!HasLandmarks(given[i])) faces[i].pointCount = 0;
  }
  MIREL_TRY(PrepareFaceRecords(*beautifier.heap, faces.span(), beautifier.faceRecords));

  // A failed analysis does not end the call: mouths are still completed and ids still ranked. Of
  // the mouth results only kOutOfMemory is passed on, and it replaces the analysis status.
  Status status = AnalyzeFaceFeatures(beautifier, faces.span(), AnalysisScope::kAllFeatures);
  for (int i = 0; i < count; ++i) {
    if (CompleteMouth(beautifier, entries.span()[i], given[i]) == Status::kOutOfMemory) {
      status = Status::kOutOfMemory;
    }
  }
  // The ids are optional; the array needs room for count of them. Returns before this point leave
  // it unwritten.
  if (faceIds != nullptr) WriteRankedIds(faces.span(), std::span(faceIds, count));
  return status;
}

}  // namespace mirel
