/*
 * Resamples the luma of an eye box into a grey patch of fixed width. ExtractEyePatch turns away
 * boxes and formats it cannot serve, allocates the patch and calls ExtractLumaPatch, which picks
 * from the quarter turn the box side that feeds each patch side, and the end to start from. An
 * Axis then maps each patch index to a source offset.
 */
#include "analysis/iris/eye_patch.h"

#include "image/channel.h"

namespace mirel {
namespace {

// Where the samples along one side of the patch lie along one side of the box, in Q16.
struct Axis {
  int start;
  int step;

  static Axis Forward(int length, int samples) { return {0, (length << 16) / samples}; }

  // Starts one pixel beyond the box.
  static Axis Backward(int length, int samples) {
    // With 200 pixels and 100 samples the offsets are 200, 198 and so on down to 2.
    return {length << 16, -Forward(length, samples).step};
  }

  int floor(int index) const { return (start + index * step) >> 16; }
  int nearest(int index) const { return RoundShiftUp<16>(start + index * step); }
};

// Each patch row is a row of the source.
void SamplePatchScaled(const Channel& source, Axis columns, Axis rows, GrayView patch) {
  for (int y = 0; y < patch.height; ++y) {
    // Columns run forward in both calls and their truncated step keeps them inside the box, so
    // only the row, which may run backward, needs the clamp.
    const int row = std::min(rows.floor(y), source.height - 1);
    for (int x = 0; x < patch.width; ++x) patch.at(x, y) = source.at(columns.floor(x), row);
  }
}

// Each patch row is a column of the source.
void SamplePatchTransposed(const Channel& source, Axis columns, Axis rows, GrayView patch) {
  for (int y = 0; y < patch.height; ++y) {
    const int column = std::min(columns.nearest(y), source.width - 1);
    for (int x = 0; x < patch.width; ++x) {
      patch.at(x, y) = source.at(column, std::min(rows.nearest(x), source.height - 1));
    }
  }
}

void ExtractLumaPatch(const EngineImage& image, const Rect& box, QuarterTurn turn, GrayView patch) {
  // Reaches to the image's far edges, not the box's, so that a backward axis can read the pixel
  // just past the box.
  const Channel source = LumaOf(image).crop(RectFromEdges(box.x, box.y, image.width, image.height));
  switch (turn) {
    case QuarterTurn::kUpright:
      return SamplePatchScaled(source, Axis::Forward(box.width, patch.width),
                               Axis::Forward(box.height, patch.height), patch);
    case QuarterTurn::kUpsideDown:
      return SamplePatchScaled(source, Axis::Forward(box.width, patch.width),
                               Axis::Backward(box.height, patch.height), patch);
    // The patch's top is the box's right side, and its rows are spread over the box's width.
    case QuarterTurn::kClockwise:
      return SamplePatchTransposed(source, Axis::Backward(box.width, patch.height),
                                   Axis::Forward(box.height, patch.width), patch);
    case QuarterTurn::kCounterClockwise:
      return SamplePatchTransposed(source, Axis::Forward(box.width, patch.height),
                                   Axis::Backward(box.height, patch.width), patch);
  }
}

// The operations relabel NV21 as NV12 before they analyse.
bool IsEyePatchFormat(ImageFormat format) {
  return IsPacked422(format) || (IsBeautifierFormat(format) && format != FORMAT_NV21);
}

}  // namespace

Status ExtractEyePatch(Heap& heap, const EngineImage& image, const Rect& box, QuarterTurn turn,
                       GrayImage& patch) {
  if (!IsRectInside(box, SizeOf(image))) return Status::kBadArgument;
  // A box 160 wide and 70 high has the ratio 448, which gives 43 rows, made even as 42.
  const int64_t height = (int64_t{kEyePatchWidth} * RatioQ10(box.height, box.width) >> 10) & ~1;
  if (height == 0) return Status::kBadArgument;
  if (height > kMaxEyePatchHeight) return Status::kNotApplicable;
  if (!IsEyePatchFormat(image.format)) return Status::kNotSupported;

  patch = GrayImage::Allocate(heap, {kEyePatchWidth, static_cast<int>(height)});
  if (!patch) return Status::kOutOfMemory;
  ExtractLumaPatch(image, box, turn, patch);
  return Status::kOk;
}

}  // namespace mirel
