// Negative mining: random visits to the background images, each at a random turn, scale and grid
// offset, keeping what the cascade accepts away from the faces.
#include "tools/detector/negative_mining.h"

#include <omp.h>

#include <algorithm>
#include <cstdio>

#include "detector/cascade/integral_image.h"

namespace mirel::tools {
namespace {

using support::Random;
using support::Vec2;

bool Excluded(const NegativeImage& source, Vec2 centre, int size, int symmetry, bool eyes) {
  for (Keep keep : source.faces) {
    keep.centre = TurnedPoint(keep.centre, source.image.width, source.image.height, symmetry);
    const double distance = Length(centre - keep.centre);
    // A window round a face at its own scale is neither; one well off its centre, or much
    // larger or smaller, is a negative, so that the scan's boxes fit the faces they find.
    if (eyes ? distance < 0.4 * keep.side
             : distance < 0.25 * keep.side && size > 0.7 * keep.side && size < 1.4 * keep.side)
      return true;
  }
  return false;
}

struct MinedImage {
  const detector::IntegralImage& sums;
  const detector::IntegralImage& squares;
  const LumaImage& pixels;
};

// The diagonal neighbours of an accepted window that the scan's confirmation adds to its sum,
// those that the cascade accepts too: a texture's passing windows must not add up to a face.
void AddNeighbours(const Mining& mining, const RealCascade& cascade, size_t count,
                   const MinedImage& image, int x, int y, uint32_t scale, uint32_t flatness,
                   std::vector<Sample>& found) {
  const int size = (mining.base * static_cast<int>(scale)) >> 10;
  const int d = std::max(((size * 49 + 512) >> 10) >> 1, 1);
  SampleWindow window;
  for (const auto& [dx, dy] : {std::pair{-d, -d}, {d, -d}, {-d, d}, {d, d}}) {
    const int nx = x + dx;
    const int ny = y + dy;
    if (nx < 1 || ny < 1 || nx + size >= image.pixels.width || ny + size >= image.pixels.height)
      continue;
    if (!window.Load(image.sums, image.squares, nx, ny, scale, mining.base, flatness)) continue;
    if (!PassesCascade(cascade, count, window, nullptr)) continue;
    found.push_back(CutWindow(image.pixels, nx, ny, scale, size));
    found.back().flatnessShift = flatness;
  }
}

// The windows of one visit to a random image, turn, scale and grid offset that the cascade's
// first `count` learners accept, at most kPerVisit of them; `also` tells whether the image was one
// of mining.also.
std::vector<Sample> Visit(const Mining& mining, const RealCascade& cascade, size_t count,
                          Random& random, uint64_t* looked, bool* also) {
  constexpr int kPerVisit = 3;
  *also = mining.also != nullptr && random.Chance(mining.alsoShare);
  const std::vector<NegativeImage>& images = *also ? *mining.also : *mining.images;
  const NegativeImage& source = images[random.Below(images.size())];
  const int symmetry =
      source.turns ? static_cast<int>(random.Below(8)) : static_cast<int>(random.Below(2));
  LumaImage image = Turned(source.image, symmetry);
  uint32_t flatness = kBrightFlatness;
  if (!mining.eyes && mining.dim > 0 && random.Chance(mining.dim)) {
    Dim(image, random.Uniform(0.3, 0.7));
    flatness = kDimFlatness;
  }
  std::vector<uint32_t> scales = mining.scales;
  if (scales.empty()) {
    const ScalePlan plan = BuildScalePlan(image.width, image.height);
    scales = mining.base == 22 ? plan.large : plan.small;
  }
  std::vector<Sample> found;
  if (scales.empty()) return found;
  const uint32_t scale = scales[random.Below(scales.size())];
  const int size = (mining.base * static_cast<int>(scale)) >> 10;
  if (size + 2 >= image.width || size + 2 >= image.height) return found;
  const auto w = static_cast<uint32_t>(image.width);
  const auto h = static_cast<uint32_t>(image.height);
  std::vector<uint32_t> sums(size_t{w} * h), squares(sums.size());
  detector::BuildPatchIntegralImages(w, image.pixels.data(), w, sums.data(), squares.data(),
                                     kFrameSquaredShift, nullptr,
                                     {0, 0, image.width, image.height});
  const detector::IntegralImage sumImage{w, h, sums.data()};
  const detector::IntegralImage squaresImage{w, h, squares.data()};
  const int step = std::max(1, size / (mining.eyes ? 6 : 10));
  SampleWindow window;
  const int firstY = 1 + static_cast<int>(random.Below(step));
  const int firstX = 1 + static_cast<int>(random.Below(step));
  for (int y = firstY; y + size < image.height && found.size() < kPerVisit; y += step) {
    for (int x = firstX; x + size < image.width && found.size() < kPerVisit; x += step) {
      ++*looked;
      if (!window.Load(sumImage, squaresImage, x, y, scale, mining.base, flatness)) continue;
      if (!PassesCascade(cascade, count, window, nullptr)) continue;
      const Vec2 centre = {x + (size - 1) / 2.0, y + (size - 1) / 2.0};
      if (Excluded(source, centre, size, symmetry, mining.eyes)) continue;
      found.push_back(CutWindow(image, x, y, scale, size));
      found.back().flatnessShift = flatness;
      if (mining.neighbours)
        AddNeighbours(mining, cascade, count, {sumImage, squaresImage, image}, x, y, scale,
                      flatness, found);
    }
  }
  return found;
}

}  // namespace

std::vector<Sample> Mine(const Mining& mining, const RealCascade& cascade, size_t count,
                         size_t wanted) {
  constexpr uint64_t kMostExamined = 4'000'000'000;
  constexpr int kBatch = 256;
  std::vector<Sample> found;
  size_t alsoFound = 0;
  uint64_t examined = 0;
  for (uint32_t first = 0; found.size() < wanted && examined < kMostExamined; first += kBatch) {
    std::vector<std::vector<Sample>> batch(kBatch);
    std::vector<uint64_t> looked(kBatch, 0);
    std::vector<char> also(kBatch, 0);
#pragma omp parallel for schedule(dynamic)
    for (int v = 0; v < kBatch; ++v) {
      Random random(mining.seed + mining.round * 977, first + static_cast<uint32_t>(v));
      bool fromAlso = false;
      batch[v] = Visit(mining, cascade, count, random, &looked[v], &fromAlso);
      also[v] = fromAlso;
    }
    for (int v = 0; v < kBatch; ++v) {
      examined += looked[v];
      for (Sample& sample : batch[v]) {
        if (found.size() == wanted) break;
        alsoFound += also[v];
        found.push_back(std::move(sample));
      }
    }
  }
  std::fprintf(stderr,
               "  mined %zu negatives after %d learners from %llu windows (%.2g accepted), %zu of "
               "them from the images that mining.also adds\n",
               found.size(), static_cast<int>(count), static_cast<unsigned long long>(examined),
               found.size() / std::max(1.0, 1.0 * examined), alsoFound);
  return found;
}

}  // namespace mirel::tools
