// Y, U and V of an image, whatever its format.
//
// A Channel describes the samples at run time, and suits set-up code and scattered reads. A hot
// loop is a template on the step between samples, and WithStep, WithLuma or WithYuv chooses its
// instance once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/geometry.h"
#include "image/image.h"
#include "image/plane.h"

namespace mirel {

struct Yuv {
  uint8_t y = 0;
  uint8_t u = 0;
  uint8_t v = 0;

  friend constexpr bool operator==(Yuv, Yuv) = default;
};

enum class Component { kY, kU, kV };

// The samples of one component. Coordinates count samples, except in ofPixel.
struct Channel {
  uint8_t* data = nullptr;
  int width = 0;
  int height = 0;
  ptrdiff_t stride = 0;
  int step = 1;    // Bytes from one sample to the next.
  int shiftX = 0;  // From pixel to sample coordinates.
  int shiftY = 0;

  Size size() const { return {width, height}; }
  uint8_t* row(int y) const { return data + y * stride; }
  uint8_t& at(int x, int y) const { return row(y)[x * step]; }

  // Where the sample lies that a pixel shows. The last column or row of an odd-sized image has no
  // chroma of its own and shares its neighbour's.
  Point sampleOf(Point pixel) const {
    return {std::min(pixel.x >> shiftX, width - 1), std::min(pixel.y >> shiftY, height - 1)};
  }
  uint8_t& ofPixel(int x, int y) const {
    const Point sample = sampleOf({x, y});
    return at(sample.x, sample.y);
  }

  Channel crop(const Rect& rect) const {
    return {&at(rect.x, rect.y), rect.width, rect.height, stride, step, shiftX, shiftY};
  }
};

// For every allocatable YUV format and FORMAT_YVYU, and the luma of FORMAT_GRAY8. Anything else
// gives a channel without data.
Channel ChannelOf(const EngineImage& image, Component component);

// For reading only, and never empty: an image that is too small to have a chroma sample, or has no
// such channel, shows a neutral one.
Channel ReadableChannelOf(const EngineImage& image, Component component);

inline Channel LumaOf(const EngineImage& image) { return ChannelOf(image, Component::kY); }

inline Channel AsChannel(GrayView plane) {
  return {plane.data, plane.width, plane.height, plane.stride};
}

// The samples side by side. Tests false when memory runs out.
GrayImage CopyChannel(Heap& heap, const Channel& channel);

// A channel whose step the compiler knows.
template <int kStep>
struct ChannelView {
  uint8_t* data;
  int width;
  int height;
  ptrdiff_t stride;

  explicit ChannelView(const Channel& channel)
      : data(channel.data), width(channel.width), height(channel.height), stride(channel.stride) {}

  uint8_t* row(int y) const { return data + y * stride; }
  uint8_t& at(int x, int y) const { return row(y)[x * kStep]; }
};

// Returns kernel(ChannelView<step>).
template <typename Kernel>
auto WithStep(const Channel& channel, Kernel&& kernel) {
  switch (channel.step) {
    case 1: return kernel(ChannelView<1>(channel));
    case 2: return kernel(ChannelView<2>(channel));
    case 3: return kernel(ChannelView<3>(channel));
    default: return kernel(ChannelView<4>(channel));
  }
}

// Returns kernel(ChannelView<1 or 2>) for the luma of a region inside a grey, planar, semi-planar
// or packed 4:2:2 image.
template <typename Kernel>
auto WithLuma(const EngineImage& image, const Rect& region, Kernel&& kernel) {
  const Channel luma = LumaOf(image).crop(region);
  return luma.step == 2 ? kernel(ChannelView<2>(luma)) : kernel(ChannelView<1>(luma));
}

// All three channels of an image. (x, y) of `y` goes with (x >> kShiftX, y >> kShiftY) of the
// others.
template <int kLumaStepValue, int kChromaStepValue, int kShiftXValue, int kShiftYValue>
struct YuvView {
  static constexpr int kLumaStep = kLumaStepValue;
  static constexpr int kChromaStep = kChromaStepValue;
  static constexpr int kShiftX = kShiftXValue;
  static constexpr int kShiftY = kShiftYValue;

  ChannelView<kLumaStep> y;
  ChannelView<kChromaStep> u;
  ChannelView<kChromaStep> v;

  explicit YuvView(const EngineImage& image)
      : y(LumaOf(image)), u(ChannelOf(image, Component::kU)), v(ChannelOf(image, Component::kV)) {}

  Yuv at(int column, int row) const {
    return {y.at(column, row), u.at(column >> kShiftX, row >> kShiftY),
            v.at(column >> kShiftX, row >> kShiftY)};
  }
};

// Whether the format is one of the seven that faces are beautified in.
bool IsBeautifierFormat(ImageFormat format);

// Returns kernel(YuvView<...>) for an image in one of those formats, with whole chroma samples.
template <typename Kernel>
auto WithYuv(const EngineImage& image, Kernel&& kernel) {
  switch (image.format) {
    case FORMAT_YUV444P: return kernel(YuvView<1, 1, 0, 0>(image));
    case FORMAT_YUV422P: return kernel(YuvView<1, 1, 1, 0>(image));
    case FORMAT_YUV420P: return kernel(YuvView<1, 1, 1, 1>(image));
    case FORMAT_NV12:
    case FORMAT_NV21: return kernel(YuvView<1, 2, 1, 1>(image));
    default: return kernel(YuvView<2, 4, 1, 0>(image));
  }
}

}  // namespace mirel
