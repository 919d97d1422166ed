/*
 * Scales, filters and stores the faces of one operation. BuildFaceEntries reads the work and small
 * sizes from the beautifier, so Operation::SetUp has to come first. It reserves room for all the
 * faces given, and Add then fills the slots in order without checking the capacity.
 */
#include "beautifier/face_entries.h"

#include <algorithm>

namespace mirel {
namespace {

constexpr int kSmallFaceDivisor = 5;

// An empty box means no eye was given, which is not the same as one too small.
bool IsTinyEye(const Rect& box) {
  return !IsEmpty(box) && std::min(box.width, box.height) < kMinEyeSide;
}

}  // namespace

Status FaceEntries::Reserve(Heap& heap, int capacity) {
  entries_ = decltype(entries_)::Allocate(heap, capacity);
  points_ = decltype(points_)::Allocate(heap, capacity);
  return entries_ && points_ ? Status::kOk : Status::kOutOfMemory;
}

FaceEntry& FaceEntries::Add(const BeautifierFace& face, bool numbered) {
  FaceEntry& entry = entries_[count_] = MakeFaceEntry(face, points_[count_]);
  ++count_;
  if (numbered) entry.id = count_;
  return entry;
}

Status BuildFaceEntries(const Beautifier& beautifier, std::span<BeautifierFace> faces,
                        Size faceSpace, bool atWorkSize, FaceEntries& entries) {
  MIREL_TRY(entries.Reserve(*beautifier.heap, faces.size()));
  const Size work = beautifier.workSize;
  const int longer = std::max(work.width, work.height);
  const ScaleFactors toWork = atWorkSize ? ScaleFactors{} : ScaleBetween(faceSpace, work);

  for (BeautifierFace& given : faces) {
    BeautifierFace face = ClipFaceToImage(ScaleBeautifierFace(given, toWork), work);
    const auto [shorterSide, longerSide] = std::minmax(face.rect.width, face.rect.height);
    // At a longer side of 1024 the shorter side of a face must be at least 64. The floor of 1
    // drops empty rectangles even when the work image is under 16 pixels.
    if (shorterSide < std::max(longer / kTinyFaceDivisor, 1)) continue;

    // One tiny eye clears both boxes, and does so before the next size test, so a face dropped
    // there may have lost its boxes in the caller's record too.
    if (IsTinyEye(face.firstEyeBox) || IsTinyEye(face.secondEyeBox)) {
      face.firstEyeBox = face.secondEyeBox = {};
      if (atWorkSize) given.firstEyeBox = given.secondEyeBox = {};
    }
    const bool takesSmallFaces = (beautifier.paramsFlags & PARAMS_SMALL_FACES) != 0;
    if (!takesSmallFaces && kSmallFaceDivisor * longerSide < longer) continue;

    FaceEntry& entry = entries.Add(face, beautifier.faceIdsZero);
    entry.smallRect = ScaleRectQ10(entry.rect, ScaleBetween(work, beautifier.smallSize));
    entry.landmarksPlausible =
        AreLandmarksPlausible(entry, beautifier.imageToWork, beautifier.imageSize());
  }
  return entries.span().empty() ? Status::kNotApplicable : Status::kOk;
}

}  // namespace mirel
