/*
 * Shrinks or enlarges part of an image, or all of it, and turns it into RGB bytes for measuring.
 * Resampling comes first, in the source's own format, so the colour conversion touches just the
 * small copy. Make runs both copies as parallel tasks that allocate from one locking heap and keep
 * separate statuses.
 */
#include "beautifier/exposure/analysis_copies.h"

#include <algorithm>

#include "base/workers.h"
#include "beautifier/exposure/rgb.h"
#include "image/channel.h"
#include "image/resize.h"

namespace mirel {
namespace {

template <typename View>
void ConvertRows(const View& yuv, GrayView rgb) {
  const int lastColumn = yuv.u.width - 1;
  const int lastRow = yuv.u.height - 1;
  for (int y = 0; y < rgb.height; ++y) {
    uint8_t* out = rgb.row(y);
    // Held at the last chroma row, as the column is below: with 2 chroma columns for 5 pixels, x =
    // 4 gives 4 >> 1 = 2, held at 1.
    const int row = std::min(y >> View::kShiftY, lastRow);
    // The plane's width counts bytes, three to a pixel.
    for (int x = 0, width = rgb.width / 3; x < width; ++x, out += 3) {
      const int column = std::min(x >> View::kShiftX, lastColumn);
      const RgbPixel c =
          ToRgb(yuv.y.at(x, y), ChromaTermsOf(yuv.u.at(column, row), yuv.v.at(column, row)));
      out[0] = static_cast<uint8_t>(c.r);
      out[1] = static_cast<uint8_t>(c.g);
      out[2] = static_cast<uint8_t>(c.b);
    }
  }
}

// Longer side `side`, the other in proportion, rounded up to whole chroma samples.
Size CopySize(Size region, ImageFormat format, int side) {
  const bool wide = region.width >= region.height;
  Size size = wide ? Size{side, region.height * side / region.width}
                   : Size{region.width * side / region.height, side};
  // Where two columns share chroma the shift is 1, so an odd width gains one: 51 becomes 52.
  size.width += size.width & ChromaShiftX(format);
  size.height += size.height & ChromaShiftY(format);
  return size;
}

Status ResampleToRgb(Heap& heap, const EngineImage& image, const Rect& region, Size size,
                     Image& copy) {
  // A thin region can lose its shorter side: 300 x 2 at side 100 gives 2 * 100 / 300 = 0, which
  // the rounding leaves at 0.
  if (IsEmpty(size)) return Status::kBadArgument;
  Image resampled;
  MIREL_TRY(AllocImageByFormat(heap, size, image.format, resampled));
  MIREL_TRY(CropResizeToGray(image, region, resampled));
  MIREL_TRY(AllocImageByFormat(heap, size, FORMAT_RGB24, copy));
  ConvertToRgb24(resampled, copy);
  return Status::kOk;
}

}  // namespace

void ConvertToRgb24(const EngineImage& source, const EngineImage& target) {
  WithYuv(source, [&](const auto& yuv) { ConvertRows(yuv, PlaneOf(target, 0)); });
}

Status CopyFaceRegion(Heap& heap, const EngineImage& image, const Rect& region, Image& copy) {
  if (!IsRectInside(region, SizeOf(image))) return Status::kBadArgument;
  return ResampleToRgb(heap, image, region, CopySize(SizeOf(region), image.format, kFaceCopySide),
                       copy);
}

Status CopyWholeImage(Heap& heap, const EngineImage& image, Image& copy) {
  if (std::max(image.width, image.height) > kWholeCopySide) {
    return ResampleToRgb(heap, image, Bounds(image),
                         CopySize(SizeOf(image), image.format, kWholeCopySide), copy);
  }
  MIREL_TRY(AllocImageByFormat(heap, SizeOf(image), FORMAT_RGB24, copy));
  ConvertToRgb24(image, copy);
  return Status::kOk;
}

Status AnalysisCopies::Make(const EngineImage& image, const Rect& faceRegion) {
  Status faceStatus = Status::kOk;
  Status wholeStatus = Status::kOk;
  MIREL_TRY(RunTasks([&] { faceStatus = CopyFaceRegion(shared_, image, faceRegion, face); },
                     [&] { wholeStatus = CopyWholeImage(shared_, image, whole); }));
  // Read once RunTasks has succeeded; the face's error hides the whole copy's.
  MIREL_TRY(faceStatus);
  return wholeStatus;
}

}  // namespace mirel
