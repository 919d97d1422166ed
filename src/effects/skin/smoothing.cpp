/*
 * Runs skin smoothing from the picture to the blended result. A small copy gives the skin map and
 * from it the regions; a grid of cells is then chosen for the whole picture, and each region gets
 * its maps on that grid, which are filtered and blended into the image. The job built in between
 * carries the settings that all regions share. Regions are handled one after another, and one that
 * does not qualify is passed over without ending the run.
 */
#include "effects/skin/smoothing.h"

#include <algorithm>
#include <array>
#include <optional>

#include "effects/skin/skin_map.h"
#include "effects/skin/skin_regions.h"
#include "effects/skin/smoothing_blend.h"
#include "effects/skin/smoothing_cells.h"
#include "image/resize.h"

namespace mirel {
namespace {

// 2048 (level / 255)^2 give or take one, as the check below holds it to. Its values stay typed: no
// rounding of that square gives them all (rounded to the nearest it misses 84 by one).
constexpr std::array<int16_t, 256> kSmoothingStrengthCurve = {
    0,    0,    0,    0,    0,    1,    1,    1,    3,    3,    3,    4,    5,    5,    6,    8,
    8,    9,    10,   12,   13,   14,   15,   17,   18,   19,   22,   23,   24,   27,   28,   31,
    32,   35,   36,   38,   41,   44,   46,   47,   50,   52,   55,   58,   61,   64,   67,   69,
    73,   76,   79,   82,   86,   88,   92,   95,   99,   102,  106,  110,  114,  118,  122,  125,
    129,  133,  137,  141,  146,  150,  155,  159,  164,  168,  173,  177,  182,  187,  192,  197,
    201,  206,  211,  218,  223,  228,  233,  238,  244,  250,  255,  261,  266,  273,  278,  284,
    291,  297,  302,  308,  315,  321,  328,  334,  340,  347,  353,  361,  367,  374,  381,  388,
    396,  402,  410,  416,  424,  431,  439,  445,  453,  461,  468,  476,  484,  492,  500,  508,
    516,  524,  532,  540,  549,  557,  566,  573,  582,  591,  600,  608,  617,  626,  635,  644,
    653,  662,  671,  681,  690,  699,  709,  718,  727,  737,  748,  756,  767,  777,  786,  796,
    806,  817,  827,  837,  847,  858,  868,  878,  888,  900,  910,  922,  932,  942,  954,  965,
    975,  987,  998,  1009, 1020, 1032, 1043, 1055, 1066, 1078, 1089, 1101, 1114, 1125, 1137, 1149,
    1161, 1174, 1185, 1198, 1210, 1222, 1235, 1247, 1260, 1272, 1285, 1298, 1311, 1324, 1336, 1349,
    1363, 1376, 1389, 1402, 1416, 1428, 1443, 1455, 1469, 1484, 1496, 1510, 1524, 1539, 1553, 1567,
    1581, 1595, 1609, 1623, 1637, 1651, 1667, 1681, 1695, 1710, 1724, 1740, 1754, 1769, 1784, 1800,
    1814, 1829, 1844, 1860, 1875, 1891, 1906, 1921, 1937, 1953, 1969, 1984, 2001, 2016, 2031, 2048};
static_assert([] {
  for (int level = 0; level < 256; ++level) {
    // 65025 is 255 squared, and adding half of it rounds to the nearest. Level 84 gives 222 here
    // against 223 in the table, which the tolerance of one lets through.
    const int square = (2048 * level * level + 65025 / 2) / 65025;
    const int value = kSmoothingStrengthCurve[level];
    if (value < square - 1 || value > square + 1) return false;
  }
  return true;
}());

constexpr int kSkinMapProgress = 10;

// Darker regions that belong to no face are more likely hair or wood.
constexpr int kMinStrayRegionLuma = 70;

// So that the largest face spans 222 cells; but between the small and the work size, and with no
// cell above five pixels where those allow it.
Size ChooseGridSize(const Beautifier& beautifier, Size small) {
  constexpr int kCellsPerFace = 222;
  constexpr int kMinScaleQ12 = 819;
  constexpr int kSideWithoutFaces = 1024;
  const Size image = beautifier.imageSize();
  const bool isWide = image.width > image.height;
  const auto longSide = [isWide](Size size) { return isWide ? size.width : size.height; };

  int faceSide = 0;
  for (const FaceEntry& face : beautifier.faceEntries) {
    faceSide = std::max({faceSide, face.rect.width, face.rect.height});
  }
  // Face boxes are in work coordinates; this brings the longest face side to image pixels, the
  // unit in which the scale below is reckoned.
  faceSide = image.width * faceSide / beautifier.workSize.width;
  int64_t side = std::min(longSide(image), kSideWithoutFaces);
  if (faceSide > 0) {
    // A face side of 444 pixels gives 2048, half a cell per pixel, so an image 2000 long gets 1000
    // cells. For one of 4000 the quotient is 227, and the minimum of 819, about a fifth, takes
    // over.
    const int64_t scaleQ12 = std::max((kCellsPerFace << 12) / faceSide, kMinScaleQ12);
    side = std::max<int64_t>(RoundShiftUp<12>(longSide(image) * scaleQ12), longSide(small));
    // Applied last, so the work size prevails if the limits conflict.
    side = std::min<int64_t>(side, longSide(beautifier.workSize));
  }
  // Both sides use the ratio of the long one, which keeps the proportions: 4000 x 3000 without
  // faces becomes 1024 x 768. A very thin picture can end up with a side of 0, which the caller
  // has to check for.
  const auto scaled = [&](int length) { return static_cast<int>(length * side / longSide(image)); };
  return {scaled(image.width) & ~1, scaled(image.height) & ~1};
}

// Whether the largest face or, without one, the largest region has more cells than a sixteenth of
// the work size has pixels.
bool IsFaceLarge(const Beautifier& beautifier, std::span<const SkinRegion> regions, Size grid) {
  int64_t area = 0;
  for (const FaceEntry& face : beautifier.faceEntries) area = std::max(area, Area(face.rect));
  // Regions stand in only when there is no face with an area; a face of any size takes precedence
  // over larger regions.
  if (area == 0) {
    for (const SkinRegion& region : regions) area = std::max(area, Area(region.rect));
  }
  const int64_t workArea = Area(beautifier.workSize);
  // The area in work pixels is turned into cells by the Q10 ratio of grid to work size. With
  // 1000000 work pixels and 250000 cells the ratio is 256, so a face of 300000 pixels has 75000
  // cells and passes the limit of 62500.
  return workArea / 16 < (Area(grid) * kOneQ10 / workArea * area >> 10);
}

// The mean luma of the region's sure skin, but at most 7 / 8 of that of its whole box.
std::optional<int> MeasureRegionLuma(const EngineImage& small, ConstGrayView skin, const Rect& rect,
                                     Size workSize) {
  const ScaleFactors toSmall = ScaleBetween(workSize, SizeOf(small));
  const Point first = ScalePointQ10(Origin(rect), toSmall);
  // The last pixel inside the box is scaled, not the edge after it; the 1 is added back when the
  // box is formed.
  const Point last = ScalePointQ10({Right(rect) - 1, Bottom(rect) - 1}, toSmall);
  const Rect box =
      Intersect(RectFromEdges(first.x, first.y, last.x + 1, last.y + 1), Bounds(small));
  if (IsEmpty(box)) return std::nullopt;

  const Channel luma = LumaOf(small);
  int sum = 0;
  int skinSum = 0;
  int skinCount = 0;
  for (int y = box.y; y < Bottom(box); ++y) {
    for (int x = box.x; x < Right(box); ++x) {
      // Weak skin does not count here, only the cores that survived the inset.
      const int isSkin = skin.at(x, y) == kSkin;
      sum += luma.at(x, y);
      skinSum += luma.at(x, y) * isSkin;
      skinCount += isSkin;
    }
  }
  const int mean = sum / (box.width * box.height);
  // With a box mean of 160 the cap is 140, so a skin mean of 150 gives 140. Without any sure skin
  // the result is 0, which makes a stray region fail the luma test in SmoothRegion.
  return std::min(mean - mean / 8, skinSum / std::max(skinCount, 1));
}

// Two pixels of the skin map in those of a larger picture, and eight more.
constexpr int MarginOf(int mapSide, int pictureSide) {
  // A map 320 wide for a picture of 1280 gives 2 * 4 + 8 = 16. The lower bound of 1 prevents a
  // division by zero when the ratio comes out as 0.
  return RoundShiftUp<10>(2 * Square(kOneQ10) / std::max(RatioQ10(mapSide, pictureSide), 1)) + 8;
}

// The cells of a work rectangle and a margin round them, up to `limit`. All but y are even.
Rect CellsAround(const Rect& rect, ScaleFactors toGrid, EdgeDeltas margins, Size limit) {
  // The product is formed in 64 bits, so that large coordinates do not overflow before the shift.
  const auto scaled = [](int64_t value, int factor) {
    return static_cast<int>(value * factor >> 10);
  };
  // The left and top margins are negative and move the edges outward. Rounding down to even can
  // add a column on the left, while rounding the width down can drop one on the right.
  const int left = std::max(scaled(rect.x, toGrid.x) + margins.left, 0) & ~1;
  const int top = std::max(scaled(rect.y, toGrid.y) + margins.top, 0);
  const int right = std::min(scaled(Right(rect), toGrid.x) + margins.right, limit.width);
  const int bottom = std::min(scaled(Bottom(rect), toGrid.y) + margins.bottom, limit.height);
  return {left, top, (right - left) & ~1, (bottom - top) & ~1};
}

Rect MappedCells(const SmoothingJob& job, const Rect& rect) {
  const Size map = job.skin.mask.size();
  const Size image = job.beautifier.imageSize();
  // One margin, the larger of the two axes, serves all sides. It is measured in image pixels, of
  // which there are at least as many as cells, so it is ample on the grid.
  const int margin =
      std::max(MarginOf(map.width, image.width), MarginOf(map.height, image.height)) + 2;
  return CellsAround(rect, job.workToGrid, {-margin, -margin, margin - 1, margin}, job.gridSize);
}

// These lie inside the mapped cells, as the grid is no larger than the image.
Rect BlendedCells(const SmoothingJob& job, const Rect& rect) {
  const Size grid = job.gridSize;
  const int across = MarginOf(job.skin.mask.width, grid.width);
  const int down = MarginOf(job.skin.mask.height, grid.height);
  // The limit leaves out the last row and column of the grid, because blending runs from the
  // centre of a cell to that of the next, which therefore has to exist.
  return CellsAround(rect, job.workToGrid, {-down, -across, down - 1, across - 1},
                     {grid.width - 1, grid.height - 1});
}

// kNotApplicable for a region that is passed over.
Status SmoothRegion(const SmoothingJob& job, const EngineImage& small, const SkinRegion& region) {
  const Beautifier& beautifier = job.beautifier;
  // Tested before the luma is measured: outside mode 2, a region not marked for smoothing needs no
  // further work.
  if (!region.smoothingRegion && beautifier.skinSmoothingMode != 2) return Status::kNotApplicable;
  const auto luma = MeasureRegionLuma(small, job.skin.mask, region.rect, beautifier.workSize);
  // A region near a face is kept however dark it is; only a stray one has to reach the minimum.
  if (!luma || (!region.smoothingRegion && *luma < kMinStrayRegionLuma)) {
    return Status::kNotApplicable;
  }

  Rect rect = region.rect;
  if (beautifier.skinSmoothingType == kSoftSmoothing) {
    // Adds 8 pixels before the region and 9 after it on both axes, then clips the result to the
    // work picture.
    rect = ClipRectToImage({rect.x - 8, rect.y - 8, rect.width + 17, rect.height + 17},
                           beautifier.workSize);
  }
  RegionMaps maps = {.region = MappedCells(job, rect)};
  // The blend looks up the maps relative to the origin of maps.region, so a cell outside that
  // region would be read beyond them.
  const Rect blended = Intersect(BlendedCells(job, rect), maps.region);
  if (IsEmpty(blended)) return Status::kNotApplicable;
  MIREL_TRY(BuildRegionMaps(job, region.face, maps));
  // Works on the maps that the call above has filled, so the two cannot be exchanged. Up to here
  // this function has not blended anything into the image.
  MIREL_TRY(PostFilterRegionMaps(job, maps));

  switch (beautifier.skinSmoothingType) {
    case kSelectiveSmoothing: {
      // The level indexes a table of 256 entries and must lie within 0 to 255.
      const int curve = kSmoothingStrengthCurve[beautifier.skinSmoothingLevel];
      // Level 0 gives 640 / 128 = 5, level 128 with its curve value of 516 gives 1930 / 128,
      // rounded to 15, and level 255 gives 5760 / 128 = 45.
      const int offset = RoundShiftUp<7>((curve / 2 + 128) * 5);  // 5 to 45.
      return BlendRegion(job, maps, blended, SmoothingThresholds{*luma, offset});
    }
    case kPlainSmoothing:
    // Without thresholds the blend uses the levels of the maps alone, whatever the luma of the
    // pixel.
    case kSoftSmoothing: return BlendRegion(job, maps, blended, std::nullopt);
    default: return Status::kBadArgument;
  }
}

int SmoothingStrength(const FeatureSettings& settings) {
  const int factor = settings.skinSmoothingType == kSoftSmoothing ? 3 : 9;
  // The curve is nearly a square, so its root grows about evenly with the level: 128 gives half
  // the strength of 255. The factor 3 in place of 9 leaves soft smoothing about 0.58 of the
  // strength of the others.
  return IntegerSqrt(kSmoothingStrengthCurve[settings.skinSmoothingLevel] * factor * kFullLevel);
}

}  // namespace

Status ApplySkinSmoothing(const Beautifier& beautifier) {
  Heap& heap = *beautifier.heap;
  Image small;
  // Made once, before any blending, so the luma of a later region is measured on pixels that
  // earlier regions have not changed.
  MIREL_TRY(ResizeImage(heap, beautifier.image, beautifier.smallSize, small));
  SkinMap skin;
  // The general model would do for any picture, but known faces allow their own colours to decide.
  MIREL_TRY(beautifier.faceEntries.empty() ? EstimateSkinColourModel(heap, small, skin)
                                           : BuildSkinRegionMap(beautifier, small, skin));
  if (beautifier.ReportProgress(PROGRESS_STEP, kSkinMapProgress)) return Status::kCancelled;
  HeapArray<SkinRegion> regions;
  // Ends the whole run with kNotApplicable when no area of skin is left.
  MIREL_TRY(BuildSkinMaskPlanes(beautifier, skin, regions));

  const Size grid = ChooseGridSize(beautifier, SizeOf(small));
  if (IsEmpty(grid)) return Status::kNotApplicable;
  const SmoothingJob job = {
      .beautifier = beautifier,
      .skin = skin,
      .gridSize = grid,
      .gridToImage = ScaleBetween(grid, beautifier.imageSize()),
      .workToGrid = ScaleBetween(beautifier.workSize, grid),
      .smoothingStrength = SmoothingStrength(beautifier),
      .largeFace = IsFaceLarge(beautifier, regions.span(), grid),
      .progressShares = static_cast<int>(beautifier.faceEntries.size()) + regions.size()};

  // Stays so unless at least one region is smoothed; a single success is enough for kOk.
  Status result = Status::kNotApplicable;
  for (const SkinRegion& region : regions) {
    const Status status = SmoothRegion(job, small, region);
    if (status == Status::kNotApplicable) continue;
    // Any other failure stops at once, and regions blended before it stay changed in the image.
    MIREL_TRY(status);
    result = Status::kOk;
  }
  return result;
}

}  // namespace mirel
