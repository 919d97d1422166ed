/*
 * Turns photographs into the small luma windows that the cascades learn from. AnalysisCopy reduces
 * a picture to the size of the scan, the Resample overloads draw one through a similarity,
 * BuildScalePlan lists the window scales, and CutWindow lifts a window out with its corner row and
 * column. Dim and Turned vary an image, while TurnedPoint carries a labelled point along and must
 * repeat Turned's steps in the same order.
 */
#include "tools/detector/samples.h"

#include <algorithm>
#include <cmath>

#include "detector/scale_plan.h"

namespace mirel::tools {

uint8_t StudioLuma(support::Rgba colour) {
  // The weights add up to 220, so white gives (56100 + 128) >> 8 = 219, plus 16 = 235, and black
  // gives 16.
  return static_cast<uint8_t>(((66 * colour.r + 129 * colour.g + 25 * colour.b + 128) >> 8) + 16);
}

namespace {

template <typename Luma>
LumaImage ResampleWith(int sourceWidth, int sourceHeight, Luma luma, const support::Similarity& map,
                       int width, int height, bool bilinear) {
  const support::Similarity back = map.Inverse();
  const auto at = [&](int x, int y) {
    return luma(std::clamp(x, 0, sourceWidth - 1), std::clamp(y, 0, sourceHeight - 1));
  };
  LumaImage image{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const support::Vec2 p = back({1.0 * x, 1.0 * y});
      uint8_t value;
      if (bilinear) {
        // Floor, not a cast, keeps ax and ay in [0, 1) left of and above the picture too: -0.3
        // gives ix = -1 and ax = 0.7.
        const double fx = std::floor(p.x);
        const double fy = std::floor(p.y);
        const int ix = static_cast<int>(fx);
        const int iy = static_cast<int>(fy);
        const double ax = p.x - fx;
        const double ay = p.y - fy;
        const double top = at(ix, iy) * (1 - ax) + at(ix + 1, iy) * ax;
        const double bottom = at(ix, iy + 1) * (1 - ax) + at(ix + 1, iy + 1) * ax;
        value = static_cast<uint8_t>(std::lround(top * (1 - ay) + bottom * ay));
      } else {
        value =
            at(static_cast<int>(std::floor(p.x + 0.5)), static_cast<int>(std::floor(p.y + 0.5)));
      }
      image.pixels[static_cast<size_t>(y) * width + x] = value;
    }
  }
  return image;
}

}  // namespace

LumaImage Resample(const support::Picture& picture, const support::Similarity& map, int width,
                   int height, bool bilinear) {
  return ResampleWith(
      picture.width, picture.height, [&](int x, int y) { return StudioLuma(picture.at(x, y)); },
      map, width, height, bilinear);
}

LumaImage Resample(const LumaImage& source, const support::Similarity& map, int width, int height,
                   bool bilinear) {
  return ResampleWith(
      source.width, source.height, [&](int x, int y) { return source.at(x, y); }, map, width,
      height, bilinear);
}

LumaImage AnalysisCopy(const support::Picture& picture, double* factor) {
  constexpr int kLongestSide = 320;
  const int longer = std::max(picture.width, picture.height);
  const int width = longer > kLongestSide ? picture.width * kLongestSide / longer : picture.width;
  const int height =
      longer > kLongestSide ? picture.height * kLongestSide / longer : picture.height;
  // Q16 steps accumulated from 0, as the engine's resize takes them.
  const uint32_t stepX = (static_cast<uint32_t>(picture.width) << 16) / width;
  // The division rounds down, so the last sample stays inside: 667 rows become 213, stepY is
  // 205223, and row 212 reads source row 663.
  const uint32_t stepY = (static_cast<uint32_t>(picture.height) << 16) / height;
  LumaImage image{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height)};
  for (int y = 0; y < height; ++y) {
    const int sy = static_cast<int>((uint64_t{stepY} * y) >> 16);
    for (int x = 0; x < width; ++x) {
      const int sx = static_cast<int>((uint64_t{stepX} * x) >> 16);
      image.pixels[static_cast<size_t>(y) * width + x] = StudioLuma(picture.at(sx, sy));
    }
  }
  if (factor) *factor = static_cast<double>(width) / picture.width;
  return image;
}

ScalePlan BuildScalePlan(int width, int height) {
  const detector::FaceSizes sizes = detector::FrameFaceSizes(0, 0, width, height);
  const detector::ScalePlan levels = detector::BuildScalePlan(sizes.smallest, sizes.largest);
  ScalePlan plan;
  for (const detector::ScaleLevel& level : levels.Levels()) {
    std::vector<uint32_t>& scales =
        level.window == detector::kLargeWindow ? plan.large : plan.small;
    // The order of the levels matters to callers: FaceWindow reads front() as the largest scale
    // and back() as the smallest.
    scales.push_back(level.scale);
    scales.push_back(level.confirmScale);
  }
  return plan;
}

void Dim(LumaImage& image, double contrast) {
  for (uint8_t& v : image.pixels) v = static_cast<uint8_t>(std::lround(16 + (v - 16) * contrast));
}

Sample CutWindow(const LumaImage& image, int x, int y, uint32_t scale, int size) {
  Sample sample{scale, size, std::vector<uint8_t>(static_cast<size_t>(size + 1) * (size + 1))};
  for (int row = 0; row <= size; ++row) {
    // Starts one row up and one column left, so x and y must be at least 1, and x + size and y +
    // size at most the image's width and height.
    const uint8_t* from =
        image.pixels.data() + static_cast<size_t>(y - 1 + row) * image.width + x - 1;
    std::copy(from, from + size + 1,
              sample.patch.begin() + static_cast<ptrdiff_t>(row) * (size + 1));
  }
  return sample;
}

LumaImage Turned(const LumaImage& image, int symmetry) {
  LumaImage turned = image;
  if (symmetry & 1) {
    for (int y = 0; y < image.height; ++y)
      std::reverse(turned.pixels.begin() + static_cast<ptrdiff_t>(y) * image.width,
                   turned.pixels.begin() + static_cast<ptrdiff_t>(y + 1) * image.width);
  }
  // The mirror comes before the quarter turns: symmetry 5, binary 101, is mirrored and then turned
  // 5 >> 1 & 3 = 2 times, clockwise.
  for (int quarter = 0; quarter < (symmetry >> 1 & 3); ++quarter) {
    LumaImage next{turned.height, turned.width, std::vector<uint8_t>(turned.pixels.size())};
    for (int y = 0; y < turned.height; ++y)
      for (int x = 0; x < turned.width; ++x)
        next.pixels[static_cast<size_t>(x) * next.width + (turned.height - 1 - y)] =
            turned.at(x, y);
    turned = std::move(next);
  }
  return turned;
}

support::Vec2 TurnedPoint(support::Vec2 point, int width, int height, int symmetry) {
  if (symmetry & 1) point.x = width - 1 - point.x;
  for (int quarter = 0; quarter < (symmetry >> 1 & 3); ++quarter) {
    // The same step as Turned takes: (2, 1) of a 10 x 6 image goes to (6 - 1 - 1, 2) = (4, 2) of a
    // 6 x 10 one, hence the swap before the next turn.
    point = {height - 1 - point.y, point.x};
    std::swap(width, height);
  }
  return point;
}

}  // namespace mirel::tools
