// Where the slimming deformation moves the nodes.
#include "meshwarp/warp_grid.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <vector>

#include "meshwarp/mesh_warp.h"
#include "tests/meshwarp/warp_scene.h"
#include "tests/testing.h"

namespace mirel::test {
namespace {

using support::Frame;

constexpr Size kImage = {400, 300};

// The move of each node from its place, in 1/256 pixel, row by row.
struct NodeMoves {
  Size nodes;
  std::vector<Point> moves;
  std::vector<Point> places;
  int bandMargin;

  // Not the border nodes, which continue the lines of those inside.
  bool IsInside(size_t index) const {
    const int column = static_cast<int>(index) % nodes.width;
    const int row = static_cast<int>(index) / nodes.width;
    return column > 0 && row > 0 && column < nodes.width - 1 && row < nodes.height - 1;
  }
  int Largest() const {
    int largest = 0;
    for (const Point move : moves)
      largest = std::max({largest, std::abs(move.x), std::abs(move.y)});
    return largest;
  }
  bool AllStill() const { return Largest() == 0; }
};

NodeMoves MovesOf(WarpScene& scene, Size image = kImage, Size nodes = {42, 32}) {
  HeapPtr<MeshWarp> warp;
  EXPECT_EQ(
      MeshWarp::Create(*scene.beautifier.heap, image, nodes, NodeInterpolation::kBilinear, warp),
      Status::kOk);
  warp->SourceRect(scene.beautifier, image, {0, 0, 1, 1});
  NodeMoves result = {nodes, {}, {}, warp->bandMargin()};
  for (int row = 0; row < nodes.height; ++row) {
    for (int column = 0; column < nodes.width; ++column) {
      const Point place = {(column - 1) * warp->spacing().x, (row - 1) * warp->spacing().y};
      const Point node = {warp->nodesX().at(column, row), warp->nodesY().at(column, row)};
      result.places.push_back(place);
      result.moves.push_back(node - place);
    }
  }
  return result;
}

class WarpGrid : public testing::Test {
 protected:
  NodeMoves Moves(const std::vector<SceneFace>& faces, int level, Size image = kImage) {
    const Frame frame(Texture(image.width, image.height));
    WarpScene scene(heap_, frame, faces, level);
    return MovesOf(scene, image);
  }

  support::TestHeap heap_;
};

TEST_F(WarpGrid, MovesNodesBelowTheEyesOutwardMoreAtHigherLevels) {
  const SceneFace face = {{200, 140}, 80};
  const NodeMoves weak = Moves({face}, 100);
  const NodeMoves strong = Moves({face}, 255);
  const int eyeLine = (140 - 23 * 176 / 100) << 8;
  int movedLeft = 0;
  int movedRight = 0;
  for (size_t i = 0; i < strong.moves.size(); ++i) {
    if (!strong.IsInside(i)) continue;
    const Point move = strong.moves[i];
    const Point place = strong.places[i];
    // Straight across, by whole pixels.
    EXPECT_EQ(move.y, 0);
    EXPECT_EQ(move.x % 256, 0);
    if (place.y <= eyeLine) {
      EXPECT_EQ(move, (Point{0, 0})) << "above the eyes";
    } else if (place.x < (200 << 8)) {
      EXPECT_LE(move.x, 0) << "left of the middle";
    } else {
      EXPECT_GE(move.x, 0) << "right of the middle";
    }
    movedLeft += move.x < -(2 << 8);
    movedRight += move.x > 2 << 8;
    EXPECT_GE(std::abs(move.x), std::abs(weak.moves[i].x));
  }
  EXPECT_GT(movedLeft, 5);
  EXPECT_GT(movedRight, 5);
  // S = 80 * 255 * 160 / 256 / 1024 pixels at most.
  EXPECT_LE(strong.Largest(), 13 << 8);
  EXPECT_GT(strong.Largest(), 8 << 8);
  EXPECT_LT(weak.Largest(), strong.Largest() / 2);
  EXPECT_EQ(strong.bandMargin, 0);
}

TEST_F(WarpGrid, MovesATiltedFaceAcrossItsOwnAxis) {
  const NodeMoves moves = Moves({{{200, 150}, 80, 30}}, 255);
  const double angle = 30 * std::numbers::pi / 180;
  int moved = 0;
  int still = 0;
  for (const Point move : moves.moves) {
    if (move == Point{0, 0}) {
      ++still;  // Also below the eyes, where the move rounds to no pixel.
      continue;
    }
    ++moved;
    // Across the face, apart from the rounding of one turn to 1/256 pixel.
    const double along = std::abs(-move.x * std::sin(angle) + move.y * std::cos(angle));
    EXPECT_LE(along, 1.5) << Point{move.x, move.y};
    const double across = std::abs(move.x * std::cos(angle) + move.y * std::sin(angle));
    EXPECT_NEAR(across, 256 * std::round(across / 256), 1.5) << Point{move.x, move.y};
  }
  EXPECT_GT(moved, 10);
  EXPECT_GT(still, moved);
}

TEST_F(WarpGrid, ReachesDownAsFarAsTheMostTiltedFaceMovesAcross) {
  // D = 80 at level 255: S = 12750 / 1024, which rounds to 12 pixels.
  const Size wide = {800, 300};
  const SceneFace left = {{200, 150}, 80};
  const SceneFace right = {{600, 150}, 80, 90};
  const struct {
    std::vector<SceneFace> faces;
    int bandMargin;
  } cases[] = {{{left}, 0},
               {{right}, 12},
               {{right, left}, 12},  // A later upright face does not undo the reach.
               {{left, right}, 12},
               {{{right.centre, 80, 90 + 360}}, 12},
               {{{right.centre, 80, -90}}, 12}};
  for (const auto& [faces, bandMargin] : cases) {
    EXPECT_EQ(Moves(faces, 255, wide).bandMargin, bandMargin) << faces.back().roll;
  }
}

TEST_F(WarpGrid, LeavesEveryNodeInPlaceWithoutAnOutlineOrAMoveOfAPixel) {
  const Frame frame(Texture(kImage.width, kImage.height));
  const std::function<void(WarpScene&)> spoilers[] = {
      [](WarpScene& scene) { scene.record().slimmingValid = false; },
      [](WarpScene& scene) { scene.record().faceId = 9; },
      [](WarpScene& scene) {
        scene.record().slimFaceSize = {0, 0};
      },  // As a blob may bring.
      [](WarpScene& scene) { scene.record().slimFaceSize.height = 0; },
      [](WarpScene& scene) { scene.entries[0].secondEyeBox.width = 0; },
      [](WarpScene& scene) { scene.entries[0].valid = false; },
      // Nothing moves by a pixel, upright or turned.
      [](WarpScene& scene) { scene.beautifier.faceSlimmingLevel = 0; },
      [](WarpScene& scene) {
        scene.beautifier.faceSlimmingLevel = 1;
        scene.entries[0].angle = 25;
      },
  };
  for (size_t i = 0; i < std::size(spoilers); ++i) {
    WarpScene scene(heap_, frame, {{{200, 140}, 80}}, 255);
    spoilers[i](scene);
    const NodeMoves moves = MovesOf(scene);
    EXPECT_TRUE(moves.AllStill()) << "case " << i;
    EXPECT_EQ(moves.bandMargin, 0) << "case " << i;
  }
}

TEST(SlimmingBox, FollowsTheFaceAndExcludesItsEdges) {
  FaceCacheRecord record;
  record.slimFaceSize = {200, 100};
  record.slimCenter = {500, 500};
  record.slimCorners = {{{300, 400}, {700, 400}, {700, 650}, {300, 650}}};
  record.slimmingValid = true;
  // Measured on a face of 200 x 100 at (500, 500); now 100 x 100 about (50, 60).
  const std::optional<Quadrilateral> box = SlimmingBoxOf(&record, {0, 10, 100, 100});
  ASSERT_TRUE(box);
  EXPECT_EQ(*box, (Quadrilateral{{{-50, -40}, {150, -40}, {150, 210}, {-50, 210}}}));
  EXPECT_TRUE(IsStrictlyInside({0, 0}, *box));
  EXPECT_FALSE(IsStrictlyInside({150, 0}, *box));  // On an edge.
  EXPECT_FALSE(IsStrictlyInside({-50, -40}, *box));
  EXPECT_FALSE(IsStrictlyInside({0, 211}, *box));

  record.slimmingValid = false;
  EXPECT_FALSE(SlimmingBoxOf(&record, {0, 10, 100, 100}));
  EXPECT_FALSE(SlimmingBoxOf(nullptr, {0, 10, 100, 100}));
}

TEST_F(WarpGrid, ReportsAShortageOfMemory) {
  const Frame frame(Texture(kImage.width, kImage.height));
  WarpScene scene(heap_, frame, {{{120, 140}, 60}, {{300, 140}, 60, 10}}, 255);
  const Size nodes = {20, 15};
  std::vector<int32_t> x(Area(nodes));
  std::vector<int32_t> y(Area(nodes));
  ExpectSurvivesEachFailedAllocation([&](Heap& heap) {
    scene.beautifier.heap = &heap;
    int bandMargin = -1;
    return BuildWarpGrid(scene.beautifier, {x.data(), nodes.width, nodes.height, nodes.width},
                         {y.data(), nodes.width, nodes.height, nodes.width}, bandMargin);
  });
}

}  // namespace
}  // namespace mirel::test
