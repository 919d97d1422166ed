#include "beautifier/exposure/face_mask.h"

#include <algorithm>

#include "image/box_filter.h"
#include "image/format.h"
#include "image/mask.h"

namespace mirel {

namespace {

// The mask has about this many samples along the image's longer side.
constexpr int kMaskSide = 640;

}  // namespace

int FaceMaskShift(Size image) {
  const int longer = std::max(image.width, image.height);
  const int cells = RoundShiftUp<10>(longer * kOneQ10 / kMaskSide);
  return cells < 2 ? 0 : FloorLog2(NearestPowerOfTwo(cells));
}

Status BuildFaceMask(Heap& heap, const EngineImage& image, const Rect& face, int shift,
                     GrayImage& mask) {
  const ImageFormat format = image.format;
  // At least one sample, for an image thinner than a cell.
  const auto samples = [shift](int side, int shiftForChroma) {
    const int count = std::max(side >> shift, 1);
    return count + (count & shiftForChroma);
  };
  const Size size = {samples(image.width, ChromaShiftX(format)),
                     samples(image.height, ChromaShiftY(format))};
  mask = GrayImage::Zeroed(heap, size);
  if (!mask) return Status::kOutOfMemory;

  Rect rect = {face.x >> shift, face.y >> shift, face.width >> shift, face.height >> shift};
  const int grown = std::max(rect.width, rect.height) / 4;
  rect = {rect.x - grown / 2, rect.y - grown / 2, rect.width + grown, rect.height + grown};
  // To whole chroma samples: the corner down, the size up.
  const int shiftX = ChromaShiftX(format);
  const int shiftY = ChromaShiftY(format);
  rect = {rect.x & ~shiftX, rect.y & ~shiftY, rect.width + (rect.width & shiftX),
          rect.height + (rect.height & shiftY)};
  FillRect(mask, ClipRectToImage(rect, size), 255);
  return RepeatBoxFilter(heap, mask, grown, 3);
}

}  // namespace mirel
