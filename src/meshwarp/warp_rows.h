// Resampling rows of an image through the nodes of a mesh warp: one kernel, instantiated for each
// layout that the warp takes.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>

#include "base/geometry.h"
#include "image/image.h"
#include "image/plane.h"

namespace mirel {

// Where the rows come from: how far the nodes move the pixels at them, and a window of source
// rows at `origin` in the image.
struct WarpSource {
  PlaneView<const int32_t> moveX;  // In 1/256 pixel.
  PlaneView<const int32_t> moveY;
  Point invSpacing;  // 2^28 / node spacing in 1/256 pixel.
  EngineImage window;
  Point origin;
};

// The first and last-but-one destination columns and rows, in image pixels; x and width are even.
using WarpArea = Rect;

namespace warp_layout {

// The bilinear pair of luma columns or rows round a sample inside `size`: the last one twice at
// the end.
struct Pair {
  int first;
  int second;
};

inline Pair EdgePair(int at, int size) {
  return at >= size - 1 ? Pair{size - 1, size - 1} : Pair{at, at + 1};
}

// Each layout copies the chroma of the window's pixel `nearest` (which lies in the window) to the
// destination pixel `at`, where that pixel carries chroma.

// Y U Y V or U Y V Y: the chroma of the source pair that holds the nearest pixel. Both pixels of a
// pair would write it, the second last, so only the second does.
template <int kLuma, int kU, int kV>
struct PackedPairs {
  uint8_t* data;
  ptrdiff_t stride;

  explicit PackedPairs(const EngineImage& image)
      : data(image.planes[0].data), stride(image.planes[0].stride) {}
  static constexpr int kLumaStep = 2;
  uint8_t& luma(int x, int y) const { return data[y * stride + 2 * x + kLuma]; }
  ptrdiff_t lumaStride() const { return stride; }

  // The first column from x on whose pixels CopyChroma writes, in row y.
  static int FirstChromaColumn(int x, int /*y*/) { return x | 1; }

  void CopyChroma(const PackedPairs& from, Size window, Point at, Point nearest) const {
    if ((at.x & 1) == 0) return;
    const int column = std::min(nearest.x, window.width - 2) & ~1;
    const uint8_t* pair = from.data + nearest.y * from.stride + 2 * column;
    uint8_t* target = data + at.y * stride + 2 * (at.x & ~1);
    target[kU] = pair[kU];
    target[kV] = pair[kV];
  }
};

// Three planes, the chroma halved across and, for 4:2:0, down.
template <int kShiftY>
struct Planar {
  PlaneView<uint8_t> y;
  PlaneView<uint8_t> u;
  PlaneView<uint8_t> v;

  explicit Planar(const EngineImage& image)
      : y(PlaneOf(image, 0)), u(PlaneOf(image, 1)), v(PlaneOf(image, 2)) {}
  static constexpr int kLumaStep = 1;
  uint8_t& luma(int x, int row) const { return y.at(x, row); }
  ptrdiff_t lumaStride() const { return y.stride; }

  static int FirstChromaColumn(int x, int y) { return (y & kShiftY) != 0 ? INT_MAX : (x + 1) & ~1; }

  // For the first pixel of each pair on the rows that have chroma.
  void CopyChroma(const Planar& from, Size window, Point at, Point nearest) const {
    if ((at.x & 1) != 0 || (at.y & kShiftY) != 0) return;
    const int column = std::min(nearest.x >> 1, window.width / 2 - 1);
    const int row = std::min(nearest.y >> kShiftY, (window.height >> kShiftY) - 1);
    u.at(at.x >> 1, at.y >> kShiftY) = from.u.at(column, row);
    v.at(at.x >> 1, at.y >> kShiftY) = from.v.at(column, row);
  }
};

// A luma plane and a plane of U V pairs, one for 2 x 2 pixels.
struct SemiPlanar {
  PlaneView<uint8_t> y;
  PlaneView<uint8_t> uv;

  explicit SemiPlanar(const EngineImage& image) : y(PlaneOf(image, 0)), uv(PlaneOf(image, 1)) {}
  static constexpr int kLumaStep = 1;
  uint8_t& luma(int x, int row) const { return y.at(x, row); }
  ptrdiff_t lumaStride() const { return y.stride; }

  static int FirstChromaColumn(int x, int y) { return (y & 1) != 0 ? INT_MAX : (x + 1) & ~1; }

  void CopyChroma(const SemiPlanar& from, Size window, Point at, Point nearest) const {
    if ((at.x & 1) != 0 || (at.y & 1) != 0) return;
    const int row = nearest.y >> 1;
    const int column = std::min(nearest.x & ~1, (window.width - 1) & ~1);
    const uint8_t* pair = &from.uv.at(column, row);
    uint8_t* target = &uv.at(at.x & ~1, at.y >> 1);
    target[0] = pair[0];
    target[1] = pair[1];
  }
};

}  // namespace warp_layout

// a + (b - a) t / 256, rounded down.
inline int Lerp8(int a, int b, int t) { return a + (((b - a) * t) >> 8); }

// The pixel nearest to a position, in the window.
inline Point NearestIn(Point origin, Point position) {
  return {((position.x + 128) >> 8) - origin.x, ((position.y + 128) >> 8) - origin.y};
}

// One destination pixel from the source position in 1/256 pixel of the image: the luma
//   L = (1 - fx) ((1 - fy) L00 + fy L01) + fx ((1 - fy) L10 + fy L11)
// of the four pixels round it, down first and then across with each step rounded down, and the
// chroma of the pixel nearest to it. A position on a pixel gives its bytes. The position is first
// kept inside the window, and the last row and column stand in for those beyond it.
template <typename Layout>
inline void WarpPixel(const Layout& from, const Layout& to, Point origin, Size window,
                      Point position, Point at) {
  position = {std::clamp(position.x, origin.x << 8, (origin.x + window.width - 1) << 8),
              std::clamp(position.y, origin.y << 8, (origin.y + window.height - 1) << 8)};
  const Point sample = {(position.x >> 8) - origin.x, (position.y >> 8) - origin.y};
  const int fractionX = position.x & 255;
  const int fractionY = position.y & 255;
  const warp_layout::Pair rows = warp_layout::EdgePair(sample.y, window.height);
  const warp_layout::Pair columns = warp_layout::EdgePair(sample.x, window.width);
  const int left =
      Lerp8(from.luma(columns.first, rows.first), from.luma(columns.first, rows.second), fractionY);
  const int right = Lerp8(from.luma(columns.second, rows.first),
                          from.luma(columns.second, rows.second), fractionY);
  to.luma(at.x, at.y) = static_cast<uint8_t>(Lerp8(left, right, fractionX));
  to.CopyChroma(from, window, at, NearestIn(origin, position));
}

// WarpPixel for pixels x to end - 1 of row y, whose positions start at `position` and advance by
// `step`, where the caller has made sure that each pixel and the one below and right of it lie
// inside the window: nothing is clamped, the four samples are neighbours that one address and
// fixed steps reach, and the luma of every pixel comes first, then the chroma of those that carry
// it, so that neither loop tests a pixel's parity.
template <typename Layout>
void WarpInsideRun(const Layout& from, const Layout& to, Point origin, Size window, Point position,
                   Point step, int x, int end, int y) {
  constexpr int kStep = Layout::kLumaStep;
  // Positions in the window: whole pixels move by the origin, and the fractions stay.
  position = position - Point{origin.x << 8, origin.y << 8};
  const uint8_t* samples = &from.luma(0, 0);
  const ptrdiff_t down = from.lumaStride();
  uint8_t* target = &to.luma(x, y);
  Point at = position;
  for (int i = x; i < end; ++i, at = at + step, target += kStep) {
    const uint8_t* corner = samples + (at.y >> 8) * down + (at.x >> 8) * kStep;
    const int fractionY = at.y & 255;
    const int left = Lerp8(corner[0], corner[down], fractionY);
    const int right = Lerp8(corner[kStep], corner[down + kStep], fractionY);
    *target = static_cast<uint8_t>(Lerp8(left, right, at.x & 255));
  }
  const int first = Layout::FirstChromaColumn(x, y);
  if (first >= end) return;
  const Point twoSteps = step + step;
  at = {position.x + (first - x) * step.x, position.y + (first - x) * step.y};
  for (int i = first; i < end; i += 2, at = at + twoSteps) {
    to.CopyChroma(from, window, {i, y}, NearestIn({0, 0}, at));
  }
}

// For each destination pixel (x, y): the source position (x, y) + m, where the move m is
// interpolated between the nodes of its cell, first down the two node columns at the row's
// fraction and then across at the pixel's. Inside a cell m advances by a fixed step, so each row's
// bytes depend on its columns alone. Where the nodes of a cell do not move, m is 0 on every pixel
// of it and the cell keeps its bytes untouched.
template <typename Layout>
void WarpRows(const WarpSource& source, const EngineImage& target, const WarpArea& area) {
  // Locals, which the byte stores cannot alias.
  const Layout from(source.window);
  const Layout to(target);
  const Size window = SizeOf(source.window);
  const Point origin = source.origin;
  const int lastColumn = source.moveX.width - 1;
  const int lastRow = source.moveX.height - 1;
  const int64_t inverseX = source.invSpacing.x;
  // Whole pixels of the window, with room for the pixel below and right.
  const Rect inner = {source.origin.x, source.origin.y, window.width - 1, window.height - 1};
  for (int y = area.y; y < Bottom(area); ++y) {
    const int64_t down = int64_t{source.invSpacing.y} * y;
    const int cellRow = static_cast<int>(down >> 20);
    const int fractionY = static_cast<int>(down >> 12) & 255;
    const int32_t* topX = source.moveX.row(std::min(cellRow + 1, lastRow));
    const int32_t* bottomX = source.moveX.row(std::min(cellRow + 2, lastRow));
    const int32_t* topY = source.moveY.row(std::min(cellRow + 1, lastRow));
    const int32_t* bottomY = source.moveY.row(std::min(cellRow + 2, lastRow));
    const auto columnAt = [&](int k) {
      k = std::min(k, lastColumn);
      return Point{
          topX[k] + static_cast<int32_t>((int64_t{bottomX[k] - topX[k]} * fractionY) >> 8),
          topY[k] + static_cast<int32_t>((int64_t{bottomY[k] - topY[k]} * fractionY) >> 8)};
    };

    // One node cell after the other: x * inverseX >> 20 is the cell of column x.
    for (int x = area.x; x < Right(area);) {
      const int64_t across = inverseX * x;
      const int cell = static_cast<int>(across >> 20);
      const int end =
          inverseX == 0 ? Right(area)
                        : static_cast<int>(std::min<int64_t>(
                              Right(area), ((int64_t{cell + 1} << 20) + inverseX - 1) / inverseX));
      const Point left = columnAt(cell + 1);
      const Point span = columnAt(cell + 2) - left;
      if (left == Point{0, 0} && span == Point{0, 0}) {
        x = end;  // The row does not move here.
        continue;
      }
      const int fraction = static_cast<int>((across - (int64_t{cell} << 20)) >> 12);
      // A pixel on, and the move's step.
      const Point step = {256 + static_cast<int32_t>((int64_t{span.x} * inverseX) >> 20),
                          static_cast<int32_t>((int64_t{span.y} * inverseX) >> 20)};
      Point position = {
          (x << 8) + left.x + static_cast<int32_t>((int64_t{span.x} * fraction) >> 8),
          (y << 8) + left.y + static_cast<int32_t>((int64_t{span.y} * fraction) >> 8)};

      // The positions run on a line, so its ends tell whether any needs clamping.
      const int count = end - x;
      const auto pixel = [](Point p) { return Point{p.x >> 8, p.y >> 8}; };
      const Point last = {position.x + (count - 1) * step.x, position.y + (count - 1) * step.y};
      const bool inside = Contains(inner, pixel(position)) && Contains(inner, pixel(last));
      // One loop for each case, so that the test stays out of them.
      if (inside) {
        WarpInsideRun(from, to, origin, window, position, step, x, end, y);
        x = end;
      } else {
        for (; x < end; ++x, position = position + step) {
          WarpPixel<Layout>(from, to, origin, window, position, {x, y});
        }
      }
    }
  }
}

using WarpRowKernel = void (*)(const WarpSource&, const EngineImage&, const WarpArea&);

// WarpRows for the layout of a format that the warp takes; null for any other.
WarpRowKernel WarpRowsFor(ImageFormat format);

}  // namespace mirel
