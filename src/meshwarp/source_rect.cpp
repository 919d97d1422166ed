// Which part of the source a destination rectangle reads through the mesh warp.
#include <algorithm>
#include <array>

#include "meshwarp/mesh_warp.h"

namespace mirel {
namespace {

// The margin of a touched border, for the reach of the interpolation.
constexpr int kBilinearMargin = 2;
constexpr int kCubicMargin = 12;

// The Catmull-Rom curve through p1 (f = 0) and p2 (f = 256).
int32_t Cubic(const std::array<int32_t, 4>& p, int f) {
  const int64_t sum = int64_t{p[1] - p[3]} * kCubicWeights.b[f] +
                      int64_t{p[2] - p[0]} * kCubicWeights.a[f] +
                      int64_t{p[2] - p[1]} * kCubicWeights.c[f];
  return p[1] + static_cast<int32_t>(sum >> 8);
}

// `f` runs from 0 to 255, so `b` itself is not reached; that position is fraction 0 of the next
// cell. The product is taken in 64 bits, and the shift rounds down for negative steps too.
int32_t Linear(int32_t a, int32_t b, int f) {
  return a + static_cast<int32_t>((int64_t{b - a} * f) >> 8);
}

// Cells count from the first pixel, so cell 0 lies between nodes 1 and 2. The fractions are in
// 1/256 of a cell.
struct Cell {
  int column;
  int row;
  int fractionX;
  int fractionY;
};

Cell CellOf(Point invSpacing, int x, int y) {
  // The factor is 2^28 over a spacing in 1/256 pixel, which leaves 20 fraction bits. For a spacing
  // of 48 pixels it is 21845; x = 100 gives 2184500, which is cell 2 and fraction 21.
  const int64_t across = int64_t{invSpacing.x} * x;
  const int64_t down = int64_t{invSpacing.y} * y;
  return {static_cast<int>(across >> 20), static_cast<int>(down >> 20),
          static_cast<int>(across >> 12) & 255, static_cast<int>(down >> 12) & 255};
}

}  // namespace

Point MeshWarp::BilinearSource(int x, int y, Border border) const {
  const Cell cell = CellOf(invSpacing_, x, y);
  // One is added because node 0 lies before the image. The last pixel can fall in the cell that
  // ends on the far border node, so the extrapolated nodes are read as well.
  const int left = std::min(cell.column + 1, nodes_.width - 1);
  const int right = std::min(cell.column + 2, nodes_.width - 1);
  const int top = std::min(cell.row + 1, nodes_.height - 1);
  const int bottom = std::min(cell.row + 2, nodes_.height - 1);
  const auto at = [&](PlaneView<int32_t> grid) {
    // Every Linear step rounds down, so the two orders can differ slightly in the last bits; the
    // order has to match the kind of border.
    if (border == Border::kRow) {
      return Linear(Linear(grid.at(left, top), grid.at(left, bottom), cell.fractionY),
                    Linear(grid.at(right, top), grid.at(right, bottom), cell.fractionY),
                    cell.fractionX);
    }
    return Linear(Linear(grid.at(left, top), grid.at(right, top), cell.fractionX),
                  Linear(grid.at(left, bottom), grid.at(right, bottom), cell.fractionX),
                  cell.fractionY);
  };
  return {at(gridX_), at(gridY_)};
}

Point MeshWarp::CubicSource(int x, int y, Border border) const {
  const Cell cell = CellOf(invSpacing_, x, y);
  // Neighbours beyond the last node are the last node.
  const auto node = [&](PlaneView<int32_t> grid, int i, int j) {
    // Takes nodes `column` to `column` + 3, of which the middle two bound the cell. Only the upper
    // end is limited, so x and y are expected to be at least 0.
    return grid.at(std::min(cell.column + i, nodes_.width - 1),
                   std::min(cell.row + j, nodes_.height - 1));
  };
  const auto at = [&](PlaneView<int32_t> grid) {
    // Four curves along one axis give four values, and a fifth curve through those gives the
    // result.
    std::array<int32_t, 4> first;
    for (int k = 0; k < 4; ++k) {
      std::array<int32_t, 4> line;
      for (int n = 0; n < 4; ++n) {
        line[n] = border == Border::kRow ? node(grid, k, n) : node(grid, n, k);
      }
      first[k] = Cubic(line, border == Border::kRow ? cell.fractionY : cell.fractionX);
    }
    return Cubic(first, border == Border::kRow ? cell.fractionX : cell.fractionY);
  };
  return {at(gridX_), at(gridY_)};
}

// In whole pixels.
Point MeshWarp::SourceOf(int x, int y, Border border) const {
  const Point source = interpolation_ == NodeInterpolation::kCubic ? CubicSource(x, y, border)
                                                                   : BilinearSource(x, y, border);
  // The shift rounds down, also left of or above the image: -1/256 becomes -1.
  return {source.x >> kNodeShift, source.y >> kNodeShift};
}

// `from` and `to` run along the segment and `offset` is its distance from the line through the
// items' centres across it, all in 1/256 pixel of the nominal size.
bool MeshWarp::Touches(int64_t from, int64_t to, int64_t offset, Border border) const {
  const bool row = border == Border::kRow;
  for (const WarpItem* item = items_; item != nullptr; item = item->next) {
    const WarpItemParameters& p = item->parameters;
    const int64_t centre = (row ? int64_t{p.centre.x} : int64_t{p.centre.y}) << kNodeShift;
    const int64_t across =
        offset - ((row ? int64_t{p.centre.y} : int64_t{p.centre.x}) << kNodeShift);
    const bool moving = p.kind == kMovingRegion;
    const int64_t radius = int64_t{p.radius} << kNodeShift;
    // Before and after the centre along the segment, and on either side of it across.
    const int64_t before = moving ? (row ? item->extentLeft : item->extentUp) : radius;
    const int64_t after = moving ? (row ? item->extentRight : item->extentDown) : radius;
    const int64_t sideBefore = moving ? (row ? item->extentUp : item->extentLeft) : radius;
    const int64_t sideAfter = moving ? (row ? item->extentDown : item->extentRight) : radius;
    // Compares bounding boxes first. The limits are strict, so a segment that only meets the edge
    // does not touch.
    if (!(-sideBefore < across && across < sideAfter && from < centre + after &&
          centre - before < to)) {
      continue;
    }
    // The centre projects onto the segment, so the nearest point is straight across from it, which
    // the test above has already found within reach.
    if (from <= centre && centre <= to) return true;
    const bool segmentBefore = centre > to;
    const int64_t gap = segmentBefore ? centre - to : from - centre;
    // Squared pixels in 1/256, the unit of the sum below. The quadrant products are in that unit
    // already and need no shift.
    int64_t limit = int64_t{item->radiusSquared} << kNodeShift;
    if (moving) {
      // Along a row, `across` tells above from below and the segment's place tells left from
      // right; along a column the roles are swapped.
      const bool upperSide = row ? across < 0 : segmentBefore;
      const bool leftSide = row ? segmentBefore : across < 0;
      limit = upperSide ? (leftSide ? item->quadrantUpLeft : item->quadrantUpRight)
                        : (leftSide ? item->quadrantDownLeft : item->quadrantDownRight);
    }
    // Measures from the centre to the nearer end. With a radius of 100 and a row 60 away, a gap of
    // 79 touches (9841 < 10000) and one of 80 does not.
    if ((Square(gap) >> 8) + (Square(across) >> 8) < limit) return true;
  }
  return false;
}

bool MeshWarp::TouchesRow(int x1, int x2, int y) const {
  // With no size built for there is nothing to scale by, and the division below would be by zero.
  if (IsEmpty(builtSize_)) return false;
  // Scales from the built size to 1/256 pixel of the nominal size: at 1920 nominal and 960 built
  // the factor is 512, and x = 100 becomes pixel 200.
  const int64_t rx = (int64_t{size_.width} << kNodeShift) / builtSize_.width;
  const int64_t ry = (int64_t{size_.height} << kNodeShift) / builtSize_.height;
  return Touches(rx * x1, rx * x2, ry * y, Border::kRow);
}

bool MeshWarp::TouchesColumn(int x, int y1, int y2) const {
  if (IsEmpty(builtSize_)) return false;
  const int64_t rx = (int64_t{size_.width} << kNodeShift) / builtSize_.width;
  const int64_t ry = (int64_t{size_.height} << kNodeShift) / builtSize_.height;
  return Touches(ry * y1, ry * y2, rx * x, Border::kColumn);
}

Rect MeshWarp::SourceRect(const Beautifier& beautifier, Size size, const Rect& destination) {
  // The nodes must be ready before the queries below, which rely on the built size and the
  // spacing. If they cannot be built, the answer is the destination itself, clipped.
  if (EnsureNodes(beautifier, size) != Status::kOk || IsEmpty(destination)) {
    return ClipRectToImage(destination, size);
  }
  const int margin = interpolation_ == NodeInterpolation::kCubic ? kCubicMargin : kBilinearMargin;
  const int left = destination.x;
  const int right = Right(destination) - 1;
  const int top = destination.y;
  const int bottom = Bottom(destination) - 1;

  // Starts from the top row, then grows to take in the two columns and the bottom row. Borders
  // that no item touches count as reading their own pixels.
  Rect out;
  // The top row.
  if (TouchesRow(left, Right(destination), top)) {
    const Point first = SourceOf(left, top, Border::kRow);
    int highest = first.y;
    for (int x = left; x <= right; ++x)
      highest = std::min(highest, SourceOf(x, top, Border::kRow).y);
    out.x = first.x;
    out.width = std::max(1, SourceOf(right, top, Border::kRow).x - out.x + 1);
    // With the left corner at row 50, the highest row at 47 and a margin of 2, this gives y = 45
    // and a height of 6, so it ends on row 50.
    out.y = highest - margin;
    out.height = first.y - highest + 1 + margin;
  } else {
    out = {left, top, destination.width, 1};
  }

  // Moves the left edge outward only, and widens by as much so that the right edge stays put.
  const auto moveLeftTo = [&](int x) {
    if (x < out.x) {
      out.width += out.x - x;
      out.x = x;
    }
  };
  // The corners belong to the rows, so a column has pixels of its own only from a height of 3.
  const bool columnsTouched = destination.height > 2;
  // The left and right columns between the two rows.
  if (columnsTouched && TouchesColumn(left, top + 1, bottom - 1)) {
    int leftmost = out.x;
    for (int y = top + 1; y < bottom; ++y) {
      leftmost = std::min(leftmost, SourceOf(left, y, Border::kColumn).x);
    }
    moveLeftTo(leftmost - margin);
  } else {
    moveLeftTo(left);
  }
  if (columnsTouched && TouchesColumn(right, top + 1, bottom - 1)) {
    int rightmost = INT32_MIN;
    for (int y = top + 1; y < bottom; ++y) {
      rightmost = std::max(rightmost, SourceOf(right, y, Border::kColumn).x);
    }
    // Measured from `out.x`, so the left column has to be settled first. The margin is added
    // whichever width wins.
    out.width = std::max(out.width, rightmost - out.x + 1) + margin;
  } else {
    out.width = std::max(out.width, Right(destination) - out.x);
  }

  // The bottom row.
  if (TouchesRow(left, Right(destination), bottom)) {
    moveLeftTo(SourceOf(left, bottom, Border::kRow).x);
    out.width = std::max(out.width, SourceOf(right, bottom, Border::kRow).x - out.x + 1);
    int lowest = INT32_MIN;
    for (int x = left; x <= right; ++x)
      lowest = std::max(lowest, SourceOf(x, bottom, Border::kRow).y);
    // With `out.y` at 45, the lowest row at 120 and a margin of 2, the height is 76 + 2 = 78.
    out.height = std::max(out.height, lowest - out.y + 1) + margin;
  } else {
    out.height = std::max(out.height, Bottom(destination) - out.y);
    if (interpolation_ == NodeInterpolation::kCubic) {
      moveLeftTo(left);
      out.width = std::max(out.width, Right(destination) - out.x);
    }
  }

  // Within the image.
  if (out.x < 0) {
    // Cuts off the part outside and keeps the right edge: x = -3 with a width of 50 becomes 0 with
    // 47.
    out.width += out.x;
    out.x = 0;
  }
  if (out.y < 0) {
    out.height += out.y;
    out.y = 0;
  }
  // Comes after the origin is fixed, since the room left in the image is counted from there.
  out.width = std::min(out.width, size.width - out.x);
  out.height = std::min(out.height, size.height - out.y);
  return out;
}

}  // namespace mirel
