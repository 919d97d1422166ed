/*
 * Recolours the skin of an image through lookup tables, weighted by a mask with one sample per 8 x
 * 8 pixels. The mask starts as a skin likelihood, is blurred, and is then either faded out away
 * from the heads or kept sharp only in the middle of the faces. The colour model that comes with
 * the likelihood goes on to the tables, so the mask has to be rendered first. Planar images are
 * toned a plane at a time and packed ones in a single pass, both with weights interpolated from
 * the mask.
 */
#include "effects/skin/toning.h"

#include <algorithm>

#include "effects/block_grid.h"
#include "effects/skin/face_regions.h"
#include "effects/skin/skin_likelihood.h"
#include "effects/skin/toning_tables.h"
#include "image/box_filter.h"
#include "image/mask.h"
#include "image/resize.h"

namespace mirel {
namespace {

// Pixels for each sample of the mask, across and down.
constexpr int kMaskScale = 8;

// Values of skinToningMode.
constexpr int kToneHeads = 1;
// Every mode other than kToneHeads is handled like this one.
constexpr int kToneAllSkin = 2;

constexpr int LongerSide(Size size) { return std::max(size.width, size.height); }

// Of at least three samples.
constexpr int WindowOf(int length) { return std::max(length, 3); }

// Renders the likelihood of `face`'s skin, or of anybody's when that is null.
Status RenderSkin(const Beautifier& beautifier, const FaceEntry* face, GrayView mask,
                  FaceColourModel& model) {
  Image small;
  MIREL_TRY(ResizeImage(*beautifier.heap, beautifier.image, beautifier.smallSize, small));
  if (face != nullptr)
    return BuildSkinColourMask(small, face->rect, beautifier.workSize, mask, model);
  // The caller builds its tables from the model, so it has to be set on this path too.
  model = kDefaultFaceColourModel;
  return RenderSkinColourMask(small, model, mask);
}

// Fades the mask out round the heads, and gives the area that is left of it.
Status KeepToHeads(const Beautifier& beautifier, int faceSide, GrayView mask, Rect& area) {
  Heap& heap = *beautifier.heap;
  // Without faces there is nothing to fade round: the mask is only blurred, and `area` stays as
  // the caller set it.
  if (beautifier.faceEntries.empty()) return BoxFilterPlane(heap, mask, WindowOf(faceSide / 8));
  const GrayImage heads = GrayImage::Zeroed(heap, mask.size());
  if (!heads) return Status::kOutOfMemory;
  Rect all = {};
  for (const FaceEntry& face : beautifier.faceEntries) {
    const Rect head =
        HeadRectOf(ScaleBeautifierFace(face, ScaleBetween(beautifier.workSize, mask.size())),
                   mask.size(), beautifier.image.format);
    FillRect(heads, head, 255);
    // The first head replaces the empty rectangle at the origin instead of being joined with it.
    if (!IsEmpty(head)) all = IsEmpty(all) ? head : Union(all, head);
  }
  MIREL_TRY(BoxFilterPlane(heap, heads, WindowOf(faceSide / 4)));
  WeightPlane(mask, heads);

  // At least as wide as the blur's window, so that the ramp round the heads stays inside the area.
  // A face side of 60 gives a window of 15 and a margin of 22.
  const int margin = WindowOf(3 * faceSide / 8);
  area = Intersect(
      RectFromEdges(all.x - margin, all.y - margin, Right(all) + margin, Bottom(all) + margin),
      mask.bounds());
  return Status::kOk;
}

// Keeps the mask's detail in the middle of the faces, and blurs it elsewhere.
Status SoftenAroundFaces(const Beautifier& beautifier, int faceSide, GrayView mask) {
  Heap& heap = *beautifier.heap;
  const GrayImage outside = GrayImage::Filled(heap, mask.size(), 255);
  const GrayImage blurred = GrayImage::CopyOf(heap, mask);
  if (!outside || !blurred) return Status::kOutOfMemory;
  // One factor serves both axes: 640 to 240 gives 384, in 1024ths.
  const int toMask = RatioQ10(LongerSide(mask.size()), LongerSide(beautifier.workSize));
  for (const FaceEntry& face : beautifier.faceEntries) {
    const Rect box = ScaleRectQ10(face.rect, {toMask, toMask});
    // The middle two thirds across, without a strip at the bottom. A box of 60 x 60 keeps 40
    // columns from the tenth on, and 54 rows.
    const int width = box.width - box.width / 3;
    FillRect(outside, {box.x + box.width / 6, box.y, width, box.height - width / 6}, 0);
  }
  // Turns the edge of each cleared box into a ramp, so that sharp and blurred parts of the mask
  // meet without a seam.
  MIREL_TRY(RepeatBoxFilter(heap, outside, WindowOf(faceSide / 8), 2));
  MIREL_TRY(BoxFilterPlane(heap, blurred, WindowOf(faceSide / 8)));

  for (int y = 0; y < mask.height; ++y) {
    const uint8_t* shares = outside.row(y);
    const uint8_t* means = blurred.row(y);
    uint8_t* row = mask.row(y);
    for (int x = 0; x < mask.width; ++x) {
      // A share of 255 takes the blurred value and 0 keeps the mask's own. With a share of 51, a
      // mean of 200 and a sample of 100, the sum is 30600 and the result 120.
      const int sum = shares[x] * means[x] + (255 - shares[x]) * row[x];
      row[x] = static_cast<uint8_t>((sum + 127) * 257 >> 16);  // sum / 255, rounded.
    }
  }
  return Status::kOk;
}

// The pixels of an area of the mask: whole blocks of the image, or for a packed one whole pairs.
Rect PixelsOf(const Rect& area, Size mask, const EngineImage& image) {
  const Rect rect = Intersect(ScaleRectQ10(area, ScaleBetween(mask, SizeOf(image))), Bounds(image));
  // An even start keeps the first pixel at the head of a pair, which shares one U and one V.
  if (IsPacked422(image.format)) return {rect.x & ~1, rect.y, rect.width, rect.height};
  const auto snap = [](int position) { return position & -kMaskScale; };
  // The far edges round down as well, so a width of 1004 ends at 1000 and the rest is left
  // untoned. The added pixel keeps an edge that scaled to 1007 at 1008.
  return RectFromEdges(snap(rect.x), snap(rect.y), snap(std::min(Right(rect) + 1, image.width)),
                       snap(std::min(Bottom(rect) + 1, image.height)));
}

// Blocks of kMaskScale x kMaskScale samples of a plane that is `shift` times smaller, whose
// top-left nodes are those of `pixels`.
BlockGrid MaskGrid(ConstGrayView mask, const Rect& pixels, Size shift) {
  // Pixel 16 falls on node 2 in every plane, because the block shrinks with the plane: 4 samples
  // across where the width is halved.
  const Rect cells = DivideRect(pixels, kMaskScale);
  return {.nodes = mask,
          .firstNode = Origin(cells),
          .blocks = SizeOf(cells),
          .shape = BlockShape::Bilinear({kMaskScale >> shift.width, kMaskScale >> shift.height}),
          .lastRow = LastBlockRow::kAsTheRowAbove};
}

// One pass over the pairs: Y0, U and V take the weight of the pair's first pixel, Y1 that of its
// second, which is what the planes' own blocks would give them.
void ApplyPackedLutsUnderMask(const EngineImage& image, const Rect& pixels, const YuvLuts& luts,
                              ConstGrayView mask) {
  const BlockGrid grid = MaskGrid(mask, pixels, {0, 0});
  const Size extent = grid.extent();
  const auto samplesOf = [&](Component component) {
    const Channel channel = ChannelOf(image, component);
    return channel.crop(
        {pixels.x >> channel.shiftX, pixels.y, extent.width >> channel.shiftX, extent.height});
  };
  const ChannelView<2> luma(samplesOf(Component::kY));
  const ChannelView<4> blue(samplesOf(Component::kU));
  const ChannelView<4> red(samplesOf(Component::kV));
  const ToneShift toY(luts.y), toU(luts.u), toV(luts.v);
  ForEachWeightedRun(extent, grid, [&](Point at, GridRun weights) {
    uint8_t* y = &luma.at(at.x, at.y);
    uint8_t* u = &blue.at(at.x / 2, at.y);
    uint8_t* v = &red.at(at.x / 2, at.y);
    // Each step covers one pair, four bytes. A last weight without a partner is left out.
    for (int i = 0; i + 1 < std::ssize(weights); i += 2, y += 4, u += 4, v += 4) {
      y[0] = toY(y[0], weights[i]);
      y[2] = toY(y[2], weights[i + 1]);
      *u = toU(*u, weights[i]);
      *v = toV(*v, weights[i]);
    }
  });
}

void ApplyPlaneLutUnderMask(const Channel& channel, const Rect& pixels, const ToneLut& lut,
                            ConstGrayView mask) {
  // The identity table would change nothing, so the plane is skipped.
  if (lut == kIdentityLut) return;
  const BlockGrid grid = MaskGrid(mask, pixels, {channel.shiftX, channel.shiftY});
  const Size extent = grid.extent();
  ApplyLutUnderGrid(channel.crop({pixels.x >> channel.shiftX, pixels.y >> channel.shiftY,
                                  extent.width, extent.height}),
                    grid, lut);
}

}  // namespace

Status ApplySkinToning(Beautifier& beautifier) {
  Heap& heap = *beautifier.heap;
  const EngineImage& image = beautifier.image;
  const Size maskSize = {image.width / kMaskScale, image.height / kMaskScale};
  if (IsEmpty(maskSize)) return Status::kBadArgument;
  const GrayImage mask = GrayImage::Zeroed(heap, maskSize);
  if (!mask) return Status::kOutOfMemory;

  const auto sideOf = [](const FaceEntry& face) { return LongerSide(SizeOf(face.rect)); };
  // On a tie the first face wins. With no faces this is the end iterator, hence the test for empty
  // before it is dereferenced.
  const auto largest = std::ranges::max_element(beautifier.faceEntries, {}, sideOf);
  const FaceEntry* face =
      beautifier.faceEntries.empty() || sideOf(*largest) == 0 ? nullptr : &*largest;
  if (face == nullptr && !(beautifier.paramsFlags & PARAMS_WHOLE_IMAGE))
    return Status::kNotApplicable;
  FaceColourModel model;
  MIREL_TRY(RenderSkin(beautifier, face, mask, model));

  const int workSide = LongerSide(beautifier.workSize);
  if (face != nullptr) {
    if (beautifier.skinToningType == kFoundationToning) beautifier.skinToningMode = kToneHeads;
    // Overrides the line above for a face that fills much of the picture: with a work side of 640,
    // from 247 up. The mode is written back to `beautifier`, and so is already settled when the
    // tables are built.
    if (10 * workSide / sideOf(*face) <= 25) beautifier.skinToningMode = kToneAllSkin;
  }
  // The face's side in mask samples, which sizes the later windows. With a mask 240 and a work
  // image 640 wide, a side of 160 gives 60. Without a face, a fifth of the longer work side stands
  // in.
  const int faceSide =
      mask.width * (face != nullptr ? sideOf(*face) : workSide / 5) / beautifier.workSize.width;
  MIREL_TRY(BoxFilterPlane(heap, mask, WindowOf(faceSide / 12)));
  MIREL_TRY(BoxFilterPlane(heap, mask, faceSide / 16));
  Rect area = mask.bounds();
  MIREL_TRY(beautifier.skinToningMode == kToneHeads
                ? KeepToHeads(beautifier, faceSide, mask, area)
                : SoftenAroundFaces(beautifier, faceSide, mask));

  const YuvLuts luts = BuildToningLuts(beautifier, model);
  // Pixels are first written after this point, so a failure or an early return above leaves the
  // image as it was.
  const Rect pixels = PixelsOf(area, mask.size(), image);
  if (IsPacked422(image.format)) {
    ApplyPackedLutsUnderMask(image, pixels, luts, mask);
    return Status::kOk;
  }
  ApplyPlaneLutUnderMask(ChannelOf(image, Component::kY), pixels, luts.y, mask);
  ApplyPlaneLutUnderMask(ChannelOf(image, Component::kU), pixels, luts.u, mask);
  ApplyPlaneLutUnderMask(ChannelOf(image, Component::kV), pixels, luts.v, mask);
  return Status::kOk;
}

}  // namespace mirel
