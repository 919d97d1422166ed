// The reduced copies of the detection, landmark and classification requests, and the factors
// between them and the image.
#include "engine/analysis_copy.h"

#include "image/channel.h"
#include "support/frame.h"
#include "tests/image/planes.h"
#include "tests/testing.h"

namespace mirel {
namespace {

TEST(AnalysisCopy, ShrinksTheLongerSideToTheLimitAndEvensOnlySubsampledSides) {
  // The factors are fixed-point numbers in which 1024 stands for one, cut to whole numbers: 320 /
  // 1000 * 1024 is 327.68 and gives 327, while 1000 / 320 * 1024 gives 3200. Both axes share the
  // factor of the longer side, even where rounding changed the shorter one: for 1000x757 the copy
  // has 242 rows, and 757 / 242 would give 3203, but 3200 is expected.
  const struct {
    Size image;
    ImageFormat format;
    int maxSide;
    Size copy;
    int toCopy;
    int toImage;
  } kCopyCases[] = {
      {{640, 480}, FORMAT_NV21, 320, {320, 240}, 512, 2048},
      {{480, 640}, FORMAT_YUYV, 320, {240, 320}, 512, 2048},
      // 240, 240.96 and 242.24 are cut to whole rows; 243 is odd, and 4:2:0 makes it 244.
      {{1000, 750}, FORMAT_YUV420P, 320, {320, 240}, 327, 3200},
      {{1000, 753}, FORMAT_YUV420P, 320, {320, 240}, 327, 3200},
      {{1000, 757}, FORMAT_YUV420P, 320, {320, 242}, 327, 3200},
      {{1000, 760}, FORMAT_YUV420P, 320, {320, 244}, 327, 3200},
      // An odd height is kept by 4:2:2, an odd width is not.
      {{640, 483}, FORMAT_YUYV, 320, {320, 241}, 512, 2048},
      {{640, 483}, FORMAT_YUV420P, 320, {320, 242}, 512, 2048},
      {{483, 640}, FORMAT_YUYV, 320, {242, 320}, 512, 2048},
      {{320, 300}, FORMAT_YUYV, 320, {320, 300}, 1024, 1024},
      {{2000, 1000}, FORMAT_YUYV, 1280, {1280, 640}, 655, 1600},
      {{1003, 2000}, FORMAT_NV12, 1280, {642, 1280}, 655, 1600},
      {{1280, 960}, FORMAT_YUV422P, 640, {640, 480}, 512, 2048},
  };
  for (const auto& c : kCopyCases) {
    SCOPED_TRACE(testing::Message()
                 << support::FormatName(c.format) << " " << c.image.width << "x" << c.image.height);
    // The picture's content plays no part here; just the size, the format and the factors are
    // compared.
    const support::Frame frame(support::Picture(c.image.width, c.image.height), c.format);
    Image copy;
    ASSERT_EQ(MakeAnalysisCopy(DefaultHeap(), *frame.image(), c.maxSide, copy), Status::kOk);
    EXPECT_EQ(SizeOf(copy), c.copy);
    EXPECT_EQ(copy.format, c.format);
    // The scale is built from the size that the copy really got, after the cut and the evening of
    // its sides, not from the limit.
    const CopyScale scale(c.image, SizeOf(copy));
    EXPECT_EQ(scale.toCopy.x, c.toCopy);
    EXPECT_EQ(scale.toCopy.y, c.toCopy);
    EXPECT_EQ(scale.toImage.x, c.toImage);
    EXPECT_EQ(scale.toImage.y, c.toImage);
  }
}

// The grey copy samples only the luma, where the copy in the image's format would.
TEST(AnalysisCopy, GreyIsTheLumaOfTheCopyInEveryFormat) {
  // The cases are a landscape and a portrait picture, one with two odd sides, and one that already
  // fits the limit and so is not reduced.
  const struct {
    Size image;
    int maxSide;
  } kCases[] = {{{640, 483}, 320}, {{483, 640}, 320}, {{1003, 757}, 640}, {{320, 300}, 320}};
  for (const auto& c : kCases) {
    // Neighbouring samples of noise differ, so a sample taken from a slightly wrong position shows
    // up as a wrong value, which a flat picture would hide.
    const support::Picture picture = test::NoisePicture(c.image);
    for (const ImageFormat format : support::kBeautifierFormats) {
      SCOPED_TRACE(testing::Message()
                   << support::FormatName(format) << " " << c.image.width << "x" << c.image.height);
      const support::Frame frame(picture, format);
      Image copy;
      ASSERT_EQ(MakeAnalysisCopy(DefaultHeap(), *frame.image(), c.maxSide, copy), Status::kOk);
      GrayImage gray;
      ASSERT_EQ(MakeGrayCopy(DefaultHeap(), *frame.image(), c.maxSide, gray), Status::kOk);
      const Channel luma = LumaOf(copy);
      // The sizes have to agree before the loops run, since they take their bounds from the grey
      // copy and use them to read the luma.
      ASSERT_EQ(gray.size(), (Size{luma.width, luma.height}));
      for (int y = 0; y < gray.height; ++y) {
        for (int x = 0; x < gray.width; ++x)
          ASSERT_EQ(gray.at(x, y), luma.at(x, y)) << x << ", " << y;
      }
    }
  }
  // An RGB image is refused with its own status, even though its size is within what a reduced
  // copy could be made from.
  const support::Frame rgb(support::Picture(64, 64), FORMAT_RGB24);
  GrayImage gray;
  EXPECT_EQ(MakeGrayCopy(DefaultHeap(), *rgb.image(), 32, gray), Status::kNotSupported);
}

}  // namespace
}  // namespace mirel
