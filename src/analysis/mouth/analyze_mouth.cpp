/*
 * Sums the redness of each row of an upright mouth patch, takes the valleys of that profile as
 * candidates, and keeps the lines traced through the best one. The landmarks can still veto those
 * lines. The record is written only after that check, so an earlier return leaves its mouth fields
 * as they were.
 */
#include "analysis/mouth/analyze_mouth.h"

#include <numeric>

#include "analysis/mouth/mouth_candidates.h"
#include "analysis/mouth/mouth_lines.h"
#include "analysis/mouth/opening_check.h"
#include "state/mouth_patch.h"

namespace mirel {
namespace {

Status FindMouth(Heap& heap, ConstGrayView redness, MouthCandidate& mouth, MouthLines& lines) {
  const auto profile = HeapArray<int32_t>::Allocate(heap, redness.height);
  const auto storage = HeapArray<MouthCandidate>::Allocate(heap, redness.height);
  if (!profile || !storage) return Status::kOutOfMemory;
  for (int y = 0; y < redness.height; ++y) {
    const std::span row = redness.span(y);
    // Starting below zero makes a neutral row sum to 0: 100 pixels of Cr 138 give -12800 + 13800 =
    // 1000. FindLip relies on this when it takes only sums above 0 as red.
    profile[y] = std::accumulate(row.begin(), row.end(), -kNeutralCr * redness.width);
  }

  const std::span candidates = FindMouthCandidates(profile.span(), redness.width, storage.span());
  if (candidates.empty()) return Status::kNotApplicable;
  // The candidates are a view into `storage` and are scored in place; at least one is needed to
  // pick a minimum.
  return ChooseMouthLines(heap, redness, candidates, mouth, lines);
}

}  // namespace

Status AnalyzeMouth(Heap& heap, const EngineImage& image, const BeautifierFace& face,
                    FaceCacheRecord& record) {
  const std::optional<MouthPatch> patch = PlaceMouthPatch(face, SizeOf(image));
  if (!patch || !Contains(Bounds(image), patch->grid.centre)) return Status::kNotApplicable;
  if (IsEmpty(patch->grid.size)) return Status::kBadArgument;

  RotatedPatches patches;
  MIREL_TRY(BuildRotatedMask(heap, image, patch->grid, patches));
  MouthCandidate mouth;
  MouthLines lines;
  MIREL_TRY(FindMouth(heap, patches.cr, mouth, lines));
  if (!AgreesWithLandmarks(lines, face, *patch, patches.luma)) return Status::kNotApplicable;

  record.mouthUpperPath = std::move(lines.upper);
  record.mouthLowerPath = std::move(lines.lower);
  record.mouthGapPath = std::move(lines.gap);
  record.mouthFirstColumn = mouth.firstColumn;
  record.mouthLastColumn = mouth.lastColumn;
  record.mouthPatchWidth = patches.cr.width;
  record.mouthFaceWidth = patch->faceWidth;
  // With no ordered column in a patch 100 wide, the search ends at 99 and 0, so this is false.
  record.mouthFound = mouth.firstColumn < mouth.lastColumn;
  return record.mouthFound ? Status::kOk : Status::kNotApplicable;
}

}  // namespace mirel
