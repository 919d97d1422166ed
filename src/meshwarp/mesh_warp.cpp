/*
 * Creates the mesh warp, keeps its list of items and builds its nodes on demand. Every change to
 * the list clears `gridValid_`, and EnsureNodes then rebuilds at its next call, as it does when
 * the requested size differs from the last one. A build lays out the regular grid, lets
 * BuildWarpGrid work on it, extends the result over the border and records how far each node
 * moved. Only then are the extents of moving items widened, since they depend on the spacing of
 * that build.
 */
#include "meshwarp/mesh_warp.h"

#include "meshwarp/warp_grid.h"

namespace mirel {
namespace {

// Node spacing in 1/256 pixel: column 1 lies on the first pixel and the last column but one on the
// last, so there are nodes - 3 cells between them.
int32_t SpacingOf(int side, int nodes) {
  if (side < 2) return 0;
  // A side of 1921 with 43 nodes gives 1920 * 256 / 40 = 12288, or 48 pixels. The divisor needs at
  // least 4 nodes, which Create makes sure of.
  return static_cast<int32_t>((static_cast<uint32_t>(side - 1) << kNodeShift) /
                              static_cast<uint32_t>(nodes - 3));
}

constexpr int32_t kInverseOne = 1 << 28;

// A spacing of 0 gives 0, which puts every pixel in the first cell instead of dividing by zero.
int32_t InverseOf(int32_t spacing) { return spacing > 0 ? kInverseOne / spacing : 0; }

// The border nodes, one cell beyond the image, continue the lines of the two nodes inside.
void ExtrapolateBorder(PlaneView<int32_t> grid) {
  const int last = grid.height - 1;
  for (int x = 1; x < grid.width - 1; ++x) {
    grid.at(x, 0) = 2 * grid.at(x, 1) - grid.at(x, 2);
    grid.at(x, last) = 2 * grid.at(x, last - 1) - grid.at(x, last - 2);
  }
  // The columns come second and cover every row, because the corners are continued from the border
  // rows filled in above.
  const int right = grid.width - 1;
  for (int y = 0; y < grid.height; ++y) {
    int32_t* row = grid.row(y);
    row[0] = 2 * row[1] - row[2];
    row[right] = 2 * row[right - 1] - row[right - 2];
  }
}

}  // namespace

Status MeshWarp::Create(Heap& heap, Size size, Size nodes, NodeInterpolation interpolation,
                        HeapPtr<MeshWarp>& warp) {
  if (size.width < 2 || size.height < 2 || size.width > kMaxImageSide ||
      size.height > kMaxImageSide || nodes.width < kMinNodes || nodes.height < kMinNodes) {
    return Status::kBadArgument;
  }
  // Built in a local pointer, so that `warp` is left alone unless every allocation succeeds.
  HeapPtr<MeshWarp> made = New<MeshWarp>(heap, heap, size, nodes, interpolation);
  if (!made) return Status::kOutOfMemory;
  made->gridXStore_ = HeapArray<int32_t>::Allocate(heap, Area(nodes));
  made->gridYStore_ = HeapArray<int32_t>::Allocate(heap, Area(nodes));
  made->moveXStore_ = HeapArray<int32_t>::Allocate(heap, Area(nodes));
  made->moveYStore_ = HeapArray<int32_t>::Allocate(heap, Area(nodes));
  if (!made->gridXStore_ || !made->gridYStore_ || !made->moveXStore_ || !made->moveYStore_) {
    return Status::kOutOfMemory;
  }
  // The views point into the arrays that the object owns; handing over the pointer below does not
  // move them.
  const auto plane = [&](HeapArray<int32_t>& store) {
    return PlaneView<int32_t>{store.data(), nodes.width, nodes.height, nodes.width};
  };
  made->gridX_ = plane(made->gridXStore_);
  made->gridY_ = plane(made->gridYStore_);
  made->moveX_ = plane(made->moveXStore_);
  made->moveY_ = plane(made->moveYStore_);
  warp = std::move(made);
  return Status::kOk;
}

MeshWarp::MeshWarp(Heap& heap, Size size, Size nodes, NodeInterpolation interpolation)
    : heap_(heap), size_(size), nodes_(nodes), interpolation_(interpolation) {}

// Treats every item as a circle at first: a radius of 100 gives 10000 in squared pixels and
// extents of 25600. For a moving region UpdateMovingItems replaces the quadrants, and some
// extents, at the next build.
void MeshWarp::Derive(WarpItem& item) const {
  const WarpItemParameters& p = item.parameters;
  item.radiusSquared = SaturateToInt32(Square(int64_t{p.radius}));
  const int32_t extent = SaturateToInt32(int64_t{p.radius} << kNodeShift);
  item.extentLeft = item.extentRight = item.extentUp = item.extentDown = extent;
  item.quadrantUpLeft = item.quadrantUpRight = item.quadrantDownRight = item.quadrantDownLeft =
      item.radiusSquared;
}

Status MeshWarp::AddItem(const WarpItemParameters& parameters, int32_t* id) {
  // Allocated before anything is changed, so that a failure leaves the list, the ids and the nodes
  // as they were.
  HeapPtr<WarpItem> item = New<WarpItem>(heap_);
  if (!item) return Status::kOutOfMemory;
  item->parameters = parameters;
  Derive(*item);
  item->id = nextItemId_++;
  if (id != nullptr) *id = item->id;

  // `link` is the pointer to be filled in, either `items_` or the last item's `next`, so an empty
  // list needs no case of its own.
  WarpItem** link = &items_;
  WarpItem* last = nullptr;
  while (*link != nullptr) {
    last = *link;
    link = &last->next;
  }
  item->prev = last;
  *link = item.release();
  gridValid_ = false;
  return Status::kOk;
}

// The list must not be empty, which the callers check first. An id that is not found runs on to
// the last item: with ids 1 and 3, asking for 2 gives 3.
WarpItem* MeshWarp::Select(int32_t id) const {
  if (id == kFirstWarpItem) return items_;
  WarpItem* item = items_;
  while (item->next != nullptr && (id == kLastWarpItem || item->id != id)) item = item->next;
  return item;
}

Status MeshWarp::ModifyItem(int32_t id, const WarpItemParameters& parameters) {
  if (items_ == nullptr) return Status::kNotApplicable;
  WarpItem& item = *Select(id);
  item.parameters = parameters;
  // Also takes back any widening that a build made for the old parameters.
  Derive(item);
  gridValid_ = false;
  return Status::kOk;
}

Status MeshWarp::RemoveItem(int32_t id, WarpItemParameters* removed) {
  if (items_ == nullptr) return Status::kNotApplicable;
  WarpItem* item = Select(id);
  if (removed != nullptr) *removed = item->parameters;
  (item->prev != nullptr ? item->prev->next : items_) = item->next;
  if (item->next != nullptr) item->next->prev = item->prev;
  Delete(heap_, item);
  gridValid_ = false;
  return Status::kOk;
}

// The head moves on before its item is freed. Ids are not restarted, so a cleared list never hands
// out an old one again.
void MeshWarp::ClearItems() {
  while (items_ != nullptr) Delete(heap_, std::exchange(items_, items_->next));
  gridValid_ = false;
}

// A moving region reaches a cell further, and its radius again, in the direction it moves by more
// than half its radius.
void MeshWarp::UpdateMovingItems() {
  for (WarpItem* item = items_; item != nullptr; item = item->next) {
    const WarpItemParameters& p = item->parameters;
    if (p.kind != kMovingRegion) continue;
    const int64_t reach = int64_t{p.radius} << kNodeShift;
    const int64_t moveX = int64_t{p.move.x} << kNodeShift;
    const int64_t moveY = int64_t{p.move.y} << kNodeShift;
    // With a radius of 100, a spacing of 48 pixels and a move of -60 in x, the left extent becomes
    // 148 pixels and the right one stays at 100. A move of exactly half the radius widens nothing.
    if (moveY < -reach / 2) {
      item->extentUp = SaturateToInt32(spacing_.y + reach);
    } else if (moveY > reach / 2) {
      item->extentDown = SaturateToInt32(spacing_.y + reach);
    }
    if (moveX < -reach / 2) {
      item->extentLeft = SaturateToInt32(spacing_.x + reach);
    } else if (moveX > reach / 2) {
      item->extentRight = SaturateToInt32(spacing_.x + reach);
    }
    const auto product = [](int32_t a, int32_t b) {
      return static_cast<int32_t>((int64_t{a} * b) >> 8);
    };
    item->quadrantUpLeft = product(item->extentUp, item->extentLeft);
    item->quadrantUpRight = product(item->extentUp, item->extentRight);
    item->quadrantDownRight = product(item->extentRight, item->extentDown);
    item->quadrantDownLeft = product(item->extentLeft, item->extentDown);
  }
}

Status MeshWarp::EnsureNodes(const Beautifier& beautifier, Size size) {
  // The faces are not part of this test: new faces alone do not cause a rebuild.
  if (gridValid_ && builtSize_ == size) return Status::kOk;
  // Stays false if BuildWarpGrid fails, so that a half-made grid is not taken for a finished one.
  gridValid_ = false;
  spacing_ = {SpacingOf(size_.width, nodes_.width), SpacingOf(size_.height, nodes_.height)};
  const auto place = [&](int column, int row) {
    // Column 1 falls on pixel 0 and column 0 one spacing before it.
    return Point{(column - 1) * spacing_.x, (row - 1) * spacing_.y};
  };
  for (int row = 0; row < nodes_.height; ++row) {
    for (int column = 0; column < nodes_.width; ++column) {
      gridX_.at(column, row) = place(column, row).x;
      gridY_.at(column, row) = place(column, row).y;
    }
  }
  ++builds_;
  MIREL_TRY(BuildWarpGrid(beautifier, gridX_, gridY_, bandMargin_));
  ExtrapolateBorder(gridX_);
  ExtrapolateBorder(gridY_);
  // The places continue their lines beyond the border too, so the border nodes move as the two
  // inside them do.
  for (int row = 0; row < nodes_.height; ++row) {
    for (int column = 0; column < nodes_.width; ++column) {
      moveX_.at(column, row) = gridX_.at(column, row) - place(column, row).x;
      moveY_.at(column, row) = gridY_.at(column, row) - place(column, row).y;
    }
  }

  gridValid_ = true;
  builtSize_ = size;
  // The nodes stay in pixels of the nominal size; only this factor, which finds the cell of a
  // pixel, follows the requested size.
  invSpacing_ = {InverseOf(SpacingOf(size.width, nodes_.width)),
                 InverseOf(SpacingOf(size.height, nodes_.height))};
  UpdateMovingItems();
  return Status::kOk;
}

}  // namespace mirel
