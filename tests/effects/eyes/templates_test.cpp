// The built-in make-up templates are what the effects take them for.
#include <algorithm>
#include <ostream>

#include "image/resource_table.h"
#include "tests/effects/photographed_face.h"
#include "tests/testing.h"

namespace mirel {
namespace {

// All four edges included.
struct Edges {
  int left;
  int top;
  int right;
  int bottom;

  friend bool operator==(const Edges&, const Edges&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Edges& e) {
    return out << e.left << ',' << e.top << " to " << e.right << ',' << e.bottom;
  }
};

struct Expected {
  Size size;
  bool hasImage;
  Edges extent;  // Of the mask's weights.
  int peak;
};

constexpr Size kShadow = {150, 102};
constexpr Size kLine = {415, 310};

// clang-format off
constexpr Expected kTemplates[kTemplateCount] = {
    {kShadow, false, {14, 17, 70, 77}, 217},   {kShadow, false, {51, 15, 140, 72}, 183},
    {kShadow, false, {31, 40, 134, 83}, 255},  {kShadow, false, {80, 15, 143, 84}, 128},
    {kShadow, false, {19, 16, 97, 75}, 142},   {kShadow, false, {17, 31, 105, 92}, 183},
    {kShadow, false, {75, 21, 138, 79}, 154},  {kShadow, false, {21, 21, 86, 74}, 211},
    {kShadow, false, {17, 31, 133, 92}, 255},  {kShadow, false, {95, 24, 140, 71}, 120},
    {kShadow, false, {29, 15, 112, 67}, 220},  {kShadow, false, {27, 32, 135, 84}, 209},
    {{81, 50}, true, {0, 0, 80, 49}, 246},     {{180, 130}, true, {29, 4, 150, 125}, 194},
    {{206, 100}, true, {27, 1, 180, 98}, 210}, {{66, 97}, true, {0, 0, 65, 96}, 255},
    {{137, 129}, true, {0, 0, 136, 128}, 140}, {{150, 100}, false, {0, 0, 149, 98}, 255},
    {kLine, false, {10, 79, 409, 294}, 255},   {kLine, false, {27, 123, 409, 289}, 255},
    {kLine, false, {58, 125, 409, 289}, 255},  {kLine, false, {57, 130, 348, 224}, 253},
    {kLine, false, {27, 128, 353, 225}, 255},  {kLine, false, {65, 121, 350, 232}, 255},
    {kLine, false, {4, 42, 313, 196}, 255},    {kLine, false, {15, 36, 414, 285}, 255},
    {kLine, false, {0, 33, 320, 196}, 255},    {kLine, false, {0, 41, 354, 207}, 255},
    {kLine, false, {0, 56, 335, 197}, 255},    {kLine, false, {12, 61, 348, 194}, 255},
    {kLine, false, {33, 190, 318, 260}, 255},  {kLine, false, {49, 188, 276, 246}, 255},
    {kLine, false, {42, 192, 272, 243}, 255},  {kLine, false, {56, 188, 279, 263}, 255},
    {kLine, false, {51, 191, 257, 266}, 255},  {kLine, false, {16, 185, 326, 274}, 255},
};
// clang-format on

// The box round the weights of at least `floor`, and the largest weight.
struct Weights {
  Edges extent;
  int peak;
};

Weights WeightsOf(ConstGrayView mask, int floor) {
  Edges extent = {mask.width, mask.height, -1, -1};
  int peak = 0;
  for (int y = 0; y < mask.height; ++y) {
    for (int x = 0; x < mask.width; ++x) {
      if (mask.at(x, y) < floor) continue;
      peak = std::max<int>(peak, mask.at(x, y));
      extent = {std::min(extent.left, x), std::min(extent.top, y), std::max(extent.right, x),
                std::max(extent.bottom, y)};
    }
  }
  return {extent, peak};
}

TEST(Templates, HaveTheSizesPlanesExtentsAndPeaksOfTheirFamilies) {
  for (int index = 0; index < kTemplateCount; ++index) {
    SCOPED_TRACE(testing::Message() << "template " << index);
    const Expected& expected = kTemplates[index];
    DecodedTemplate decoded;
    ASSERT_EQ(DecodeResource(DefaultHeap(), kResourceTable[index], decoded), Status::kOk);
    EXPECT_EQ(decoded.mask.size(), expected.size);
    EXPECT_EQ(static_cast<bool>(decoded.image.data), expected.hasImage);

    const Weights weights = WeightsOf(decoded.mask, 1);
    EXPECT_EQ(weights.extent, expected.extent);
    EXPECT_EQ(weights.peak, expected.peak);
  }
}

// Eye circles relies on a soft bowl that is full under the eye.
TEST(Templates, GiveEyeCirclesABowl) {
  DecodedTemplate bowl;
  ASSERT_EQ(DecodeResource(DefaultHeap(), kResourceTable[kEyeCirclesTemplate], bowl), Status::kOk);
  const ConstGrayView mask = bowl.mask;
  const auto expectNear = [](const Edges& extent, const Edges& expected) {
    EXPECT_NEAR(extent.left, expected.left, 2);
    EXPECT_NEAR(extent.top, expected.top, 2);
    EXPECT_NEAR(extent.right, expected.right, 2);
    EXPECT_NEAR(extent.bottom, expected.bottom, 2);
  };
  expectNear(WeightsOf(mask, 255).extent, {42, 36, 105, 61});
  expectNear(WeightsOf(mask, 128).extent, {19, 17, 128, 80});
  // Down the middle it rises from the top edge and falls to the bottom one.
  constexpr int kRising[] = {2, 20, 48, 85, 132, 181, 219, 242, 252};
  constexpr int kFalling[] = {253, 245, 225, 187, 137, 87, 48, 21, 4};
  for (int i = 0; i < 9; ++i) {
    EXPECT_NEAR(mask.at(74, 4 + 4 * i), kRising[i], 4) << "row " << 4 + 4 * i;
    EXPECT_NEAR(mask.at(74, 64 + 4 * i), kFalling[i], 4) << "row " << 64 + 4 * i;
  }
}

// Nothing of the eyeshadows, liners and lashes falls between the lids that they are placed on.
TEST(Templates, LeaveTheEyeOpen) {
  using support::Vec2;
  // The first eye's landmarks on each family, clockwise from the inner corner.
  const std::vector<Vec2> shadowEye = {{131, 68}, {104, 76}, {77, 80},
                                       {52, 67},  {71, 51},  {108, 49}};
  const std::vector<Vec2> lineEye = {{414, 215}, {289, 215}, {165, 213},
                                     {71, 192},  {161, 149}, {300, 151}};
  for (int index = 0; index < kTemplateCount; ++index) {
    if (index >= kFirstCatchlightTemplate && index < kFirstEyelinerTemplate) continue;
    SCOPED_TRACE(testing::Message() << "template " << index);
    DecodedTemplate decoded;
    ASSERT_EQ(DecodeResource(DefaultHeap(), kResourceTable[index], decoded), Status::kOk);
    const std::vector<Vec2>& eye = index < kFirstCatchlightTemplate ? shadowEye : lineEye;
    // Where a lid bends inside the straight lines between its landmarks, a pixel may be painted.
    const std::vector<Point> opening = test::PixelsInside(eye, decoded.mask.bounds());
    const auto painted =
        std::ranges::count_if(opening, [&](Point at) { return decoded.mask.at(at.x, at.y) != 0; });
    EXPECT_LE(painted, std::ssize(opening) / 500);
  }
}

}  // namespace
}  // namespace mirel
