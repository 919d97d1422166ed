#include "effects/skin/deflash_correction.h"

#include <algorithm>

#include "effects/block_grid.h"
#include "effects/regions.h"
#include "effects/skin/face_regions.h"
#include "effects/tone_curves.h"
#include "image/tone.h"

namespace mirel {
namespace {

// They take the blurred shine down toward the skin round it, and make it redder. The first of each
// pair is for faces that are dark even where they shine. The splines give the curves' defined
// values exactly, which the digests check.
constexpr ToneLut kDeflashLumaCurveLow = NaturalCurve({{0, 0}, {177, 161}, {221, 188}, {255, 206}});
static_assert(CurveDigest(kDeflashLumaCurveLow) == 0xdfc0a11b54a1ee3e);
constexpr ToneLut kDeflashLumaCurveHigh =
    NaturalCurve({{0, 0}, {187, 176}, {216, 198}, {255, 224}});
static_assert(CurveDigest(kDeflashLumaCurveHigh) == 0x2ab688b0de2fba62);
constexpr ToneLut kDeflashChromaCurveLow =
    NaturalCurve({{0, 0}, {73, 59}, {128, 128}, {192, 206}, {255, 255}});
static_assert(CurveDigest(kDeflashChromaCurveLow) == 0xe6a48672f83e5066);
// Its values stay typed: no spline through a few of them gives them all (the natural cubic spline
// through (0, 0), (73, 53), (182, 202), (228, 240), (249, 252) and (255, 255) misses 22 by one).
constexpr ToneLut kDeflashChromaCurveHigh = {
    0,   1,   1,   2,   3,   3,   3,   4,   4,   5,   6,   6,   7,   7,   8,   8,   9,   10,  10,
    11,  11,  11,  12,  13,  14,  14,  15,  15,  16,  16,  17,  18,  19,  19,  20,  20,  21,  22,
    22,  23,  24,  25,  25,  26,  27,  28,  28,  29,  30,  30,  31,  32,  33,  34,  34,  35,  36,
    37,  38,  39,  40,  41,  42,  43,  44,  45,  46,  47,  48,  49,  50,  51,  52,  53,  54,  55,
    56,  57,  58,  60,  61,  62,  63,  64,  66,  67,  68,  70,  71,  72,  73,  75,  76,  77,  79,
    80,  82,  83,  84,  86,  87,  88,  90,  91,  93,  94,  96,  97,  98,  100, 101, 103, 105, 106,
    107, 109, 110, 112, 113, 115, 116, 118, 119, 121, 122, 124, 125, 127, 128, 130, 131, 133, 134,
    136, 137, 139, 140, 142, 143, 145, 146, 148, 149, 151, 152, 154, 155, 156, 158, 159, 161, 162,
    164, 165, 166, 168, 169, 171, 172, 174, 175, 176, 177, 179, 180, 181, 183, 184, 186, 187, 188,
    189, 190, 191, 193, 194, 195, 196, 197, 198, 199, 201, 202, 203, 204, 205, 206, 207, 208, 209,
    210, 211, 212, 213, 214, 215, 216, 217, 218, 219, 220, 220, 221, 222, 223, 224, 224, 225, 226,
    227, 227, 228, 229, 230, 231, 231, 232, 233, 233, 234, 234, 235, 236, 237, 237, 238, 239, 239,
    240, 240, 241, 242, 242, 243, 244, 244, 245, 245, 246, 246, 247, 248, 248, 249, 249, 250, 250,
    251, 251, 252, 253, 253, 254, 254, 255, 255};

const ToneLut& CurveOf(Component component, int peak) {
  if (component == Component::kU || peak >= 225) return kIdentityLut;
  if (component == Component::kY) return peak < 184 ? kDeflashLumaCurveLow : kDeflashLumaCurveHigh;
  return peak < 200 ? kDeflashChromaCurveLow : kDeflashChromaCurveHigh;
}

struct Region {
  Rect rect;  // In work coordinates.
  bool active;
  const DeflashFace* face;
};

// Part of the weight map, and what its pixels move toward.
struct Correction {
  ConstGrayView weights;
  Rect box;         // Of the weights that are not 0.
  Point inTargets;  // Where the box starts in the luma targets.
  GrayImage y;      // One target for each weight; for chroma, fewer as the format says.
  GrayImage u;
  GrayImage v;
  Yuv mean;

  // For a channel whose blocks of 4 x 4 samples each span `step` weights.
  BlockGrid WeightGrid(Size step) const {
    return {.nodes = weights,
            .firstNode = Origin(box),
            .nodeStep = step,
            .blocks = {box.width / step.width, std::max(box.height / step.height - 1, 1)},
            .shape = BlockShape::Square(kDeflashMapScale)};
  }

  BlockGrid TargetGrid(ConstGrayView targets, Size step) const {
    return {.nodes = targets,
            .firstNode = {inTargets.x / step.width, inTargets.y / step.height},
            .blocks = WeightGrid(step).blocks,
            .shape = BlockShape::Square(kDeflashMapScale)};
  }

  // From the corner of the box to that of the image.
  Channel SamplesOf(const EngineImage& image, Component component) const {
    const Channel channel = ChannelOf(image, component);
    return channel.crop(RectFromEdges(box.x * kDeflashMapScale >> channel.shiftX,
                                      box.y * kDeflashMapScale >> channel.shiftY, channel.width,
                                      channel.height));
  }
};

constexpr uint8_t Mix(int value, int target, int weight) {
  return static_cast<uint8_t>(((255 - weight) * value + target * weight) >> 8);
}

// Luma only ever goes down. Without a branch, so that loops of it run on vectors.
constexpr uint8_t CorrectLuma(uint8_t luma, int target, int weight) {
  const int lowered = (weight > 0) & (target < luma);
  return static_cast<uint8_t>(luma + lowered * (Mix(luma, target, weight) - luma));
}

// Chroma goes half to its surroundings and half to the face's mean.
constexpr uint8_t CorrectChroma(uint8_t chroma, int target, int mean, int weight) {
  const int moved = weight > 0;
  return static_cast<uint8_t>(chroma + moved * (Mix(chroma, (mean + target) / 2, weight) - chroma));
}

// sample = rule(sample, target, weight).
template <typename Rule>
void CorrectPlaneTone(const Channel& samples, const Correction& correction, ConstGrayView targets,
                      Rule rule) {
  const Size step = {1 << samples.shiftX, 1 << samples.shiftY};
  const auto correctRun = [&](Point at, GridRun weights, GridRun goals) {
    for (int i = 0; i < std::ssize(weights); ++i) {
      uint8_t& sample = samples.at(at.x + i, at.y);
      sample = rule(sample, goals[i], weights[i]);
    }
  };
  ForEachWeightedRun(samples.size(), correction.WeightGrid(step), correctRun,
                     correction.TargetGrid(targets, step));
}

void CorrectPlanes(const EngineImage& image, const Correction& correction) {
  const auto toward = [](int mean) {
    return [mean](uint8_t chroma, int target, int weight) {
      return CorrectChroma(chroma, target, mean, weight);
    };
  };
  CorrectPlaneTone(
      correction.SamplesOf(image, Component::kY), correction, correction.y,
      [](uint8_t luma, int target, int weight) { return CorrectLuma(luma, target, weight); });
  CorrectPlaneTone(correction.SamplesOf(image, Component::kU), correction, correction.u,
                   toward(correction.mean.u));
  CorrectPlaneTone(correction.SamplesOf(image, Component::kV), correction, correction.v,
                   toward(correction.mean.v));
}

// CorrectLuma and CorrectChroma on `count` pairs of a row of packed 4:2:2, whose bytes kY and
// kY + 2, kU and kV hold the luma of the two pixels and their chroma. The weight of a pair's first
// pixel is that of its chroma, and says whether the pair is touched at all; a weight of 0 leaves a
// sample as it is, so that every pair is written back and the loop runs on vectors.
template <int kY, int kU, int kV>
void CorrectPairs(uint8_t* __restrict pairs, int count, const uint8_t* __restrict weights,
                  const uint8_t* __restrict goalsY, const uint8_t* __restrict goalsU,
                  const uint8_t* __restrict goalsV, Yuv mean) {
  const int meanU = mean.u;
  const int meanV = mean.v;
  for (int pair = 0; pair < count; ++pair) {
    uint8_t* bytes = pairs + 4 * pair;
    const int i = 2 * pair;
    const int first = weights[i];
    const int second = weights[i + 1] * (first > 0);
    bytes[kY] = CorrectLuma(bytes[kY], goalsY[i], first);
    bytes[kY + 2] = CorrectLuma(bytes[kY + 2], goalsY[i + 1], second);
    bytes[kU] = CorrectChroma(bytes[kU], goalsU[i], meanU, first);
    bytes[kV] = CorrectChroma(bytes[kV], goalsV[i], meanV, first);
  }
}

template <int kY, int kU, int kV>
void CorrectPacked(const EngineImage& image, const Correction& correction) {
  const ChannelView<2> y(correction.SamplesOf(image, Component::kY));
  const auto correctRun = [&](Point at, GridRun weights, GridRun goalsY, GridRun goalsU,
                              GridRun goalsV) {
    CorrectPairs<kY, kU, kV>(&y.at(at.x, at.y) - kY, static_cast<int>(weights.size()) / 2,
                             weights.data(), goalsY.data(), goalsU.data(), goalsV.data(),
                             correction.mean);
  };
  const auto chromaGrid = [&](ConstGrayView targets) {
    BlockGrid grid = correction.TargetGrid(targets, {2, 1});
    grid.shape = BlockShape::Bilinear({2 * kDeflashMapScale, kDeflashMapScale});
    grid.flatLastColumn = false;
    return grid;
  };
  ForEachWeightedRun({y.width, y.height}, correction.WeightGrid({1, 1}), correctRun,
                     correction.TargetGrid(correction.y, {1, 1}), chromaGrid(correction.u),
                     chromaGrid(correction.v));
}

void CorrectPacked(const EngineImage& image, const Correction& correction) {
  switch (image.format) {
    case FORMAT_UYVY: return CorrectPacked<1, 0, 2>(image, correction);
    case FORMAT_YVYU: return CorrectPacked<0, 3, 1>(image, correction);
    default: return CorrectPacked<0, 1, 3>(image, correction);
  }
}

// Empty when all weights of the rectangle are 0.
Rect WeightedBox(ConstGrayView weights, const Rect& rect) {
  Rect box = {};
  for (int y = rect.y; y < Bottom(rect); ++y) {
    const uint8_t* row = weights.row(y);
    int left = rect.x;
    int right = Right(rect);
    while (left < right && row[left] == 0) ++left;
    while (left < right && row[right - 1] == 0) --right;
    const Rect span = RectFromEdges(left, y, right, y + 1);
    if (!IsEmpty(span)) box = IsEmpty(box) ? span : Union(box, span);
  }
  return box;
}

Status CorrectRegion(const Beautifier& beautifier, const Region& region, ConstGrayView weights) {
  const EngineImage& image = beautifier.image;
  const Rect pixels = Intersect(beautifier.WorkToImage(region.rect), Bounds(image));
  const Rect cells = DivideRect(pixels, kDeflashMapScale);
  const Rect box = WeightedBox(weights, cells);
  const Size chromaSize = {cells.width >> ChromaShiftX(image.format),
                           cells.height >> ChromaShiftY(image.format)};
  if (IsEmpty(box) || IsEmpty(chromaSize)) return Status::kOk;

  const DeflashFace& face = *region.face;
  const int window = weights.width * face.deflashStep / beautifier.workSize.width;
  const auto makeTargets = [&](Component component, Size size, int blur, GrayImage& targets) {
    MIREL_TRY(ExtractBlurredChannel(*beautifier.heap, image, component, pixels, size,
                                    std::max(blur, 3), targets));
    ApplyToneLut(targets, CurveOf(component, face.deflashPeak));
    return Status::kOk;
  };
  Correction correction = {.weights = weights,
                           .box = box,
                           .inTargets = Origin(box) - Origin(cells),
                           .mean = *face.deflashMean};
  MIREL_TRY(makeTargets(Component::kY, SizeOf(cells), window, correction.y));
  MIREL_TRY(makeTargets(Component::kU, chromaSize, window / 2, correction.u));
  MIREL_TRY(makeTargets(Component::kV, chromaSize, window / 2, correction.v));
  IsPacked422(image.format) ? CorrectPacked(image, correction) : CorrectPlanes(image, correction);
  return Status::kOk;
}

}  // namespace

Status DeflashFaceRegions(const Beautifier& beautifier, std::span<const DeflashFace> faces,
                          ConstGrayView weights) {
  const auto regions = HeapArray<Region>::Allocate(*beautifier.heap, faces.size());
  if (!regions) return Status::kOutOfMemory;
  std::ranges::transform(faces, regions.begin(), [&](const DeflashFace& face) {
    const int margin = face.entry->rect.width / 4;
    const Rect grown = GrowRectEven(ExpandFaceRect(*face.entry, beautifier.workSize),
                                    {-margin, -margin, margin, margin}, beautifier.workSize);
    return Region{grown, face.deflashFace, &face};
  });
  MergeTouchingRegions(regions.span());
  for (const Region& region : regions) {
    if (region.active) MIREL_TRY(CorrectRegion(beautifier, region, weights));
  }
  return Status::kOk;
}

}  // namespace mirel
