/*
 * Grades the 2 x 2 cells of the working image by colour, sums the grades into integral images and
 * points a window at the finished maps. BuildColourClassMap fills the cells of the map region;
 * BuildFeatureMaps reads those cells but does not fill them, so with colour on they must be ready
 * first. From them it builds the class and neutral-cell integrals, and for a frame scan the colour
 * ratios as well. The scan set and the statistics of the frame carry all of this from step to
 * step.
 */
#include "detector/colour_map.h"

#include <algorithm>

#include "detector/cascade/integral_image.h"
#include "detector/statistics.h"

namespace mirel::detector {
namespace {

constexpr uint32_t kRatioOne = 1024;

// The three ratios in Q10 of the class total T over the region's cells, at gate level g:
// T / g, T / 2 and T per cell, each at most 1.
void StoreColourRatios(FrameStatistics& stats, uint64_t total, uint64_t area) {
  const uint32_t g = stats.gateLevel;
  // Keeps both divisions below off zero; a caller with nothing to measure passes two zeros to get
  // ratios of 1.
  if (g == 0 || area == 0) {
    stats.colourStepFactor = stats.halfClassDensity = stats.classDensity = kRatioOne;
    return;
  }
  const auto ratio = [area](uint64_t value) {
    return static_cast<uint32_t>(std::min<uint64_t>((value << 10) / area, kRatioOne));
  };
  // A total of 50 over 100 cells at level 4 gives 50 / 4 = 12, then 12 * 1024 / 100 = 122; the
  // half gives 256 and the whole 512. Class 2 adds two per cell, so a total can exceed the area
  // and needs the cap.
  stats.colourStepFactor = ratio(total / g);
  stats.halfClassDensity = ratio(total >> 1);
  stats.classDensity = ratio(total);
}

struct CellRect {
  int32_t x0, y0, x1, y1;  // x1 and y1 exclusive.
};

// Odd edges round outward: x = 3 with width 4 ends at 7 and covers cells 1 to 3. Only the far
// edges are clamped, so a region must not start below 0.
CellRect CellsOf(const Rect& region, uint32_t mapWidth, uint32_t mapHeight) {
  const int32_t right = region.x + region.width;
  const int32_t bottom = region.y + region.height;
  return {region.x >> 1, region.y >> 1,
          std::min<int32_t>((right + (right & 1)) >> 1, int32_t(mapWidth)),
          std::min<int32_t>((bottom + (bottom & 1)) >> 1, int32_t(mapHeight))};
}

}  // namespace

uint8_t ColourClass(int32_t u, int32_t v, int32_t luma, int32_t k) {
  // Pure grey, u = v = 128, gives -242 and so stays just under this line. At v = 129 the value is
  // 65294: k = 3 takes it into class 1 by the band test (92916), k = 2 by the second line, and k =
  // 1 leaves it in class 2.
  const int32_t a = 65536 * v + 10656 * u - 9752818;
  if (a <= 0) return luma > 240 ? 2 : 0;
  if (a <= 30972 * k) return 1;
  return 65536 * v <= 82831 * u + 46747 * k - 2213826 ? 1 : 2;
}

void BuildColourClassMap(const FrameBuffers& frame) {
  const BufferSet& set = frame.scan;
  const WorkingImage& image = *set.working;
  const ColourClassMap& map = *set.colourMap;
  const Rect& region = set.mapRegion;
  const auto k = static_cast<int32_t>(frame.colourParameter);
  const int32_t firstRow = region.y / 2;
  const int32_t firstCell = region.x / 2;
  for (int32_t r = firstRow; r < firstRow + (region.height >> 1); ++r) {
    const uint8_t* pairs = image.chroma() + size_t(r) * image.width;
    const uint8_t* luma = image.luma() + size_t(2 * r) * image.width;
    uint8_t* classes = map.data + size_t(r) * map.width;
    for (int32_t c = firstCell; c < firstCell + (region.width >> 1); ++c) {
      classes[c] = ColourClass(pairs[2 * c], pairs[2 * c + 1], luma[2 * c], k);
    }
  }
}

void BuildColourClassIntegral(const ColourClassMap& map, uint32_t dstStride, uint32_t* dst,
                              const Rect& region) {
  const CellRect cells = CellsOf(region, map.width, map.height);
  if (cells.x1 <= cells.x0 || cells.y1 <= cells.y0) return;
  const Rect rect = {cells.x0, cells.y0, cells.x1 - cells.x0, cells.y1 - cells.y0};
  BuildIntegralImage(map.width, map.data, dstStride, dst, nullptr, rect, false);
}

void BuildNeutralCellIntegral(const WorkingImage& image, uint32_t dstStride, uint32_t* dst,
                              const Rect& region) {
  const CellRect cells = CellsOf(region, image.width / 2, image.height / 2);
  for (int32_t r = cells.y0; r < cells.y1; ++r) {
    const uint8_t* pairs = image.chroma() + size_t(r) * image.width;
    uint32_t* row = dst + size_t(r) * dstStride;
    // Entries include their own cell and there is no border of zeros, so the first row must not
    // look above itself.
    const uint32_t* above = r > cells.y0 ? row - dstStride : nullptr;
    uint32_t across = 0;
    for (int32_t c = cells.x0; c < cells.x1; ++c) {
      across += IsNeutralCell(pairs[2 * c], pairs[2 * c + 1]) ? 1 : 0;
      row[c] = across + (above ? above[c] : 0);
    }
  }
}

uint32_t ColourClassSum(const IntegralImage& integral, int32_t c, int32_t r, int32_t w, int32_t h) {
  // Since entries include their own cell, c = r = 0 with w = h = 2 sums columns and rows 1 to 2.
  if (c < 0 || r < 0 || w <= 0 || h <= 0 || c + w >= int32_t(integral.width) ||
      r + h >= int32_t(integral.height)) {
    return 0;
  }
  const uint32_t* top = integral.data + size_t(r) * integral.width;
  const uint32_t* bottom = integral.data + size_t(r + h) * integral.width;
  return bottom[c + w] - bottom[c] - top[c + w] + top[c];
}

bool BuildFeatureMaps(FrameBuffers& frame, WindowState& window, const Rect& region,
                      bool frameScan) {
  BufferSet& set = frame.scan;
  const WorkingImage& image = *set.working;
  if (!FeatureMapRegionFits(region, image.width, image.height)) return false;

  set.scanRegion = region;
  window.view = kFrontalView;
  window.scaleNormaliser = ScaleNormaliser(window.scale);
  FrameStatistics& stats = *frame.statistics;
  BuildLumaMaps(image.luma(), image.width, ToneCurveFor(stats.toneCurve), frame.squaredSumShift,
                {region, false}, *set.integral, *set.squared);
  window.sum = set.integral;
  window.squares = set.squared;
  window.scanRegion = region;
  window.flatnessShift = stats.flatnessShift;

  if (stats.colourFlag == 0) return true;
  const Rect& mapRegion = set.mapRegion;
  // With no map region there is nothing to grade, so colour is switched off in the statistics and
  // the call still succeeds.
  if (int64_t{mapRegion.width} * mapRegion.height == 0) {
    stats.colourFlag = 0;
    return true;
  }
  const ColourClassMap& map = *set.colourMap;
  IntegralImage& integral = *set.colourIntegral;
  BuildColourClassIntegral(map, integral.width, integral.data, mapRegion);
  IntegralImage& neutral = *set.neutralIntegral;
  BuildNeutralCellIntegral(image, neutral.width, neutral.data, mapRegion);
  if (!frameScan) {
    StoreColourRatios(stats, 0, 0);
    return true;
  }
  const CellRect cells = CellsOf(mapRegion, map.width, map.height);
  const uint64_t total =
      integral.data[size_t(cells.y1 - 1) * integral.width + size_t(cells.x1 - 1)];
  // The area counts whole cells only: a map region one pixel wide passes the test above, yet has
  // area 0 here and gets ratios of 1.
  StoreColourRatios(stats, total, uint64_t(mapRegion.width >> 1) * uint64_t(mapRegion.height >> 1));
  return true;
}

}  // namespace mirel::detector
