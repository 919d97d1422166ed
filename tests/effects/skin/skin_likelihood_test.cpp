// The colour statistics of a skin region: those of the pixels' own colours, in every format.
#include "effects/skin/skin_likelihood.h"

#include <array>
#include <cstdint>

#include "effects/skin/principal_axes.h"
#include "image/accessors.h"
#include "support/frame.h"
#include "support/random.h"
#include "tests/testing.h"

namespace mirel {
namespace {

bool IsBlueChroma(Yuv colour) { return colour.u > 168 && colour.v >= 104 && colour.v <= 152; }

// The model of the colours that ReadPixel gives in the rectangle, from their moments one by one.
std::optional<FaceColourModel> ModelOfPixels(const EngineImage& image, const Rect& rect) {
  const PixelReader pixels(image);
  int64_t count = 0;
  std::array<int64_t, 3> sums{};
  std::array<int64_t, 9> products{};
  for (int y = rect.y; y < Bottom(rect); ++y) {
    for (int x = rect.x; x < Right(rect); ++x) {
      const Yuv colour = pixels.ReadPixel(x, y);
      if (IsGrey(colour) || IsBlueChroma(colour)) continue;
      const std::array<int64_t, 3> components = {colour.y, colour.u, colour.v};
      ++count;
      for (int a = 0; a < 3; ++a) {
        sums[a] += components[a];
        for (int b = 0; b < 3; ++b) products[3 * a + b] += components[a] * components[b];
      }
    }
  }
  if (count == 0) return std::nullopt;
  std::array<int32_t, 9> covariance;
  for (int a = 0; a < 3; ++a) {
    for (int b = 0; b < 3; ++b) {
      const int64_t scaled = count * products[3 * a + b] - sums[a] * sums[b];
      covariance[3 * a + b] = static_cast<int32_t>(scaled / (count * count));
    }
  }
  const auto meanOf = [&](int a) { return static_cast<uint8_t>(sums[a] / count); };
  const auto axes = ComputePrincipalAxes3x3(covariance).axes;
  return FaceColourModel{{meanOf(0), meanOf(1), meanOf(2)}, {axes[0], axes[1]}};
}

// Skin, grey and blue pixels mixed, in an image of odd size, so that the rectangles below start and
// end inside chroma samples and reach the last column and row, which share their neighbours'.
TEST(RegionColourStats, AreThoseOfThePixelsColoursInEveryFormat) {
  support::Random random(3, 0);
  support::Picture picture(37, 23);
  for (support::Rgba& pixel : picture.pixels) {
    const double kind = random.Uniform(0, 1);
    pixel = kind < 0.15   ? support::Rgba{128, 128, 128}
            : kind < 0.25 ? support::Rgba{40, 60, 200}
                          : support::Rgba{static_cast<uint8_t>(random.Uniform(120, 250)),
                                          static_cast<uint8_t>(random.Uniform(70, 190)),
                                          static_cast<uint8_t>(random.Uniform(50, 170))};
  }
  const Rect rects[] = {{0, 0, 37, 23}, {3, 1, 20, 15}, {1, 2, 36, 21},
                        {36, 0, 1, 23}, {0, 22, 37, 1}, {5, 4, 1, 1}};
  for (const ImageFormat format : support::kBeautifierFormats) {
    SCOPED_TRACE(support::FormatName(format));
    const support::Frame frame(picture, format);
    for (const Rect& rect : rects) {
      SCOPED_TRACE(testing::Message()
                   << rect.x << "," << rect.y << " " << rect.width << "x" << rect.height);
      const auto expected = ModelOfPixels(*frame.image(), rect);
      const auto measured = ComputeRegionColourStats(*frame.image(), rect);
      ASSERT_EQ(measured.has_value(), expected.has_value());
      if (!expected) continue;
      EXPECT_EQ(measured->mean, expected->mean);
      for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(measured->minorAxes[i].y, expected->minorAxes[i].y);
        EXPECT_EQ(measured->minorAxes[i].u, expected->minorAxes[i].u);
        EXPECT_EQ(measured->minorAxes[i].v, expected->minorAxes[i].v);
      }
    }
  }
}

}  // namespace
}  // namespace mirel
