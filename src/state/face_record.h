// What face analysis has found out about a face, kept across operations under the face's id.
//
// Positions are pixels of the image that was analysed. Each group notes how wide the face was
// then, so that a reader can bring the group to the face's present size. Records can also come
// from a state blob, so a reader relies on no relation between the values.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "base/geometry.h"
#include "base/heap.h"
#include "base/status.h"
#include "mirel/beautifier.h"

namespace mirel {

// Relative to the corner of the face rectangle once the pair of irises is accepted.
struct IrisResult {
  Rect eyeRegion = {};  // The part of the eye box below the upper lid.
  bool irisLocated = false;
  int eyeSpare = 0;  // Only moves with the y coordinates.
  Point irisCenter = {};
  int irisRadius = 0;
  int irisTopEdge = 0;  // The limits of the visible iris.
  int irisBottomEdge = 0;
};

// The box and eyes that a record was measured for.
struct FacePlacement {
  Rect rect;
  int angle;
  Rect firstEyeBox;
  Rect secondEyeBox;

  friend constexpr bool operator==(const FacePlacement&, const FacePlacement&) = default;
};

constexpr FacePlacement PlacementOf(const BeautifierFace& face) {
  return {face.rect, face.angle, face.firstEyeBox, face.secondEyeBox};
}

struct FaceCacheRecord {
  int faceId = 0;

  // For each column of the upright mouth patch, the row of a line. While mouthFound is set, each
  // path has mouthPatchWidth entries.
  HeapArray<int32_t> mouthUpperPath;
  HeapArray<int32_t> mouthLowerPath;
  HeapArray<int32_t> mouthGapPath;
  int mouthFirstColumn = 0;
  int mouthLastColumn = 0;
  int mouthPatchWidth = 0;
  int mouthFaceWidth = 0;  // In pixels of the patch.
  bool mouthFound = false;

  IrisResult firstIris;
  IrisResult secondIris;
  int irisFaceWidth = 0;
  bool irisFound = false;  // The pair was accepted.

  // Copies of the irises in which eyeRegion is the iris's box, and the brightest spot of each.
  IrisResult firstCatchlightIris;
  IrisResult secondCatchlightIris;
  int catchlightFaceWidth = 0;
  bool catchlightAnalysed = false;
  bool catchlightAccepted = false;
  Point firstSpot = {};
  Point secondSpot = {};

  // The limits of slimming, measured across the upright face from the middle of the eyes.
  int jawLeftOffset = 0;
  int jawRightOffset = 0;
  Size slimFaceSize;
  Point slimCenter = {};
  std::array<Point, 4> slimCorners = {};  // Clockwise from the top left of the upright box.
  bool slimmingValid = false;             // The outline is usable and overlaps no other face.
  bool slimmingComputed = false;

  bool blushDone = false;
  int blushFaceWidth = 0;
  Rect firstCheek = {};
  Rect secondCheek = {};

  bool mascaraDone = false;
  int mascaraFaceWidth = 0;
  bool eyeshadowDone = false;
  int eyeshadowFaceWidth = 0;
  bool lipstickDone = false;
  int lipstickFaceWidth = 0;

  FeatureMask faceMask = 0;  // The features that apply.

  // Not part of a state blob, so an imported record has none.
  std::optional<FacePlacement> measuredFor;
};

// The first record with this id, or null.
FaceCacheRecord* FindFaceRecord(const HeapArray<FaceCacheRecord>& records, int faceId);

// Sees to it that each of the faces, whose ids differ, has a record to be analysed into: a new one,
// or its old one, which is cleared unless it was measured for the same box and eyes. Records of
// other faces stay. Changes nothing when it gives kOutOfMemory.
Status PrepareFaceRecords(Heap& heap, std::span<const BeautifierFace> faces,
                          HeapArray<FaceCacheRecord>& records);

}  // namespace mirel
