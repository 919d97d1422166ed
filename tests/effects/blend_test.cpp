/*
 * Checks the blending of colour under a coarse mask by comparing it, sample by sample, with slow
 * reference code that works out each pixel on its own. Bilinear gives the value between four mask
 * nodes; ValueOfSparseGrid builds the expected values of a block grid on it, and BlendSlowly the
 * whole expected blend. Masks and pictures come from generators with fixed seeds, so a failure
 * repeats. The remaining tests pin the tables, the refusals, the choice of mask scale and the
 * merging of regions with worked numbers.
 */
#include <algorithm>
#include <random>
#include <vector>

#include "effects/block_grid.h"
#include "effects/colour_blend.h"
#include "effects/mask_scale.h"
#include "effects/regions.h"
#include "tests/testing.h"

namespace mirel {
namespace {

using support::Frame;

// Half of it is 0, in patches, so that there are blocks to pass over.
GrayImage PatchyMask(Size size) {
  std::mt19937 random(7);
  GrayImage mask = GrayImage::Allocate(DefaultHeap(), size);
  for (int y = 0; y < size.height; ++y) {
    // The zero patches are 5 by 4 nodes in a checkerboard: node (5, 0) is 0 because 5 / 5 + 0 / 4
    // is odd, while (5, 4) is random again.
    for (int x = 0; x < size.width; ++x) mask.at(x, y) = (x / 5 + y / 4) % 2 ? 0 : random() & 255;
  }
  return mask;
}

support::Picture Noise(int width, int height) {
  std::minstd_rand random(3);
  const auto byte = [&] { return static_cast<uint8_t>(random() >> 8); };
  support::Picture picture(width, height);
  for (auto& pixel : picture.pixels) pixel = {byte(), byte(), byte()};
  return picture;
}

// The weighted mean of four nodes, at (dx, dy) of a block.
int Bilinear(ConstGrayView nodes, Point first, Point last, Size block, int dx, int dy) {
  const auto row = [&](int y) {
    return nodes.clamped(first.x, y) * (block.width - dx) + nodes.clamped(last.x, y) * dx;
  };
  // The four weights add up to the block's area, and the only division comes last, so the result
  // is rounded down once.
  return (row(first.y) * (block.height - dy) + row(last.y) * dy) / (block.width * block.height);
}

// For a grid that starts at node (1, 2) and takes every second one.
int ValueOfSparseGrid(const BlockGrid& grid, int x, int y) {
  const Size block = grid.shape.size;
  const Point first = {1 + x / block.width * 2, 2 + y / block.height * 2};
  // The last column of blocks has no further node to its right to blend with, so it takes its left
  // node on both sides and varies only downwards.
  const bool flat = x / block.width == grid.blocks.width - 1;
  return Bilinear(grid.nodes, first, first + Point{flat ? 0 : 2, 2}, block, x % block.width,
                  y % block.height);
}

TEST(BlockGrid, VisitsEveryWeightedSampleOnceWithTheValuesOfBothGrids) {
  const GrayImage patchy = PatchyMask({90, 9});
  GrayImage dense = PatchyMask({90, 9});
  // With no node at 0, no block may be passed over, so this mask demands a visit to the whole
  // area.
  for (uint8_t& node : dense.samples()) node |= 1;

  for (const Size block : {Size{1, 1}, Size{2, 4}, Size{8, 8}, Size{512, 2}}) {
    for (const ConstGrayView nodes : {patchy.view(), dense.view()}) {
      const BlockGrid weights = {nodes, {1, 2}, {2, 2}, {46, 4}, BlockShape::Bilinear(block)};
      // Target blocks are twice as wide and half as many (23 against 46), so both grids span the
      // same width while their block edges differ.
      const BlockGrid targets = {
          dense, {1, 2}, {2, 2}, {23, 4}, BlockShape::Bilinear({2 * block.width, block.height})};
      // One pixel short of the full extent, so that the last blocks are cut off partway.
      const Size area = {weights.extent().width - 1, weights.extent().height - 1};
      GrayImage seen = GrayImage::Zeroed(DefaultHeap(), area);
      const auto record = [&](Point at, GridRun weight, GridRun target) {
        ASSERT_TRUE(IsRectInside({at.x, at.y, static_cast<int>(weight.size()), 1}, area));
        for (int i = 0; i < std::ssize(weight); ++i) {
          // Adding instead of storing exposes repeats: a weight visited twice no longer matches,
          // even after wrapping at 256. A sample never visited stays 0, which is right only where
          // its weight is 0.
          seen.at(at.x + i, at.y) += weight[i];
          ASSERT_EQ(target[i], ValueOfSparseGrid(targets, at.x + i, at.y));
        }
      };
      ForEachWeightedRun(area, weights, record, targets);
      for (int y = 0; y < area.height; ++y) {
        for (int x = 0; x < area.width; ++x) {
          ASSERT_EQ(seen.at(x, y), ValueOfSparseGrid(weights, x, y)) << Point{x, y};
        }
      }
    }
  }
}

TEST(BlockGrid, MovesAChannelTowardItsTableRoundingDown) {
  std::vector<uint8_t> samples = {100, 7, 200, 7, 100, 7};
  const uint8_t nodes[] = {255, 255, 128};
  const BlockGrid grid = {
      .nodes = {nodes, 3, 1, 3}, .blocks = {3, 1}, .shape = BlockShape::Square(1)};
  ApplyLutUnderGrid({samples.data(), 3, 1, 6, 2}, grid, BuildBlendLut(kFullBlendWeight, 150));
  // From 100 toward 150 under 255: 50 * 255 / 256 is 49.8, giving 149. From 200 the step is -49.8,
  // which rounds down to -50 and gives 150. The 7s lie between the channel's samples and must
  // stay.
  EXPECT_EQ(samples, (std::vector<uint8_t>{149, 7, 150, 7, 125, 7}));
}

TEST(ColourBlend, TablesMixTowardTheColour) {
  const YuvLuts luts = BuildTintLuts(BlendWeight(255, 280), {80, 200, 120});
  EXPECT_EQ(luts.u[0], 182);
  EXPECT_EQ(luts.u[255], 204);
  // Luma goes 80 of the 175 levels down to 80, about half the share that U covers: 182 of the 200
  // levels up from 0.
  EXPECT_EQ(luts.y[255], 175);
  // A target beyond the range of a byte yields the table that changes nothing.
  EXPECT_EQ(BuildBlendLut(kFullBlendWeight, 300), kIdentityLut);
}

// The blend pixel by pixel, over a rectangle that is already aligned.
void BlendSlowly(Frame& frame, const Rect& rect, const YuvLuts& luts, ConstGrayView mask, int n) {
  const Channel luma = LumaOf(*frame.image());
  const Channel u = ChannelOf(*frame.image(), Component::kU);
  const Channel v = ChannelOf(*frame.image(), Component::kV);
  // Only whole blocks are blended, but at least one: 328 pixels at scale 16 make 20 columns, and
  // the last 8 pixels stay as they were.
  const int columns = std::max(rect.width / n, 1);
  const int rows = std::max(rect.height / n, 1);
  const bool direct = n == 1 && u.shiftX == 1;
  for (int y = 0; y < rows * n && rect.y + y < frame.height(); ++y) {
    for (int x = 0; x < columns * n && rect.x + x < frame.width(); ++x) {
      // Except in the direct case, the last row of blocks reads the nodes of the row above it:
      // with 48 rows at scale 16, rows 32 to 47 use the same nodes as rows 16 to 31.
      const bool repeats = !direct && rows > 1 && y / n == rows - 1;
      const bool flat = columns > 1 && x / n == columns - 1;
      const Point node = {rect.x / n + x / n, rect.y / n + y / n - repeats};
      const int value = Bilinear(mask, node, node + Point{!flat, 1}, {n, n}, x % n, y % n);
      const Point at = Origin(rect) + Point{x, y};
      // Taken before luma is moved, since chroma below uses the same weight. Darker pixels get
      // less: luma 100 under a mask value of 255 gives 150 * 255 >> 8 = 149.
      const int weight = std::min(luma.at(at.x, at.y) + 50, 255) * value >> 8;
      const auto move = [&](uint8_t& p, const ToneLut& lut) { p += (lut[p] - p) * weight >> 8; };
      move(luma.at(at.x, at.y), luts.y);
      // A chroma sample shared by several pixels moves once, with the weight of the first of them.
      if ((x & u.shiftX) != 0 || (y & u.shiftY) != 0) continue;
      move(u.ofPixel(at.x, at.y), luts.u);
      move(v.ofPixel(at.x, at.y), luts.v);
    }
  }
}

TEST(ColourBlend, MatchesThePixelRuleInEveryFormatAndScale) {
  // Packed formats round x and width down to even numbers and keep the rows. The others round all
  // four edges down to multiples of 8: 13 to 43 becomes 8 to 40.
  const struct {
    Rect given;
    Rect packed;
    Rect planar;
  } cases[] = {
      {{13, 21, 30, 17}, {12, 21, 30, 17}, {8, 16, 32, 16}},
      {{0, 0, 328, 48}, {0, 0, 328, 48}, {0, 0, 328, 48}},
      {{321, 41, 7, 7}, {320, 41, 6, 7}, {320, 40, 8, 8}},  // One block, at the mask's corner.
      {{1, 1, 8, 8}, {0, 1, 8, 8}, {0, 0, 8, 8}},
  };
  const support::Picture picture = Noise(328, 48);
  const YuvLuts luts = BuildTintLuts(3730, {80, 200, 20});
  for (const ImageFormat format : support::kBeautifierFormats) {
    if (format == FORMAT_NV21) continue;
    const Frame before(picture, format, 4);
    for (const int scale : {1, 2, 4, 16}) {
      const GrayImage mask = PatchyMask({picture.width / scale, picture.height / scale});
      for (const auto& [given, packed, planar] : cases) {
        Frame actual = before;
        Frame expected = before;
        ASSERT_EQ(BlendColourUnderMask(*actual.image(), given, luts, mask), Status::kOk);
        BlendSlowly(expected, IsPacked422(format) ? packed : planar, luts, mask, scale);
        // Whole frames are compared, so a write outside the rectangle fails too.
        EXPECT_TRUE(actual == expected)
            << support::FormatName(format) << ", 1/" << scale << ", " << given;
      }
    }
  }
}

TEST(ColourBlend, RefusesWhatItCannotBlend) {
  const struct {
    ImageFormat format;
    Rect rect;
    int maskWidth;
    Status status;
  } cases[] = {
      {FORMAT_NV21, {0, 0, 16, 16}, 16, Status::kNotSupported},
      {FORMAT_GRAY8, {0, 0, 16, 16}, 16, Status::kNotSupported},
      {FORMAT_NV12, {1, 1, 5, 5}, 16, Status::kBadArgument},
      {FORMAT_NV12, {INT32_MIN, 0, INT32_MAX, INT32_MAX}, 16, Status::kBadArgument},
      {FORMAT_YUYV, {2, 0, 16, 16}, 16, Status::kBadArgument},
      {FORMAT_YUYV, {0, 0, 16, 16}, 17, Status::kBadArgument},
      {FORMAT_YUYV, {0, 0, 16, 16}, 0, Status::kBadArgument},
  };
  for (const auto& [format, rect, maskWidth, status] : cases) {
    Frame frame(Noise(16, 16), format);
    const Frame before = frame;
    // A full mask and full weight would make any blend visible, so the comparison below shows that
    // a refusal leaves the picture untouched.
    const GrayImage mask = GrayImage::Filled(DefaultHeap(), {maskWidth, 16}, 255);
    EXPECT_EQ(BlendColourUnderMask(*frame.image(), rect, BuildTintLuts(4096, {}), mask), status);
    EXPECT_TRUE(frame == before);
  }
}

TEST(MaskScale, FollowsTheFeatureAndTheImage) {
  EXPECT_EQ(MakeUpMaskScale({2048, 2048}, 99), 1);
  EXPECT_EQ(MakeUpMaskScale({1000, 800}, 150), 2);
  // Feature and image both count: at 4000 x 3000 a feature of 50 takes 2 and one of 900 takes 4,
  // while 900 takes 8 on the larger image below.
  EXPECT_EQ(MakeUpMaskScale({4000, 3000}, 50), 2);
  EXPECT_EQ(MakeUpMaskScale({4000, 3000}, 900), 4);
  EXPECT_EQ(MakeUpMaskScale({20000, 10000}, 900), 8);
}

TEST(Regions, AChainOfTouchingRectanglesEndsInTheLargest) {
  struct Region {
    Rect rect;
    bool active = true;
  } regions[] = {{{0, 0, 10, 10}}, {{61, 0, 5, 5}}, {{40, 0, 20, 40}}, {{10, 10, 30, 5}}};
  // The first rectangle meets the fourth only at the corner (10, 10), and the fourth meets the
  // third at x = 40. The second starts at 61, one pixel past the merged edge at 60, and stays
  // apart.
  MergeTouchingRegions<Region>(regions);
  EXPECT_FALSE(regions[0].active || regions[3].active);
  EXPECT_TRUE(regions[1].active && regions[2].active);
  EXPECT_EQ(regions[2].rect, (Rect{0, 0, 60, 40}));
}

}  // namespace
}  // namespace mirel
