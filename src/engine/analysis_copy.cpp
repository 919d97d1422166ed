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

}  // namespace

CopyScale::CopyScale(Size image, Size copy)
    : toCopy(UniformScale(image, copy)), toImage(UniformScale(copy, image)) {}

Status MakeAnalysisCopy(Heap& heap, const EngineImage& image, int maxSide, Image& copy) {
  const int longer = LongerSide(SizeOf(image));
  if (longer <= maxSide) return DuplicateImage(heap, image, copy);

  // A subsampled side is rounded up to even.
  const auto fit = [&](int side, int chromaShift) {
    const int fitted = side * maxSide / longer;
    return fitted + (fitted & chromaShift);
  };
  const Size size = {fit(image.width, ChromaShiftX(image.format)),
                     fit(image.height, ChromaShiftY(image.format))};
  return ResizeImage(heap, image, size, copy);
}

Status MakeGrayCopy(Heap& heap, const EngineImage& image, int maxSide, GrayImage& gray) {
  Image copy;
  MIREL_TRY(MakeAnalysisCopy(heap, image, maxSide, copy));
  const Channel luma = LumaOf(copy);
  if (luma.data == nullptr) return Status::kNotSupported;

  gray = CopyChannel(heap, luma);
  return gray ? Status::kOk : Status::kOutOfMemory;
}

}  // namespace mirel
