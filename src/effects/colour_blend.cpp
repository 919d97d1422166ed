#include "effects/colour_blend.h"

#include <algorithm>
#include <bit>

#include "effects/block_grid.h"
#include "image/image.h"

namespace mirel {
namespace {

// Black takes 50/256 of the mask's weight, and from a luma of 205 on a pixel takes all of it.
constexpr int kWeightOfBlack = 50;

constexpr int kPlanarAlignment = 8;

class ColourShift {
 public:
  explicit ColourShift(const YuvLuts& luts) : y_(luts.y), u_(luts.u), v_(luts.v) {}

  // Blends a run that starts on a chroma sample and holds whole ones. Each of them takes the weight
  // of its top-left pixel.
  template <typename View>
  void BlendRun(const View& view, Point at, GridRun mask) const {
    uint8_t* luma = &view.y.at(at.x, at.y);
    if (at.y % (1 << View::kShiftY) != 0) {
      for (size_t x = 0; x < mask.size(); ++x) BlendLuma(luma[x * View::kLumaStep], mask[x]);
      return;
    }
    uint8_t* u = &view.u.at(at.x >> View::kShiftX, at.y >> View::kShiftY);
    uint8_t* v = &view.v.at(at.x >> View::kShiftX, at.y >> View::kShiftY);
    for (size_t x = 0; x < mask.size(); x += 1 << View::kShiftX) {
      const int weight = BlendLuma(luma[x * View::kLumaStep], mask[x]);
      if constexpr (View::kShiftX != 0) BlendLuma(luma[(x + 1) * View::kLumaStep], mask[x + 1]);
      *u = u_(*u, weight);
      *v = v_(*v, weight);
      u += View::kChromaStep;
      v += View::kChromaStep;
    }
  }

 private:
  // Returns the pixel's weight.
  int BlendLuma(uint8_t& luma, int mask) const {
    const int weight = (std::min(luma + kWeightOfBlack, 255) * mask) >> 8;
    luma = y_(luma, weight);
    return weight;
  }

  ToneShift y_;
  ToneShift u_;
  ToneShift v_;
};

Rect SnapToPlanarGrid(const Rect& rect, Size image) {
  const auto snap = [](int64_t value) { return SaturateToInt32(value) & -kPlanarAlignment; };
  const int x = snap(rect.x);
  const int y = snap(rect.y);
  const int right = std::min(snap(int64_t{rect.x} + rect.width + 1), snap(image.width));
  const int bottom = std::min(snap(int64_t{rect.y} + rect.height + 1), snap(image.height));
  return {x, y, SaturateToInt32(int64_t{right} - x), SaturateToInt32(int64_t{bottom} - y)};
}

// For a mask of the image's own resolution.
template <typename View>
void BlendDirectly(const View& view, const Rect& area, const ColourShift& shift,
                   ConstGrayView mask) {
  for (int y = area.y; y < Bottom(area); ++y) {
    shift.BlendRun(view, {area.x, y}, mask.span(y).subspan(area.x, area.width));
  }
}

// A rectangle smaller than a block still gets one.
BlockGrid GridOver(const Rect& rect, ConstGrayView mask, int blockSide) {
  const Size blocks = {std::max(rect.width / blockSide, 1), std::max(rect.height / blockSide, 1)};
  return {.nodes = mask,
          .firstNode = {rect.x / blockSide, rect.y / blockSide},
          .blocks = blocks,
          .shape = BlockShape::Square(blockSide),
          .lastRow = LastBlockRow::kAsTheRowAbove,
          .flatLastColumn = blocks.width > 1};
}

void Blend(const EngineImage& image, const Rect& rect, const ColourShift& shift, ConstGrayView mask,
           int blockSide) {
  WithYuv(image, [&]<typename View>(const View& view) {
    if (blockSide < 1 << View::kShiftX) {
      const Rect area = AlignRectToChroma(Intersect(rect, mask.bounds()), image.format);
      return BlendDirectly(view, area, shift, mask);
    }
    const Rect whole = AlignRectToChroma(Bounds(image), image.format);
    ForEachWeightedRun(
        {whole.width - rect.x, whole.height - rect.y}, GridOver(rect, mask, blockSide),
        [&](Point at, GridRun run) { shift.BlendRun(view, Origin(rect) + at, run); });
  });
}

}  // namespace

ToneLut BuildBlendLut(int weight, uint32_t target) {
  ToneLut lut = kIdentityLut;
  if (target > 255) return lut;
  for (uint8_t& value : lut) value = MixQ12(value, static_cast<int>(target), weight);
  return lut;
}

YuvLuts BuildTintLuts(int weight, Yuv colour) {
  return {BuildBlendLut(weight / 2, colour.y), BuildBlendLut(weight, colour.u),
          BuildBlendLut(weight, colour.v)};
}

Status BlendColourUnderMask(const EngineImage& image, const Rect& rect, const YuvLuts& luts,
                            ConstGrayView mask) {
  if (!IsBeautifierFormat(image.format) || image.format == FORMAT_NV21) {
    return Status::kNotSupported;
  }
  if (!IsImageValid(&image) || IsEmpty(mask.size())) return Status::kBadArgument;
  const uint32_t reduction = image.width / mask.width;
  if (reduction == 0 || reduction > kMaxBlockSide) return Status::kBadArgument;

  const Rect area = IsPacked422(image.format) ? rect : SnapToPlanarGrid(rect, SizeOf(image));
  if (!IsRectInside(area, SizeOf(image))) return Status::kBadArgument;
  Blend(image, AlignRectToChroma(area, image.format), ColourShift(luts), mask,
        static_cast<int>(std::bit_ceil(reduction)));
  return Status::kOk;
}

Rect PadForBlend(const Rect& rect, ImageFormat format) {
  if (IsPacked422(format)) return rect;
  const auto pad = [](int edge) { return (edge + kPlanarAlignment - 1) & -kPlanarAlignment; };
  return RectFromEdges(rect.x, rect.y, pad(Right(rect)), pad(Bottom(rect)));
}

}  // namespace mirel
