// The stages of a still detection after frame preparation: face creation from the scan's hits,
// grouping, eye localisation, and what they share.
#pragma once

#include <cstdint>

#include "base/status.h"
#include "detector/detector.h"

namespace mirel::detector {

inline constexpr int32_t kAcceptanceThreshold = 350;

// Scans one level: the window of the current base window at `scanScale`, confirmed at
// `secondScale`, over the rectangle; `count` positions from `start` at most. Creates a candidate
// for each hit. kOk, kOutOfMemory, or another error of face creation.
Status ScanLevel(FaceDetectorObject& detector, uint32_t scanScale, uint32_t secondScale,
                 const Rect& rect, int32_t count, uint32_t start);

// Makes a candidate of a hit: checks the box, measures the face, and verifies a tilted or
// doubtful candidate on an upright patch. kNoFace: the verification failed and the record is gone.
// kBadArgument: the box is not inside the working image.
Status CreateFaceFromHit(FaceDetectorObject& detector, Rect& box, int32_t score,
                         int32_t searchValue, int32_t quickSearch, int32_t positiveCount);

// Clusters the candidates by overlap and angle, merges each cluster into its best member and
// suppresses what still overlaps. The faces keep their group numbers as ids. The heap is the one
// that the face records came from.
void GroupCandidates(Heap& heap, ListLink& faces);

// For tracking: of two faces whose output boxes overlap by more than a quarter of either, the
// younger (at equal tracking states) or the one of smaller score times area goes.
void RemoveDuplicateFaces(Heap& heap, ListLink& faces);

// Removes faces that lie in the body region below another face of a width x height frame, and
// faces much smaller than an overlapping one. A face of `freshAge` clears no body region.
void ResolveFaceOverlaps(Heap& heap, ListLink& faces, int32_t width, int32_t height,
                         int32_t freshAge);

// The age of a face that this frame found, as ResolveFaceOverlaps reads it.
inline int32_t FreshAge(uint32_t flags) { return OptionsOf(flags).confirmed ? 1 : 0; }

// Merges a new detection with the face it overlaps most, which takes over its identity and
// history, or keeps the one of the two nearer the detection's first size. The record that stays
// goes to *out (untouched when nothing happens). With `keepSource` the loser gets a working width
// of 0 instead of being removed; `strict` asks for an overlap of 15 %.
void FindBestOverlap(Heap& heap, ListLink& faces, FaceRecord& n, FaceRecord** out, bool keepSource,
                     bool strict);

// Eye boxes, eye centres and the in-plane angle from the eye line, for every suitable face.
// kNotSupported without DETECTOR_FLAG_EYES; kDetectionCancelled when the callback asks.
Status LocateEyes(FaceDetectorObject& detector);

// After the search: the eye boxes squared to half the eye distance, smoothed over the frames, their
// centres, and the in-plane angle from the eye line when that lies within 20 degrees of the
// detection angle and the eyes are more than a quarter of the face apart.
// The squared boxes are cut at the edges of the working image.
void SettleEyes(const WorkingImage& image, FaceRecord& face);

// A grey image with the working image's layout, for patches cut out of the frame, and the
// buffers that its records point at.
struct Patch {
  WorkingImage image;
  IntegralImage sum;
  IntegralImage squares;
  HeapArray<uint8_t> pixels;
  HeapArray<uint32_t> sums;
  HeapArray<uint32_t> squareSums;
};

// Patch records with buffers of width x height; kOutOfMemory leaves the patch empty.
Status AllocatePatch(Heap& heap, uint32_t width, uint32_t height, Patch& patch);

// Destination pixel (i, j) samples the luma of `source` at (x0 + i step, y0 + j step) / 1024
// turned about (cx, cy) by `angle` degrees: nearest at step 1024 and the right angles 0, 90,
// 180 and -90, else bilinear; 128 outside.
void ResampleRotatedPatch(const WorkingImage& source, WorkingImage& target, int32_t angle,
                          int32_t x0, int32_t y0, int32_t cx, int32_t cy, uint32_t step);

// The detector fields that a classification on a patch borrows, given back by Restore.
struct BorrowedWindow {
  WindowState window;
  WorkingImage* working;
  IntegralImage* integral;
  IntegralImage* squared;
  Rect scanRegion;
  int32_t acceptanceThreshold;
  uint32_t colourFlag;
  uint32_t modeWord;

  static BorrowedWindow Save(const FaceDetectorObject& detector);
  void Restore(FaceDetectorObject& detector) const;
};

// Points the detector's window at a patch, with its maps built through the frame's tone curve.
void UsePatch(FaceDetectorObject& detector, Patch& patch, const Rect& region);

}  // namespace mirel::detector
