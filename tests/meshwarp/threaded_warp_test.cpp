// The warp in place, in bands of rows on worker threads.
#include <vector>

#include "meshwarp/mesh_warp.h"
#include "meshwarp/warp_rows.h"
#include "support/thread_faults.h"
#include "tests/meshwarp/warp_scene.h"
#include "tests/testing.h"

namespace mirel::test {
namespace {

using support::Frame;

constexpr ImageFormat kWarpFormats[] = {FORMAT_YUYV, FORMAT_UYVY, FORMAT_YUV422P, FORMAT_YUV420P,
                                        FORMAT_NV12};

// A warp made for the scene's image as face slimming makes it.
HeapPtr<MeshWarp> WarpFor(const WarpScene& scene, Size nodes = {30, 23}) {
  HeapPtr<MeshWarp> warp;
  EXPECT_EQ(MeshWarp::Create(*scene.beautifier.heap, scene.beautifier.imageSize(), nodes,
                             NodeInterpolation::kBilinear, warp),
            Status::kOk);
  return warp;
}

struct Warped {
  Frame frame;
  Status status;
  std::vector<Rect> regions;
};

Warped Warp(const Frame& original, const std::vector<SceneFace>& faces, int workers = 4) {
  support::TestHeap heap;
  Warped warped = {original, Status::kOk, {}};
  WarpScene scene(heap, warped.frame, faces, 255);
  HeapPtr<MeshWarp> warp = WarpFor(scene);
  warped.status = warp->Apply(scene.beautifier, *warped.frame.image(), workers);
  for (const FaceEntry& entry : scene.entries) {
    if (auto region = warp->FaceRegion(scene.beautifier, entry, SizeOf(*original.image()))) {
      warped.regions.push_back(*region);
    }
  }
  return warped;
}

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
    const Warped alone = Warp(original, kTwoFaces, 1);
    ASSERT_EQ(alone.status, Status::kOk);
    ASSERT_EQ(alone.regions.size(), 2);
    const Rect changed = support::ChangedRegion(original, alone.frame);
    EXPECT_FALSE(IsEmpty(changed));
    EXPECT_TRUE(IsInside(changed, alone.regions)) << changed;
    EXPECT_TRUE(alone.frame.IsPaddingIntact());

    for (const int workers : {2, 4})
      EXPECT_EQ(Warp(original, kTwoFaces, workers).frame, alone.frame);
    for (const int refused : {0, 3}) {
      support::ThreadFaults threads;
      threads.FailAt(refused);
      EXPECT_EQ(Warp(original, kTwoFaces).frame, alone.frame) << "thread " << refused;
      EXPECT_EQ(threads.refusals(), 1);
    }
    support::ThreadFaults threads;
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
      for (int x = 0; x < picture.width; ++x)
        differing += warped.luma(x, y) != reference.luma(x, y);
    }
    EXPECT_EQ(differing, 0) << support::FormatName(format);
  }
}

// The whole warp at once, from an untouched copy of the image, face after face.
Frame WarpedInOneWindow(const Frame& original, const std::vector<SceneFace>& faces) {
  Frame result = original;
  support::TestHeap heap;
  WarpScene scene(heap, result, faces, 255);
  HeapPtr<MeshWarp> warp = WarpFor(scene);
  Frame unused = original;
  EXPECT_EQ(warp->Apply(scene.beautifier, *unused.image()), Status::kOk);  // Builds the nodes.
  for (const FaceEntry& entry : scene.entries) {
    const std::optional<Rect> region =
        warp->FaceRegion(scene.beautifier, entry, SizeOf(*result.image()));
    if (!region) continue;
    const Frame before = result;
    const WarpSource source = {
        warp->nodesX(), warp->nodesY(), warp->invSpacing(), *before.image(), {0, 0}};
    switch (original.format()) {
      case FORMAT_YUYV:
        WarpRows<warp_layout::PackedPairs<0, 1, 3>>(source, *result.image(), *region);
        break;
      case FORMAT_NV12: WarpRows<warp_layout::SemiPlanar>(source, *result.image(), *region); break;
      default: ADD_FAILURE();
    }
  }
  return result;
}

TEST(ThreadedWarp, LeavesNoSeamBetweenBandsOnTwelveMegapixels) {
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
    EXPECT_TRUE(warped.frame == Warp(original, faces).frame);
  }
}

TEST(ThreadedWarp, BuildsItsNodesOnceAndTakesOnlyItsFormats) {
  support::TestHeap heap;
  Frame frame(Texture(640, 480), FORMAT_YUV444P);
  WarpScene scene(heap, frame, kTwoFaces, 255);
  HeapPtr<MeshWarp> warp = WarpFor(scene);
  const Frame before = frame;
  EXPECT_EQ(warp->Apply(scene.beautifier, *frame.image()), Status::kBadArgument);
  EXPECT_TRUE(frame == before);

  Frame yuyv(Texture(640, 480));
  ASSERT_EQ(warp->Apply(scene.beautifier, *yuyv.image()), Status::kOk);
  ASSERT_EQ(warp->Apply(scene.beautifier, *yuyv.image()), Status::kOk);
  EXPECT_EQ(warp->builds(), 1);
}

TEST(ThreadedWarp, ReportsEachShortageOfMemory) {
  const Frame original(Texture(640, 480), FORMAT_NV12);
  ExpectSurvivesEachFailedAllocation([&](Heap& heap) {
    Frame frame = original;
    WarpScene scene(DefaultHeap(), frame, kTwoFaces, 255);
    scene.beautifier.heap = &heap;
    HeapPtr<MeshWarp> warp;
    MIREL_TRY(MeshWarp::Create(heap, {640, 480}, {30, 23}, NodeInterpolation::kBilinear, warp));
    return warp->Apply(scene.beautifier, *frame.image());
  });
}

}  // namespace
}  // namespace mirel::test
