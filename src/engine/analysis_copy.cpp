#include "engine/analysis_copy.h"

#include <algorithm>

#include "image/channel.h"
#include "image/resize.h"

namespace mirel {
namespace {

int LongerSide(Size size) { return std::max(size.width, size.height); }

ScaleFactors UniformScale(Size from, Size to) {
  const int factor = RatioQ10(LongerSide(to), LongerSide(from));
  return {factor, factor};
}

// The size of the copy: the image's own, or the longer side `maxSide` with a subsampled side
// rounded up to even.
Size CopySize(const EngineImage& image, int maxSide) {
  const int longer = LongerSide(SizeOf(image));
  if (longer <= maxSide) return SizeOf(image);
  const auto fit = [&](int side, int chromaShift) {
    const int fitted = side * maxSide / longer;
    return fitted + (fitted & chromaShift);
  };
  const Size size = {fit(image.width, ChromaShiftX(image.format)),
                     fit(image.height, ChromaShiftY(image.format))};
  // ResizeImage only shrinks.
  return image.width <= size.width ? SizeOf(image) : size;
}

}  // namespace

CopyScale::CopyScale(Size image, Size copy)
    : toCopy(UniformScale(image, copy)), toImage(UniformScale(copy, image)) {}

Status MakeAnalysisCopy(Heap& heap, const EngineImage& image, int maxSide, Image& copy) {
  if (LongerSide(SizeOf(image)) <= maxSide) return DuplicateImage(heap, image, copy);
  return ResizeImage(heap, image, CopySize(image, maxSide), copy);
}

// Only the luma is sampled, at the positions of the copy's.
Status MakeGrayCopy(Heap& heap, const EngineImage& image, int maxSide, GrayImage& gray) {
  if (!IsImageValid(&image) || !IsAllocatable(image.format)) return Status::kBadArgument;
  const Channel luma = LumaOf(image);
  if (luma.data == nullptr) return Status::kNotSupported;
  gray = GrayImage::Allocate(heap, CopySize(image, maxSide));
  if (!gray) return Status::kOutOfMemory;
  ResizeChannel(luma, gray);
  return Status::kOk;
}

}  // namespace mirel
