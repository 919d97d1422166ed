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

bool IsBlue(Yuv colour) { return (colour.u > 168) & (colour.v >= 104) & (colour.v <= 152); }

// Whether a colour counts toward the skin's moments, by its chroma.
bool CountsAsSkin(Yuv colour) {
  const bool blue = IsBlue(colour);
  const bool grey = IsGrey(colour);
  return !(blue | grey);
}

// The sums of ColourMoments over a stretch of a row, short enough for 32 bits.
struct StretchMoments {
  static constexpr int kMaxPixels = 8192;

  uint32_t count = 0;
  std::array<uint32_t, 3> sums{};
  std::array<uint32_t, 6> products{};
};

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

  void Add(const StretchMoments& stretch) {
    count_ += stretch.count;
    for (int i = 0; i < 3; ++i) sums_[i] += stretch.sums[i];
    for (int i = 0; i < 6; ++i) products_[i] += stretch.products[i];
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
  return WithYuv(image, [whole, distanceOf = ModelDistance(model)](auto pixels) {
    // The pixels of each chroma sample of a row together, so that every address is a fixed step
    // from the last one and the loop runs on vectors.
    constexpr int kShiftX = decltype(pixels)::kShiftX;
    const int samples = whole.width >> kShiftX;
    int largest = 0;
    for (int y = 0; y < whole.height; ++y) {
      const int chromaRow = y >> decltype(pixels)::kShiftY;
      for (int chroma = 0; chroma < samples; ++chroma) {
        const uint8_t u = pixels.u.at(chroma, chromaRow);
        const uint8_t v = pixels.v.at(chroma, chromaRow);
        int distance = distanceOf({pixels.y.at(chroma << kShiftX, y), u, v});
        if constexpr (kShiftX == 1) {
          distance = std::max(distance, distanceOf({pixels.y.at(2 * chroma + 1, y), u, v}));
        }
        largest = std::max(largest, distance);
      }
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

// The moments of the chroma samples `first` to `end` - 1 of row y and the pixels that show them,
// in stretches. Each sample has one pixel for each of its columns, and all of them lie inside the
// image: the pixels that share a sample count or not together, and every address is a fixed step
// from the last one, so that the loop runs on vectors.
template <typename View>
void AddChromaRun(const View& pixels, int y, int first, int end, ColourMoments& moments) {
  constexpr int kShiftX = View::kShiftX;
  constexpr int kPerSample = 1 << kShiftX;
  constexpr int kSamplesPerStretch = StretchMoments::kMaxPixels / kPerSample;
  const int chromaRow = y >> View::kShiftY;
  for (int from = first; from < end; from += kSamplesPerStretch) {
    StretchMoments stretch;
    for (int chroma = from, last = std::min(end, from + kSamplesPerStretch); chroma < last;
         ++chroma) {
      const uint8_t chromaU = pixels.u.at(chroma, chromaRow);
      const uint8_t chromaV = pixels.v.at(chroma, chromaRow);
      const uint32_t counts = CountsAsSkin({0, chromaU, chromaV});
      const uint32_t u = chromaU;
      const uint32_t v = chromaV;
      uint32_t luma = pixels.y.at(kPerSample * chroma, y);
      uint32_t squares = luma * luma;
      if constexpr (kShiftX == 1) {
        const uint32_t second = pixels.y.at(2 * chroma + 1, y);
        luma += second;
        squares += second * second;
      }
      stretch.count += counts * kPerSample;
      stretch.sums[0] += counts * luma;
      stretch.sums[1] += counts * kPerSample * u;
      stretch.sums[2] += counts * kPerSample * v;
      stretch.products[0] += counts * squares;
      stretch.products[1] += counts * luma * u;
      stretch.products[2] += counts * luma * v;
      stretch.products[3] += counts * kPerSample * u * u;
      stretch.products[4] += counts * kPerSample * u * v;
      stretch.products[5] += counts * kPerSample * v * v;
    }
    moments.Add(stretch);
  }
}

}  // namespace

std::optional<FaceColourModel> ComputeRegionColourStats(const EngineImage& image,
                                                        const Rect& rect) {
  const Rect area = Intersect(rect, Bounds(image));
  const PixelReader reader(image);
  ColourMoments moments;
  const auto addPixel = [&](int x, int y) {
    const Yuv colour = reader.ReadPixel(x, y);
    if (CountsAsSkin(colour)) moments.Add(colour);
  };
  // The pixels of whole chroma samples inside the image go by samples; a pixel that shares its
  // sample with one outside the area, and the last column and row of an odd-sized image, alone.
  const int shiftX = ChromaShiftX(image.format);
  const int shiftY = ChromaShiftY(image.format);
  const Size whole = {image.width & ~shiftX, image.height & ~shiftY};
  const int first = (area.x + shiftX) >> shiftX;
  const int end = std::min(Right(area), whole.width) >> shiftX;
  for (int y = area.y; y < Bottom(area); ++y) {
    if (y >= whole.height || first >= end) {
      for (int x = area.x; x < Right(area); ++x) addPixel(x, y);
      continue;
    }
    for (int x = area.x; x < first << shiftX; ++x) addPixel(x, y);
    WithYuv(image, [&](auto pixels) { AddChromaRun(pixels, y, first, end, moments); });
    for (int x = end << shiftX; x < Right(area); ++x) addPixel(x, y);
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
