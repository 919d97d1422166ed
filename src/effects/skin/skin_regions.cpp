/*
 * Turns the skin map into a cleaned mask and a list of boxes to smooth. Sure skin is first grown
 * or shrunk, then split into connected blobs, and each blob is matched with the face whose
 * surroundings hold the largest number of its pixels. The chosen blobs are painted back and lose
 * their rim, and former skin that fell out returns as weak skin. After that, overlapping boxes are
 * joined and scaled to work coordinates. The valid flag of the blobs carries the selection through
 * these steps.
 */
#include "effects/skin/skin_regions.h"

#include <algorithm>

#include "effects/skin/smoothing.h"
#include "image/components.h"
#include "image/face_geometry.h"
#include "image/mask.h"

namespace mirel {
namespace {

constexpr int kMinSkinPixels = 5;
constexpr int kMaxFacesAndRegions = 100;
// Passes of shrinking, each of which takes a rim one pixel wide: a strip of four pixels is gone
// after two passes, and one of five keeps its middle.
constexpr int kCoreInset = 2;

// An area of skin, and the face that has most of its pixels near it.
struct SkinArea {
  Blob* blob;
  Rect box;
  const FaceEntry* overlapFace;
  // Counts pixels of the blob itself, not of its box; summed when areas of the same face are
  // joined.
  int faceOverlap;
};

// Twice the face's length and one and a half times its breadth, at the small size.
Rect SurroundingsOf(const FaceEntry& face, Size mask) {
  // An upright face of 40 x 40 at (100, 100) gives 60 x 80 at (90, 80) before clipping, and a
  // sideways one 80 x 60 at (80, 90).
  const auto [x, y, width, height] = face.smallRect;
  const Rect grown = IsSideways(QuarterTurnOf(face.angle))
                         ? Rect{x - width / 2, y - height / 4, 2 * width, height + height / 2}
                         : Rect{x - width / 4, y - height / 2, width + width / 2, 2 * height};
  return GrowRectForFormat(grown, {}, {mask.width - 1, mask.height - 1}, FORMAT_GRAY8);
}

Status GrowSkin(Heap& heap, GrayView mask) {
  return DilateMask3x3(heap, mask, mask, kSkin, kNotSkin);
}

// The same dilation with the two values exchanged: what is no skin spreads, so skin loses its
// border.
Status ShrinkSkin(Heap& heap, GrayView mask) {
  return DilateMask3x3(heap, mask, mask, kNotSkin, kSkin);
}

// Grows skin that is scarce for the largest face, and shrinks it where there is plenty.
Status TidySkin(const Beautifier& beautifier, const SkinMap& map, int64_t skinPixels) {
  Heap& heap = *beautifier.heap;
  if (beautifier.skinSmoothingType == kSoftSmoothing) {
    // Shrinking first removes specks and thin links, and growing then restores roughly the size of
    // what is left. The reverse order would close gaps instead.
    MIREL_TRY(ShrinkSkin(heap, map.mask));
    return GrowSkin(heap, map.mask);
  }
  // This exit also protects the dereference below, since max_element of an empty list returns its
  // end.
  if (beautifier.faceEntries.empty()) return ShrinkSkin(heap, map.mask);

  const FaceEntry& largest = *std::ranges::max_element(
      beautifier.faceEntries, {}, [](const FaceEntry& face) { return Area(face.rect); });
  // In Q10: twice the surroundings, or a fifth of them. For surroundings of 10000 pixels, the mask
  // is grown below 20000 or about 2002 skin pixels, counted over the whole mask.
  const int expectedShareQ10 = map.percentileMode == SkinPercentileMode::kGenerous ? 2048 : 205;
  const int64_t surroundings = Area(SurroundingsOf(largest, map.mask.size()));
  if (skinPixels < RoundShiftUp<10>(expectedShareQ10 * surroundings)) {
    return GrowSkin(heap, map.mask);
  }
  return Area(largest.rect) > Area(beautifier.workSize) / 8 ? ShrinkSkin(heap, map.mask)
                                                            : Status::kOk;
}

SkinArea AssignToFace(Blob& blob, std::span<const FaceEntry> faces, Size mask) {
  SkinArea area = {&blob, blob.box, nullptr, 0};
  if (!blob.valid) return area;
  for (const FaceEntry& face : faces) {
    const Rect surroundings = SurroundingsOf(face, mask);
    const auto overlap = static_cast<int>(std::ranges::count_if(
        blob.points, [&](Point point) { return Contains(surroundings, point); }));
    // Strictly greater, so the earlier face wins a tie, and a blob with no pixel near any face
    // keeps a null face.
    if (overlap > area.faceOverlap) area = {&blob, blob.box, &face, overlap};
  }
  return area;
}

// One pass: each area in turn takes in those that its growing box overlaps.
void JoinOverlappingAreas(std::span<SkinArea> areas) {
  for (SkinArea& area : areas) {
    if (!area.blob->valid) continue;
    for (SkinArea& other : areas) {
      if (&other == &area || !other.blob->valid || IsEmpty(Intersect(area.box, other.box)))
        continue;
      // The larger box counts at once for the areas still to come in this inner loop. One that was
      // skipped before may still join on its own turn.
      area.box = Union(area.box, other.box);
      if (other.overlapFace == area.overlapFace) {
        area.faceOverlap += other.faceOverlap;
      } else if (other.faceOverlap > area.faceOverlap) {
        // Between different faces the larger count wins and the smaller is dropped, so the count
        // stays that of a single face.
        area.overlapFace = other.overlapFace;
        area.faceOverlap = other.faceOverlap;
      }
      other.blob->valid = false;
    }
  }
}

Status ListRegions(const Beautifier& beautifier, std::span<const SkinArea> areas, Size mask,
                   HeapArray<SkinRegion>& regions) {
  const auto isValid = [](const SkinArea& area) { return area.blob->valid; };
  // Faces and regions share one limit: with 3 faces at most 97 regions are listed, and valid areas
  // beyond that are left out in list order.
  const int room = kMaxFacesAndRegions - static_cast<int>(beautifier.faceEntries.size());
  const int count = std::min(static_cast<int>(std::ranges::count_if(areas, isValid)), room);
  if (count <= 0) return Status::kNotApplicable;
  regions = HeapArray<SkinRegion>::Allocate(*beautifier.heap, count);
  if (!regions) return Status::kOutOfMemory;

  const bool takesAll = beautifier.faceEntries.empty() && beautifier.skinSmoothingMode == 1;
  auto area = areas.begin();
  for (SkinRegion& region : regions) {
    // Finds an area each time, as there are no more regions than valid areas.
    area = std::find_if(area, areas.end(), isValid);
    region.rect = ScaleRectQ10(area->box, ScaleBetween(mask, beautifier.workSize));
    // A blob of 1600 pixels needs more than 100 of them near its face. Without faces the overlap
    // is 0, so mode 1 has to accept areas through takesAll.
    region.smoothingRegion = takesAll || area->faceOverlap > area->blob->area() / 16;
    // Points into the beautifier's face list, which must stay in place while the regions are used.
    if (region.smoothingRegion) region.face = area->overlapFace;
    ++area;
  }
  return Status::kOk;
}

}  // namespace

Status BuildSkinMaskPlanes(const Beautifier& beautifier, SkinMap& map,
                           HeapArray<SkinRegion>& regions) {
  Heap& heap = *beautifier.heap;
  const GrayView mask = map.mask;
  // Copied before weak skin is erased below, because the last step on the mask needs the full set
  // of candidates.
  const GrayImage anySkin = GrayImage::CopyOf(heap, mask);
  if (!anySkin) return Status::kOutOfMemory;
  for (uint8_t& value : map.mask.samples()) value = value == kSkin ? kSkin : kNotSkin;
  const int64_t skinPixels = std::ranges::count(map.mask.samples(), kSkin);
  if (skinPixels < kMinSkinPixels) return Status::kNotApplicable;
  MIREL_TRY(TidySkin(beautifier, map, skinPixels));

  BlobList blobs;
  MIREL_TRY(LabelComponents(heap, mask, mask.bounds(), kSkin, blobs));
  MIREL_TRY(SelectComponentsByArea(blobs, beautifier.minBlobArea));
  const auto areas = HeapArray<SkinArea>::Allocate(heap, blobs.size());
  if (!areas) return Status::kOutOfMemory;
  const bool facesOnly = !beautifier.faceEntries.empty() && beautifier.skinSmoothingMode != 2;
  for (int i = 0; i < blobs.size(); ++i) {
    areas[i] = AssignToFace(blobs[i], beautifier.faceEntries, mask.size());
    // One pixel near a face is enough to stay here; the stricter share is tested when the regions
    // are listed.
    if (facesOnly && areas[i].faceOverlap == 0) blobs[i].valid = false;
  }

  mask.fill(kNotSkin);
  PaintComponents(mask, blobs, kSkin);
  // The blobs' boxes were taken before this inset, so the regions still cover the rim that turns
  // weak.
  for (int i = 0; i < kCoreInset; ++i) MIREL_TRY(ShrinkSkin(heap, mask));
  AddWeakSkin(anySkin, mask);

  // Comes after painting, because joining clears the valid flag of blobs whose pixels are still
  // skin.
  JoinOverlappingAreas(areas.span());
  return ListRegions(beautifier, areas.span(), mask.size(), regions);
}

}  // namespace mirel
