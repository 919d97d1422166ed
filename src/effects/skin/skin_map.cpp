/*
 * Marks the skin of a small picture in a mask, in two passes. A coarse pass admits pixels by a
 * colour model whose level comes from the picture's average saturation. The second measures a
 * colour cloud inside a face, marks the picture's pixels that fall in it, and uses the coarse mask
 * to fill gaps near that face. The amount of coarse skin against face area decides how strict the
 * clouds are, so the coarse mask has to be finished first. What the coarse pass alone found can
 * end as weak skin.
 */
#include "effects/skin/skin_map.h"

#include <cstdlib>

#include "effects/skin/face_regions.h"
#include "effects/skin/skin_likelihood.h"
#include "effects/skin/smoothing.h"
#include "image/accessors.h"
#include "image/components.h"
#include "image/mask.h"

namespace mirel {
namespace {

constexpr int kPictureSampleStep = 16;
constexpr int kFaceSampleStep = 2;
constexpr int kMaxModelLevel = 25;

// 0.53 * (the root mean square distance from grey) + 3.45.
int MeasureModelLevel(const EngineImage& image, const Rect& rect, int step) {
  const PixelReader pixels(image);
  int64_t sum = 0;
  int count = 0;
  for (int y = rect.y; y < Bottom(rect); y += step) {
    for (int x = rect.x; x < Right(rect); x += step, ++count) {
      const Yuv colour = pixels.ReadPixel(x, y);
      sum += ChromaDistance(colour.u, colour.v);
    }
  }
  // A root mean square of 20 gives (1060 + 345) / 100 = 14; from 41 on, the cap of 25 holds. An
  // empty rectangle divides by 1 and gives 3.
  const int saturation = IntegerSqrt(static_cast<uint32_t>(sum / std::max(count, 1)));
  return std::min((53 * saturation + 345) / 100, kMaxModelLevel);
}

// The left pixel of a pair decides for both.
void MarkCoarseSkin(const EngineImage& image, const SkinColourModel& model, GrayView mask) {
  const PixelReader pixels(image);
  for (int y = 0; y < mask.height; ++y) {
    // In a mask of odd width the last column has no partner and stays as it was.
    for (int x = 0; x + 1 < mask.width; x += 2) {
      const Yuv colour = pixels.ReadPixel(x, y);
      if (model.Admits(colour) && !IsGrey(colour)) mask.at(x, y) = mask.at(x + 1, y) = kSkin;
    }
  }
}

// Takes a pixel off every area of skin, and drops those that are small then.
Status ShrinkToLargeAreas(Heap& heap, GrayView mask, int minArea) {
  // Growing what is not skin shrinks the skin. It also cuts thin bridges, so that the areas they
  // joined are labelled and measured apart.
  MIREL_TRY(DilateMask3x3(heap, mask, mask, kNotSkin, kSkin));
  BlobList areas;
  const Status labelled = LabelComponents(heap, mask, mask.bounds(), kSkin, areas);
  if (IsError(labelled)) return labelled;
  mask.fill(kNotSkin);
  for (const Blob& area : areas) {
    if (area.area() > minArea) PaintComponent(mask, area, kSkin);
  }
  return Status::kOk;
}

// Generous where there is little of either; strict where much that is no face looks like skin.
SkinPercentileMode ChoosePercentileMode(int64_t skinArea, std::span<const FaceEntry> faces,
                                        Size picture) {
  int64_t faceArea = 0;
  for (const FaceEntry& face : faces) faceArea += Area(face.smallRect);
  // The limits are stated for 320 x 240 and grow with the picture: at 640 x 480, 500 becomes 2000
  // and 5000 becomes 20000.
  const auto pixelsAt320x240 = [&](int pixels) { return Area(picture) * pixels / (320 * 240); };
  if (std::min(skinArea, faceArea) < pixelsAt320x240(500) &&
      std::max(skinArea, faceArea) < pixelsAt320x240(5000)) {
    return SkinPercentileMode::kGenerous;
  }
  // Strict begins above 5.5 times the face area: for 2000 pixels of faces, above 11000 of skin.
  return skinArea > RoundShiftUp<1>(11 * faceArea) ? SkinPercentileMode::kStrict
                                                   : SkinPercentileMode::kNormal;
}

// The middle three fifths of the face. When it is not tilted, they reach down to the chin.
Rect InnerRegion(const FaceEntry& face, SkinPercentileMode mode) {
  const auto [x, y, width, height] = face.smallRect;
  const Rect inner = {x + width / 5, y + height / 5, width - 2 * width / 5,
                      height - 2 * height / 5};
  if (mode == SkinPercentileMode::kStrict) return inner;
  switch (face.angle) {
    // In a face 100 high, the inner box starts at 20 and is 60 long; a length of 80 takes it to
    // the chin's edge at 100. At 180 and 90 the chin is at the lower coordinate, so the box starts
    // there instead.
    case 0: return {inner.x, inner.y, inner.width, 4 * height / 5};
    case 180: return {inner.x, y, inner.width, 4 * height / 5};
    case -90: return {inner.x, inner.y, 4 * width / 5, inner.height};
    case 90: return {x, inner.y, 4 * width / 5, inner.height};
    default: return inner;
  }
}

// The face and, when it is not tilted, its forehead and neck.
Rect HoleSearchRegion(const FaceEntry& face) {
  const int width = face.smallRect.width;
  const int height = face.smallRect.height;
  const Rect& rect = face.smallRect;
  const auto lengthened = [&](int left, int top, int right, int bottom) {
    return RectFromEdges(rect.x - left, rect.y - top, Right(rect) + right, Bottom(rect) + bottom);
  };
  switch (face.angle) {
    // A height of 80 from y = 100 becomes 80 to 220. The result may leave the picture, so
    // FillHoles clips it.
    case 0: return lengthened(0, height / 4, 0, height / 2);
    case 180: return lengthened(0, height / 2, 0, height / 4);
    case -90: return lengthened(width / 4, 0, width / 2, 0);
    case 90: return lengthened(width / 2, 0, width / 4, 0);
    default: return face.smallRect;
  }
}

// Marks the cloud's pixels whose U or V is at least `greyRadius` from grey.
void MarkCloud(const EngineImage& image, const ColourCloud& cloud, int greyRadius, GrayView mask) {
  const Rect pairs = {0, 0, image.width & ~1, image.height};
  ForEachPairedPixel(image, pairs, [&](int x, int y, Yuv colour) {
    const int colourfulness = std::max(std::abs(colour.u - 128), std::abs(colour.v - 128));
    if (colourfulness >= greyRadius && cloud.Contains(colour)) mask.at(x, y) = kSkin;
  });
}

// Gives the boxes of enclosed gaps near the face the coarse map's skin, except at eyes and mouth.
Status FillHoles(const Beautifier& beautifier, const FaceEntry& face, ConstGrayView coarse,
                 GrayView mask) {
  const Rect region = Intersect(HoleSearchRegion(face), mask.bounds());
  if (IsEmpty(region)) return Status::kOk;
  BlobList gaps;
  const Status labelled = LabelComponents(*beautifier.heap, mask, region, kNotSkin, gaps);
  if (IsError(labelled)) return labelled;

  const Rect box = MouthRectFromEyes(face, beautifier.workSize);
  const Rect mouth = {box.x + box.width / 16, box.y + box.height / 16, box.width - box.width / 8,
                      box.height - box.height / 8};
  // Eye and mouth boxes are in work-size coordinates, but the gaps are in the mask's, so each
  // pixel is scaled before it is tested.
  const ScaleFactors toWork = ScaleBetween(mask.size(), beautifier.workSize);
  for (const Blob& gap : gaps) {
    // A gap that reaches the region's border may be open background and not a hole.
    if (!IsEnclosedBy(gap.box, region)) continue;
    for (int y = gap.box.y; y < Bottom(gap.box); ++y) {
      for (int x = gap.box.x; x < Right(gap.box); ++x) {
        const Point at = ScalePointQ10({x, y}, toWork);
        const bool isFeature = Contains(mouth, at) || Contains(face.firstEyeBox, at) ||
                               Contains(face.secondEyeBox, at);
        // The loops cover the gap's whole box, so they also meet pixels that are skin already; the
        // OR keeps those.
        if (!isFeature) mask.at(x, y) |= coarse.at(x, y);
      }
    }
  }
  return Status::kOk;
}

}  // namespace

Status EstimateSkinColourModel(Heap& heap, const EngineImage& small, SkinMap& map) {
  map.mask = GrayImage::Zeroed(heap, SizeOf(small));
  if (!map.mask) return Status::kOutOfMemory;
  map.colourModel = SkinColourModel(MeasureModelLevel(small, Bounds(small), kPictureSampleStep));
  MarkCoarseSkin(small, map.colourModel, map.mask);
  return Status::kOk;
}

Status BuildSkinRegionMap(const Beautifier& beautifier, const EngineImage& small, SkinMap& map) {
  Heap& heap = *beautifier.heap;
  MIREL_TRY(EstimateSkinColourModel(heap, small, map));
  // Kept now because the loop below replaces the model with one for each measured face; the last
  // of them stays in the map.
  const int pictureLevel = map.colourModel.level();
  // The coarse mask moves out and a blank one takes its place, which the faces then fill together.
  const GrayImage coarse = std::exchange(map.mask, GrayImage::Zeroed(heap, SizeOf(small)));
  if (!map.mask) return Status::kOutOfMemory;
  MIREL_TRY(ShrinkToLargeAreas(heap, coarse, beautifier.minBlobArea));
  const int64_t coarseArea = std::ranges::count(coarse.samples(), kSkin);
  map.percentileMode = ChoosePercentileMode(coarseArea, beautifier.faceEntries, SizeOf(small));

  for (const FaceEntry& face : beautifier.faceEntries) {
    auto cloud = ColourCloud::Measure(small, EvenRect(InnerRegion(face, map.percentileMode)),
                                      map.percentileMode);
    if (!cloud) continue;
    cloud->AllowForDarkFace(SizeOf(face.smallRect), SizeOf(small));
    // A face never gets a higher level than the whole picture.
    const int level =
        std::min(MeasureModelLevel(small, EvenRect(face.smallRect), kFaceSampleStep), pictureLevel);
    map.colourModel = SkinColourModel(level);
    // The level serves as the grey radius. Soft smoothing lowers it, 22 to 20 for example, and so
    // admits paler pixels.
    MarkCloud(small, *cloud,
              beautifier.skinSmoothingType == kSoftSmoothing ? level * 10 / 11 : level, map.mask);
    if (coarseArea > 0) MIREL_TRY(FillHoles(beautifier, face, coarse, map.mask));
  }
  // This has to follow the last face: FillHoles looks for gaps of kNotSkin, and weak skin inside
  // them would hide them.
  if (map.percentileMode != SkinPercentileMode::kStrict) AddWeakSkin(coarse, map.mask);
  return Status::kOk;
}

void AddWeakSkin(ConstGrayView candidates, GrayView mask) {
  CombinePlanes(mask, candidates, [](uint8_t value, uint8_t candidate) {
    return value == kNotSkin && candidate != kNotSkin ? kWeakSkin : value;
  });
}

}  // namespace mirel
