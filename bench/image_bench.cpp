// The loops of the image core that every effect runs.
#include <benchmark/benchmark.h>

#include "image/box_filter.h"
#include "image/components.h"
#include "image/mask.h"
#include "image/resize.h"
#include "image/tone.h"
#include "support/dataset.h"
#include "support/frame.h"

namespace mirel {
namespace {

support::Frame Portrait(double scale, ImageFormat format) {
  return support::Frame(support::Scale(support::LoadSamplePortrait(), scale), format);
}

// The frame is a temporary that ends with this statement, so its plane is copied into an image
// that owns its samples.
GrayImage PortraitLuma(double scale) {
  return GrayImage::CopyOf(DefaultHeap(), PlaneOf(*Portrait(scale, FORMAT_GRAY8).image(), 0));
}

GrayImage BrightMask() {
  GrayImage mask = PortraitLuma(0.5);
  // Leaves 1 where the luma is above 100 and 0 elsewhere: 101 becomes 1 and 100 becomes 0.
  for (uint8_t& sample : mask.samples()) sample = sample > 100;
  return mask;
}

// Reports the pixels written each second.
template <typename Operation>
void Measure(benchmark::State& state, Size written, Operation operation) {
  for (auto _ : state) {
    if (operation() != Status::kOk) return state.SkipWithError("failed");
    // Makes the compiler treat the written pixels as read, so that it cannot drop the stores.
    benchmark::ClobberMemory();
  }
  // For a target of 1092 by 1280 each iteration counts as 1,397,760 items.
  state.SetItemsProcessed(state.iterations() * Area(written));
}

void PointResize(benchmark::State& state, ImageFormat format) {
  const support::Frame source = Portrait(6, format);
  const Size size = {1092, 1280};
  Image resized;
  Measure(state, size, [&] { return ResizeImage(DefaultHeap(), *source.image(), size, resized); });
}
BENCHMARK_CAPTURE(PointResize, Yuyv, FORMAT_YUYV);
BENCHMARK_CAPTURE(PointResize, Nv12, FORMAT_NV12);

void BilinearResize(benchmark::State& state) {
  const GrayImage source = PortraitLuma(0.6);
  // Needed for its size, 2 / 0.6 or about 3.3 times the source each way; its samples do not
  // matter.
  const GrayImage target = PortraitLuma(2);
  Measure(state, target.size(), [&] {
    ResizeGrayPlane(source, target);
    return Status::kOk;
  });
}
BENCHMARK(BilinearResize);

void BoxFilter(benchmark::State& state) {
  const GrayImage plane = PortraitLuma(2);
  const int window = static_cast<int>(state.range());
  // The plane is not restored between iterations, so each starts from what the one before left in
  // it. The three windows show whether the cost grows with the window.
  Measure(state, plane.size(), [&] { return BoxFilterPlane(DefaultHeap(), plane, window); });
}
BENCHMARK(BoxFilter)->Arg(3)->Arg(21)->Arg(151);

void MaskedTone(benchmark::State& state, ImageFormat format) {
  support::Frame frame = Portrait(1, format);
  const GrayImage plane = PortraitLuma(1);
  YuvLuts luts;
  // Swaps the table end for end, and V then takes the same table as U; the other tables stay as
  // constructed.
  std::ranges::reverse(luts.u);
  luts.v = luts.u;
  Measure(state, plane.size(), [&] {
    return ApplyMaskedToneLut(*frame.image(), plane, plane.bounds(), luts, plane, 200);
  });
}
BENCHMARK_CAPTURE(MaskedTone, Yuyv, FORMAT_YUYV);
BENCHMARK_CAPTURE(MaskedTone, Nv12, FORMAT_NV12);

void Dilate(benchmark::State& state) {
  const GrayImage mask = BrightMask();
  // The same mask is passed in both places and is not rebuilt between iterations.
  Measure(state, mask.size(), [&] { return DilateMask3x3(DefaultHeap(), mask, mask, 1, 0); });
}
BENCHMARK(Dilate);

void Label(benchmark::State& state) {
  const GrayImage mask = BrightMask();
  BlobList blobs;
  Measure(state, mask.size(),
          [&] { return LabelComponents(DefaultHeap(), mask, mask.bounds(), 1, blobs); });
}
BENCHMARK(Label);

}  // namespace
}  // namespace mirel
