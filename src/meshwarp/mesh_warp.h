// The mesh warp: a grid of nodes, each holding the position in the source image from which the
// output pixel at the node is taken, and a list of deformation items.
//
// The nodes come from the faces' slimming outlines (see warp_grid.h); the items describe regions
// for the question of which source rectangle a destination rectangle reads, and do not move nodes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "base/geometry.h"
#include "base/heap.h"
#include "base/status.h"
#include "base/workers.h"
#include "image/image.h"
#include "image/plane.h"
#include "state/beautifier.h"

namespace mirel {

// Node positions and item extents are in 1/256 pixel (Q8).
inline constexpr int kNodeShift = 8;

enum WarpItemKind : int32_t {
  kMovingRegion = 1,  // Moves by `move`; its extents widen in the direction of the move.
  kCircularRegion = 3,
};

// What the caller gives for an item; any kind other than kMovingRegion is a circle.
struct WarpItemParameters {
  int32_t kind = kCircularRegion;
  Point centre = {};  // In pixels of the warp's nominal size.
  int32_t radius = 0;
  Point move = {};  // Read only for kMovingRegion.
};

struct WarpItem {
  WarpItemParameters parameters;

  // Derived from the parameters.
  int32_t radiusSquared = 0;
  int32_t extentLeft = 0;  // Round the centre, in 1/256 pixel.
  int32_t extentRight = 0;
  int32_t extentUp = 0;
  int32_t extentDown = 0;
  int32_t quadrantUpLeft = 0;  // For a circle radius^2; else the product of the two extents >> 8.
  int32_t quadrantUpRight = 0;
  int32_t quadrantDownRight = 0;
  int32_t quadrantDownLeft = 0;

  int32_t id = 0;
  WarpItem* next = nullptr;
  WarpItem* prev = nullptr;
};

// Ids that select an item by its place.
inline constexpr int kFirstWarpItem = -1;
inline constexpr int kLastWarpItem = -2;

// Catmull-Rom weights at the fraction u = i / 256, in 1/256: with t2 = i^2 >> 8, t3 = t2 i >> 8,
//   a = -floor((2 t2 - t3 - i) / 2)   the tangent at the left node, u (1 - u)^2 / 2
//   b = floor((t2 - t3) / 2)          u^2 (1 - u) / 2
//   c = 3 t2 - 2 t3                   the smoothstep 3u^2 - 2u^3
// so that between p1 and p2, with neighbours p0 and p3,
//   p(u) = p1 + ((p1 - p3) b + (p2 - p0) a + (p2 - p1) c) >> 8.
struct CubicWeights {
  std::array<int32_t, 256> a;
  std::array<int32_t, 256> b;
  std::array<int32_t, 256> c;
};

consteval CubicWeights MakeCubicWeights() {
  CubicWeights weights{};
  for (int i = 1; i < 256; ++i) {
    const int t2 = (i * i) >> 8;
    const int t3 = (t2 * i) >> 8;
    const auto floorHalf = [](int v) { return v >= 0 ? v / 2 : -((1 - v) / 2); };
    weights.a[i] = -floorHalf(2 * t2 - t3 - i);
    weights.b[i] = floorHalf(t2 - t3);
    weights.c[i] = 3 * t2 - 2 * t3;
  }
  return weights;
}

inline constexpr CubicWeights kCubicWeights = MakeCubicWeights();

// How the source bounds interpolate between nodes. The warp itself is always bilinear.
enum class NodeInterpolation { kBilinear, kCubic };

class MeshWarp {
 public:
  // The fewest nodes across or down: one beyond each border and two on the image.
  static constexpr int kMinNodes = 4;

  // For an image of `size`, with `nodes` across and down. kBadArgument for an empty size or fewer
  // than kMinNodes either way; kOutOfMemory.
  static Status Create(Heap& heap, Size size, Size nodes, NodeInterpolation interpolation,
                       HeapPtr<MeshWarp>& warp);

  // Use Create.
  MeshWarp(Heap& heap, Size size, Size nodes, NodeInterpolation interpolation);
  MeshWarp(const MeshWarp&) = delete;
  MeshWarp& operator=(const MeshWarp&) = delete;
  ~MeshWarp() { ClearItems(); }

  // Appends an item, whose id is one more than the last one given. kOutOfMemory changes nothing.
  Status AddItem(const WarpItemParameters& parameters, int32_t* id = nullptr);

  // An id of kFirstWarpItem or kLastWarpItem, or one that no item has, selects the first or the
  // last item. kNotApplicable when there is none.
  Status ModifyItem(int32_t id, const WarpItemParameters& parameters);
  Status RemoveItem(int32_t id, WarpItemParameters* removed = nullptr);
  void ClearItems();

  const WarpItem* items() const { return items_; }

  // The source rectangle that the warp reads for `destination` in an image of `size`, which it
  // lies inside. Builds the nodes for that size first, if need be.
  Rect SourceRect(const Beautifier& beautifier, Size size, const Rect& destination);

  // Whether the row segment from x1 to x2 at y, or the column segment from y1 to y2 at x, touches
  // the region of an item. In pixels of the size the nodes were built for.
  bool TouchesRow(int x1, int x2, int y) const;
  bool TouchesColumn(int x, int y1, int y2) const;

  // Resamples in place the part of the image round each face that has a slimming outline, in
  // bands of rows of which `workers` threads (1 to kMaxWorkers) share each; the bytes do not
  // depend on their number. Where threads cannot be started the calling thread does their rows.
  // kBadArgument for a format that the warp does not take (see TakesWarp); kOutOfMemory.
  Status Apply(const Beautifier& beautifier, const EngineImage& image, int workers = kMaxWorkers);

  // The built nodes, one beyond the image on every side, row by row.
  PlaneView<const int32_t> nodesX() const { return gridX_; }
  PlaneView<const int32_t> nodesY() const { return gridY_; }
  // How far each node lies from its place on the regular grid: the move of the pixel at it.
  PlaneView<const int32_t> movesX() const { return moveX_; }
  PlaneView<const int32_t> movesY() const { return moveY_; }
  bool nodesValid() const { return gridValid_; }
  Size builtSize() const { return builtSize_; }
  // Between nodes, in 1/256 pixel of the nominal size.
  Point spacing() const { return spacing_; }
  // How far the deformation reaches up or down, in rows: the margin of a band.
  int bandMargin() const { return bandMargin_; }

  // 2^28 / the spacing for the size the nodes were built for.
  Point invSpacing() const { return invSpacing_; }

  // The part of an image of `size` that Apply rewrites for the face, by the built nodes: round its
  // slimming box out to the node lines beyond it, with even sides. Nothing for a face without an
  // outline, or whose box lies outside.
  std::optional<Rect> FaceRegion(const Beautifier& beautifier, const FaceEntry& entry,
                                 Size size) const;

  // How many times the nodes have been built from the faces.
  int builds() const { return builds_; }

 private:
  // Along a border row the nodes are interpolated down first and then across; along a column the
  // other way round.
  enum class Border { kRow, kColumn };

  void Derive(WarpItem& item) const;
  WarpItem* Select(int32_t id) const;
  Status EnsureNodes(const Beautifier& beautifier, Size size);
  void UpdateMovingItems();
  bool Touches(int64_t from, int64_t to, int64_t offset, Border border) const;

  Point BilinearSource(int x, int y, Border border) const;
  Point CubicSource(int x, int y, Border border) const;
  Point SourceOf(int x, int y, Border border) const;

  Status WarpRegion(const EngineImage& image, const Rect& region, int workers);

  Heap& heap_;
  Size size_;
  Size nodes_;
  NodeInterpolation interpolation_;
  HeapArray<int32_t> gridXStore_;
  HeapArray<int32_t> gridYStore_;
  PlaneView<int32_t> gridX_;
  PlaneView<int32_t> gridY_;
  HeapArray<int32_t> moveXStore_;
  HeapArray<int32_t> moveYStore_;
  PlaneView<int32_t> moveX_;
  PlaneView<int32_t> moveY_;
  bool gridValid_ = false;
  Size builtSize_;
  Point spacing_ = {};
  // 2^28 / spacing: x * this >> 20 is the node cell of column x, bits 12..19 the fraction in it.
  Point invSpacing_ = {};
  int bandMargin_ = 0;
  int builds_ = 0;
  WarpItem* items_ = nullptr;
  int32_t nextItemId_ = 1;

  // The source rows of the band being warped, as they were before the face's bands wrote them.
  Image window_;
  Point windowOrigin_ = {};
};

// Whether Apply takes images of this format.
bool TakesWarp(ImageFormat format);

}  // namespace mirel
