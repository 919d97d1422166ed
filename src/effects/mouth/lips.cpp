#include "effects/mouth/lips.h"

#include <algorithm>

#include "effects/colour_blend.h"
#include "effects/face_results.h"
#include "effects/mouth/lip_mask.h"
#include "image/accessors.h"
#include "image/box_filter.h"
#include "image/channel.h"
#include "image/resize.h"
#include "image/tone.h"

namespace mirel {
namespace {

// Above 255, so that even the highest level leaves some of the lips' own colour.
constexpr int kOpaqueLipLevel = 280;

// By type: how many blur windows fit along the lip region.
constexpr int kSharpeningWindowsPerRegion[] = {96, 48, 32};
constexpr int kSharpeningBlurPasses = 4;

// The gain on detail is contrast / (2 * contrast - 255): from 1.28 to 3.47.
constexpr int SharpeningContrast(int level) { return 209 - 60 * level / 255; }

bool HasLips(const FaceEntry& face) {
  return face.valid && face.landmarksPlausible && HasLandmarks(face);
}

bool HasLipsAndEyes(const FaceEntry& face) { return HasLips(face) && HasEyeBoxes(face); }

// What the image shows round a mouth, kept while the lips are painted so that the opening can be
// given back its own pixels: to the pixel of the inner lip curves, whatever the scale of the mask,
// and of the teeth just beyond them, since a curve may lie a little inside the teeth. A chroma
// sample is given back with every pixel that shows it, so that no pixel keeps the painted luma
// under the colour given back, which darkens it, nor the painted colour over the luma given back.
class KeptMouth {
 public:
  // Tests false when memory is refused.
  KeptMouth(Heap& heap, const EngineImage& image, const Rect& region, const LipOpening& opening)
      : region_(region), opening_(opening), pixels_(image) {
    for (int c = 0; c < 3; ++c) {
      channels_[c] = ChannelOf(image, static_cast<Component>(c));
      copies_[c] = CopyChannel(heap, channels_[c].crop(InSamples(channels_[c])));
    }
    given_ = GrayImage::Zeroed(heap, SizeOf(region));
    // The lines cross the lips, which lie inside the region.
    ranges_ = HeapArray<Range>::Allocate(heap, std::max({region.width, region.height, 1}));
    if (!ranges_ || !given_) return;
    reach_ = std::max(opening.mouthWidth() / kMouthWidthsPerReach, kLeastReach);
    int index = 0;
    opening.ForEachLine([&](int line, int near, int far) {
      if (index < static_cast<int>(ranges_.size())) ranges_[index++] = Settle(line, near, far);
    });
    lines_ = index;
  }

  explicit operator bool() const {
    return ranges_ && given_ && std::ranges::all_of(copies_, &GrayImage::operator bool);
  }

  void GiveBack() {
    int index = 0;
    opening_.ForEachLine([&](int line, int, int) {
      if (index >= lines_) return;
      const Range range = ranges_[index++];
      for (int at = range.begin; at < range.end; ++at) {
        const Point pixel = opening_.At(line, at);
        if (Contains(region_, pixel)) given_.at(pixel.x - region_.x, pixel.y - region_.y) = 1;
      }
    });
    for (int y = 0; y < region_.height; ++y) {
      for (int x = 0; x < region_.width; ++x) {
        if (given_.at(x, y) == 1) GiveBackSample(Point{region_.x + x, region_.y + y});
      }
    }
  }

 private:
  // A tooth is nearly grey and brighter than the lip beside the curve, by less where it is also
  // less red. Less red alone is not enough: so is the greyish inner part of many lower lips, which
  // is no brighter than the rest, and in a grey picture everything is.
  static constexpr int kMouthWidthsPerReach = 15;
  static constexpr int kLeastReach = 3;
  static constexpr int kLipReaches = 2;  // How far beyond the curves the lip is looked for.
  static constexpr int kGreyReach = 24;
  static constexpr int kBrighter = 20;
  static constexpr int kLessRed = 8;
  static constexpr int kBrighterLessRed = 10;

  struct Range {
    int begin = 0;
    int end = 0;
  };

  // The positions of a line that are given back: those between the curves, and the curves
  // themselves where they are apart (they pass where the lip turns into the opening), and the
  // teeth beyond them, up to reach_ on either side. A closed line has none.
  Range Settle(int line, int near, int far) const {
    const int length = opening_.length();
    if (far - near < 2) return {};
    Range range = {std::max(near, 0), std::min(far + 1, length)};
    if (range.begin >= range.end) return {};
    const Yuv nearLip = ReddestOf(line, near - kLipReaches * reach_, near - 1);
    const Yuv farLip = ReddestOf(line, far + 1, far + kLipReaches * reach_);
    const auto showsTeeth = [&](int at, const Yuv& lip) {
      if (at < 0 || at >= length) return false;
      const Point pixel = opening_.At(line, at);
      if (!Contains(region_, pixel)) return false;
      const Yuv tooth = pixels_.ReadPixel(pixel.x, pixel.y);
      return std::abs(tooth.u - 128) <= kGreyReach && std::abs(tooth.v - 128) <= kGreyReach &&
             (tooth.y >= lip.y + kBrighter ||
              (tooth.v + kLessRed <= lip.v && tooth.y >= lip.y + kBrighterLessRed));
    };
    for (int step = 0; step < reach_ && showsTeeth(range.begin - 1, nearLip); ++step) {
      --range.begin;
    }
    for (int step = 0; step < reach_ && showsTeeth(range.end, farLip); ++step) {
      ++range.end;
    }
    return range;
  }

  // The lip beside the opening on a line: the reddest pixel from `from` to `to`, as far as the
  // image reaches. Where the lip is thin, a single place at that distance would lie on the skin
  // beyond it.
  Yuv ReddestOf(int line, int from, int to) const {
    const int last = std::clamp(to, 0, opening_.length() - 1);
    const int first = std::clamp(from, 0, last);
    const auto colourAt = [&](int at) {
      const Point pixel = opening_.At(line, at);
      return pixels_.ReadPixel(pixel.x, pixel.y);
    };
    Yuv reddest = colourAt(first);
    for (int at = first + 1; at <= last; ++at) {
      const Yuv colour = colourAt(at);
      if (colour.v > reddest.v) reddest = colour;
    }
    return reddest;
  }

  // Gives back the chroma sample that a pixel shows, and the luma of every pixel that shows it.
  void GiveBackSample(Point pixel) {
    const Channel& chroma = channels_[1];
    const Rect shown =
        chroma.data == nullptr ? Rect{pixel.x, pixel.y, 1, 1} : PixelsOfSample(chroma, pixel);
    for (int y = shown.y; y < Bottom(shown); ++y) {
      for (int x = shown.x; x < Right(shown); ++x) Restore(channels_[0], copies_[0], {x, y});
    }
    for (int c = 1; c < 3; ++c) {
      if (channels_[c].data != nullptr)
        Restore(channels_[c], copies_[c], channels_[c].sampleOf(pixel));
    }
  }

  // The pixels of the region that show the same chroma sample as `pixel`; the last column or row
  // of an odd-sized image shares its neighbour's.
  Rect PixelsOfSample(const Channel& chroma, Point pixel) const {
    const Size image = channels_[0].size();
    const Point sample = chroma.sampleOf(pixel);
    const auto span = [](int at, int shift, int samples, int pixels) {
      const int first = at << shift;
      return std::pair{first, at == samples - 1 ? pixels : first + (1 << shift)};
    };
    const auto [left, right] = span(sample.x, chroma.shiftX, chroma.width, image.width);
    const auto [top, bottom] = span(sample.y, chroma.shiftY, chroma.height, image.height);
    return Intersect(RectFromEdges(left, top, right, bottom), region_);
  }

  void Restore(const Channel& channel, const GrayImage& copy, Point sample) const {
    const Rect kept = InSamples(channel);
    if (!Contains(kept, sample)) return;
    channel.at(sample.x, sample.y) = copy.at(sample.x - kept.x, sample.y - kept.y);
  }

  Rect InSamples(const Channel& channel) const {
    const int x = region_.x >> channel.shiftX;
    const int y = region_.y >> channel.shiftY;
    return Intersect({x, y, ((Right(region_) - 1) >> channel.shiftX) - x + 1,
                      ((Bottom(region_) - 1) >> channel.shiftY) - y + 1},
                     {0, 0, channel.width, channel.height});
  }

  Rect region_;
  const LipOpening& opening_;
  PixelReader pixels_;
  std::array<Channel, 3> channels_;
  std::array<GrayImage, 3> copies_;
  GrayImage given_;  // 1 where the opening is given back, over the region.
  HeapArray<Range> ranges_;
  int lines_ = 0;
  int reach_ = 1;
};

// Runs paint(mask) with a mask from `buildMask`; where that is the lips' own, which takes in the
// opening, the opening is then given back what it showed.
template <typename Paint>
Status PaintUnderLipMask(Heap& heap, const EngineImage& image, const Point* points,
                         const Rect& region, decltype(BuildLipMask)* buildMask, Paint paint) {
  GrayImage mask;
  MIREL_TRY(buildMask(heap, points, SizeOf(image), mask));
  if (buildMask != BuildLipMask) return paint(mask);
  const LipOpening opening(points, SizeOf(image));
  KeptMouth kept(heap, image, region, opening);
  if (!kept) return Status::kOutOfMemory;
  MIREL_TRY(paint(mask));
  kept.GiveBack();
  return Status::kOk;
}

// Calls apply(points) for the faces that qualify; `result` is what it gives when none does.
template <typename Apply>
Status ForEachMouth(const Beautifier& beautifier, bool (*qualifies)(const FaceEntry&),
                    Status result, Apply apply) {
  for (const FaceEntry& face : beautifier.faceEntries) {
    if (qualifies(face)) result = CombineFaceResults(result, apply(face.points));
  }
  return result;
}

Status PaintLips(const Beautifier& beautifier, bool (*qualifies)(const FaceEntry&),
                 decltype(BuildLipMask)* buildMask, int level, Yuv colour) {
  const YuvLuts luts = BuildTintLuts(BlendWeight(level, kOpaqueLipLevel), colour);
  const Size size = beautifier.imageSize();
  return ForEachMouth(beautifier, qualifies, Status::kNotApplicable, [&](const Point* points) {
    const Rect region = PadForBlend(LipRegion(points, size), beautifier.image.format);
    return PaintUnderLipMask(*beautifier.heap, beautifier.image, points, region, buildMask,
                             [&](const GrayImage& mask) {
                               return BlendColourUnderMask(beautifier.image, region, luts, mask);
                             });
  });
}

Status SharpenLips(const Beautifier& beautifier, const Point* points) {
  Heap& heap = *beautifier.heap;
  const EngineImage& image = beautifier.image;
  const Rect region = LipRegion(points, SizeOf(image));
  return PaintUnderLipMask(heap, image, points, region, BuildLipMask, [&](const GrayImage& mask) {
    if (IsEmpty(mask.size())) return Status::kBadArgument;
    const auto reduce = [scale = image.width / mask.width](int value) {
      return (value / scale) & ~1;
    };
    const Rect inMask = {reduce(region.x), reduce(region.y), reduce(region.width),
                         reduce(region.height)};
    if (!IsRectInside(inMask, mask.size())) return Status::kBadArgument;

    const GrayImage localMean = GrayImage::Allocate(heap, SizeOf(region));
    if (!localMean) return Status::kOutOfMemory;
    ExtractChannelDecimated(image, Component::kY, region, localMean);
    const int type = std::clamp(beautifier.lipsharpeningType, 1, 3);
    const int window =
        std::max(region.width, region.height) / kSharpeningWindowsPerRegion[type - 1];
    MIREL_TRY(RepeatBoxFilter(heap, localMean, window, kSharpeningBlurPasses));

    return ApplyMaskedToneLut(image, localMean, region, YuvLuts{}, mask.crop(inMask),
                              SharpeningContrast(beautifier.lipsharpeningLevel));
  });
}

}  // namespace

Status ApplyLipstick(const Beautifier& beautifier) {
  return PaintLips(beautifier, HasLipsAndEyes, BuildLipMask, beautifier.lipstickLevel,
                   beautifier.lipstickYuv);
}

Status ApplyLipliner(const Beautifier& beautifier) {
  return PaintLips(beautifier, HasLips, BuildLipLineMask, beautifier.liplinerLevel,
                   beautifier.liplinerYuv);
}

Status ApplyLipSharpening(const Beautifier& beautifier) {
  if (beautifier.faceEntries.empty()) return Status::kNotApplicable;
  return ForEachMouth(beautifier, HasLipsAndEyes, Status::kOk,
                      [&](const Point* points) { return SharpenLips(beautifier, points); });
}

}  // namespace mirel
