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

// Where the rows come from: the nodes, and a window of source rows at `origin` in the image.
struct WarpSource {
  PlaneView<const int32_t> gridX;
  PlaneView<const int32_t> gridY;
  Point invSpacing;  // 2^28 / node spacing in 1/256 pixel.
  EngineImage window;
  Point origin;
};

// The first and last-but-one destination columns and rows, in image pixels; x and width are even.
using WarpArea = Rect;

namespace warp_layout {

// The bilinear pair of luma columns or rows round a position, kept inside `size` samples.
struct Pair {
  int first;
  int second;
};

// Clamped to the last two samples, so that both differ (YUYV, UYVY, NV12).
inline Pair InnerPair(int at, int size) {
  const int first = std::max(std::min(at, size - 2), 0);
  return {first, first + 1};
}

// Both the last sample at the end (rows of every layout, columns of the planar ones).
inline Pair EdgePair(int at, int size) {
  const int first = std::max(at, 0);
  return first >= size - 1 ? Pair{size - 1, size - 1} : Pair{first, first + 1};
}

// Y U Y V or U Y V Y: the chroma of the source pair that holds the first luma column. Both pixels
// of a pair would write it, the second last, so only the second does.
template <int kLuma, int kU, int kV>
struct PackedPairs {
  static constexpr bool kInnerColumns = true;
  uint8_t* data;
  ptrdiff_t stride;

  explicit PackedPairs(const EngineImage& image)
      : data(image.planes[0].data), stride(image.planes[0].stride) {}
  static constexpr int kLumaStep = 2;
  uint8_t& luma(int x, int y) const { return data[y * stride + 2 * x + kLuma]; }
  ptrdiff_t lumaStride() const { return stride; }

  void CopyChroma(const PackedPairs& from, Size, Point at, Point, Pair columns, Pair rows) const {
    if ((at.x & 1) == 0) return;
    const uint8_t* pair = from.data + rows.first * from.stride + 2 * (columns.first & ~1);
    uint8_t* target = data + at.y * stride + 2 * (at.x & ~1);
    target[kU] = pair[kU];
    target[kV] = pair[kV];
  }
};

// Three planes, the chroma halved across and, for 4:2:0, down.
template <int kShiftY>
struct Planar {
  static constexpr bool kInnerColumns = false;
  PlaneView<uint8_t> y;
  PlaneView<uint8_t> u;
  PlaneView<uint8_t> v;

  explicit Planar(const EngineImage& image)
      : y(PlaneOf(image, 0)), u(PlaneOf(image, 1)), v(PlaneOf(image, 2)) {}
  static constexpr int kLumaStep = 1;
  uint8_t& luma(int x, int row) const { return y.at(x, row); }
  ptrdiff_t lumaStride() const { return y.stride; }

  // For the first pixel of each pair on the rows that have chroma.
  void CopyChroma(const Planar& from, Size window, Point at, Point source, Pair, Pair) const {
    if ((at.x & 1) != 0 || (at.y & kShiftY) != 0) return;
    const int column = std::clamp(source.x >> 1, 0, window.width / 2 - 1);
    const int row = std::clamp(source.y >> kShiftY, 0, (window.height >> kShiftY) - 1);
    u.at(at.x >> 1, at.y >> kShiftY) = from.u.at(column, row);
    v.at(at.x >> 1, at.y >> kShiftY) = from.v.at(column, row);
  }
};

// A luma plane and a plane of U V pairs, one for 2 x 2 pixels.
struct SemiPlanar {
  static constexpr bool kInnerColumns = true;
  PlaneView<uint8_t> y;
  PlaneView<uint8_t> uv;

  explicit SemiPlanar(const EngineImage& image) : y(PlaneOf(image, 0)), uv(PlaneOf(image, 1)) {}
  static constexpr int kLumaStep = 1;
  uint8_t& luma(int x, int row) const { return y.at(x, row); }
  ptrdiff_t lumaStride() const { return y.stride; }

  void CopyChroma(const SemiPlanar& from, Size window, Point at, Point source, Pair, Pair) const {
    if ((at.x & 1) != 0 || (at.y & 1) != 0) return;
    const int below = std::max(source.y, 0);
    const int row = below >= window.height - 1 ? (window.height - 1) >> 1
                                               : std::min(below >> 1, window.height / 2 - 1);
    const int column = std::clamp(source.x & ~1, 0, (window.width - 1) & ~1);
    const uint8_t* pair = &from.uv.at(column, row);
    uint8_t* target = &uv.at(at.x & ~1, at.y >> 1);
    target[0] = pair[0];
    target[1] = pair[1];
  }
};

}  // namespace warp_layout

// a + (b - a) t / 256, rounded down.
inline int Lerp8(int a, int b, int t) { return a + (((b - a) * t) >> 8); }

// One destination pixel from the source position in 1/256 pixel of the image. With kClamped
// false the caller has made sure that the pixel and the one below and right of it lie inside the
// window, where clamping changes nothing.
template <typename Layout, bool kClamped>
inline void WarpPixel(const Layout& from, const Layout& to, Point origin, Size window,
                      Point position, Point at) {
  const Point sample = {(position.x >> 8) - origin.x, (position.y >> 8) - origin.y};
  warp_layout::Pair rows = {sample.y, sample.y + 1};
  warp_layout::Pair columns = {sample.x, sample.x + 1};
  if constexpr (kClamped) {
    rows = warp_layout::EdgePair(sample.y, window.height);
    columns = Layout::kInnerColumns ? warp_layout::InnerPair(sample.x, window.width)
                                    : warp_layout::EdgePair(sample.x, window.width);
  }
  const int fractionX = position.x & 255;
  const int fractionY = position.y & 255;
  int left;
  int right;
  if constexpr (kClamped) {
    left = Lerp8(from.luma(columns.first, rows.first), from.luma(columns.first, rows.second),
                 fractionY);
    right = Lerp8(from.luma(columns.second, rows.first), from.luma(columns.second, rows.second),
                  fractionY);
  } else {
    // The four samples are neighbours: one address and fixed steps reach them.
    const uint8_t* corner = &from.luma(columns.first, rows.first);
    const ptrdiff_t down = from.lumaStride();
    left = Lerp8(corner[0], corner[down], fractionY);
    right = Lerp8(corner[Layout::kLumaStep], corner[down + Layout::kLumaStep], fractionY);
  }
  to.luma(at.x, at.y) = static_cast<uint8_t>(Lerp8(left, right, fractionX));
  to.CopyChroma(from, window, at, sample, columns, rows);
}

// For each destination pixel: the source position interpolated between the nodes of its cell, first
// down the two node columns at the row's fraction and then across at the pixel's, and the luma
// there from the window, first down and then across; the chroma is copied from one sample. Inside a
// cell the position advances by a fixed step, so each row's bytes depend on its columns alone.
template <typename Layout>
void WarpRows(const WarpSource& source, const EngineImage& target, const WarpArea& area) {
  // Locals, which the byte stores cannot alias.
  const Layout from(source.window);
  const Layout to(target);
  const Size window = SizeOf(source.window);
  const Point origin = source.origin;
  const int lastColumn = source.gridX.width - 1;
  const int lastRow = source.gridX.height - 1;
  const int64_t inverseX = source.invSpacing.x;
  // Whole pixels of the window, with room for the pixel below and right.
  const Rect inner = {source.origin.x, source.origin.y, window.width - 1, window.height - 1};
  for (int y = area.y; y < Bottom(area); ++y) {
    const int64_t down = int64_t{source.invSpacing.y} * y;
    const int cellRow = static_cast<int>(down >> 20);
    const int fractionY = static_cast<int>(down >> 12) & 255;
    const int32_t* topX = source.gridX.row(std::min(cellRow + 1, lastRow));
    const int32_t* bottomX = source.gridX.row(std::min(cellRow + 2, lastRow));
    const int32_t* topY = source.gridY.row(std::min(cellRow + 1, lastRow));
    const int32_t* bottomY = source.gridY.row(std::min(cellRow + 2, lastRow));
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
      const int fraction = static_cast<int>((across - (int64_t{cell} << 20)) >> 12);
      const Point step = {static_cast<int32_t>((int64_t{span.x} * inverseX) >> 20),
                          static_cast<int32_t>((int64_t{span.y} * inverseX) >> 20)};
      Point position = {left.x + static_cast<int32_t>((int64_t{span.x} * fraction) >> 8),
                        left.y + static_cast<int32_t>((int64_t{span.y} * fraction) >> 8)};

      // The positions run on a line, so its ends tell whether any needs clamping.
      const int count = end - x;
      const auto pixel = [](Point p) { return Point{p.x >> 8, p.y >> 8}; };
      const Point last = {position.x + (count - 1) * step.x, position.y + (count - 1) * step.y};
      const bool inside = Contains(inner, pixel(position)) && Contains(inner, pixel(last));
      // One loop for each case, so that the test stays out of them.
      if (inside) {
        for (; x < end; ++x, position = position + step) {
          WarpPixel<Layout, false>(from, to, origin, window, position, {x, y});
        }
      } else {
        for (; x < end; ++x, position = position + step) {
          WarpPixel<Layout, true>(from, to, origin, window, position, {x, y});
        }
      }
    }
  }
}

}  // namespace mirel
