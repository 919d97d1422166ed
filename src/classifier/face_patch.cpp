// The image is first shrunk by a whole factor into a grid that is at most twice as fine as the
// patch, and the patch is sampled from that, so that large faces do not alias.
#include "classifier/face_patch.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <numeric>
#include <optional>

#include "base/fine_angle.h"
#include "classifier/shift.h"

namespace mirel::classifier {
namespace {

constexpr int kPatchEyeDistanceQ10 = 14894;  // 16 / 1.1 patch pixels.
constexpr int kCropSide = kPatchSide + 2;    // In patch pixels: a margin for the interpolation.

// Where the patch lies in the image. Its rows run along (cosine, -sine), its columns along
// (sine, cosine).
struct Placement {
  Point eyeMiddleQ10;
  int64_t cosine;  // Q10.
  int64_t sine;
  int fractionBits;  // Of the two lengths below; larger faces have fewer.
  int64_t step;      // Image pixels from one patch pixel to the next.
  int64_t eyeDistance;

  // The offset, in Q10 pixels, of going so far to the face's right and so far down the face.
  Point OffsetQ10(int64_t right, int64_t down) const {
    return {static_cast<int>(ShiftTowardZero(down * sine + right * cosine, fractionBits)),
            static_cast<int>(ShiftTowardZero(down * cosine - right * sine, fractionBits))};
  }
};

std::optional<Placement> PlaceByEyes(const EyePair& eyes) {
  const Point line = eyes.right - eyes.left;
  const int32_t angle = FixedAtan2(line.x, -line.y);
  const int64_t cosine = ShiftTowardZero(FixedCosine(angle), 6);
  const int64_t sine = ShiftTowardZero(FixedSine(angle), 6);
  const int64_t distanceQ10 = std::abs(line.y * sine - line.x * cosine);
  const auto stepQ10 = static_cast<uint32_t>(distanceQ10 * kOneQ10 / kPatchEyeDistanceQ10);
  if (stepQ10 == 0) return {};

  const int dropped = std::max(FloorLog2(stepQ10 - 1) + 1 - 15, 1);  // Leaves 15 bits of the step.
  const int fractionBits = 10 - dropped;
  const int64_t step = stepQ10 >> dropped;
  const Point sum = eyes.left + eyes.right;
  return Placement{.eyeMiddleQ10 = {sum.x * (kOneQ10 / 2), sum.y * (kOneQ10 / 2)},
                   .cosine = cosine,
                   .sine = sine,
                   .fractionBits = fractionBits,
                   .step = step,
                   .eyeDistance = ((kPatchEyeDistanceQ10 >> dropped) * step) >> fractionBits};
}

// The upright square of the image that holds the turned patch, in cells of whole pixels.
struct Crop {
  Point origin;
  int cellSide;
  int cells;  // On each side.

  int side() const { return cells * cellSide; }
};

// Half a step along the nearer image axis, rounded up.
int CellSide(const Placement& place) {
  const int64_t one = 1 << place.fractionBits;
  const int64_t axisStep =
      (std::max(std::abs(place.cosine), std::abs(place.sine)) * place.step) >> 10;
  const int side = static_cast<int>((axisStep / 2 + one - 1) >> place.fractionBits);
  return side > 1 && axisStep / side < one ? side - 1 : side;
}

Crop CropAround(const Placement& place) {
  const int bits = place.fractionBits + 10;
  const int64_t extent = (std::abs(place.sine) + std::abs(place.cosine)) * kCropSide * place.step;
  const int pixels = static_cast<int>((extent + (1 << bits) - 1) >> bits);
  const Point centreQ10 = place.eyeMiddleQ10 + place.OffsetQ10(0, place.eyeDistance / 2);

  Crop crop = {.cellSide = CellSide(place)};
  crop.cells = pixels / crop.cellSide + 2;
  crop.origin = {static_cast<int>(ShiftTowardZero(centreQ10.x, 10)) - crop.side() / 2,
                 static_cast<int>(ShiftTowardZero(centreQ10.y, 10)) - crop.side() / 2};
  return crop;
}

// Each cell is the mean of its pixels, by a reciprocal of nine bits.
void AverageCells(ConstGrayView pixels, int cellSide, GrayView grid) {
  const uint64_t area = Square(cellSide);
  const int bits = std::bit_width(256 * area - 1);
  const uint64_t reciprocal = (uint64_t{1} << bits) / area;
  for (int y = 0; y < grid.height; ++y) {
    for (int x = 0; x < grid.width; ++x) {
      uint64_t sum = 0;
      for (int row = y * cellSide; row < (y + 1) * cellSide; ++row) {
        const uint8_t* first = &pixels.at(x * cellSide, row);
        sum += std::accumulate(first, first + cellSide, 0u);
      }
      grid.at(x, y) = static_cast<uint8_t>((sum * reciprocal) >> bits);
    }
  }
}

// [1 w 1] / (w + 2) in place along a line of at least two samples, mirrored at its ends.
template <int kCentreWeight>
void SmoothLine(uint8_t* line, int length, ptrdiff_t step) {
  unsigned previous = line[step];
  for (int i = 0; i < length; ++i) {
    const unsigned current = line[i * step];
    const unsigned next = i + 1 < length ? line[(i + 1) * step] : previous;
    line[i * step] =
        static_cast<uint8_t>((previous + kCentreWeight * current + next) / (kCentreWeight + 2));
    previous = current;
  }
}

template <int kCentreWeight>
void SmoothRows(GrayView plane) {
  for (int y = 0; y < plane.height; ++y) SmoothLine<kCentreWeight>(plane.row(y), plane.width, 1);
}

template <int kCentreWeight>
void SmoothColumns(GrayView plane) {
  for (int x = 0; x < plane.width; ++x) {
    SmoothLine<kCentreWeight>(plane.data + x, plane.height, plane.stride);
  }
}

// Bilinear; 0 outside the grid.
uint8_t SampleGrid(ConstGrayView grid, Point positionQ10) {
  const Point cell = {static_cast<int>(ShiftTowardZero(positionQ10.x, 10)),
                      static_cast<int>(ShiftTowardZero(positionQ10.y, 10))};
  if (!Contains({0, 0, grid.width - 1, grid.height - 1}, cell)) return 0;
  const auto alongRow = [&](int y) {
    const uint8_t* pair = &grid.at(cell.x, y);
    return pair[0] * kOneQ10 + (pair[1] - pair[0]) * (positionQ10.x & (kOneQ10 - 1));
  };
  const int top = alongRow(cell.y);
  const int bottom = alongRow(cell.y + 1);
  const int value = top + (((bottom - top) * (positionQ10.y & (kOneQ10 - 1))) >> 10);
  return static_cast<uint8_t>(RoundShiftUp<10>(value));
}

void SamplePatch(ConstGrayView grid, const Crop& crop, const Placement& place, GrayView patch) {
  const auto inCells = [&](Point pixels) {
    return Point{pixels.x / crop.cellSide, pixels.y / crop.cellSide};
  };
  const Point cornerToEyes =
      place.OffsetQ10(place.eyeDistance * 11 / 10, place.eyeDistance * 6 / 10);
  const Point cropOriginQ10 = {crop.origin.x * kOneQ10, crop.origin.y * kOneQ10};
  const Point down = inCells(place.OffsetQ10(0, place.step));
  const Point right = {down.y, -down.x};

  Point rowStart = inCells(place.eyeMiddleQ10 - cornerToEyes - cropOriginQ10);
  for (int y = 0; y < patch.height; ++y, rowStart = rowStart + down) {
    Point position = rowStart;
    for (uint8_t& pixel : patch.span(y)) {
      pixel = SampleGrid(grid, position);
      position = position + right;
    }
  }
}

}  // namespace

Status CutFacePatch(Heap& heap, ConstGrayView image, const EyePair& eyes, FacePatch& patch) {
  const std::optional<Placement> place = eyes.complete() ? PlaceByEyes(eyes) : std::nullopt;
  if (!place) return Status::kNotApplicable;
  const Crop crop = CropAround(*place);
  const Rect region = {crop.origin.x, crop.origin.y, crop.side(), crop.side()};
  if (!IsRectInside(region, {image.width - 1, image.height - 1})) return Status::kNotApplicable;

  const auto grid = GrayImage::Allocate(heap, {crop.cells, crop.cells});
  if (!grid) return Status::kOutOfMemory;
  AverageCells(image.crop(region), crop.cellSide, grid);
  SmoothRows<6>(grid);
  SmoothColumns<6>(grid);
  SamplePatch(grid.view(), crop, *place, patch.view());
  return Status::kOk;
}

ReducedPatch ReducePatch(const FacePatch& patch) {
  FacePatch smoothed = patch;
  SmoothColumns<2>(smoothed.view());
  ReducedPatch reduced;
  AverageCells(smoothed.view(), kPatchSide / kReducedSide, reduced.view());
  return reduced;
}

}  // namespace mirel::classifier
