/*
 * Turns a tilted box of an image or mask upright by walking over the output samples and fetching
 * the nearest source pixel for each. All paths end in SampleGrid, which leaves samples outside the
 * source untouched, so its callers first fill the plane with their background: 128 for image
 * patches, 0 for masks. The source format and the grid size are checked in ExtractPatch, before
 * anything is allocated.
 */
#include "image/rotated_patch.h"

#include <cstdlib>

#include "base/trig.h"
#include "image/channel.h"

namespace mirel {
namespace {

constexpr uint8_t kOutsideImage = 128;

// Sets each sample of `patch` whose position on the grid lies inside `limits` to read(x, y).
template <typename Read>
void SampleGrid(const RotatedGrid& grid, Size limits, GrayView patch, Read read) {
  const Rotation turn = Rotation::Undoing(grid.angle);
  const Point centre = grid.centre;
  const int step = grid.step;
  for (int row = 0; row < patch.height; ++row) {
    // Puts the grid's centre at index width / 2: a width of 5 runs from -2 to 2, a width of 4 from
    // -2 to 1.
    const int64_t across = -(patch.width / 2);
    const int64_t down = row - patch.height / 2;
    // The rotated position of the row's first sample. Each further column adds one cosine to x and
    // takes one sine from y, which spares the multiplications. The sums stay in Q16 and are
    // rounded only when used, so rounding does not build up along the row.
    int64_t offsetX = across * turn.cosine + down * turn.sine;  // Q16
    int64_t offsetY = down * turn.cosine - across * turn.sine;
    for (uint8_t& sample : patch.span(row)) {
      // Rounds in grid units and scales afterwards, so the pixels read lie on multiples of `step`:
      // with step 2, centre 10 and an offset of 1.4 this is 2 * (10 + 1) = 22.
      const int64_t x = step * (centre.x + RoundShift<16>(offsetX));
      const int64_t y = step * (centre.y + RoundShift<16>(offsetY));
      if (x >= 0 && x < limits.width && y >= 0 && y < limits.height) {
        sample = read(static_cast<int>(x), static_cast<int>(y));
      }
      offsetX += turn.cosine;
      offsetY -= turn.sine;
    }
  }
}

Status ExtractPatch(Heap& heap, const EngineImage& image, Component component,
                    const RotatedGrid& grid, GrayImage& patch) {
  if (!IsBeautifierFormat(image.format)) return Status::kNotSupported;
  if (grid.size.width < 0 || grid.size.height < 0) return Status::kBadArgument;
  patch = GrayImage::Filled(heap, grid.size, kOutsideImage);
  if (!patch) return Status::kOutOfMemory;

  const Size limits = {image.width - (IsPacked422(image.format) ? 1 : 0), image.height};
  SampleGrid(grid, limits, patch, [channel = ReadableChannelOf(image, component)](int x, int y) {
    return channel.ofPixel(x, y);
  });
  return Status::kOk;
}

}  // namespace

Status RotateMask(Heap& heap, ConstGrayView mask, int angle, GrayImage& rotated) {
  if (mask.data == nullptr || IsEmpty(mask.size())) return Status::kBadArgument;
  const Rotation turn = Rotation::Undoing(angle);
  // One side of the upright box around the turned mask. At 90 degrees the cosine is 0 and the sine
  // 1 in size, so a 40 x 20 mask gives 20 x 40.
  const auto extent = [&](int64_t along, int64_t across) {
    return SaturateToInt32(
        RoundShift<16>(std::abs(turn.cosine) * along + std::abs(turn.sine) * across));
  };
  const Size size = {extent(mask.width, mask.height), extent(mask.height, mask.width)};
  GrayImage result = GrayImage::Zeroed(heap, size);
  if (!result) return Status::kOutOfMemory;

  const RotatedGrid grid = {Centre(mask.bounds()), size, angle, 1};
  SampleGrid(grid, mask.size(), result, [mask](int x, int y) { return mask.at(x, y); });
  // Comes after the sampling because it replaces what `rotated` held, which may be the very bytes
  // that `mask` looks at.
  rotated = std::move(result);
  return Status::kOk;
}

Status FillRotatedMask(Heap& heap, const EngineImage& image, const RotatedGrid& grid,
                       GrayImage& cr) {
  return ExtractPatch(heap, image, Component::kV, grid, cr);
}

Status BuildRotatedMask(Heap& heap, const EngineImage& image, const RotatedGrid& grid,
                        RotatedPatches& patches) {
  if (!IsImageValid(&image) || !Contains(Bounds(image), grid.centre)) return Status::kNotApplicable;
  MIREL_TRY(ExtractPatch(heap, image, Component::kY, grid, patches.luma));
  return FillRotatedMask(heap, image, grid, patches.cr);
}

}  // namespace mirel
