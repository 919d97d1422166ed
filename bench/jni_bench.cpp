// The JNI bridge's two conversions of a 12 MP bitmap, and what the way there and back does to a
// photograph.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "bench/bench.h"
#include "jni/bitmap_conversion.h"
#include "support/picture.h"

namespace mirel::bench {
namespace {

template <bool kToYuyv>
void BitmapConversion(benchmark::State& state) {
  support::Frame frame = Subject().original();
  support::Picture bitmap = frame.ToPicture();
  const GrayView rgba = {&bitmap.pixels[0].r, 4 * bitmap.width, bitmap.height, 4 * bitmap.width};
  const GrayView yuyv = PlaneOf(*frame.image(), 0);
  for (auto _ : state) {
    kToYuyv ? ConvertRgbaToYuyv(rgba, yuyv) : ConvertYuyvToRgba(yuyv, rgba);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BitmapConversion<true>)->Name("Bitmap/RgbaToYuyv");
BENCHMARK(BitmapConversion<false>)->Name("Bitmap/YuyvToRgba");

// RGBA bytes, one row, there and back in place.
void RoundTrip(std::vector<uint8_t>& rgba) {
  const int bytes = static_cast<int>(rgba.size());
  std::vector<uint8_t> yuyv(rgba.size() / 2);
  ConvertRgbaToYuyv(ConstGrayView{rgba.data(), bytes, 1, bytes},
                    GrayView{yuyv.data(), bytes / 2, 1, bytes / 2});
  ConvertYuyvToRgba(ConstGrayView{yuyv.data(), bytes / 2, 1, bytes / 2},
                    GrayView{rgba.data(), bytes, 1, bytes});
}

struct Change {
  double mean = 0;
  int most = 0;
};

// Of R, G and B.
Change ChangeBetween(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
  Change change;
  int64_t sum = 0;
  for (size_t i = 0; i < before.size(); ++i) {
    if (i % 4 == 3) continue;
    const int moved = std::abs(before[i] - after[i]);
    sum += moved;
    change.most = std::max(change.most, moved);
  }
  change.mean = static_cast<double>(sum) / (before.size() / 4 * 3);
  return change;
}

// Every colour as a pair of like pixels, which share their chroma: each value of blue in turn.
int MostChangeOfAFlatColour() {
  int most = 0;
  for (int blue = 0; blue < 256; ++blue) {
    std::vector<uint8_t> pairs;
    for (int red = 0; red < 256; ++red) {
      for (int green = 0; green < 256; ++green) {
        for (int pixel = 0; pixel < 2; ++pixel) {
          pairs.insert(pairs.end(), {static_cast<uint8_t>(red), static_cast<uint8_t>(green),
                                     static_cast<uint8_t>(blue), 255});
        }
      }
    }
    std::vector<uint8_t> back = pairs;
    RoundTrip(back);
    most = std::max(most, ChangeBetween(pairs, back).most);
  }
  return most;
}

// What nativeCreate and nativeUpdateBitmap do to the pixels of the sample portrait, once, and five
// times over as a gallery does that makes a new handle from each face's result; and the most that a
// flat colour moves. The time is that of one way there and back for the portrait.
void BitmapRoundTrips(benchmark::State& state) {
  const support::Picture picture = support::LoadPicture(MIREL_SAMPLE_PORTRAIT);
  const auto* bytes = &picture.pixels[0].r;
  const std::vector<uint8_t> bitmap(bytes, bytes + 4 * picture.pixels.size());
  std::vector<uint8_t> result = bitmap;
  RoundTrip(result);
  const Change once = ChangeBetween(bitmap, result);
  for (int trip = 1; trip < 5; ++trip) RoundTrip(result);
  const Change five = ChangeBetween(bitmap, result);
  std::vector<uint8_t> white(8, 255), grey(8, 128);
  RoundTrip(white);
  RoundTrip(grey);
  for (auto _ : state) {
    RoundTrip(result);
    benchmark::ClobberMemory();
  }
  state.counters["mean"] = once.mean;
  state.counters["most"] = once.most;
  state.counters["mean5"] = five.mean;
  state.counters["most5"] = five.most;
  state.counters["flat_most"] = MostChangeOfAFlatColour();
  state.counters["white"] = white[0];
  state.counters["grey128"] = grey[0];
}
BENCHMARK(BitmapRoundTrips)->Name("Bitmap/RoundTrips");

}  // namespace
}  // namespace mirel::bench
