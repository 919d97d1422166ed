/*
 * Turns a format into the positions of its Y, U and V samples, from which ChannelOf builds a
 * Channel that points into the image's own memory. ReadableChannelOf puts a constant in place of
 * an empty channel, and CopyChannel packs samples into a plane of their own.
 */
#include "image/channel.h"

#include <array>
#include <optional>

namespace mirel {
namespace {

// `offset` is the byte of the first sample in its plane, `step` the bytes from one sample to the
// next.
struct Placement {
  int plane;
  int offset;
  int step;
};

// Where Y, U and V lie.
std::optional<std::array<Placement, 3>> PlacementsOf(ImageFormat format) {
  using Placements = std::array<Placement, 3>;
  switch (format) {
    case FORMAT_YUV444: return Placements{{{0, 0, 3}, {0, 1, 3}, {0, 2, 3}}};
    // The bytes run Y U Y V, so luma comes every 2 bytes and each chroma every 4.
    case FORMAT_YUYV: return Placements{{{0, 0, 2}, {0, 1, 4}, {0, 3, 4}}};
    case FORMAT_UYVY: return Placements{{{0, 1, 2}, {0, 0, 4}, {0, 2, 4}}};
    case FORMAT_YVYU: return Placements{{{0, 0, 2}, {0, 3, 4}, {0, 1, 4}}};
    case FORMAT_YUV422SP:
    case FORMAT_NV12: return Placements{{{0, 0, 1}, {1, 0, 2}, {1, 1, 2}}};
    case FORMAT_NV21: return Placements{{{0, 0, 1}, {1, 1, 2}, {1, 0, 2}}};
    case FORMAT_GRAY8:
    case FORMAT_YUV444P:
    case FORMAT_YUV422P:
    case FORMAT_YUV420P: return Placements{{{0, 0, 1}, {1, 0, 1}, {2, 0, 1}}};
    default: return std::nullopt;
  }
}

}  // namespace

Channel ChannelOf(const EngineImage& image, Component component) {
  const auto placements = PlacementsOf(image.format);
  if (!placements) return {};
  const Placement place = (*placements)[static_cast<int>(component)];
  // FORMAT_GRAY8 shares the planar entry above, and this is where its chroma is turned away.
  if (place.plane >= PlaneCount(image.format)) return {};

  const bool chroma = component != Component::kY;
  const int shiftX = chroma ? ChromaShiftX(image.format) : 0;
  const int shiftY = chroma ? ChromaShiftY(image.format) : 0;
  const ImagePlane& plane = image.planes[place.plane];
  return {plane.data + place.offset,
          image.width >> shiftX,
          image.height >> shiftY,
          plane.stride,
          place.step,
          shiftX,
          shiftY};
}

Channel ReadableChannelOf(const EngineImage& image, Component component) {
  // Static, since the returned channel points to it after the call.
  static constexpr uint8_t kNeutral = 128;
  const Channel channel = ChannelOf(image, component);
  return IsEmpty(channel.size()) ? Channel{const_cast<uint8_t*>(&kNeutral), 1, 1} : channel;
}

GrayImage CopyChannel(Heap& heap, const Channel& channel) {
  GrayImage copy = GrayImage::Allocate(heap, channel.size());
  WithStep(channel, [target = copy.view()]<int kStep>(ChannelView<kStep> source) {
    for (int y = 0; y < target.height; ++y) {
      const uint8_t* from = source.row(y);
      uint8_t* to = target.row(y);
      for (int x = 0, width = target.width; x < width; ++x) to[x] = from[x * kStep];
    }
  });
  return copy;
}

// A format added here needs its own case in WithYuv unless it is packed 4:2:2, which is what the
// default there assumes.
bool IsBeautifierFormat(ImageFormat format) {
  constexpr ImageFormat kFormats[] = {FORMAT_YUYV, FORMAT_UYVY, FORMAT_YUV422P, FORMAT_YUV420P,
                                      FORMAT_NV12, FORMAT_NV21, FORMAT_YUV444P};
  return std::ranges::find(kFormats, format) != std::end(kFormats);
}

}  // namespace mirel
