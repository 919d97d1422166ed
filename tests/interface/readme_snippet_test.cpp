// The C functions of README.md, built as they stand against libmirel.so, on a portrait alone and
// on the same portrait twice side by side. The test stands between them and the library's
// ZelProcess.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "mirel/engine.h"
#include "support/picture.h"
#include "tests/interface/readme_snippet.h"

namespace mirel {
namespace {

struct ProcessCall {
  std::vector<int32_t> faceIds;
  EngineConfiguration configuration;
};
std::vector<ProcessCall> gProcessCalls;

}  // namespace
}  // namespace mirel

// Notes each call of the functions, and passes it on to the library.
extern "C" int32_t ZelProcess(Engine* engine, EngineImage* image, EngineFace* faces, int32_t count,
                              const EngineConfiguration* configuration) {
  using Process =
      int32_t (*)(Engine*, EngineImage*, EngineFace*, int32_t, const EngineConfiguration*);
  static const auto process = reinterpret_cast<Process>(dlsym(RTLD_NEXT, "ZelProcess"));
  mirel::ProcessCall& call = mirel::gProcessCalls.emplace_back();
  for (int32_t i = 0; i < count; ++i) call.faceIds.push_back(faces[i].id);
  if (configuration != nullptr) call.configuration = *configuration;
  return process(engine, image, faces, count, configuration);
}

namespace mirel {
namespace {

struct Rgb24 {
  int width;
  int height;
  std::vector<uint8_t> bytes;
};

// `copies` of the portrait side by side.
Rgb24 Portraits(int copies) {
  const support::Picture portrait = support::LoadPicture(MIREL_SAMPLE_PORTRAIT);
  Rgb24 rgb{portrait.width * copies, portrait.height, {}};
  for (int y = 0; y < portrait.height; ++y) {
    for (int copy = 0; copy < copies; ++copy) {
      for (int x = 0; x < portrait.width; ++x) {
        const support::Rgba pixel = portrait.at(x, y);
        rgb.bytes.insert(rgb.bytes.end(), {pixel.r, pixel.g, pixel.b});
      }
    }
  }
  return rgb;
}

// Through YUYV and back, beautified or not.
Rgb24 RoundTrip(const Rgb24& rgb, bool beautify, int32_t expected = STATUS_OK) {
  std::vector<uint8_t> yuyv(static_cast<size_t>(YuyvStride(rgb.width)) * rgb.height);
  RgbToYuyv(rgb.bytes.data(), rgb.width, rgb.height, yuyv.data());
  if (beautify) {
    const int32_t status = BeautifyYuyv(yuyv.data(), rgb.width, rgb.height);
    EXPECT_EQ(status, expected);
  }
  Rgb24 result{rgb.width, rgb.height, std::vector<uint8_t>(rgb.bytes.size())};
  YuyvToRgb(yuyv.data(), rgb.width, rgb.height, result.bytes.data());
  return result;
}

// The mean absolute difference of two pictures of one size, over `width` columns from `first`.
double MeanDifference(const Rgb24& a, const Rgb24& b, int first, int width) {
  double sum = 0;
  for (int y = 0; y < a.height; ++y) {
    const size_t start = (static_cast<size_t>(y) * a.width + first) * 3;
    for (size_t i = start; i < start + 3 * width; ++i) sum += std::abs(a.bytes[i] - b.bytes[i]);
  }
  return sum / (3.0 * width * a.height);
}

// Skin toning, and smoothing in mode 2, reach the whole picture: one call applies them.
int CallsToningOrSmoothingAllSkin() {
  return std::ranges::count_if(gProcessCalls, [](const ProcessCall& call) {
    const EngineConfiguration& c = call.configuration;
    return c.skinToningLevel != 0 || (c.skinSmoothingMode == 2 && c.skinSmoothingLevel != 0);
  });
}

TEST(ReadmeProgram, AppliesEachFaceItsOwnFeaturesAndTheWholePictureOnesOnce) {
  const Rgb24 one = Portraits(1);
  gProcessCalls.clear();
  const Rgb24 alone = RoundTrip(one, true);
  ASSERT_EQ(gProcessCalls.size(), 1u);
  EXPECT_EQ(gProcessCalls[0].faceIds, std::vector<int32_t>{1});
  ASSERT_NE(gProcessCalls[0].configuration.skinToningLevel, 0) << "the portrait is not toned";
  EXPECT_GT(MeanDifference(alone, RoundTrip(one, false), 0, one.width), 1);

  gProcessCalls.clear();
  const Rgb24 two = Portraits(2);
  const Rgb24 both = RoundTrip(two, true);
  ASSERT_EQ(gProcessCalls.size(), 3u);
  EXPECT_EQ(gProcessCalls[0].faceIds, std::vector<int32_t>{1});
  EXPECT_EQ(gProcessCalls[1].faceIds, std::vector<int32_t>{2});
  EXPECT_EQ(gProcessCalls[2].faceIds, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(CallsToningOrSmoothingAllSkin(), 1);
  EXPECT_NE(gProcessCalls[2].configuration.skinToningLevel, 0);
  const Rgb24 plain = RoundTrip(two, false);
  for (const int first : {0, one.width}) {
    EXPECT_GT(MeanDifference(both, plain, first, one.width), 1) << "from column " << first;
  }
}

TEST(ReadmeProgram, SaysWhenThereIsNoFace) {
  const Rgb24 grey{96, 80, std::vector<uint8_t>(96 * 80 * 3, 128)};
  EXPECT_EQ(RoundTrip(grey, true, STATUS_NOT_APPLICABLE).bytes, RoundTrip(grey, false).bytes);
}

}  // namespace
}  // namespace mirel
