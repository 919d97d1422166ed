#include "effects/skin/skin_likelihood.h"

#include <algorithm>
#include <cstdlib>

#include "image/accessors.h"
#include "image/divider.h"
#include "image/tone.h"

namespace mirel {
namespace {

constexpr ToneLut kSkinLikelihoodCurve = {
    1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,
    1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   2,   2,   2,   2,   2,   2,   2,   2,
    2,   2,   2,   2,   2,   3,   3,   3,   3,   3,   3,   3,   3,   4,   4,   4,   4,   4,   4,
    5,   5,   5,   5,   5,   6,   6,   6,   6,   6,   7,   7,   7,   7,   8,   8,   8,   9,   9,
    9,   10,  10,  10,  11,  11,  11,  12,  12,  13,  13,  13,  14,  14,  15,  15,  16,  16,  17,
    17,  18,  18,  19,  19,  20,  20,  21,  22,  22,  23,  24,  24,  25,  25,  26,  27,  28,  28,
    29,  30,  31,  31,  32,  33,  34,  34,  35,  36,  37,  38,  39,  40,  41,  42,  43,  43,  44,
    45,  46,  48,  49,  50,  51,  52,  53,  54,  55,  56,  57,  59,  60,  61,  62,  64,  65,  66,
    67,  69,  70,  71,  73,  74,  76,  77,  78,  80,  81,  83,  84,  86,  87,  89,  91,  92,  94,
    96,  97,  99,  101, 102, 104, 106, 108, 109, 111, 113, 115, 117, 119, 121, 123, 125, 127, 129,
    131, 133, 135, 137, 139, 141, 143, 146, 148, 150, 152, 155, 157, 159, 161, 164, 166, 169, 171,
    174, 176, 179, 181, 184, 186, 189, 192, 194, 197, 200, 202, 205, 208, 211, 213, 216, 219, 222,
    225, 228, 231, 231, 234, 237, 239, 242, 244, 245, 247, 249, 250, 251, 252, 253, 254, 254, 255,
    255, 255, 255, 255, 255, 255, 255, 255, 255};

// The chroma (U, V) on the far side of a line from its normal.
struct HalfPlane {
  Point normal;
  Point through;

  constexpr bool Contains(Yuv colour) const {
    return normal.x * (colour.u - through.x) + normal.y * (colour.v - through.y) < 0;
  }
};

using ChromaTriangle = std::array<HalfPlane, 3>;

struct SkinChromaRegions {
  ChromaTriangle inner;
  ChromaTriangle outer;
};

constexpr SkinChromaRegions kPaleRegions = {
    .inner = {{{{-38, -59}, {138, 123}}, {{73, 22}, {138, 161}}, {{-35, 37}, {79, 161}}}},
    .outer = {{{{-33, -69}, {138, 123}}, {{83, 17}, {138, 156}}, {{-50, 52}, {69, 156}}}}};
constexpr SkinChromaRegions kSaturatedRegions = {
    .inner = {{{{-38, -64}, {133, 128}}, {{73, 22}, {133, 166}}, {{-35, 42}, {69, 166}}}},
    .outer = {{{{-43, -74}, {133, 128}}, {{83, 27}, {133, 171}}, {{-40, 47}, {59, 171}}}}};
constexpr int kSaturatedChromaDistance = 2000;

bool Contains(const ChromaTriangle& sides, Yuv colour) {
  return sides[0].Contains(colour) && sides[1].Contains(colour) && sides[2].Contains(colour);
}

bool IsBlue(Yuv colour) { return colour.u > 168 && colour.v >= 104 && colour.v <= 152; }

// Sums from which the mean and the covariance follow exactly.
class ColourMoments {
 public:
  void Add(Yuv colour) {
    ++count_;
    sums_[0] += colour.y;
    sums_[1] += colour.u;
    sums_[2] += colour.v;
    products_[0] += colour.y * colour.y;
    products_[1] += colour.y * colour.u;
    products_[2] += colour.y * colour.v;
    products_[3] += colour.u * colour.u;
    products_[4] += colour.u * colour.v;
    products_[5] += colour.v * colour.v;
  }

  bool empty() const { return count_ == 0; }

  Yuv mean() const {
    const auto meanOf = [&](int component) { return ClampToByte(sums_[component] / count_); };
    return {meanOf(0), meanOf(1), meanOf(2)};
  }

  // Exact for up to 11 million samples; the copies that are measured have far fewer.
  std::array<int32_t, 9> covariance() const {
    std::array<int32_t, 9> matrix;
    const int64_t* product = products_.data();
    for (int a = 0; a < 3; ++a) {
      for (int b = a; b < 3; ++b) {
        const int64_t scaled = count_ * *product++ - sums_[a] * sums_[b];
        matrix[3 * a + b] = matrix[3 * b + a] = static_cast<int32_t>(scaled / Square(count_));
      }
    }
    return matrix;
  }

 private:
  int64_t count_ = 0;
  std::array<int64_t, 3> sums_{};
  std::array<int64_t, 6> products_{};  // The upper triangle, row by row.
};

// |a0 . (colour - mean)| + |a1 . (colour - mean)| over the model's minor axes, in Q7: each dot
// product as a . colour - a . mean, with the second term made once. Kept by value in the loops, so
// that the bytes they store cannot make it read again.
class ModelDistance {
 public:
  explicit ModelDistance(const FaceColourModel& model)
      : axes_(model.minorAxes),
        offsets_{Dot(model.minorAxes[0], model.mean), Dot(model.minorAxes[1], model.mean)} {}

  int operator()(Yuv colour) const {
    return std::abs(Dot(axes_[0], colour) - offsets_[0]) +
           std::abs(Dot(axes_[1], colour) - offsets_[1]);
  }

 private:
  static int Dot(ColourAxis axis, Yuv colour) {
    return axis.y * colour.y + axis.u * colour.u + axis.v * colour.v;
  }

  std::array<ColourAxis, 2> axes_;
  std::array<int, 2> offsets_;
};

int LargestDistance(const EngineImage& image, const FaceColourModel& model) {
  const Size whole = {image.width & ~1, image.height & ~ChromaShiftY(image.format)};
  const ModelDistance distanceOf(model);
  return WithYuv(image, [&, distanceOf](auto pixels) {
    int largest = 0;
    for (int y = 0; y < whole.height; ++y) {
      for (int x = 0; x < whole.width; ++x)
        largest = std::max(largest, distanceOf(pixels.at(x, y)));
    }
    return largest;
  });
}

// The divisions of Likelihood, made once for a mask.
struct LikelihoodScale {
  Divider byLargest;
  int lumaFloor;
  Divider byLumaFloor;
};

// curve(255 * (1 - distance / largest) * min(Y / floor, 1)^3), in Q12 on the way; halved outside
// the inner chroma region and again outside the outer one.
uint8_t Likelihood(Yuv colour, int distance, const LikelihoodScale& scale,
                   const SkinChromaRegions& regions) {
  constexpr int kOne = 1 << 12;
  int nearness = kOne - scale.byLargest(distance * kOne);
  if (colour.y < scale.lumaFloor) {
    const int light = scale.byLumaFloor(colour.y * kOne);
    nearness = nearness * ((Square(light) >> 12) * light >> 12) >> 12;
  }
  const int halvings = Contains(regions.inner, colour)   ? 0
                       : Contains(regions.outer, colour) ? 1
                                                         : 2;
  return kSkinLikelihoodCurve[RoundShiftUp<12>(255 * nearness)] >> halvings;
}

}  // namespace

std::optional<FaceColourModel> ComputeRegionColourStats(const EngineImage& image,
                                                        const Rect& rect) {
  const Rect area = Intersect(rect, Bounds(image));
  const PixelReader pixels(image);
  ColourMoments moments;
  for (int y = area.y; y < Bottom(area); ++y) {
    for (int x = area.x; x < Right(area); ++x) {
      const Yuv colour = pixels.ReadPixel(x, y);
      if (!IsBlue(colour) && !IsGrey(colour)) moments.Add(colour);
    }
  }
  if (moments.empty()) return std::nullopt;
  const auto axes = ComputePrincipalAxes3x3(moments.covariance()).axes;
  return FaceColourModel{moments.mean(), {axes[0], axes[1]}};
}

Status RenderSkinColourMask(const EngineImage& image, const FaceColourModel& model, GrayView mask) {
  const int largest = LargestDistance(image, model);
  if (largest == 0 || IsEmpty(mask.size())) return Status::kNotApplicable;

  const int lumaFloor = model.mean.y < 80 ? 40 : model.mean.y < 120 ? 60 : 80;
  const LikelihoodScale scale = {Divider(largest), lumaFloor, Divider(lumaFloor)};
  const ModelDistance distanceOf(model);
  const SkinChromaRegions& regions =
      model.chromaDistance() < kSaturatedChromaDistance ? kPaleRegions : kSaturatedRegions;
  const int stepX = image.width * kOneQ16 / mask.width;
  const int stepY = image.height * kOneQ16 / mask.height;
  const int columnMask = IsPacked422(image.format) ? ~1 : ~0;  // A packed pair is read as one.
  const PixelReader pixels(image);
  for (int y = 0; y < mask.height; ++y) {
    uint8_t* row = mask.row(y);
    const int sourceRow = y * stepY >> 16;
    // A larger mask reads some rows twice; the cleared rows are alike, and so are the results.
    if (y > 0 && sourceRow == (y - 1) * stepY >> 16) {
      std::copy_n(mask.row(y - 1), mask.width, row);
      continue;
    }
    // Likewise the samples that read one source column, which lie side by side: one value for
    // each run of them.
    const auto columnOf = [&](int x) { return (x * stepX >> 16) & columnMask; };
    for (int x = 0; x < mask.width;) {
      const int column = columnOf(x);
      int end = x + 1;
      while (end < mask.width && columnOf(end) == column) ++end;
      const Yuv colour = pixels.ReadPixel(column, sourceRow);
      const int distance = distanceOf(colour);
      if (distance < largest) {
        std::fill(row + x, row + end, Likelihood(colour, distance, scale, regions));
      }
      x = end;
    }
  }
  return Status::kOk;
}

Status BuildSkinColourMask(const EngineImage& image, const Rect& face, Size workSize, GrayView mask,
                           FaceColourModel& model) {
  // The sides of the box show hair and background.
  const Rect box = ScaleRectQ10(face, ScaleBetween(workSize, SizeOf(image)));
  const Point trim = {box.width / 6, box.height / 10};
  const Rect inner = GrowRectEven(box, {trim.y, trim.x, -trim.y, -trim.x}, SizeOf(image));
  const auto measured = ComputeRegionColourStats(image, inner);
  if (!measured) return Status::kNotApplicable;
  model = *measured;
  return RenderSkinColourMask(image, model, mask);
}

}  // namespace mirel
