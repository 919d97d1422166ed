// The JNI bridge's two conversions of a 12 MP bitmap.
#include "bench/bench.h"
#include "jni/bitmap_conversion.h"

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

}  // namespace
}  // namespace mirel::bench
