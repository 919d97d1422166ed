// Shrinking by averaging: the means it gives, and the parts of a shrunk plane made on their own.
#include "landmarks/area_average.h"

#include <vector>

#include "tests/landmarks/texture.h"
#include "tests/testing.h"

namespace mirel::landmarks {
namespace {

struct Sizes {
  Size source;
  Size target;
  int loss;  // What a flat plane of 255 loses at most, with the coarser precision's reciprocals.
};

// Both precisions: from equal sizes and small ratios to ratios beyond 16, uneven ones, and one
// whose pixels cover more rows than 16 bits can add up at once.
constexpr Sizes kSizes[] = {
    {{96, 96}, {96, 96}, 0},    {{97, 100}, {96, 96}, 0},    {{200, 150}, {96, 96}, 0},
    {{345, 333}, {100, 37}, 0}, {{900, 880}, {96, 96}, 0},   {{1900, 300}, {60, 9}, 3},
    {{50, 3000}, {7, 40}, 3},   {{3001, 2000}, {96, 96}, 1}, {{40, 3000}, {4, 10}, 13},
};

Status ShrinkWhole(ConstGrayView source, GrayView target) {
  const std::vector<ColumnSpan> spans(target.height, ColumnSpan{0, target.width});
  return ShrinkByAveraging(DefaultHeap(), source, target.size(), target.bounds(), spans, target);
}

TEST(ShrinkByAveraging, KeepsAFlatPlaneFlat) {
  for (const Sizes& sizes : kSizes) {
    for (const int value : {0, 1, 77, 254, 255}) {
      const auto source = GrayImage::Filled(DefaultHeap(), sizes.source, value);
      auto target = GrayImage::Zeroed(DefaultHeap(), sizes.target);
      ASSERT_EQ(ShrinkWhole(source, target), Status::kOk);
      const int loss = (sizes.loss * value + 254) / 255;
      for (int y = 0; y < target.height; ++y) {
        for (const uint8_t pixel : target.span(y)) {
          ASSERT_LE(pixel, value) << sizes.source.width << "x" << sizes.source.height;
          ASSERT_GE(pixel, value - loss) << sizes.source.width << "x" << sizes.source.height;
        }
      }
    }
  }
}

// A pixel's mean does not depend on which others are made with it.
TEST(ShrinkByAveraging, MakesThePixelsOfAPartAsTheWholeHasThem) {
  for (const Sizes& sizes : kSizes) {
    const GrayImage source = Texture(sizes.source);
    auto whole = GrayImage::Zeroed(DefaultHeap(), sizes.target);
    ASSERT_EQ(ShrinkWhole(source, whole), Status::kOk);

    const Rect part = {sizes.target.width / 5, sizes.target.height / 4,
                       sizes.target.width - sizes.target.width / 3,
                       sizes.target.height - sizes.target.height / 4};
    std::vector<ColumnSpan> spans;
    for (int y = 0; y < part.height; ++y) {
      // Spans of every length, one empty, some touching either end of the part.
      const int left = (y * 5) % part.width;
      spans.push_back({left, std::min(part.width, left + (y * 11) % (part.width + 3))});
    }
    auto target = GrayImage::Filled(DefaultHeap(), SizeOf(part), 7);
    support::TestHeap heap;
    ASSERT_EQ(ShrinkByAveraging(heap, source, sizes.target, part, spans, target), Status::kOk);
    for (int y = 0; y < part.height; ++y) {
      for (int x = 0; x < part.width; ++x) {
        const bool made = x >= spans[y].left && x < spans[y].right;
        ASSERT_EQ(target.at(x, y), made ? whole.at(part.x + x, part.y + y) : 7)
            << sizes.source.width << "x" << sizes.source.height << " to " << sizes.target.width
            << "x" << sizes.target.height << ", pixel " << Point{x, y};
      }
    }
  }
}

TEST(ShrinkByAveraging, SurvivesEachFailedAllocation) {
  const GrayImage source = Texture({300, 200});
  auto target = GrayImage::Zeroed(DefaultHeap(), {96, 64});
  const std::vector<ColumnSpan> spans(target.height, ColumnSpan{0, target.width});
  test::ExpectSurvivesEachFailedAllocation([&](Heap& heap) {
    return ShrinkByAveraging(heap, source, target.size(), target.bounds(), spans, target);
  });
}

}  // namespace
}  // namespace mirel::landmarks
