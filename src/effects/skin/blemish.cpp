#include "effects/skin/blemish.h"

#include <algorithm>
#include <concepts>
#include <cstdlib>

#include "effects/block_grid.h"
#include "effects/face_results.h"
#include "effects/skin/face_regions.h"
#include "effects/skin/skin_likelihood.h"
#include "image/box_filter.h"
#include "image/face_geometry.h"
#include "image/mask.h"
#include "image/resize.h"

namespace mirel {
namespace {

// The sides that the copies for finding spots and for judging texture are reduced to, roughly.
constexpr int kSpotSearchSide = 300;
constexpr int kTextureSide = 80;

constexpr int kMinSkinLikelihood = 41;

// The local contrast from which an area counts as eye, hair or nostril rather than as skin.
constexpr int kFeatureContrast = 15;

// A blurred copy has the spots in it, so it is a little too dark: min(255, 256 v / divisor),
// rounded. A division by a constant, which runs on vectors.
template <uint32_t kDivisor>
struct Brightening {
  static uint32_t Of(uint32_t value) {
    return std::min((256 * value + kDivisor / 2) / kDivisor, 255u);
  }
};

using BrighteningY = Brightening<251>;
using BrighteningU = Brightening<252>;
using BrighteningV = Brightening<250>;

// Where one face is worked on. The rectangles are aligned to the image's chroma.
struct BlemishGeometry {
  Rect searched;        // In the image.
  Rect repaired;        // A sixth larger, so that the weights can fade out.
  int reduction;        // A power of two.
  Rect placement;       // `searched`, reduced.
  Rect frame;           // `repaired`, reduced.
  BeautifierFace face;  // With its rectangle reduced.
};

// How many times `side` goes into the longer side, rounded; at least 1.
int Multiples(Size size, int side) {
  return RoundShiftUp<8>((std::max({size.width, size.height, side}) << 8) / side);
}

BlemishGeometry PlaceFace(const Beautifier& beautifier, const FaceEntry& entry) {
  const auto widened = [&](const Rect& rect, int across, int down) {
    return ClipRectToImage(
        {rect.x - across / 2, rect.y - down / 2, rect.width + across, rect.height + down},
        beautifier.imageSize());
  };
  const auto aligned = [&](const Rect& rect) {
    return AlignRectToChroma(rect, beautifier.image.format);
  };
  BeautifierFace face = ScaleBeautifierFace(entry, beautifier.imageToWork);
  const int margin =
      HasEyeBoxes(face)
          ? 21 * Distance(MiddlePixel(face.firstEyeBox), MiddlePixel(face.secondEyeBox)) / 25
          : 2 * face.rect.width / 5;
  const Rect around = widened(face.rect, margin, margin);
  const Rect searched = aligned(around);
  const Rect repaired = aligned(widened(around, around.width / 6, around.height / 6));
  const int reduction = 1 << FloorLog2(Multiples(SizeOf(searched), kSpotSearchSide));
  face.rect = DivideRect(aligned(face.rect), reduction);
  return {searched,
          repaired,
          reduction,
          aligned(DivideRect(searched, reduction)),
          aligned(DivideRect(repaired, reduction)),
          face};
}

Status DownscaleImage(Heap& heap, const EngineImage& image, const Rect& rect, Size size,
                      Image& reduced) {
  MIREL_TRY(AllocImageByFormat(heap, size, image.format, reduced));
  return CropResizeToGray(image, rect, reduced);
}

// 255 where the luma is flat, falling to 0 at features.
Status MeasureSmoothness(Heap& heap, const EngineImage& patch, GrayView smoothness) {
  constexpr int kWindow = 5;
  ExtractLumaRegion(patch, 1, smoothness);
  const int reduction = NearestPowerOfTwo(Multiples(SizeOf(patch), kTextureSide));
  const Rect coarse = AlignRectToChroma(DivideRect(Bounds(patch), reduction), patch.format);
  Image luma;
  MIREL_TRY(DownscaleImage(heap, AsImage(smoothness), Bounds(patch), SizeOf(coarse), luma));
  const GrayImage contrast = GrayImage::CopyOf(heap, PlaneOf(luma, 0));
  if (!contrast) return Status::kOutOfMemory;

  MIREL_TRY(BoxFilterPlane(heap, contrast, kWindow));
  CombinePlanes(contrast, PlaneOf(luma, 0),
                [](int mean, int value) { return std::abs(value - mean); });
  MIREL_TRY(BoxFilterPlane(heap, contrast, kWindow));
  for (uint8_t& value : contrast.samples()) {
    value =
        static_cast<uint8_t>(255 - std::min<int>(value, kFeatureContrast) * 255 / kFeatureContrast);
  }
  ResizeGrayPlane(contrast, smoothness);
  return Status::kOk;
}

// Clears `spots` except on skin whose V is further from neutral than that of its surroundings. What
// is not skin counts as far from neutral, so that nothing beside it stands out.
Status KeepRedSkin(Heap& heap, const EngineImage& patch, GrayView spots) {
  constexpr uint8_t kNoSkin = 255;
  const auto model = ComputeRegionColourStats(patch, Bounds(patch));
  if (!model) return Status::kNotApplicable;
  const GrayImage skin = GrayImage::Zeroed(heap, SizeOf(patch));
  const GrayImage redness = GrayImage::Allocate(heap, SizeOf(patch));
  if (!skin || !redness) return Status::kOutOfMemory;
  MIREL_TRY(RenderSkinColourMask(patch, *model, skin));
  ExtractChannelDecimated(patch, Component::kV, Bounds(patch), redness);
  CombinePlanes(redness, skin, [](uint8_t v, uint8_t likelihood) {
    return likelihood >= kMinSkinLikelihood ? v : kNoSkin;
  });

  const GrayImage standsOut = GrayImage::CopyOf(heap, redness);
  if (!standsOut) return Status::kOutOfMemory;
  MIREL_TRY(BoxFilterPlane(heap, standsOut, std::max(patch.width / 27, 3)));
  CombinePlanes(standsOut, redness,
                [](int mean, int v) { return std::abs(v - 128) - std::abs(mean - 128) > 1; });
  CombinePlanes(standsOut, skin,
                [](int red, int likelihood) { return red & (likelihood >= kMinSkinLikelihood); });
  CombinePlanes(spots, standsOut, [](int weight, int red) { return weight * red; });
  return Status::kOk;
}

// How much each sample of the reduced, searched rectangle looks like a blemish.
Status FindSpots(const Beautifier& beautifier, const BlemishGeometry& geometry, GrayImage& spots) {
  Heap& heap = *beautifier.heap;
  Image patch;
  MIREL_TRY(
      DownscaleImage(heap, beautifier.image, geometry.searched, SizeOf(geometry.placement), patch));
  spots = GrayImage::Allocate(heap, SizeOf(patch));
  if (!spots) return Status::kOutOfMemory;
  MIREL_TRY(MeasureSmoothness(heap, patch, spots));
  MIREL_TRY(KeepRedSkin(heap, patch, spots));

  StretchGrayPlane(spots, 255);
  MIREL_TRY(BoxFilterPlane(heap, spots, std::max(spots.width / 107, 3)));
  for (uint8_t& weight : spots.samples()) weight = ClampToByte(2 * weight);
  return BoxFilterPlane(heap, spots, std::max(std::max(spots.width, spots.height) / 57, 3));
}

// Moves the map into a plane of the frame's size, and fades it out round the head.
Status WeightMaskByFaceRegion(Heap& heap, const BlemishGeometry& geometry, ImageFormat format,
                              GrayImage& map) {
  const Size size = SizeOf(geometry.frame);
  const auto inFrame = [&](const Rect& rect) {
    return AlignRectToChroma(
        ClipRectToImage(Translate(rect, Point{} - Origin(geometry.frame)), size), format);
  };
  GrayImage framed = GrayImage::Zeroed(heap, size);
  const GrayImage head = GrayImage::Zeroed(heap, size);
  if (!framed || !head) return Status::kOutOfMemory;
  const Rect placement = inFrame(geometry.placement);
  CopyPlane<uint8_t>(map.crop(Bounds(SizeOf(placement))), framed.crop(placement));
  map = std::move(framed);

  BeautifierFace face = geometry.face;
  face.rect = inFrame(face.rect);
  FillRect(head, HeadRectOf(face, size, format), 255);
  MIREL_TRY(RepeatBoxFilter(heap, head, std::max(geometry.placement.width / 12, 3), 3));
  WeightPlane(map, head);
  return Status::kOk;
}

// A plane of the image that a patch repairs, its blurred copy at the patch's size, and how that is
// brightened.
template <typename BrighteningOfPlane>
struct PatchPlane {
  using Brightening = BrighteningOfPlane;

  Channel channel;
  ConstGrayView blurred;

  PatchPlane cropped(const Rect& pixels) const {
    return {channel.crop({pixels.x >> channel.shiftX, pixels.y >> channel.shiftY,
                          pixels.width >> channel.shiftX, pixels.height >> channel.shiftY}),
            blurred};
  }
};

// sample += (brightened(target) - sample) * share / 256 for the samples of one run.
template <typename Brightening, int kStep>
void RepairRun(uint8_t* __restrict samples, GridRun shares, GridRun targets) {
  for (int i = 0, count = static_cast<int>(shares.size()); i < count; ++i) {
    const int sample = samples[i * kStep];
    const int target = static_cast<int>(Brightening::Of(targets[i]));
    samples[i * kStep] = static_cast<uint8_t>(sample + ((target - sample) * shares[i] >> 8));
  }
}

// RepairRun in each plane. The planes have one size and one subsampling, as U and V do, and so
// share the weights' grid and its tiles, and the step between their samples. The last row of nodes
// starts no block.
template <typename First, typename... Rest>
void RepairPatchPlanes(const BlemishGeometry& geometry, ConstGrayView weights, const First& first,
                       const Rest&... rest) {
  const auto targetsOf = [&](const auto& plane) {
    return BlockGrid{.nodes = plane.blurred,
                     .blocks = {plane.blurred.width, plane.blurred.height - 1},
                     .shape = BlockShape::Square(geometry.reduction)};
  };
  BlockGrid weightGrid = targetsOf(first);
  weightGrid.nodes = weights;
  weightGrid.nodeStep = {1 << first.channel.shiftX, 1 << first.channel.shiftY};

  const First firstSamples = first.cropped(geometry.repaired);
  WithStep(firstSamples.channel, [&]<int kStep>(ChannelView<kStep> samples) {
    const auto repairRun = [&, ... restSamples =
                                   ChannelView<kStep>(rest.cropped(geometry.repaired).channel)](
                               Point at, GridRun shares, GridRun firstTargets,
                               auto... restTargets) {
      RepairRun<typename First::Brightening, kStep>(&samples.at(at.x, at.y), shares, firstTargets);
      (RepairRun<typename Rest::Brightening, kStep>(&restSamples.at(at.x, at.y), shares,
                                                    restTargets),
       ...);
    };
    ForEachWeightedRun(firstSamples.channel.size(), weightGrid, repairRun, targetsOf(first),
                       targetsOf(rest)...);
  });
}

Status RepairSpots(const Beautifier& beautifier, const BlemishGeometry& geometry,
                   ConstGrayView weights) {
  Heap& heap = *beautifier.heap;
  const EngineImage& image = beautifier.image;
  Image patch;
  MIREL_TRY(DownscaleImage(heap, image, geometry.repaired, SizeOf(geometry.frame), patch));
  const int window = std::max(std::min(patch.width, patch.height) / 35, 5);
  const auto blur = [&](Component component, GrayImage& blurred) {
    return ExtractBlurredChannel(heap, patch, component, Bounds(patch),
                                 ChannelOf(patch, component).size(), window, blurred);
  };
  GrayImage y, u, v;
  MIREL_TRY(blur(Component::kY, y));
  MIREL_TRY(blur(Component::kU, u));
  MIREL_TRY(blur(Component::kV, v));
  RepairPatchPlanes(geometry, weights,
                    PatchPlane<BrighteningY>{ChannelOf(image, Component::kY), y});
  // One pass for both chroma planes.
  RepairPatchPlanes(geometry, weights, PatchPlane<BrighteningU>{ChannelOf(image, Component::kU), u},
                    PatchPlane<BrighteningV>{ChannelOf(image, Component::kV), v});
  return Status::kOk;
}

Status RemoveBlemishesOf(const Beautifier& beautifier, const FaceEntry& face) {
  const BlemishGeometry geometry = PlaceFace(beautifier, face);
  GrayImage weights;
  MIREL_TRY(FindSpots(beautifier, geometry, weights));
  MIREL_TRY(WeightMaskByFaceRegion(*beautifier.heap, geometry, beautifier.image.format, weights));
  StretchGrayPlane(weights, beautifier.blemishLevel);
  return RepairSpots(beautifier, geometry, weights);
}

}  // namespace

Status ApplyBlemishRemoval(const Beautifier& beautifier) {
  Status result = Status::kNotApplicable;
  for (const FaceEntry& face : beautifier.faceEntries) {
    if (!IsEmpty(face.rect))
      result = CombineFaceResults(result, RemoveBlemishesOf(beautifier, face));
  }
  return result;
}

}  // namespace mirel
