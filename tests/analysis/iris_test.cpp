/*
 * Checks the iris analysis from its parts up to the whole: cutting out and turning the eye patch,
 * finding rows and columns in it, fitting the circle, finding its edges and judging the pair. The
 * parts run on small planes whose answer can be worked out by hand, the whole on a DrawnFace,
 * whose irises are known in face coordinates. Results in a face record are relative to the corner
 * of the face's box, so expected points have that corner subtracted. The last tests cover the
 * catchlights.
 */
#include "analysis/iris/catchlight_spots.h"
#include "analysis/iris/eye_patch.h"
#include "analysis/iris/iris_edges.h"
#include "analysis/iris/iris_pair.h"
#include "analysis/iris/locate_iris.h"
#include "image/channel.h"
#include "tests/analysis/drawn_face.h"
#include "tests/image/planes.h"

namespace mirel::test {
namespace {

using support::Frame;

TEST(EyePatch, TurnsTheBoxAndStaysInsideTheImage) {
  Frame frame(NoisePicture({120, 110}), FORMAT_UYVY);
  const Rect box = {20, 10, 100, 100};  // In the bottom right corner.
  // The rolls lie on both sides of where the quarter turn changes: 45 still means no turn and 46 a
  // quarter, -134 the opposite quarter and -135 a half. `source` tells which pixel of the box
  // lands at x, y of the patch.
  const struct {
    int roll;
    Point (*source)(int x, int y);
  } cases[] = {
      {45,
       [](int x, int y) {
         return Point{x, y};
       }},
      {46,
       [](int x, int y) {
         return Point{100 - y, x};
       }},
      {-134,
       [](int x, int y) {
         return Point{y, 100 - x};
       }},
      {-135,
       [](int x, int y) {
         return Point{x, 100 - y};
       }},
  };
  for (const auto& test : cases) {
    GrayImage patch;
    ASSERT_EQ(ExtractEyePatch(DefaultHeap(), *frame.image(), box, QuarterTurnOf(test.roll), patch),
              Status::kOk);
    const GrayImage expected = MakePlane({100, 100}, [&](int x, int y) {
      const Point at = test.source(x, y);
      // A turned source runs from 100 down to 1, so its first step is one past the box and is held
      // at 99. As the box touches the image's corner, reading on would leave the image.
      return frame.luma(box.x + std::min(at.x, 99), box.y + std::min(at.y, 99));
    });
    EXPECT_EQ(SamplesOf(patch), SamplesOf(expected)) << test.roll;
  }
}

TEST(EyeProfiles, BreakTiesTowardTheTopLeft) {
  // On a flat plane all candidates are equal, so the results show nothing but the order of the
  // search.
  const GrayImage grey = FlatPlane({100, 100}, 90);
  const EyeRows rows = FindEyeRows(grey).value();
  EXPECT_EQ(std::pair(rows.top, rows.irisLine), std::pair(0, 40));
  const auto [left, right, leftCorner, rightCorner] = FindEyeColumns(grey).value();
  EXPECT_EQ(Samples({left, right, leftCorner, rightCorner}), Samples({10, 43, 0, 99}));

  // The same grey has no eye rows at a height of 50, and a black plane has no eye columns.
  EXPECT_FALSE(FindEyeRows(FlatPlane({100, 50}, 90)));
  EXPECT_FALSE(FindEyeColumns(FlatPlane({100, 99}, 0)));
}

TEST(EyeProfiles, FindTheWhitesAndTheValleysOutsideThem) {
  // A peak of 10 that falls to 0 within 10 columns.
  const auto bump = [](int x, int at) { return std::max(10 - std::abs(x - at), 0); };
  const GrayImage eye = MakePlane({100, 60}, [&](int x, int y) {
    if (y == 0 && x < 20) return 255;  // Enough highlights that the whites are none.
    // The whites peak at 190 and 160 and the valleys drop to 20, so no sum leaves the range of a
    // byte. The two whites differ in height, yet both must be found.
    return 100 + 9 * bump(x, 32) + 6 * bump(x, 71) - 8 * bump(x, 14) - 8 * bump(x, 89);
  });
  const auto [left, right, leftCorner, rightCorner] = FindEyeColumns(eye).value();
  EXPECT_EQ(Samples({left, right, leftCorner, rightCorner}), Samples({32, 71, 14, 89}));
}

TEST(IrisCircle, FitsPointsUnlessTheyAreInLine) {
  // All four are exactly 10 from (50, 40), by offsets such as (-8, 6) and (-6, -8), so the fit has
  // no rounding to hide behind.
  const Point round[] = {{60, 40}, {50, 50}, {42, 46}, {44, 32}};
  const Circle circle = FitCircle(round).value();
  EXPECT_EQ(circle.centre, (Point{50, 40}));
  EXPECT_EQ(circle.radius, 10);

  const Point straight[] = {{30, 1}, {31, 2}, {32, 3}, {33, 4}};
  EXPECT_FALSE(FitCircle(straight));
  // Two points do not fix a circle either.
  EXPECT_FALSE(FitCircle(std::span(round).first(2)));
}

TEST(IrisEdges, FallBackToTheCircle) {
  const GrayImage lidded = MakePlane({100, 80}, [](int, int y) { return y < 30 ? 200 : 40; });
  const IrisEdges edges = FindIrisEdges(lidded, {{50, 40}, 16}).value();
  // Row 29 is the last bright one, and an eighth of the radius is added: 31. Below it nothing
  // changes in brightness, so the bottom is the circle's own, 40 + 16 = 56.
  EXPECT_EQ(edges.top, 29 + 16 / 8);
  EXPECT_EQ(edges.bottom, 40 + 16);
  // A centre on the image's border or a radius of 0 gives no edges at all.
  EXPECT_FALSE(FindIrisEdges(lidded, {{0, 40}, 16}));
  EXPECT_FALSE(FindIrisEdges(lidded, {{50, 40}, 0}));
}

TEST(IrisPair, IsJudgedByRadiiAndSpacing) {
  const struct {
    int firstRadius, secondRadius, spacing;
    // For radii 10 and 16, with a sum of 26, the spacing must be at least 3.5 * 26 = 91 and less
    // than 7 * 26 = 182. The pair 10 and 20 is refused at 150, well within the same proportions,
    // because one radius is twice the other.
    bool accepted;
  } cases[] = {{10, 16, 90, false},  {10, 16, 91, true},   {10, 16, 181, true},
               {10, 16, 182, false}, {10, 20, 150, false}, {0, 0, 0, false}};
  for (const auto [firstRadius, secondRadius, spacing, accepted] : cases) {
    EXPECT_EQ(IsIrisPair({.irisRadius = firstRadius},
                         {.irisCenter = {spacing, 0}, .irisRadius = secondRadius}),
              accepted)
        << firstRadius << ' ' << secondRadius << ' ' << spacing;
  }
}

TEST(IrisPair, IsFoundAtEveryQuarterTurnRelativeToTheFace) {
  for (const int roll : {0, 90, -90, 180}) {
    SCOPED_TRACE(roll);
    const DrawnFace drawn = {.eyes = {300, 200}, .roll = roll};
    const BeautifierFace face = drawn.Face();
    FaceCacheRecord record;
    ASSERT_EQ(AnalyzeIrises(DefaultHeap(), *Frame(drawn.Drawn(500)).image(), face, record),
              Status::kOk);

    // The lids cut the iris along the face's vertical, which is the image's x when the face lies
    // on its side.
    const auto across = IsSideways(QuarterTurnOf(roll)) ? &Point::x : &Point::y;
    for (const auto& [iris, x] : {std::pair(record.firstIris, -0.5), {record.secondIris, 0.5}}) {
      const auto at = [&, eye = x](double y) { return drawn.At(eye, y) - Origin(face.rect); };
      EXPECT_LE(Distance(iris.irisCenter, at(0)), 2);
      EXPECT_NEAR(iris.irisRadius, 10, 1);
      // The lid is at -0.07, and an eighth of the radius 0.1 is added, as in the fallback above:
      // -0.0575, or about 6 pixels from the eye's centre.
      EXPECT_NEAR(iris.irisTopEdge, at(DrawnFace::kUpperLid + DrawnFace::kIrisRadius / 8).*across,
                  2);
      EXPECT_NEAR(iris.irisBottomEdge, at(DrawnFace::kIrisRadius).*across, 2);
    }
  }
}

TEST(LocateIris, TakesABoxOfAnyShape) {
  Frame frame(NoisePicture({200, 200}), FORMAT_YUV444P);
  for (const int roll : {0, 90, -90, 180}) {
    for (const int width : {1, 2, 3, 20, 77, 200}) {
      for (const int height : {1, 2, 7, 30, 80, 200}) {
        IrisResult iris;
        const Status status =
            LocateIris(DefaultHeap(), *frame.image(), {200 - width, 200 - height, width, height},
                       QuarterTurnOf(roll), iris);
        // Only 77x1, 200x1 and 200x2 are too flat and must fail, at every roll. For the others the
        // noise need not hold an iris, as long as the status is no error.
        EXPECT_EQ(IsError(status), 50 * height < width) << width << 'x' << height;
      }
    }
  }
}

TEST(Catchlight, MovesTheBrighterIrisToWhereItMirrorsTheOther) {
  const DrawnFace drawn;
  const Rect face = drawn.Face().rect;
  const Point first = drawn.At(-0.5, 0) - Origin(face);
  const Point second = drawn.At(0.5, 0) - Origin(face);
  FaceCacheRecord record = {.firstIris = {.irisCenter = first, .irisRadius = 9},
                            .secondIris = {.irisCenter = second + Point{3, 1}, .irisRadius = 9}};
  ASSERT_EQ(AnalyzeCatchlights(DefaultHeap(), *Frame(drawn.Drawn()).image(), face, record),
            Status::kOk);
  EXPECT_EQ(record.firstCatchlightIris.irisCenter, first);
  EXPECT_EQ(record.secondCatchlightIris.irisCenter, second);
  // A radius of 9 to either side of the centre pixel makes 2 * 9 + 1 = 19.
  EXPECT_EQ(record.secondCatchlightIris.eyeRegion, (Rect{second.x - 9, second.y - 9, 19, 19}));
}

TEST(Catchlight, SpotsAreSmallAndWhiteInLuma) {
  const struct {
    Rect spot;
    uint8_t luma;
    // The cases sit at the limits: 10 pixels pass and 12 do not, luma 241 passes and 240 does not.
    // The centre of 5 columns from 22 is 24.5, rounded up to 25.
    std::optional<Point> centre;
  } cases[] = {{{22, 13, 5, 2}, 241, Point{25, 14}},
               {{22, 13, 4, 3}, 255, std::nullopt},
               {{22, 13, 5, 2}, 240, std::nullopt}};
  for (const ImageFormat format : {FORMAT_YUYV, FORMAT_UYVY, FORMAT_NV12}) {
    for (const auto& [area, luma, centre] : cases) {
      Frame frame(support::Picture(40, 30, {255, 0, 0}), format);  // Cr is near white's luma.
      const Channel spot = LumaOf(*frame.image()).crop(area);
      // Writes through to the frame and changes luma only, so the chroma stays that of the red
      // picture.
      for (int i = 0; i < Area(area); ++i) spot.at(i % area.width, i / area.width) = luma;

      Point found{};
      EXPECT_EQ(LabelEyeBoxComponents(DefaultHeap(), *frame.image(), {20, 10, 10, 10}, found),
                centre ? Status::kOk : Status::kFailed);
      EXPECT_EQ(found, centre.value_or(Point{}));
    }
  }
}

}  // namespace
}  // namespace mirel::test
