/*
 * Checks integer arithmetic mostly at the inputs where rounding, sign or the limits of 32 bits
 * decide the result. Expected values are worked by hand or recomputed in double precision, so that
 * no table or formula is checked against itself. Q10 factors take 1024 as one, while the sines and
 * cosines take 65536. The tests share no state, so their order doesn't matter.
 */
#include <cmath>
#include <vector>

#include "base/fine_angle.h"
#include "base/fixed_point.h"
#include "base/geometry.h"
#include "base/heap.h"
#include "base/spline.h"
#include "base/trig.h"
#include "tests/testing.h"

namespace mirel {
namespace {

TEST(IntegerSqrt, IsExactOnBothSidesOfEverySquare) {
  for (uint32_t root = 1; root <= 65535; ++root) {
    ASSERT_EQ(IntegerSqrt(root * root - 1), root - 1);
    ASSERT_EQ(IntegerSqrt(root * root), root);
    // Still below the next square, (root + 1)². At 65535 the sum is 4294901760, which fits in 32
    // bits, so the loop needs no wider type.
    ASSERT_EQ(IntegerSqrt(root * root + root), root);
  }
  EXPECT_EQ(IntegerSqrt(UINT32_MAX), 65535u);
  EXPECT_EQ(IntegerSqrt64(uint64_t{1} << 32), 65536u);
  EXPECT_EQ(IntegerSqrt64(UINT64_MAX), UINT32_MAX);
}

TEST(FixedPoint, RoundsHalvesAwayFromZeroAndSaturates) {
  // 1 * 512 / 1024 is 0.5 and becomes 1, -1 * 1.5 becomes -2, and 3 * 0.5 becomes 2.
  EXPECT_EQ(ScaleRectQ10({1, -1, 3, 2}, {512, 1536}), (Rect{1, -2, 2, 3}));
  EXPECT_EQ(ScaleQ10(-511, 1), 0);
  EXPECT_EQ(ScaleQ10(INT32_MIN, 4096), INT32_MIN);
}

TEST(FixedPoint, PowersOfTwo) {
  // Ties go down: 3 is as near to 4 as to 2, and 6 as near to 8 as to 4. Zero gives the smallest
  // power, 1.
  for (const auto& [value, nearest] : {std::pair{0, 1}, {3, 2}, {5, 4}, {6, 4}, {7, 8}}) {
    EXPECT_EQ(NearestPowerOfTwo(value), nearest) << value;
  }
  EXPECT_EQ(FloorLog2(0), -1);
  EXPECT_EQ(FloorLog2(0x1ffff), 16);
}

TEST(Trig, TableAgreesWithDoublePrecision) {
  // Positive entries are rounded, but negative ones are cut toward zero: the sine of 5 degrees is
  // 5711.84 and gives 5712, that of 355 degrees gives -5711.
  const auto entry = [](double value) { return int(value * 65536 + (value >= 0 ? 0.5 : 0)); };
  for (int k = 0; k <= 72; ++k) {
    EXPECT_EQ(kTrigTable5.cosine[k], entry(std::cos(5 * k * M_PI / 180))) << 5 * k;
    EXPECT_EQ(kTrigTable5.sine[k], entry(std::sin(5 * k * M_PI / 180))) << 5 * k;
  }
}

TEST(Trig, RotatePointUndoesARollToTheNearestFiveDegrees) {
  constexpr Point kCentre = {50, 70};
  constexpr Point kPoint = {150, 70};
  EXPECT_EQ(RotatePoint(kPoint, kCentre, 90), (Point{50, -30}));
  EXPECT_EQ(RotatePoint(kPoint, kCentre, 2), kPoint);
  // 3 degrees count as 5, and 100 * sin(5°) is 8.7, so the row goes from 70 up to 61. 2 degrees
  // count as 0.
  EXPECT_EQ(RotatePoint(kPoint, kCentre, 3), (Point{150, 61}));
  EXPECT_EQ(RotatePoint(kPoint, kCentre, -3), (Point{150, 79}));
  // INT32_MIN is -128 less a whole number of turns, and has no positive counterpart in 32 bits.
  EXPECT_EQ(RotatePoint(kPoint, kCentre, INT32_MIN), RotatePoint(kPoint, kCentre, -128));
}

TEST(Trig, SineOfWholeDegreesFollowsTheQuadrants) {
  for (const auto& [degrees, sine] : {std::pair{0, 0},
                                      {30, 32768},
                                      {90, 65536},
                                      {150, 32768},
                                      {-30, -32768},
                                      {210, -32768},
                                      {-390, -32768}}) {
    EXPECT_EQ(SineDegrees(degrees), sine) << degrees;
  }
  EXPECT_EQ(CosineDegrees(0), 65536);
  EXPECT_EQ(CosineDegrees(180), -65536);
  EXPECT_EQ(CosineDegrees(270), 0);
}

TEST(Trig, ArcSinTakesTheNearestDegree) {
  // The sine of half a degree is 571.9 in 65536ths, so 571 and 572 fall on either side of it. What
  // exceeds 65536 gives 90 degrees.
  for (const auto& [sine, degree] :
       {std::pair{-5, 0}, {571, 0}, {572, 1}, {32768, 30}, {70000, 90}}) {
    EXPECT_EQ(ArcSinDegrees(sine), degree) << sine;
  }
}

TEST(Geometry, ClippingMovesTheCornerWhereIntersectingCuts) {
  // Row 25 lies below an image of 20 rows, so the corner moves to the last row, 19, and one row is
  // left. An intersection would be empty.
  EXPECT_EQ(ClipRectToImage({-5, 25, 30, 30}, {20, 20}), (Rect{0, 19, 20, 1}));
  EXPECT_EQ(Intersect({-5, 15, 10, 30}, {0, 0, 20, 20}), (Rect{0, 15, 5, 5}));
  // The right edge, INT32_MAX + INT32_MAX, doesn't fit in 32 bits.
  EXPECT_EQ(Intersect({INT32_MAX, 0, INT32_MAX, 5}, {0, 0, 20, 20}), Rect{});
  EXPECT_TRUE(IsRectInside({5, 5, 15, 15}, {20, 20}));
  EXPECT_FALSE(IsRectInside({5, 5, INT32_MAX, 15}, {20, 20}));
}

TEST(Heap, RefusesSizesThatWouldWrap) {
  EXPECT_EQ(HeapAlloc(DefaultHeap(), 0), nullptr);
  EXPECT_EQ(HeapAlloc(DefaultHeap(), UINT32_MAX - 3), nullptr);

  support::TestHeap heap;
  // 2^30 elements of 4 bytes are 2^32 bytes, which 32 bits would hold as 0. The array refuses this
  // itself, before the heap sees a request.
  EXPECT_FALSE(HeapArray<int32_t>::Allocate(heap, int64_t{1} << 30));
  EXPECT_FALSE(HeapArray<int32_t>::Allocate(heap, -1));
  EXPECT_EQ(heap.requests(), 0);
  EXPECT_TRUE(HeapArray<int32_t>::Allocate(heap, 0));
}

TEST(FineAngle, CosineIsExactAtKnownAnglesAndAtan2InvertsIt) {
  const std::pair<int, int> known[] = {{0, 65536},      {5760, 46340}, {7680, 32768}, {11520, 0},
                                       {23040, -65536}, {-11520, 0},   {46080, 65536}};
  for (const auto& [angle, cosine] : known) EXPECT_EQ(FixedCosine(angle), cosine) << angle;

  for (int angle = 0; angle < kFineTurn; angle += 7) {
    // The cosine comes first, unlike the order of std::atan2.
    ASSERT_NEAR(FixedAtan2(FixedCosine(angle), FixedSine(angle)), angle, kFineDegree / 5);
  }
  EXPECT_EQ(FixedAtan2(0, 0), 0);
  EXPECT_NEAR(FixedAtan2(INT32_MIN, INT32_MIN), 225 * kFineDegree, kFineDegree / 5);
}

TEST(TrigTable5Percent, HoldsRoundedHundredths) {
  for (int k = 0; k <= 72; ++k) {
    const double radians = 5 * k * std::numbers::pi / 180;
    // Negative entries are rounded to the nearest here: -8.7 gives -9.
    EXPECT_EQ(kTrigTable5Percent.cosine[k], std::lround(100 * std::cos(radians))) << k;
    EXPECT_EQ(kTrigTable5Percent.sine[k], std::lround(100 * std::sin(radians))) << k;
  }
}

TEST(Curve, SeparatesAndSortsItsKnots) {
  const Point points[] = {{1, 100}, {2, 101}, {3, 100}, {4, 50}, {5, 100}};
  // By row, y is the abscissa. Knots are separated in the order given and sorted afterwards: the
  // third point finds 100 and 101 taken and moves to 102, the fifth moves on to 103.
  const Curve curve = SetupLipCurves(points, CurveAxis::kByRow);
  std::vector<Point> knots;
  for (int i = 0; i < curve.count; ++i) {
    knots.push_back({curve.knots[i].abscissa, curve.knots[i].ordinate});
  }
  EXPECT_EQ(knots, (std::vector<Point>{{50, 4}, {100, 1}, {101, 2}, {102, 3}, {103, 5}}));
}

TEST(Curve, InterpolatesAndExtrapolatesWithLimitedBends) {
  struct Case {
    std::vector<Point> points;
    std::vector<int> bends;
    std::vector<int> rows;  // At columns 60, 100, ..., 380.
  };
  const Case kCases[] = {
      {{{100, 300}, {140, 270}, {185, 252}, {210, 259}, {236, 251}, {280, 272}, {325, 305}},
       {0, 584, 2045, -3061, 2746, 243, -3325},
       {330, 300, 270, 252, 256, 257, 292, 299, 195}},
      {{{100, 300}, {104, 340}, {109, 250}, {200, 260}, {325, 400}},
       {0, -7208, 7209, -7208, 3704},
       {190, 300, 243, 272, 330, 381, 384, 425, 587}},
      {{{100, 300}, {325, 180}}, {0, 465}, {331, 300, 269, 239, 214, 194, 183, 180, 191}},
  };
  for (const Case& lip : kCases) {
    // The first bend is 0 but the last is not, so even two points make a curve: the third case
    // gives 214 at column 220, where a straight line would give 236. Columns 60, 340 and 380 lie
    // outside the knots.
    const Curve curve = FitCurve(lip.points, CurveAxis::kByColumn);
    std::vector<int> bends, rows;
    for (int i = 0; i < curve.count; ++i) bends.push_back(curve.knots[i].secondDerivative);
    for (int x = 60; x <= 380; x += 40) rows.push_back(SampleCurve(curve, x));
    EXPECT_EQ(bends, lip.bends);
    EXPECT_EQ(rows, lip.rows);
    for (const Point point : lip.points) EXPECT_EQ(SampleCurve(curve, point.x), point.y);
  }
}

TEST(Curve, StaysBoundedForWildPoints) {
  constexpr int kWild[] = {INT32_MIN, -1, 0, 130, INT32_MAX};
  for (const int a : kWild) {
    for (const int b : kWild) {
      // With a equal to b all four points share one column, at worst INT32_MAX, which leaves no
      // room above it to separate them.
      const Point points[] = {{a, INT32_MAX}, {b, INT32_MIN}, {a, b}, {b, a}};
      const Curve curve = FitCurve(points, CurveAxis::kByColumn);
      for (const int x : kWild) EXPECT_LE(std::abs(SampleCurve(curve, x)), 1 << 24);
    }
  }
}

}  // namespace
}  // namespace mirel
