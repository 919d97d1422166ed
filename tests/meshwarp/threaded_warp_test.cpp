// The warp in place, in bands of rows on worker threads.
#include <cmath>
#include <vector>

#include "meshwarp/mesh_warp.h"
#include "meshwarp/warp_rows.h"
#include "support/thread_faults.h"
#include "tests/meshwarp/warp_scene.h"
#include "tests/testing.h"

namespace mirel::test {
namespace {

using support::Frame;

// The formats that the warp accepts, run through MeshWarp::Apply and through the row functions it
// can be compared with. Warp builds a scene, applies the warp in place to a copy of the frame and
// collects the region of each face that has one; most tests compare its results across thread
// counts, formats or levels. Others read the node moves to decide which pixels must stay, or call
// the row functions directly with moves of their own. Apply has to come before FaceRegion or the
// move tables are read, because it builds the nodes.
constexpr ImageFormat kWarpFormats[] = {FORMAT_YUYV, FORMAT_UYVY, FORMAT_YUV422P, FORMAT_YUV420P,
                                        FORMAT_NV12};

// A warp made for the scene's image as face slimming makes it.
HeapPtr<MeshWarp> WarpFor(const WarpScene& scene, Size nodes = {30, 23}) {
  HeapPtr<MeshWarp> warp;
  // For a 640 by 480 image the default nodes give cells of 639 / 27 by 479 / 20 pixels, nearly
  // square at about 24.
  EXPECT_EQ(MeshWarp::Create(*scene.beautifier.heap, scene.beautifier.imageSize(), nodes,
                             NodeInterpolation::kBilinear, warp),
            Status::kOk);
  return warp;
}

// What one run leaves behind: the frame after warping, the status, and the regions of the faces
// that had one, in the order of the scene's entries.
struct Warped {
  Frame frame;
  Status status;
  std::vector<Rect> regions;
};

Warped Warp(const Frame& original, const std::vector<SceneFace>& faces, int workers = 4,
            int level = 255) {
  support::TestHeap heap;
  // The scene works on this copy, so `original` stays free for comparison.
  Warped warped = {original, Status::kOk, {}};
  WarpScene scene(heap, warped.frame, faces, level);
  HeapPtr<MeshWarp> warp = WarpFor(scene);
  warped.status = warp->Apply(scene.beautifier, *warped.frame.image(), workers);
  for (const FaceEntry& entry : scene.entries) {
    // A face without a region is passed over, so the number of regions tells how many faces were
    // warped.
    if (auto region = warp->FaceRegion(scene.beautifier, entry, SizeOf(*original.image()))) {
      warped.regions.push_back(*region);
    }
  }
  return warped;
}

// Holds `inner` against the rectangle that covers all of `outer`, which must not be empty; the
// caller asserts the number of regions first.
bool IsInside(const Rect& inner, const std::vector<Rect>& outer) {
  Rect all = outer.front();
  for (const Rect& rect : outer) all = Union(all, rect);
  return Intersect(inner, all) == inner;
}

const std::vector<SceneFace> kTwoFaces = {{{170, 200}, 70, 20}, {{470, 230}, 60, -90}};

TEST(ThreadedWarp, GivesTheSameBytesOnAnyNumberOfThreadsEvenWhenTheyCannotStart) {
  const support::Picture picture = Texture(640, 480);
  for (const ImageFormat format : kWarpFormats) {
    SCOPED_TRACE(support::FormatName(format));
    const Frame original(picture, format, 6);
    // One worker gives the reference for the runs below.
    const Warped alone = Warp(original, kTwoFaces, 1);
    ASSERT_EQ(alone.status, Status::kOk);
    ASSERT_EQ(alone.regions.size(), 2);
    const Rect changed = support::ChangedRegion(original, alone.frame);
    // Without a change, equal frames would prove nothing about the threads.
    EXPECT_FALSE(IsEmpty(changed));
    EXPECT_TRUE(IsInside(changed, alone.regions)) << changed;
    EXPECT_TRUE(alone.frame.IsPaddingIntact());

    for (const int workers : {2, 4})
      EXPECT_EQ(Warp(original, kTwoFaces, workers).frame, alone.frame);
    // With four workers, the first start and then the fourth is refused. The rows meant for that
    // thread must still be warped, with the same bytes.
    for (const int refused : {0, 3}) {
      support::ThreadFaults threads;
      threads.FailAt(refused);
      EXPECT_EQ(Warp(original, kTwoFaces).frame, alone.frame) << "thread " << refused;
      // Exactly one refusal proves that the start in question was really attempted.
      EXPECT_EQ(threads.refusals(), 1);
    }
    support::ThreadFaults threads;
    // Here no thread starts, and the whole warp still has to be done.
    threads.FailAt(0, support::ThreadFaults::Failure::kFromThenOn);
    EXPECT_EQ(Warp(original, kTwoFaces).frame, alone.frame);
  }
}

TEST(ThreadedWarp, MovesTheSameLumaInEveryFormat) {
  const support::Picture picture = Texture(640, 480);
  const Frame reference = Warp(Frame(picture), kTwoFaces).frame;
  for (const ImageFormat format : kWarpFormats) {
    const Frame warped = Warp(Frame(picture, format), kTwoFaces).frame;
    int differing = 0;
    for (int y = 0; y < picture.height; ++y) {
      // Counts the differences, so that a fault gives one message for each format and not one for
      // each pixel.
      for (int x = 0; x < picture.width; ++x)
        differing += warped.luma(x, y) != reference.luma(x, y);
    }
    EXPECT_EQ(differing, 0) << support::FormatName(format);
  }
}

// Where no node moves a pixel by a whole one, nothing is resampled: upright or turned, the image
// keeps its bytes.
TEST(ThreadedWarp, KeepsTheImageWhereTheNodesDoNotMove) {
  const support::Picture picture = Texture(640, 480);
  for (const ImageFormat format : kWarpFormats) {
    SCOPED_TRACE(support::FormatName(format));
    const Frame original(picture, format, 6);
    const Warped warped = Warp(original, kTwoFaces, 4, 1);
    ASSERT_EQ(warped.status, Status::kOk);
    // Both faces still have a region, so the unchanged bytes do not come from faces that were
    // passed over.
    ASSERT_EQ(warped.regions.size(), 2);
    EXPECT_TRUE(warped.frame == original) << support::ChangedRegion(original, warped.frame);
  }
}

// A pixel keeps its bytes where the four nodes round it do not move, also beside pixels that move;
// its chroma too, where the pixels that share it do not move.
TEST(ThreadedWarp, KeepsEachCellThatItsNodesDoNotMove) {
  const support::Picture picture = Texture(640, 480);
  for (const ImageFormat format : kWarpFormats) {
    SCOPED_TRACE(support::FormatName(format));
    const Frame original(picture, format);
    support::TestHeap heap;
    Frame warped = original;
    WarpScene scene(heap, warped, kTwoFaces, 255);
    HeapPtr<MeshWarp> warp = WarpFor(scene);
    ASSERT_EQ(warp->Apply(scene.beautifier, *warped.image()), Status::kOk);
    const auto still = [&](int x, int y) {
      // The inverse spacing is 2^28 / spacing, so the shift by 20 leaves whole cells. At width 640
      // the spacing is 6058 and the inverse 44310: x = 100 gives 4, and the added one for the
      // column before the image makes it 5. Nodes 5 and 6 lie at about 94.7 and 118.3.
      const int column = static_cast<int>((int64_t{warp->invSpacing().x} * x) >> 20) + 1;
      const int row = static_cast<int>((int64_t{warp->invSpacing().y} * y) >> 20) + 1;
      for (const Point corner : {Point{0, 0}, Point{1, 0}, Point{0, 1}, Point{1, 1}}) {
        const Point node = {column + corner.x, row + corner.y};
        // A nonzero move on either axis at one corner is enough, since the move of a pixel is
        // interpolated from its four nodes.
        if (warp->movesX().at(node.x, node.y) != 0 || warp->movesY().at(node.x, node.y) != 0) {
          return false;
        }
      }
      return true;
    };
    const bool halfDown = FamilyOf(format) == FormatFamily::kYuv420;
    int kept = 0;
    int moved = 0;
    for (int y = 0; y < picture.height; ++y) {
      for (int x = 0; x < picture.width; ++x) {
        if (!still(x, y)) {
          // A pixel in a moving cell may keep its value by chance, so it is counted and not
          // asserted.
          moved += warped.luma(x, y) != original.luma(x, y);
          continue;
        }
        ++kept;
        ASSERT_EQ(warped.luma(x, y), original.luma(x, y)) << Point{x, y};
        // Chroma is shared by a pair of pixels, and in 4:2:0 by a block of two rows. Pixel (7, 5)
        // shares with (6, 5), and in 4:2:0 also with (6, 4) and (7, 4); all must be still before
        // its chroma is compared.
        const int top = halfDown ? y & ~1 : y;
        if (!still(x & ~1, top) || !still(x | 1, top) ||
            (halfDown && (!still(x & ~1, top + 1) || !still(x | 1, top + 1)))) {
          continue;
        }
        for (const int component : {1, 2}) {
          ASSERT_EQ(warped.sample(component, x, y), original.sample(component, x, y))
              << Point{x, y};
        }
      }
    }
    // Most of the image, and among it the cells round the eyes.
    EXPECT_GT(kept, picture.width * picture.height / 2);
    // Guards against a warp that did nothing, which would pass the comparisons above.
    EXPECT_GT(moved, 1000);
  }
}

// A small move of every node samples round the pixel's own position: luma bilinear between it and
// its neighbours, chroma its own.
TEST(WarpRows, SamplesASmallMoveRoundThePixelsOwnPosition) {
  const Size size = {64, 48};
  const support::Picture picture = Texture(size.width, size.height);
  const Size nodes = {10, 8};
  // Worked out as the warp does it: 63 pixels over 7 gaps is a spacing of 2304, and 2^28 / 2304
  // gives 116508.
  const Point inverse = {
      (1 << 28) / static_cast<int32_t>(((size.width - 1) << 8) / (nodes.width - 3)),
      (1 << 28) / static_cast<int32_t>(((size.height - 1) << 8) / (nodes.height - 3))};
  // Leaves a border of 8 pixels, so the neighbours read below stay inside the picture.
  const WarpArea area = {8, 8, 48, 32};
  // Moves are in 256ths of a pixel and stay under half a pixel, which is why chroma keeps its own
  // sample.
  for (const Point move : {Point{0, 0}, Point{64, 64}, Point{-64, -64}, Point{100, -30},
                           Point{-120, 120}, Point{127, -127}}) {
    // With the same move at each node, interpolation gives that move at each pixel, so the
    // expected position is known exactly.
    std::vector<int32_t> movesX(Area(nodes), move.x);
    std::vector<int32_t> movesY(Area(nodes), move.y);
    for (const ImageFormat format : kWarpFormats) {
      SCOPED_TRACE(testing::Message() << support::FormatName(format) << " " << move);
      const Frame original(picture, format);
      Frame warped = original;
      const WarpSource source = {{movesX.data(), nodes.width, nodes.height, nodes.width},
                                 {movesY.data(), nodes.width, nodes.height, nodes.width},
                                 inverse,
                                 *original.image(),
                                 {0, 0}};
      WarpRowsFor(format)(source, *warped.image(), area);
      for (int y = area.y; y < Bottom(area); ++y) {
        for (int x = area.x; x < Right(area); ++x) {
          const double sx = x + move.x / 256.0;
          const double sy = y + move.y / 256.0;
          // A move of -64 puts x = 10 at 9.75: x0 is 9 and fx is 0.75, so pixel 10 has the greater
          // weight.
          const int x0 = static_cast<int>(std::floor(sx));
          const int y0 = static_cast<int>(std::floor(sy));
          const double fx = sx - x0;
          const double fy = sy - y0;
          const auto at = [&](int dx, int dy) { return 1.0 * original.luma(x0 + dx, y0 + dy); };
          const double expected = (1 - fx) * ((1 - fy) * at(0, 0) + fy * at(0, 1)) +
                                  fx * ((1 - fy) * at(1, 0) + fy * at(1, 1));
          // Each step rounds down.
          const int luma = warped.luma(x, y);
          // Two steps that round down lose less than one each: for 100.6 both 99 and 100 pass. The
          // tiny allowance covers the error of the doubles.
          ASSERT_TRUE(luma <= expected + 1e-9 && luma > expected - 2)
              << Point{x, y} << ": " << luma << " for " << expected;
          for (const int component : {1, 2}) {
            ASSERT_EQ(warped.sample(component, x, y), original.sample(component, x, y))
                << Point{x, y};
          }
        }
      }
      // This compares the whole frame, so it also covers the pixels outside the area.
      if (move == Point{0, 0}) {
        EXPECT_TRUE(warped == original);
      }
    }
  }
}

// The whole warp at once, from an untouched copy of the image, face after face.
Frame WarpedInOneWindow(const Frame& original, const std::vector<SceneFace>& faces) {
  Frame result = original;
  support::TestHeap heap;
  WarpScene scene(heap, result, faces, 255);
  HeapPtr<MeshWarp> warp = WarpFor(scene);
  // Apply writes to the image it is given, not to the scene's, so `result` is still untouched when
  // the loop starts.
  Frame unused = original;
  EXPECT_EQ(warp->Apply(scene.beautifier, *unused.image()), Status::kOk);  // Builds the nodes.
  for (const FaceEntry& entry : scene.entries) {
    const std::optional<Rect> region =
        warp->FaceRegion(scene.beautifier, entry, SizeOf(*result.image()));
    if (!region) continue;
    // A fresh copy for each face: a later face reads what the earlier ones wrote, but no face
    // reads its own output.
    const Frame before = result;
    const WarpSource source = {
        warp->movesX(), warp->movesY(), warp->invSpacing(), *before.image(), {0, 0}};
    WarpRowsFor(original.format())(source, *result.image(), *region);
  }
  return result;
}

TEST(ThreadedWarp, LeavesNoSeamBetweenBandsOnTwelveMegapixels) {
  // Slow builds use 3 megapixels instead of 12.
  const Size size = kSlowBuild ? Size{2000, 1500} : Size{4000, 3000};
  const support::Picture picture = Texture(size.width, size.height);
  const int d = size.height / 6;
  const std::vector<SceneFace> faces = {{{size.width / 4, size.height / 2}, d},
                                        {{3 * size.width / 4, size.height / 2}, d, 80}};
  for (const ImageFormat format : {FORMAT_YUYV, FORMAT_NV12}) {
    SCOPED_TRACE(support::FormatName(format));
    const Frame original(picture, format);
    const Warped warped = Warp(original, faces);
    ASSERT_EQ(warped.status, Status::kOk);
    EXPECT_TRUE(warped.frame == WarpedInOneWindow(original, faces));
    // A second threaded run must match too, so the bytes may not depend on how the threads
    // happened to be scheduled.
    EXPECT_TRUE(warped.frame == Warp(original, faces).frame);
  }
}

TEST(ThreadedWarp, BuildsItsNodesOnceAndTakesOnlyItsFormats) {
  support::TestHeap heap;
  Frame frame(Texture(640, 480), FORMAT_YUV444P);
  WarpScene scene(heap, frame, kTwoFaces, 255);
  HeapPtr<MeshWarp> warp = WarpFor(scene);
  const Frame before = frame;
  // The format is checked against the image passed in, and a refusal leaves it unchanged.
  EXPECT_EQ(warp->Apply(scene.beautifier, *frame.image()), Status::kBadArgument);
  EXPECT_TRUE(frame == before);

  Frame yuyv(Texture(640, 480));
  // The same warp serves another image of the same size, although the scene was made for the first
  // one.
  ASSERT_EQ(warp->Apply(scene.beautifier, *yuyv.image()), Status::kOk);
  ASSERT_EQ(warp->Apply(scene.beautifier, *yuyv.image()), Status::kOk);
  // The refused call and two full ones share a single build, since no item changed between them.
  EXPECT_EQ(warp->builds(), 1);
}

TEST(ThreadedWarp, ReportsEachShortageOfMemory) {
  const Frame original(Texture(640, 480), FORMAT_NV12);
  ExpectSurvivesEachFailedAllocation([&](Heap& heap) {
    Frame frame = original;
    WarpScene scene(DefaultHeap(), frame, kTwoFaces, 255);
    // Switched after the scene is built, so that the refusals fall on creating and applying the
    // warp.
    scene.beautifier.heap = &heap;
    HeapPtr<MeshWarp> warp;
    MIREL_TRY(MeshWarp::Create(heap, {640, 480}, {30, 23}, NodeInterpolation::kBilinear, warp));
    return warp->Apply(scene.beautifier, *frame.image());
  });
}

}  // namespace
}  // namespace mirel::test
