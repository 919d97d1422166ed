// Face slimming on photographs, through ZelProcess, and its results.
#include "meshwarp/face_slimming.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "support/portrait.h"
#include "tests/meshwarp/warp_scene.h"
#include "tests/testing.h"

namespace mirel::test {
namespace {

using support::Frame;
using support::LabelledFace;
using support::LabelledPicture;
using support::Portrait;
using support::Vec2;

// Runs face slimming on labelled close-ups and on hand-made scenes, then measures what moved.
// CloseUp and SideBySide cut test pictures out of studio photographs and carry the labels along,
// and ExpectSlimsEveryFace slims copies of one picture at several levels. MovementOf finds how far
// the jaw and the eyes shifted along the eye line, while WarpBoxes bounds where pixels may change.
// Processing works in place, so results are compared with an untouched original. The remaining
// tests refuse single allocations or take away something that slimming needs, and check the status
// and the frame.
constexpr double kCloseUpScale = 0.6;
constexpr double kCellSides = 2.2;  // Room round a face, in face sides: its warp stays inside.

// The face alone, turned clockwise, in a square cell.
LabelledPicture CloseUp(const LabelledPicture& photograph, double degrees) {
  // Uses the first labelled face, so the photograph must have at least one.
  const LabelledFace& face = photograph.faces[0];
  // The cell shrinks with the picture: a face side of 500 gives 2.2 * 500 * 0.6 = 660 pixels.
  const int side = static_cast<int>(kCellSides * face.side * kCloseUpScale);
  // Takes the face's centre to the middle of the cell. The picture and the labels go through the
  // same map, which keeps them aligned.
  const support::Similarity map = {face.centre, {side / 2.0, side / 2.0}, kCloseUpScale, degrees};
  return {support::Warp(photograph.picture, map, side, side), {face.Transformed(map)}};
}

// Two close-ups side by side.
LabelledPicture SideBySide(const LabelledPicture& left, const LabelledPicture& right) {
  // The left picture is pasted at the origin, so its labels are copied as they are.
  LabelledPicture both = {support::Picture(left.picture.width + right.picture.width,
                                           std::max(left.picture.height, right.picture.height)),
                          left.faces};
  support::Paste(left.picture, {0, 0}, both.picture);
  support::Paste(right.picture, {left.picture.width, 0}, both.picture);
  const double shift = left.picture.width;
  // Scale 1 and no turn leave a pure shift: a label at x = 40 beside a left cell 660 wide ends at
  // x = 700.
  both.faces.push_back(right.faces[0].Transformed({{0, 0}, {shift, 0}, 1, 0}));
  return both;
}

// A unit vector from the left eye to the right one, so that shifts along it are in pixels however
// the head is turned. The eyes must not coincide, because their distance divides.
Vec2 Across(const LabelledFace& face) {
  const Vec2 across = face.rightEye - face.leftEye;
  return across * (1 / Length(across));
}

// How far, along `direction`, the picture round `at` has moved from `before` to `after`: the whole
// shift that best matches a patch of `after` with `before`.
int ShiftAlong(const Frame& before, const Frame& after, Vec2 at, Vec2 direction, int half,
               int reach) {
  int best = 0;
  double bestCost = std::numeric_limits<double>::max();
  for (int shift = -reach; shift <= reach; ++shift) {
    double cost = 0;
    for (int dy = -half; dy <= half; ++dy) {
      for (int dx = -half; dx <= half; ++dx) {
        const Point here = support::Round(at + Vec2{1.0 * dx, 1.0 * dy});
        // Content that moved by `shift` stood that much further back in `before`, so a positive
        // result means a move along `direction`.
        const Point there = support::Round(at + Vec2{1.0 * dx, 1.0 * dy} - direction * shift);
        // A patch that reaches past the border repeats the edge pixels instead of reading outside
        // the frame.
        const auto lumaAt = [](const Frame& frame, Point p) {
          return frame.luma(std::clamp(p.x, 0, frame.width() - 1),
                            std::clamp(p.y, 0, frame.height() - 1));
        };
        cost += std::abs(lumaAt(after, here) - lumaAt(before, there));
      }
    }
    // Among equal costs the smallest shift wins. On a flat patch with a reach of 3, the best goes
    // from -3 up to 0 and stays there, so no movement is reported where none can be seen.
    if (cost < bestCost - 1e-9 || (cost < bestCost + 1e-9 && std::abs(shift) < std::abs(best))) {
      best = shift;
      bestCost = cost;
    }
  }
  return best;
}

// On the jaw about halfway between the eyes and the chin, on the picture's left and right.
constexpr int kLeftJaw = 57;
constexpr int kRightJaw = 51;

// Signed pixels along the eye line, so slimming shows as a positive left jaw and a negative right
// jaw.
struct Movement {
  int leftJaw;  // Along the line from the left eye to the right one.
  int rightJaw;
  int leftEye;
  int rightEye;
};

// The patch and the search scale with the face: an eye distance of 100 compares patches of 25 by
// 25 pixels at shifts from -30 to 30. A larger move would be reported as some shift within that
// reach.
Movement MovementOf(const LabelledFace& face, const Frame& before, const Frame& after) {
  const Vec2 across = Across(face);
  const int half = static_cast<int>(0.12 * face.EyeDistance());
  const int reach = static_cast<int>(0.3 * face.EyeDistance());
  const auto shift = [&](Vec2 at) { return ShiftAlong(before, after, at, across, half, reach); };
  return {shift(face.points[kLeftJaw]), shift(face.points[kRightJaw]), shift(face.leftEye),
          shift(face.rightEye)};
}

// Round the labelled points of the brows and the eyes.
Rect BrowsAndEyes(const LabelledFace& face) {
  constexpr int kLastEyePoint = 23;
  Vec2 low = face.points[0];
  Vec2 high = low;
  for (int i = 1; i <= kLastEyePoint; ++i) {
    low = {std::min(low.x, face.points[i].x), std::min(low.y, face.points[i].y)};
    high = {std::max(high.x, face.points[i].x), std::max(high.y, face.points[i].y)};
  }
  const Point first = support::Round(low);
  const Point last = support::Round(high);
  // The right and bottom edges are exclusive, hence the added one: points from x = 10 to x = 20
  // give a width of 11.
  return RectFromEdges(first.x, first.y, last.x + 1, last.y + 1);
}

// The slimming boxes that analysis measured, each grown by the widest cell of the warp's nodes.
std::vector<Rect> WarpBoxes(const Portrait& portrait) {
  const Frame& frame = portrait.original();
  // For a frame 660 pixels wide and high this is 660 / 17 + 2 = 40 pixels on each side of a box.
  const int cell = std::max(frame.width(), frame.height()) / 17 + 2;
  std::vector<Rect> boxes;
  for (const FaceCacheRecord& record : portrait.beautifier().faceRecords) {
    // A failed expectation does not stop the loop, so an invalid record is reported and its
    // corners still go into the boxes.
    EXPECT_TRUE(record.slimmingValid) << "face " << record.faceId;
    const Rect box = BoundingBox(record.slimCorners);
    boxes.push_back({box.x - cell, box.y - cell, box.width + 2 * cell, box.height + 2 * cell});
  }
  return boxes;
}

// The changed region is a single rectangle over all the faces, so it is held against the rectangle
// that covers all the boxes. There must be at least one box.
bool IsInsideOne(const Rect& changed, const std::vector<Rect>& boxes) {
  Rect all = boxes.front();
  for (const Rect& box : boxes) all = Union(all, box);
  return Intersect(changed, all) == changed;
}

// Returns void because the ASSERT macros leave the function with a plain return. A failure ends
// this picture and format, and the caller goes on to the next.
void ExpectSlimsEveryFace(const LabelledPicture& source, ImageFormat format) {
  const Portrait portrait(source, format, Portrait::Faces::kLabelled, DefaultHeap(), 6);
  const Frame& before = portrait.original();
  // Each level starts from its own copy, as a second run on the same frame would slim it twice.
  Frame weak = before;
  Frame strong = before;
  ASSERT_EQ(portrait.Process(weak, support::ConfigurationWith(FEATURE_FACE_SLIMMING, 100)),
            Status::kOk);
  ASSERT_EQ(portrait.Process(strong, support::ConfigurationWith(FEATURE_FACE_SLIMMING, 255)),
            Status::kOk);
  EXPECT_TRUE(strong.IsPaddingIntact());

  for (const LabelledFace& face : source.faces) {
    const Movement little = MovementOf(face, before, weak);
    const Movement much = MovementOf(face, before, strong);
    // Inward on both sides.
    EXPECT_GE(little.leftJaw, 1);
    EXPECT_LE(little.rightJaw, -1);
    // The level must matter: full strength has to move both jaws strictly further than level 100
    // did.
    EXPECT_GT(much.leftJaw, little.leftJaw);
    EXPECT_LT(much.rightJaw, little.rightJaw);
    for (const int eye : {much.leftEye, much.rightEye}) EXPECT_LE(std::abs(eye), 1);
  }
  // At the level that adults are given, the brows and the eyes down to the line through their
  // middles keep their bytes.
  Frame usual = before;
  ASSERT_EQ(portrait.Process(usual, support::ConfigurationWith(FEATURE_FACE_SLIMMING, 25)),
            Status::kOk);
  // Without this, a run that did nothing would pass the comparison of bytes below.
  EXPECT_FALSE(usual == before);
  for (const LabelledFace& face : source.faces) {
    const Rect browsAndEyes = BrowsAndEyes(face);
    const Vec2 across = Across(face);
    int kept = 0;
    for (int y = browsAndEyes.y; y < Bottom(browsAndEyes); ++y) {
      for (int x = browsAndEyes.x; x < Right(browsAndEyes); ++x) {
        const Vec2 offset = Vec2{1.0 * x, 1.0 * y} - face.leftEye;
        // The cross product gives the side of the eye line, also for a turned head. Upright,
        // `across` is (1, 0): an offset of (5, -3) gives -3 and is compared, while (5, 4) gives 4
        // and is skipped.
        if (across.x * offset.y - across.y * offset.x > 0) continue;  // Below the eye line.
        ASSERT_EQ(usual.luma(x, y), before.luma(x, y)) << Point{x, y};
        ++kept;
      }
    }
    // More than a third of the box must have been compared, or the loop proved little.
    EXPECT_GT(kept, Area(browsAndEyes) / 3);
  }

  const Rect changed = support::ChangedRegion(before, strong);
  EXPECT_TRUE(IsInsideOne(changed, WarpBoxes(portrait))) << changed;

  // The portrait has been used at three levels by now; the same request must still give the same
  // bytes, so no run may leave a trace in it.
  Frame again = before;
  ASSERT_EQ(portrait.Process(again, support::ConfigurationWith(FEATURE_FACE_SLIMMING, 255)),
            Status::kOk);
  EXPECT_TRUE(again == strong);
}

TEST(FaceSlimmingOnPhotographs, PullsInTheJawAndLeavesTheEyesInEveryFormatAndTurn) {
  REQUIRE_PHOTOGRAPHS();
  const LabelledPicture first = support::LoadStudio("030-smiling");
  const LabelledPicture second = support::LoadStudio("008-neutral");
  const struct {
    const char* name;
    LabelledPicture picture;
  } scenes[] = {
      {"upright", CloseUp(first, 0)},
      {"turned clockwise", CloseUp(second, 30)},
      {"on its side", CloseUp(first, -90)},
      {"two faces", SideBySide(CloseUp(second, -15), CloseUp(first, 10))},
  };
  int turn = 0;
  for (const auto& [name, picture] : scenes) {
    for (const ImageFormat format : support::kBeautifierFormats) {
      // The warp refuses FORMAT_YUV444P, which has its own test below. Slow builds run
      // combinations 0, 6, 12 and so on; `turn` counts across scenes, so the formats tried can
      // differ from scene to scene.
      if (format == FORMAT_YUV444P || (kSlowBuild && turn++ % 6 != 0)) continue;
      SCOPED_TRACE(testing::Message() << name << ", " << support::FormatName(format));
      ExpectSlimsEveryFace(picture, format);
    }
  }
}

TEST(FaceSlimmingOnPhotographs, LeavesFormatsThatTheWarpDoesNotTake) {
  REQUIRE_PHOTOGRAPHS();
  const Portrait portrait(CloseUp(support::LoadStudio("030-smiling"), 0), FORMAT_YUV444P);
  Frame frame = portrait.original();
  // The refusal shows in the status, not as a failure of the whole call, and the pixels stay as
  // they were.
  EXPECT_EQ(portrait.Process(frame, support::ConfigurationWith(FEATURE_FACE_SLIMMING, 255)),
            Status::kPartlyApplied);
  EXPECT_TRUE(frame == portrait.original());
}

// Some steps before slimming do without what they cannot get; slimming itself never calls a
// shortage "nothing to apply", and leaves nothing behind.
TEST(FaceSlimmingOnPhotographs, ReportsEachShortageOfMemory) {
  REQUIRE_PHOTOGRAPHS();
  support::TestHeap heap;
  const Portrait portrait(CloseUp(support::LoadStudio("030-smiling"), 20), FORMAT_NV12,
                          Portrait::Faces::kLabelled, heap);
  const EngineConfiguration configuration = support::ConfigurationWith(FEATURE_FACE_SLIMMING, 200);
  Frame slimmed = portrait.original();
  ASSERT_EQ(portrait.Process(slimmed, configuration), Status::kOk);
  // Counted after one full run, so that blocks the portrait keeps belong to the baseline and a
  // leak shows as a difference.
  const size_t held = heap.liveBlocks();
  int shortages = 0;
  for (int n = 0;; ++n) {
    Frame frame = portrait.original();
    const int refusals = heap.refusals();
    // Armed after the frame is copied and disarmed before the checks, so the refusal falls within
    // Process. `n` counts from here, starting at 0.
    heap.FailAt(n);
    const Status status = portrait.Process(frame, configuration);
    heap.StopFailing();
    ASSERT_EQ(heap.liveBlocks(), held) << "allocation " << n;
    // No refusal means that the run made no allocation number `n`: all the earlier ones have been
    // tried, and the loop ends.
    if (heap.refusals() == refusals) break;
    // A step that copes with a refusal must not change the result: success means the same bytes as
    // the run without shortage.
    if (status == Status::kOk) {
      ASSERT_TRUE(frame == slimmed) << "allocation " << n;
    } else {
      ASSERT_EQ(status, Status::kOutOfMemory) << "allocation " << n;
      ++shortages;
    }
  }
  // Shows that the refusals reached code that has to report them.
  EXPECT_GT(shortages, 10);
}

TEST(FaceSlimming, ReportsEachShortageOfMemory) {
  const Frame original(Texture(640, 480), FORMAT_UYVY);
  ExpectSurvivesEachFailedAllocation([&](Heap& heap) {
    Frame frame = original;
    WarpScene scene(DefaultHeap(), frame, {{{170, 200}, 70, 20}, {{470, 230}, 60, -90}}, 255);
    // The scene is built on the default heap and switched here, so that allocations made by
    // slimming itself are the ones refused.
    scene.beautifier.heap = &heap;
    return ApplyFaceSlimming(scene.beautifier);
  });
}

// By hand, on the beautifier's records: what has no outline is left alone.
TEST(FaceSlimming, HasNothingToApplyWithoutAFaceThatHasAnOutline) {
  support::TestHeap heap;
  const Frame original(Texture(400, 300));
  const std::function<void(WarpScene&)> cases[] = {
      [](WarpScene& scene) { scene.beautifier.faceEntries = {}; },
      [](WarpScene& scene) { scene.entries[0].valid = false; },
      [](WarpScene& scene) { scene.entries[0].firstEyeBox.height = 0; },
      [](WarpScene& scene) { scene.record().slimmingValid = false; },
      [](WarpScene& scene) { scene.record().slimFaceSize = {}; },
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    Frame frame = original;
    WarpScene scene(heap, frame, {{{200, 140}, 80}}, 255);
    // Each case spoils one thing in a fresh scene, so no case hides behind another.
    cases[i](scene);
    EXPECT_EQ(ApplyFaceSlimming(scene.beautifier), Status::kNotApplicable) << "case " << i;
    EXPECT_TRUE(frame == original) << "case " << i;
  }
  // The same scene left whole is slimmed, which shows that the refusals above came from the
  // spoiled parts.
  Frame frame = original;
  WarpScene scene(heap, frame, {{{200, 140}, 80}}, 255);
  EXPECT_EQ(ApplyFaceSlimming(scene.beautifier), Status::kOk);
  EXPECT_FALSE(frame == original);
}

}  // namespace
}  // namespace mirel::test
