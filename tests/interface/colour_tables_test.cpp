// The exported colour tables, and the bridge's conversions between RGBA and YUYV that use them.
#include <algorithm>
#include <random>
#include <vector>

#include "jni/bitmap_conversion.h"
#include "mirel/colour_tables.h"
#include "tests/interface/readme_snippet.h"
#include "tests/testing.h"

namespace mirel {
namespace {

// Each entry is cut by itself, before any sum is made. With the usual BT.601 luma factor, 1.164 *
// -16 is about -18.6 and gives -18, where rounding down would give -19.
TEST(ColourTables, HoldTheStudioRangeProductsCutTowardZero) {
  EXPECT_EQ(gRGB2Y_RTable[255], 65);
  EXPECT_EQ(gRGB2Y_GTable[255], 128);
  EXPECT_EQ(gRGB2Y_BTable[255], 24);
  EXPECT_EQ(gRGB2U_GTable[255], -74);
  EXPECT_EQ(gRGB2V_BTable[255], -18);
  EXPECT_EQ(gYUV2RGB_YTable[0], -18);
  EXPECT_EQ(gYUV2B_UTable[0], -258);
  EXPECT_EQ(gYUV2B_UTable[255], 256);
  EXPECT_EQ(gYUV2R_VTable[0], -204);
}

uint8_t Clamp(int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

TEST(BitmapConversion, FollowsTheTablesPairByPairAndKeepsAlpha) {
  constexpr int kPixels = 4096;
  // The fixed seed gives std::mt19937 the same sequence in each run, so the pair or pixel number
  // in a failure message can be reproduced.
  std::mt19937 random(7);
  std::vector<uint8_t> rgba(4 * kPixels);
  for (uint8_t& byte : rgba) byte = static_cast<uint8_t>(random());
  // White and black first: Y 233 and 16, U and V 128; white comes back as 252.
  std::fill_n(rgba.begin(), 8, uint8_t{255});
  // Bytes 0 to 7 are two white pixels and bytes 8 to 15 two black ones, which gives each colour a
  // YUYV group of its own.
  std::fill_n(rgba.begin() + 8, 8, uint8_t{0});

  std::vector<uint8_t> yuyv(2 * kPixels);
  // The views count bytes, not pixels: one row with 4 bytes a pixel goes in, and one with 2 bytes
  // a pixel comes out.
  ConvertRgbaToYuyv(ConstGrayView{rgba.data(), 4 * kPixels, 1, 4 * kPixels},
                    GrayView{yuyv.data(), 2 * kPixels, 1, 2 * kPixels});
  EXPECT_EQ(std::vector<uint8_t>(yuyv.begin(), yuyv.begin() + 8),
            (std::vector<uint8_t>{233, 128, 233, 128, 16, 128, 16, 128}));
  const auto u = [](const uint8_t* p) {
    return gRGB2U_RTable[p[0]] + gRGB2U_GTable[p[1]] + gRGB2U_BTable[p[2]];
  };
  const auto v = [](const uint8_t* p) {
    return gRGB2V_RTable[p[0]] + gRGB2V_GTable[p[1]] + gRGB2V_BTable[p[2]];
  };
  const auto y = [](const uint8_t* p) {
    return gRGB2Y_RTable[p[0]] + gRGB2Y_GTable[p[1]] + gRGB2Y_BTable[p[2]] + 16;
  };
  for (int pair = 0; pair < kPixels / 2; ++pair) {
    const uint8_t* left = &rgba[8 * pair];
    const uint8_t* right = left + 4;
    const uint8_t* group = &yuyv[4 * pair];
    ASSERT_EQ(group[0], y(left)) << pair;
    // Two pixels share one U. The 256 is the offset of 128 taken twice and added before the
    // halving, so terms of -3 and 0 give 253 >> 1 = 126.
    ASSERT_EQ(group[1], (u(left) + u(right) + 256) >> 1) << pair;
    ASSERT_EQ(group[2], y(right)) << pair;
    ASSERT_EQ(group[3], (v(left) + v(right) + 256) >> 1) << pair;
  }

  for (uint8_t& byte : yuyv) byte = static_cast<uint8_t>(random());
  std::fill_n(yuyv.begin(), 4, uint8_t{128});
  yuyv[0] = yuyv[2] = 233;
  // The conversion writes over the old pixels, so their alpha bytes must be kept aside for the
  // comparison below.
  const std::vector<uint8_t> before = rgba;
  ConvertYuyvToRgba(ConstGrayView{yuyv.data(), 2 * kPixels, 1, 2 * kPixels},
                    GrayView{rgba.data(), 4 * kPixels, 1, 4 * kPixels});
  EXPECT_EQ(std::vector<uint8_t>(rgba.begin(), rgba.begin() + 3),
            (std::vector<uint8_t>{252, 252, 252}));
  for (int pixel = 0; pixel < kPixels; ++pixel) {
    // Pixel 5 lies in group 2, which starts at byte 8; as an odd pixel it takes its luma from byte
    // 10.
    const uint8_t* group = &yuyv[4 * (pixel / 2)];
    const int luma = gYUV2RGB_YTable[group[pixel % 2 == 0 ? 0 : 2]];
    const uint8_t* out = &rgba[4 * pixel];
    ASSERT_EQ(out[0], Clamp(luma + gYUV2R_VTable[group[3]])) << pixel;
    ASSERT_EQ(out[1], Clamp(luma - gYUV2G_VTable[group[3]] - gYUV2G_UTable[group[1]])) << pixel;
    // Random bytes leave the displayable range: luma 233 gives 252 and U 255 adds 256, so 508 is
    // held at 255.
    ASSERT_EQ(out[2], Clamp(luma + gYUV2B_UTable[group[1]])) << pixel;
    ASSERT_EQ(out[3], before[4 * pixel + 3]) << pixel;
  }
}

TEST(BitmapConversion, IsWhatTheProgramOfTheReadmeDoes) {
  constexpr int kWidth = 64;
  constexpr int kHeight = 3;
  std::mt19937 random(11);
  std::vector<uint8_t> rgb(3 * kWidth * kHeight);
  for (uint8_t& byte : rgb) byte = static_cast<uint8_t>(random());
  std::vector<uint8_t> rgba;
  for (size_t i = 0; i < rgb.size(); i += 3)
    rgba.insert(rgba.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 0});

  // Rows without padding let the two results be compared as whole buffers.
  ASSERT_EQ(YuyvStride(kWidth), 2 * kWidth);
  std::vector<uint8_t> yuyv(2 * kWidth * kHeight);
  std::vector<uint8_t> bridge(yuyv.size());
  RgbToYuyv(rgb.data(), kWidth, kHeight, yuyv.data());
  ConvertRgbaToYuyv(ConstGrayView{rgba.data(), 4 * kWidth, kHeight, 4 * kWidth},
                    GrayView{bridge.data(), 2 * kWidth, kHeight, 2 * kWidth});
  EXPECT_EQ(yuyv, bridge);

  for (uint8_t& byte : yuyv) byte = static_cast<uint8_t>(random());
  YuyvToRgb(yuyv.data(), kWidth, kHeight, rgb.data());
  ConvertYuyvToRgba(ConstGrayView{yuyv.data(), 2 * kWidth, kHeight, 2 * kWidth},
                    GrayView{rgba.data(), 4 * kWidth, kHeight, 4 * kWidth});
  for (size_t pixel = 0; pixel < rgb.size() / 3; ++pixel) {
    // The packed picture has no alpha, so the bridge's fourth byte is left out of the comparison.
    const uint8_t* ours = rgb.data() + 3 * pixel;
    const uint8_t* bridges = rgba.data() + 4 * pixel;
    ASSERT_EQ(std::vector(ours, ours + 3), std::vector(bridges, bridges + 3)) << pixel;
  }
}

}  // namespace
}  // namespace mirel
