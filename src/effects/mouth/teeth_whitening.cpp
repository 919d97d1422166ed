#include "effects/mouth/teeth_whitening.h"

#include <algorithm>
#include <cstdlib>

#include "base/trig.h"
#include "effects/block_grid.h"
#include "effects/colour_blend.h"
#include "effects/face_in_image.h"
#include "effects/face_results.h"
#include "effects/mouth/teeth_curves.h"
#include "effects/skin/face_regions.h"
#include "image/box_filter.h"
#include "state/mouth_patch.h"

namespace mirel {
namespace {

// The mask is softened by a window of an eighteenth of the mouth box.
constexpr int kWindowsPerMouth = 18;
constexpr int kMinWindow = 5;
constexpr int kSofteningPasses = 4;

// Weights for a part of the image, with one sample for each block of `scale` x `scale` pixels.
struct TeethMask {
  GrayImage weights;
  Point origin = {};  // In blocks.
  int scale = 1;

  Rect region() const {
    return {origin.x * scale, origin.y * scale, weights.width * scale, weights.height * scale};
  }
};

YuvLuts BuildWhiteningLuts(int level) {
  const auto mix = [weight = BlendWeight(level, 256)](const ToneLut& curve) {
    ToneLut lut;
    for (int value = 0; value < 256; ++value) lut[value] = MixQ12(value, curve[value], weight);
    return lut;
  };
  return {mix(kTeethToneCurves.y), mix(kTeethToneCurves.u), mix(kTeethToneCurves.v)};
}

// Whether the upright box round the tilted grid lies inside the image.
bool LiesInside(const RotatedGrid& grid, Size image) {
  const int turn = UnrollIndex(grid.angle);
  const int cosine = std::abs(kTrigTable5Percent.cosine[turn]);
  const int sine = std::abs(kTrigTable5Percent.sine[turn]);
  const int width = (cosine * grid.size.width + sine * grid.size.height) / 100;
  const int height = (sine * grid.size.width + cosine * grid.size.height) / 100;
  return IsRectInside(
      {grid.centre.x - width / 2, grid.centre.y - height / 2, width, height},
      {DivideRoundingUp(image.width, grid.step), DivideRoundingUp(image.height, grid.step)});
}

// The mean luma along a lip line, over the columns of the mouth.
int LumaAlong(ConstGrayView luma, std::span<const int32_t> line, const ContourCurves& lines,
              int faceWidth, std::span<int32_t> rows) {
  // As the contour mask brings the lines from the patch they were traced in to this one.
  const auto toPatch = [&](int64_t value, int extent) {
    return static_cast<int>(std::clamp<int64_t>(value * faceWidth / lines.scaleDen, 0, extent - 1));
  };
  ResamplePointList(line, rows);
  const int first = toPatch(lines.xStart, luma.width);
  const int last = std::max(toPatch(lines.xEnd, luma.width), first);
  int64_t sum = 0;
  for (int x = first; x <= last; ++x) sum += luma.at(x, toPatch(rows[x], luma.height));
  return static_cast<int>(sum / (last - first + 1));
}

// Teeth are brighter than the lips round them. Where the line between the lips ran along a dull
// lip, as it may on a closed mouth, little of the opening is brighter than both lips and there is
// nothing to whiten; inside an opening, what is no brighter than the darker lip is lip or gum.
Status KeepBrighterThanLips(Heap& heap, ConstGrayView luma, const ContourCurves& lines,
                            int faceWidth, GrayView teeth) {
  constexpr int kMinTeethPixels = 9;
  // On the training photographs this keeps 97% of the openings that were whitened without the
  // test, and under a third of the closed mouths that were, some showing the edge of the teeth.
  constexpr int kMinBrightPercent = 20;
  const auto rows = HeapArray<int32_t>::Allocate(heap, luma.width);
  if (!rows) return Status::kOutOfMemory;
  const int upperLip = LumaAlong(luma, lines.upper, lines, faceWidth, rows.span());
  const int lowerLip = LumaAlong(luma, lines.lower, lines, faceWidth, rows.span());
  const auto [darkerLip, brighterLip] = std::minmax(upperLip, lowerLip);
  int64_t area = 0;
  int64_t brighterThanBoth = 0;
  int kept = 0;
  for (int y = 0; y < teeth.height; ++y) {
    const uint8_t* shown = luma.row(y);
    uint8_t* row = teeth.row(y);
    for (int x = 0; x < teeth.width; ++x) {
      const bool inside = row[x] != 0;
      area += inside;
      brighterThanBoth += inside && shown[x] > brighterLip;
      row[x] = inside && shown[x] > darkerLip;
      kept += row[x];
    }
  }
  return 100 * brighterThanBoth <= kMinBrightPercent * area || kept < kMinTeethPixels
             ? Status::kNotApplicable
             : Status::kOk;
}

// `teeth` is not 0 on the teeth. It is centred on the patch, and turned as the image is.
Status FindTeeth(Heap& heap, const EngineImage& image, const MouthPatch& patch,
                 const ContourCurves& lines, GrayImage& teeth) {
  RotatedPatches patches;
  MIREL_TRY(BuildRotatedMask(heap, image, patch.grid, patches));
  const GrayImage upright = GrayImage::Allocate(heap, patch.grid.size);
  if (!upright) return Status::kOutOfMemory;
  MIREL_TRY(BuildContourMask(heap, patch.faceWidth, patches, lines, upright));
  MIREL_TRY(KeepBrighterThanLips(heap, patches.luma, lines, patch.faceWidth, upright));
  return RotateMask(heap, upright, -patch.grid.angle, teeth);
}

// Sets the teeth in a margin wide enough for them to fade out, and blurs them into it.
Status SoftenTeeth(Heap& heap, ConstGrayView teeth, const RotatedGrid& grid, Size image,
                   TeethMask& mask) {
  const int side = std::max(teeth.width, teeth.height);
  const int window = std::max(kMinWindow, RoundShiftUp<10>(RatioQ10(side, kWindowsPerMouth))) | 1;
  const int margin = 2 * window;
  const Rect placed = Translate(teeth.bounds(), grid.centre - Centre(teeth.bounds()));
  const Rect area =
      GrowRectForFormat(placed, {-margin, -margin, margin, margin},
                        {image.width / grid.step, image.height / grid.step}, FORMAT_GRAY8);
  if (IsEmpty(area)) return Status::kNotApplicable;

  mask = {GrayImage::Zeroed(heap, SizeOf(area)), Origin(area), grid.step};
  if (!mask.weights) return Status::kOutOfMemory;
  const Rect common = Intersect(placed, area);
  for (int y = common.y; y < Bottom(common); ++y) {
    const uint8_t* found = &teeth.at(common.x - placed.x, y - placed.y);
    std::transform(found, found + common.width, &mask.weights.at(common.x - area.x, y - area.y),
                   [](uint8_t tooth) { return tooth != 0 ? 255 : 0; });
  }
  MIREL_TRY(RepeatBoxFilter(heap, mask.weights, window, kSofteningPasses));
  StretchGrayPlane(mask.weights, 255);
  return Status::kOk;
}

// For a mask of about the size of `area`, the pixels that the channel covers; each sample takes the
// nearest weight.
void ApplyPlaneLutInRect(const Channel& channel, Size area, ConstGrayView mask,
                         const ToneLut& lut) {
  const ToneShift shift(lut);
  const int columnStep = mask.width * kOneQ16 / area.width;
  const int rowStep = ((mask.height - 1) * kOneQ16 + 1) / std::max(area.height - 1, 1);
  for (int y = 0; y < channel.height; ++y) {
    const int row = RoundShiftUp<16>(y * rowStep) << channel.shiftY;
    for (int x = 0; x < channel.width; ++x) {
      const int column = RoundShiftUp<16>(x * columnStep) << channel.shiftX;
      uint8_t& sample = channel.at(x, y);
      sample = shift(sample, mask.clamped(column, row));
    }
  }
}

// For a mask with one sample for each block of `scale` x `scale` pixels.
void ApplyPlaneLutBlocks(const Channel& channel, int scale, ConstGrayView mask,
                         const ToneLut& lut) {
  const Size block = {scale >> channel.shiftX, scale >> channel.shiftY};
  const BlockGrid grid = {.nodes = mask,
                          .blocks = mask.size(),
                          .shape = BlockShape::Bilinear(block),
                          .lastRow = LastBlockRow::kAsTheRowAbove};
  ApplyLutUnderGrid(channel, grid, lut);
}

void Whiten(const EngineImage& image, const TeethMask& mask, const YuvLuts& luts) {
  // Planes are cut at even rows even where their chroma does not need it.
  const ImageFormat alignment = IsPacked422(image.format) ? FORMAT_YUV422P : FORMAT_YUV420P;
  const Rect area = AlignRectToChroma(mask.region(), alignment);
  if (IsEmpty(area)) return;

  const auto apply = [&, part = SubImage(image, area)](Component component, const ToneLut& lut) {
    const Channel channel = ChannelOf(part, component);
    if (mask.scale > 1) return ApplyPlaneLutBlocks(channel, mask.scale, mask.weights, lut);
    // Where alignment cost a row or column, a plane squeezes the mask and interleaved samples cut
    // it.
    const Size used = channel.step == 1 ? mask.weights.size() : SizeOf(area);
    ApplyPlaneLutInRect(channel, SizeOf(area), mask.weights.crop(Bounds(used)), lut);
  };
  apply(Component::kY, luts.y);
  apply(Component::kU, luts.u);
  apply(Component::kV, luts.v);
}

Status WhitenFace(const Beautifier& beautifier, const FaceEntry& entry, const YuvLuts& luts) {
  const Size size = beautifier.imageSize();
  const std::optional<BeautifierFace> placed = FaceInImage(beautifier, entry);
  if (!placed) return Status::kBadArgument;
  const BeautifierFace& face = *placed;
  const FaceCacheRecord* record = beautifier.RecordOf(face);
  const auto lines = record != nullptr ? MouthCurvesOf(*record) : std::nullopt;
  if (!lines) return Status::kNotApplicable;
  // Processing drops eye boxes too small to work with, even where analysis has found the mouth
  // with them. Such a face has nothing to whiten, and the faces after it are still whitened.
  const auto patch = PlaceMouthPatch(face, size);
  if (!entry.valid || !patch) return Status::kNotApplicable;
  if (!LiesInside(patch->grid, size)) return Status::kNotApplicable;

  GrayImage teeth;
  MIREL_TRY(FindTeeth(*beautifier.heap, beautifier.image, *patch, *lines, teeth));
  TeethMask mask;
  MIREL_TRY(SoftenTeeth(*beautifier.heap, teeth, patch->grid, size, mask));
  Whiten(beautifier.image, mask, luts);
  return Status::kOk;
}

}  // namespace

Status ApplyTeethWhitening(const Beautifier& beautifier) {
  if (beautifier.teethWhiteningLevel == 0) return Status::kNotApplicable;
  const YuvLuts luts = BuildWhiteningLuts(beautifier.teethWhiteningLevel);
  Status result = Status::kNotApplicable;
  for (const FaceEntry& entry : beautifier.faceEntries) {
    const Status status = WhitenFace(beautifier, entry, luts);
    if (IsError(status)) return status;
    result = CombineFaceResults(result, status);
  }
  return result;
}

}  // namespace mirel
