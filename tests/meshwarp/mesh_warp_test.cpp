// The mesh warp's object, its items, its nodes and its source bounds.
#include "meshwarp/mesh_warp.h"

#include <cstdlib>
#include <functional>
#include <vector>

#include "meshwarp/warp_grid.h"
#include "tests/meshwarp/warp_scene.h"
#include "tests/testing.h"

namespace mirel::test {
namespace {

using support::Frame;

// Checks MeshWarp apart from the warping of pixels: creation, the linked list of items, the grid
// of nodes and the bounds of the source that a destination rectangle needs. Adding, modifying,
// removing or clearing items makes the nodes invalid, and the next call of SourceRect builds them
// again. BuiltWarp's Build uses that call for this effect and drops its result. Node positions and
// item extents are in 256ths of a pixel, while rectangles and item parameters are in whole pixels.
HeapPtr<MeshWarp> MakeWarp(Heap& heap, Size size = {400, 300}, Size nodes = {20, 15},
                           NodeInterpolation interpolation = NodeInterpolation::kBilinear) {
  HeapPtr<MeshWarp> warp;
  EXPECT_EQ(MeshWarp::Create(heap, size, nodes, interpolation, warp), Status::kOk);
  return warp;
}

// `move` keeps its default; a moving item is spelled out where one is needed.
WarpItemParameters Circle(Point centre, int radius) {
  return {.kind = kCircularRegion, .centre = centre, .radius = radius};
}

// Also checks the back links on the way, so each call tests the whole chain and not just the ids.
std::vector<int> IdsOf(const MeshWarp& warp) {
  std::vector<int> ids;
  const WarpItem* previous = nullptr;
  for (const WarpItem* item = warp.items(); item != nullptr; item = item->next) {
    EXPECT_EQ(item->prev, previous);
    ids.push_back(item->id);
    previous = item;
  }
  return ids;
}

// The values agree with t(1-t)²/2, t²(1-t)/2 and 3t²-2t³ in rounded 256ths, where t is fraction /
// 256. At 64, t is a quarter and they give 18, 6 and 40. At 255, c comes to 255.99 and rounds to
// 256, so a table of bytes could not hold it.
TEST(CubicWeights, FollowTheirFormulas) {
  const struct {
    int fraction;
    int a, b, c;
  } cases[] = {
      {0, 0, 0, 0}, {64, 18, 6, 40}, {128, 16, 16, 128}, {192, 6, 18, 216}, {255, 0, 0, 256}};
  for (const auto& [fraction, a, b, c] : cases) {
    EXPECT_EQ(kCubicWeights.a[fraction], a) << fraction;
    EXPECT_EQ(kCubicWeights.b[fraction], b) << fraction;
    EXPECT_EQ(kCubicWeights.c[fraction], c) << fraction;
  }
}

TEST(MeshWarp, RefusesTooFewNodesAndFailsCleanly) {
  support::TestHeap heap;
  HeapPtr<MeshWarp> warp;
  // The spacing divides by the node count less three, so three columns would divide by zero.
  EXPECT_EQ(MeshWarp::Create(heap, {400, 300}, {3, 15}, NodeInterpolation::kBilinear, warp),
            Status::kBadArgument);
  EXPECT_EQ(MeshWarp::Create(heap, {0, 300}, {20, 15}, NodeInterpolation::kBilinear, warp),
            Status::kBadArgument);
  // Both the creation and the first item are tried with each allocation refused. `made` is local,
  // so whatever was built is released on the way out.
  ExpectSurvivesEachFailedAllocation([](Heap& failing) {
    HeapPtr<MeshWarp> made;
    MIREL_TRY(MeshWarp::Create(failing, {400, 300}, {20, 15}, NodeInterpolation::kBilinear, made));
    return made->AddItem(Circle({10, 10}, 5));
  });
}

TEST(MeshWarp, GivesIdsInOrderAndSelectsItemsByThem) {
  support::TestHeap heap;
  HeapPtr<MeshWarp> warp = MakeWarp(heap);
  int32_t id = 0;
  for (int i = 1; i <= 3; ++i) {
    ASSERT_EQ(warp->AddItem(Circle({i, i}, 10 * i), &id), Status::kOk);
    EXPECT_EQ(id, i);
  }

  // The removed item's parameters are handed back: the first item had radius 10.
  WarpItemParameters removed;
  EXPECT_EQ(warp->RemoveItem(kFirstWarpItem, &removed), Status::kOk);
  EXPECT_EQ(removed.radius, 10);
  EXPECT_EQ(IdsOf(*warp), (std::vector{2, 3}));

  // An id that no item has selects the last.
  EXPECT_EQ(warp->ModifyItem(7, Circle({50, 60}, 4)), Status::kOk);
  EXPECT_EQ(warp->items()->next->parameters.centre, (Point{50, 60}));
  EXPECT_EQ(warp->items()->next->radiusSquared, 16);
  // Modifying replaces the parameters and derived values but keeps the item's id and its place in
  // the list. A radius of 0 is accepted and gives an empty extent.
  EXPECT_EQ(warp->ModifyItem(2, Circle({1, 2}, 0)), Status::kOk);
  EXPECT_EQ(warp->items()->extentLeft, 0);
  EXPECT_EQ(IdsOf(*warp), (std::vector{2, 3}));

  EXPECT_EQ(warp->RemoveItem(kLastWarpItem), Status::kOk);
  EXPECT_EQ(IdsOf(*warp), (std::vector{2}));
  warp->ClearItems();
  EXPECT_EQ(warp->items(), nullptr);
  // With an empty list there is no last item to fall back on, so selecting reports that nothing
  // applies.
  EXPECT_EQ(warp->RemoveItem(kFirstWarpItem), Status::kNotApplicable);
  EXPECT_EQ(warp->ModifyItem(kFirstWarpItem, Circle({}, 1)), Status::kNotApplicable);

  // Ids are not given twice.
  ASSERT_EQ(warp->AddItem(Circle({}, 1), &id), Status::kOk);
  EXPECT_EQ(id, 4);

  // A refused item leaves the list as it was and uses up no id: the next one gets 5, not 6.
  heap.FailAt(0);
  EXPECT_EQ(warp->AddItem(Circle({}, 1), &id), Status::kOutOfMemory);
  EXPECT_EQ(IdsOf(*warp), (std::vector{4}));
  ASSERT_EQ(warp->AddItem(Circle({}, 1), &id), Status::kOk);
  EXPECT_EQ(id, 5);
}

// Compares each axis by itself, so a point may be off by one in both.
void ExpectWithinAPixel(Point point, Point expected) {
  EXPECT_LE(std::abs(point.x - expected.x), 1) << point << " for " << expected;
  EXPECT_LE(std::abs(point.y - expected.y), 1) << point << " for " << expected;
}

// Members are built in the order declared and destroyed in reverse, so the warp and the scene go
// before the heap and the frame that they were made with. The scene has no faces; tests add items
// by hand.
class BuiltWarp : public testing::Test {
 protected:
  BuiltWarp() : frame_(Texture(400, 300)), scene_(heap_, frame_, {}, 0), warp_(MakeWarp(heap_)) {}

  void Build() { warp_->SourceRect(scene_.beautifier, {400, 300}, {0, 0, 10, 10}); }

  support::TestHeap heap_;
  Frame frame_;
  WarpScene scene_;
  HeapPtr<MeshWarp> warp_;
};

TEST_F(BuiltWarp, PlacesNodesOneBeyondTheImageAndRebuildsThemAfterEachChange) {
  Build();
  ASSERT_TRUE(warp_->nodesValid());
  // Of 20 columns, 18 span the image with 17 gaps and one lies beyond each side. The spacing is
  // 102144 / 17 = 6008, or about 23.5 pixels.
  EXPECT_EQ(warp_->spacing(), (Point{(399 << 8) / 17, (299 << 8) / 12}));
  const PlaneView<const int32_t> nodes = warp_->nodesX();
  EXPECT_EQ(nodes.at(1, 3), 0);
  EXPECT_EQ(nodes.at(0, 0), -warp_->spacing().x);
  // Multiples of the rounded spacing: 17 * 6008 = 102136, which is 8/256 of a pixel short of the
  // last column at 399.
  EXPECT_EQ(nodes.at(18, 14), 17 * warp_->spacing().x);
  EXPECT_EQ(warp_->nodesY().at(5, 13), 12 * warp_->spacing().y);

  // The order matters, as modifying and removing need the item added first. Clearing then meets an
  // empty list and must still drop the nodes.
  const std::function<void()> changes[] = {
      [&] {
        ASSERT_EQ(warp_->AddItem(Circle({5, 5}, 3)), Status::kOk);
      },
      [&] {
        ASSERT_EQ(warp_->ModifyItem(kFirstWarpItem, Circle({5, 5}, 4)), Status::kOk);
      },
      [&] { ASSERT_EQ(warp_->RemoveItem(kFirstWarpItem), Status::kOk); },
      [&] { warp_->ClearItems(); }};
  int builds = warp_->builds();
  for (const auto& change : changes) {
    change();
    EXPECT_FALSE(warp_->nodesValid());
    Build();
    EXPECT_EQ(warp_->builds(), ++builds);
  }
  // Nothing has changed since the last build, so the nodes are reused.
  Build();
  EXPECT_EQ(warp_->builds(), builds);
}

TEST_F(BuiltWarp, WidensAMovingItemInTheDirectionOfItsMove) {
  ASSERT_EQ(
      warp_->AddItem({.kind = kMovingRegion, .centre = {100, 100}, .radius = 10, .move = {-6, 2}}),
      Status::kOk);
  Build();
  const WarpItem& item = *warp_->items();
  // A move of 6 to the left is more than half of radius 10, so that side gains one node spacing:
  // 6008 + 2560 = 8568.
  EXPECT_EQ(item.extentLeft, warp_->spacing().x + 2560);
  EXPECT_EQ(item.extentRight, 2560);
  EXPECT_EQ(item.extentUp, 2560);
  EXPECT_EQ(item.extentDown, 2560);  // 2 is not more than half the radius.
  // An extent times an extent carries 16 fraction bits, and the shift brings it back to 8: 8568 *
  // 2560 >> 8 = 85680.
  EXPECT_EQ(item.quadrantUpLeft, (int64_t{item.extentLeft} * 2560) >> 8);
  EXPECT_EQ(item.quadrantDownRight, 2560 * 2560 >> 8);
}

TEST_F(BuiltWarp, ReadsTheDestinationWhereNoItemIsNear) {
  Build();
  EXPECT_EQ(warp_->SourceRect(scene_.beautifier, {400, 300}, {20, 30, 100, 50}),
            (Rect{20, 30, 100, 50}));
  // Adding the item dropped the nodes, and SourceRect builds them itself. The rectangle ends at
  // (120, 80), far from the item.
  ASSERT_EQ(warp_->AddItem(Circle({300, 250}, 10)), Status::kOk);
  EXPECT_EQ(warp_->SourceRect(scene_.beautifier, {400, 300}, {20, 30, 100, 50}),
            (Rect{20, 30, 100, 50}));
}

TEST_F(BuiltWarp, WidensTheBordersThatAnItemTouches) {
  // The centre lies on the top row, far from both ends.
  ASSERT_EQ(warp_->AddItem(Circle({200, 30}, 1)), Status::kOk);
  Build();
  // The first two arguments are the ends of the stretch and the third is the row. The circle of
  // radius 1 at x = 200 lies between 20 and 380 but past 180.
  EXPECT_TRUE(warp_->TouchesRow(20, 380, 30));
  EXPECT_FALSE(warp_->TouchesRow(20, 180, 30));
  EXPECT_FALSE(warp_->TouchesColumn(20, 0, 299));
  EXPECT_TRUE(warp_->TouchesColumn(200, 0, 299));
  // The nodes sit on whole pixels only at the node lines, so other pixels read up to one to the
  // left or above.
  const Rect touched = warp_->SourceRect(scene_.beautifier, {400, 300}, {20, 30, 360, 50});
  // The touched top border moves up by the bilinear margin of 2, from 30 to 28; the other three
  // borders keep their place, the left one to within a pixel.
  ExpectWithinAPixel(Origin(touched), {20, 28});
  EXPECT_EQ(Right(touched), 380);
  EXPECT_EQ(Bottom(touched), 80);

  for (const auto interpolation : {NodeInterpolation::kBilinear, NodeInterpolation::kCubic}) {
    HeapPtr<MeshWarp> warp = MakeWarp(heap_, {400, 300}, {20, 15}, interpolation);
    ASSERT_EQ(warp->AddItem(Circle({0, 0}, 400)), Status::kOk);
    // Cubic interpolation needs a wider margin. The circle reaches 400 pixels from the origin, and
    // the far corner at (150, 140) is about 205 away, so each border is widened.
    const int margin = interpolation == NodeInterpolation::kCubic ? 12 : 2;
    // Every border is touched; the result is cut to the image.
    const Rect widened = warp->SourceRect(scene_.beautifier, {400, 300}, {100, 100, 50, 40});
    ExpectWithinAPixel(Origin(widened), {100 - margin, 100 - margin});
    ExpectWithinAPixel({Right(widened), Bottom(widened)}, {150 + margin, 140 + margin});
    EXPECT_EQ(warp->SourceRect(scene_.beautifier, {400, 300}, {0, 0, 400, 300}),
              (Rect{0, 0, 400, 300}));
  }
}

}  // namespace
}  // namespace mirel::test
