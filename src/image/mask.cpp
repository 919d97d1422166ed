#include "image/mask.h"

#include <algorithm>

#include "image/channel.h"

namespace mirel {
namespace {

// Sets every sample that a pixel of the rectangle shows.
void FillChannel(Channel channel, const Rect& rect, uint8_t value) {
  const int right = std::min(((Right(rect) - 1) >> channel.shiftX) + 1, channel.width);
  const int bottom = std::min(((Bottom(rect) - 1) >> channel.shiftY) + 1, channel.height);
  for (int y = rect.y >> channel.shiftY; y < bottom; ++y) {
    for (int x = rect.x >> channel.shiftX; x < right; ++x) channel.at(x, y) = value;
  }
}

// Whether each sample or one beside it has the value.
void MarkNearValue(const uint8_t* __restrict row, int width, uint8_t value,
                   uint8_t* __restrict near) {
  const int last = width - 1;
  for (int x = 1; x < last; ++x) {
    near[x] = (row[x - 1] == value) | (row[x] == value) | (row[x + 1] == value);
  }
  near[0] = row[0] == value || row[std::min(1, last)] == value;
  near[last] = row[last] == value || row[std::max(last - 1, 0)] == value;
}

}  // namespace

void FillRect(GrayView plane, const Rect& rect, uint8_t value) {
  plane.crop(Intersect(rect, plane.bounds())).fill(value);
}

void ClearRectAllPlanes(const EngineImage& image, const Rect& rect) {
  constexpr uint8_t kClearedChroma = 127;
  const Rect area = Intersect(rect, Bounds(image));
  if (IsEmpty(area)) return;

  if (image.format == FORMAT_GRAY8) {
    FillRect(PlaneOf(image, 0), area, 0);
  } else if (image.format == FORMAT_YUYV || image.format == FORMAT_UYVY) {
    // Each pixel has one chroma byte beside its luma.
    const Channel luma = LumaOf(image);
    Channel chroma = luma;
    chroma.data += image.format == FORMAT_YUYV ? 1 : -1;
    FillChannel(luma, area, 0);
    FillChannel(chroma, area, kClearedChroma);
  } else if (IsBeautifierFormat(image.format) && image.format != FORMAT_NV21) {
    FillRect(PlaneOf(image, 0), area, 0);
    FillChannel(ChannelOf(image, Component::kU), area, kClearedChroma);
    FillChannel(ChannelOf(image, Component::kV), area, kClearedChroma);
  }
}

Status DilateMask3x3(Heap& heap, ConstGrayView source, GrayView target, uint8_t value,
                     uint8_t background) {
  if (IsEmpty(source.size())) return Status::kOk;
  const int width = source.width;
  // Three rows grown sideways. Each is made before the target's row above it is written.
  const GrayImage ring = GrayImage::Allocate(heap, {width, 3});
  if (!ring) return Status::kOutOfMemory;
  const auto grown = [&](int y) { return ring.row(std::clamp(y, 0, source.height - 1) % 3); };

  MarkNearValue(source.row(0), width, value, grown(0));
  for (int y = 0; y < source.height; ++y) {
    if (y + 1 < source.height) MarkNearValue(source.row(y + 1), width, value, grown(y + 1));
    const uint8_t* above = grown(y - 1);
    const uint8_t* level = grown(y);
    const uint8_t* below = grown(y + 1);
    uint8_t* row = target.row(y);
    for (int x = 0; x < width; ++x) row[x] = (above[x] | level[x] | below[x]) ? value : background;
  }
  return Status::kOk;
}

}  // namespace mirel
