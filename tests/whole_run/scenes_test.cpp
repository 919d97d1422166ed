// The whole run of every scene of the labelled photographs, and of a 50-megapixel portrait, where a
// sanitizer watches.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "support/canvas.h"
#include "tests/testing.h"
#include "tests/whole_run/whole_run.h"

namespace mirel::test {
namespace {

// The scenes are spread over this many tests, so that they run in parallel.
constexpr int kGroups = 6;

// The formats that both detection and processing take, one after another for the scenes.
constexpr ImageFormat kFormats[] = {FORMAT_YUYV,    FORMAT_UYVY, FORMAT_YUV422P,
                                    FORMAT_YUV420P, FORMAT_NV12, FORMAT_NV21};

std::vector<std::string> SceneFiles() {
  std::vector<std::string> files;
  for (const support::LabelledFace& face : support::LabelledFaces()) {
    if (face.IsIn("scenes/") && (files.empty() || files.back() != face.file)) {
      files.push_back(face.file);
    }
  }
  return files;
}

// Even sides, which every format can hold.
support::Picture Even(const support::Picture& picture) {
  return support::Crop(picture, {0, 0, picture.width & ~1, picture.height & ~1});
}

// Every step ends without an error, and the heap is empty afterwards. Whether it went all the way,
// which it does not when no face is found.
bool ExpectCleanRun(const support::Frame& frame, const std::string& name) {
  support::TestHeap heap;
  const RunResult run = RunWhole(frame, heap);
  for (const int32_t status : run.statuses) {
    EXPECT_TRUE(IsDocumented(status)) << name << ": " << run.Describe();
  }
  EXPECT_EQ(run.FirstError(), kStepCount) << name << ": " << run.Describe();
  EXPECT_EQ(heap.liveBlocks(), 0u) << name;
  return run.status(Step::kImport) == STATUS_OK;
}

class Scenes : public testing::TestWithParam<int> {};

TEST_P(Scenes, GoThroughEverythingWithoutAnError) {
  REQUIRE_PHOTOGRAPHS();
  const std::vector<std::string> files = SceneFiles();
  ASSERT_FALSE(files.empty());
  int scenes = 0;
  int wholeRuns = 0;
  for (size_t i = GetParam(); i < files.size(); i += kGroups) {
    const ImageFormat format = kFormats[i % std::size(kFormats)];
    const support::Frame frame(Even(support::LoadPhotograph(files[i])), format);
    wholeRuns += ExpectCleanRun(frame, files[i] + " in " + support::FormatName(format));
    ++scenes;
  }
  // Not a measure of detection: only that most of the runs get past it.
  EXPECT_GT(2 * wholeRuns, scenes);
}

INSTANTIATE_TEST_SUITE_P(Groups, Scenes, testing::Range(0, kGroups));

TEST(LargePortrait, OfFiftyMegapixelsGoesThroughEverythingWithoutAnError) {
  const support::Picture sample = support::LoadSamplePortrait();
  const double factor = std::sqrt(50e6 / (double(sample.width) * sample.height));
  const support::Frame frame(Even(support::Scale(sample, factor)), FORMAT_NV21);
  ASSERT_GE(int64_t{frame.width()} * frame.height(), 49'000'000);
  EXPECT_TRUE(ExpectCleanRun(frame, "50 MP portrait"));
}

}  // namespace
}  // namespace mirel::test
