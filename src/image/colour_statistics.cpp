/*
 * Measures the mean and the covariance of Y, U and V over a rectangle, in two passes over the same
 * pixels. SumYuvInRect trims the rectangle to whole pairs, takes the mean, and hands it to the
 * second pass, which subtracts it from each sample. Both passes go through ForEachPair and divide
 * by the trimmed area, so luma and chroma carry the same weight.
 */
#include "image/colour_statistics.h"

#include "image/channel.h"

namespace mirel {
namespace {

constexpr int kFractionBits = 7;

// Calls visit(left luma, right luma, u, v) for every pair of pixels of the area.
template <typename Visit>
void ForEachPair(const EngineImage& image, const Rect& area, Visit visit) {
  const Channel luma = LumaOf(image).crop(area);
  const Channel u = ChannelOf(image, Component::kU);
  const Channel v = ChannelOf(image, Component::kV);
  for (int y = 0; y < area.height; ++y) {
    // Rows pair up from the top of the area, not of the image: with a vertical shift of 1 and
    // area.y = 3, rows 3 and 4 both take chroma row 1. The limit keeps the row inside the chroma
    // channel.
    const int row = std::min((area.y >> u.shiftY) + (y >> u.shiftY), u.height - 1);
    // Needs an even width, because x + 1 is read as well.
    for (int x = 0; x < area.width; x += 2) {
      const int column = (area.x + x) >> u.shiftX;
      visit(luma.at(x, y), luma.at(x + 1, y), u.at(column, row), v.at(column, row));
    }
  }
}

std::array<int32_t, 3> MeanColour(const EngineImage& image, const Rect& area) {
  int64_t sumY = 0, sumU = 0, sumV = 0;
  ForEachPair(image, area, [&](int left, int right, int u, int v) {
    sumY += left + right;
    // One chroma sample stands for two pixels, so it counts twice and can share luma's divisor.
    sumU += 2 * u;
    sumV += 2 * v;
  });
  const auto mean = [&](int64_t sum) {
    // Shifting before dividing keeps the fraction: lumas 100 and 101 give 201 * 128 / 2 = 12864,
    // which is 100.5.
    return static_cast<int32_t>((sum << kFractionBits) / Area(area));
  };
  return {mean(sumY), mean(sumU), mean(sumV)};
}

std::array<int32_t, 9> Covariance(const EngineImage& image, const Rect& area,
                                  const std::array<int32_t, 3> mean) {
  // Two Q7 factors make Q14, and the shift restores Q7. A difference is at most 255 * 128 = 32640
  // in size for 8-bit samples, so the product fits an int.
  const auto product = [](int a, int b) { return (a * b) >> kFractionBits; };
  int64_t yy = 0, yu = 0, yv = 0, uu = 0, uv = 0, vv = 0;
  ForEachPair(image, area, [&](int left, int right, int u, int v) {
    const int deltaU = (u << kFractionBits) - mean[1];
    const int deltaV = (v << kFractionBits) - mean[2];
    for (const int luma : {left, right}) {
      const int deltaY = (luma << kFractionBits) - mean[0];
      yy += product(deltaY, deltaY);
      yu += product(deltaY, deltaU);
      yv += product(deltaY, deltaV);
    }
    uu += 2 * product(deltaU, deltaU);
    uv += 2 * product(deltaU, deltaV);
    vv += 2 * product(deltaV, deltaV);
  });
  const auto entry = [&](int64_t sum) { return static_cast<int32_t>(sum / Area(area)); };
  return {entry(yy), entry(yu), entry(yv),  //
          entry(yu), entry(uu), entry(uv),  //
          entry(yv), entry(uv), entry(vv)};
}

}  // namespace

ColourStatistics SumYuvInRect(const EngineImage& image, const Rect& rect) {
  Rect area = Intersect(rect, Bounds(image));
  area.width &= ~1;
  if (PlaneCount(image.format) == 2) area.height &= ~ChromaShiftY(image.format);
  // Must come before the passes, which divide by the area.
  if (IsEmpty(area) || IsEmpty(ChannelOf(image, Component::kU).size())) return {};

  const std::array<int32_t, 3> mean = MeanColour(image, area);
  return {mean, Covariance(image, area, mean)};
}

}  // namespace mirel
