// The tables of skin toning: within the bounds that their curves keep.
#include <cstdlib>

#include "effects/skin/toning_tables.h"
#include "tests/testing.h"

namespace mirel {
namespace {

FeatureSettings ToningSettings(int type, int level) {
  FeatureSettings settings;
  settings.skinToningType = type;
  settings.skinToningLevel = level;
  settings.foundationU = 100;
  settings.foundationV = 170;
  return settings;
}

// The mean luma and the chroma of a pale, an average and a deeply coloured face.
constexpr FaceColourModel kFaces[] = {
    {{200, 124, 134}, kDefaultFaceColourModel.minorAxes},
    kDefaultFaceColourModel,
    {{60, 100, 160}, kDefaultFaceColourModel.minorAxes},
};

TEST(ToningTables, StayWithinSeventyOfEveryValueAndGrowWithTheLevel) {
  for (int type = 1; type <= 5; ++type) {
    for (const FaceColourModel& face : kFaces) {
      YuvLuts previous;
      for (int level = 1; level <= 255; ++level) {
        const YuvLuts luts = BuildToningLuts(ToningSettings(type, level), face);
        for (int value = 0; value < 256; ++value) {
          for (const auto& [lut, before] :
               {std::pair{&luts.y, &previous.y}, std::pair{&luts.u, &previous.u},
                std::pair{&luts.v, &previous.v}}) {
            ASSERT_LE(std::abs((*lut)[value] - value), 70) << type << ", " << level;
            // A higher level moves no value back toward where it was.
            ASSERT_GE(std::abs((*lut)[value] - value), std::abs((*before)[value] - value) - 1)
                << type << ", " << level << ", " << value;
          }
        }
        previous = luts;
      }
    }
  }
}

TEST(ToningTables, FollowTheGivenEntriesOfTheirCurvesAtFullStrength) {
  const YuvLuts warm = BuildToningLuts(ToningSettings(3, 255), kDefaultFaceColourModel);
  // Steepest next to grey, as given, and through every sixteenth entry.
  const int warmU[] = {121, 123, 125, 128, 131, 133};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(warm.u[125 + i], warmU[i], 1) << 125 + i;
  const int givenY[] = {0, 15, 30, 46, 61, 77, 92, 108, 123, 139, 155, 171, 187, 204, 221, 238};
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(warm.y[16 * i], givenY[i], 1) << 16 * i;
  EXPECT_EQ(warm.y[255], 255);
  for (int value = 1; value < 256; ++value) {
    EXPECT_GE(warm.y[value], warm.y[value - 1]);
    EXPECT_GE(warm.u[value], warm.u[value - 1]);
    EXPECT_GE(warm.v[value], warm.v[value - 1]);
  }
}

TEST(ToneShiftTables, MoveTowardTheTargetByAtMostFortyTwo) {
  for (const int target : {0, 90, 128, 170, 255}) {
    for (const int strength : {0, 100, 1600, 3200, 90000}) {
      const ToneLut lut = BuildToneShiftLut(4096, static_cast<uint8_t>(target), strength);
      for (int value = 0; value < 256; ++value) {
        SCOPED_TRACE(testing::Message() << target << ", " << strength << ", " << value);
        const int shift = lut[value] - value;
        ASSERT_LE(std::abs(shift), 42);
        ASSERT_LE(std::abs(lut[value] - target), std::abs(value - target));
        if (strength == 0) {
          ASSERT_EQ(shift, 0);
        }
      }
    }
  }
  // At full gain and strength the tables are the reference curves: the lower one dips next to grey,
  // and the upper one is nearly flat before it.
  const ToneLut down = BuildToneShiftLut(4096, 0, 3200);
  const int lower[] = {96, 99, 104, 110, 111, 112, 108, 105};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(down[124 + i], lower[i]) << 124 + i;
  const ToneLut up = BuildToneShiftLut(4096, 255, 3200);
  for (int value = 116; value <= 128; ++value) {
    EXPECT_GE(up[value], 154) << value;
    EXPECT_LE(up[value], 156) << value;
  }
  EXPECT_EQ(up[144], 184);
  EXPECT_EQ(down[144], 104);
}

}  // namespace
}  // namespace mirel
