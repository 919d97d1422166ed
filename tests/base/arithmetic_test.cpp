#include <cmath>

#include "base/fine_angle.h"
#include "base/fixed_point.h"
#include "base/geometry.h"
#include "base/heap.h"
#include "base/trig.h"
#include "tests/testing.h"

namespace mirel {
namespace {

TEST(IntegerSqrt, IsExactOnBothSidesOfEverySquare) {
  for (uint32_t root = 1; root <= 65535; ++root) {
    ASSERT_EQ(IntegerSqrt(root * root - 1), root - 1);
    ASSERT_EQ(IntegerSqrt(root * root), root);
    ASSERT_EQ(IntegerSqrt(root * root + root), root);
  }
  EXPECT_EQ(IntegerSqrt(UINT32_MAX), 65535u);
  EXPECT_EQ(IntegerSqrt64(uint64_t{1} << 32), 65536u);
  EXPECT_EQ(IntegerSqrt64(UINT64_MAX), UINT32_MAX);
}

TEST(FixedPoint, RoundsHalvesAwayFromZeroAndSaturates) {
  EXPECT_EQ(ScaleRectQ10({1, -1, 3, 2}, {512, 1536}), (Rect{1, -2, 2, 3}));
  EXPECT_EQ(ScaleQ10(-511, 1), 0);
  EXPECT_EQ(ScaleQ10(INT32_MIN, 4096), INT32_MIN);
}

TEST(FixedPoint, PowersOfTwo) {
  for (const auto& [value, nearest] : {std::pair{0, 1}, {3, 2}, {5, 4}, {6, 4}, {7, 8}}) {
    EXPECT_EQ(NearestPowerOfTwo(value), nearest) << value;
  }
  EXPECT_EQ(FloorLog2(0), -1);
  EXPECT_EQ(FloorLog2(0x1ffff), 16);
}

TEST(Trig, TableAgreesWithDoublePrecision) {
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
  EXPECT_EQ(RotatePoint(kPoint, kCentre, 3), (Point{150, 61}));
  EXPECT_EQ(RotatePoint(kPoint, kCentre, -3), (Point{150, 79}));
  EXPECT_EQ(RotatePoint(kPoint, kCentre, INT32_MIN), RotatePoint(kPoint, kCentre, -128));
}

TEST(Trig, ArcSinTakesTheNearestDegree) {
  for (const auto& [sine, degree] :
       {std::pair{-5, 0}, {571, 0}, {572, 1}, {32768, 30}, {70000, 90}}) {
    EXPECT_EQ(ArcSinDegrees(sine), degree) << sine;
  }
}

TEST(Geometry, ClippingMovesTheCornerWhereIntersectingCuts) {
  EXPECT_EQ(ClipRectToImage({-5, 25, 30, 30}, {20, 20}), (Rect{0, 19, 20, 1}));
  EXPECT_EQ(Intersect({-5, 15, 10, 30}, {0, 0, 20, 20}), (Rect{0, 15, 5, 5}));
  EXPECT_EQ(Intersect({INT32_MAX, 0, INT32_MAX, 5}, {0, 0, 20, 20}), Rect{});
  EXPECT_TRUE(IsRectInside({5, 5, 15, 15}, {20, 20}));
  EXPECT_FALSE(IsRectInside({5, 5, INT32_MAX, 15}, {20, 20}));
}

TEST(Heap, RefusesSizesThatWouldWrap) {
  EXPECT_EQ(HeapAlloc(DefaultHeap(), 0), nullptr);
  EXPECT_EQ(HeapAlloc(DefaultHeap(), UINT32_MAX - 3), nullptr);

  support::TestHeap heap;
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
    ASSERT_NEAR(FixedAtan2(FixedCosine(angle), FixedSine(angle)), angle, kFineDegree / 5);
  }
  EXPECT_EQ(FixedAtan2(0, 0), 0);
  EXPECT_NEAR(FixedAtan2(INT32_MIN, INT32_MIN), 225 * kFineDegree, kFineDegree / 5);
}

}  // namespace
}  // namespace mirel
