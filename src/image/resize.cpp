#include "image/resize.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace mirel {
namespace {

// Source samples per target sample, in Q16. Both are at most kMaxImageSide.
constexpr uint32_t StepQ16(int sourceExtent, int targetExtent) {
  return (static_cast<uint32_t>(sourceExtent) << 16) / static_cast<uint32_t>(targetExtent);
}

// Which source sample each target sample shows, in one direction.
struct Axis {
  uint32_t start;  // Q16, like the step.
  uint32_t step;
  uint32_t last;  // Enlarged or odd-sized chroma would reach further.

  static Axis Over(int first, int sourceExtent, int targetExtent) {
    return {static_cast<uint32_t>(first) << 16, StepQ16(sourceExtent, targetExtent),
            static_cast<uint32_t>(first + sourceExtent - 1)};
  }

  // The same stretch of a channel with `extent` samples, each of which covers 2^shift pixels.
  Axis Subsampled(int shift, int extent) const {
    return {start >> shift, step, static_cast<uint32_t>(extent - 1)};
  }

  int operator()(int i) const { return static_cast<int>(std::min((start + i * step) >> 16, last)); }
};

// Copies samples of kBytes bytes each, `step` bytes apart in the source rows, a stretch of columns
// at a time whose source offsets serve every row. Only the addressing of the target is used.
template <int kBytes>
void SampleRows(const uint8_t* source, ptrdiff_t stride, int step, Axis columns, Axis rows,
                const Channel& target) {
  constexpr int kStretch = 256;
  std::array<int32_t, kStretch> offsets;
  for (int left = 0; left < target.width; left += kStretch) {
    const int count = std::min(kStretch, target.width - left);
    for (int i = 0; i < count; ++i) offsets[i] = columns(left + i) * step;
    for (int y = 0; y < target.height; ++y) {
      const uint8_t* from = source + rows(y) * stride;
      uint8_t* to = target.row(y) + left * target.step;
      // Most targets hold their samples side by side.
      if (target.step == kBytes) {
        for (int i = 0; i < count; ++i) std::memcpy(to + i * kBytes, from + offsets[i], kBytes);
      } else {
        for (int i = 0; i < count; ++i) {
          std::memcpy(to + i * target.step, from + offsets[i], kBytes);
        }
      }
    }
  }
}

// The same between two channels.
template <int kBytes>
void ResizeRowsPlanar(const Channel& source, Axis columns, Axis rows, const Channel& target) {
  SampleRows<kBytes>(source.data, source.stride, source.step, columns, rows, target);
}

// Packed 4:2:2, a group of two pixels at a time. The chroma bytes keep their order. As in
// SampleRows, a stretch of groups at a time, whose source offsets serve every row.
template <int kLumaOffset>
void ResizeRowsPacked(const EngineImage& source, Axis columns, Axis rows,
                      const EngineImage& target) {
  constexpr int kChromaOffset = 1 - kLumaOffset;
  constexpr int kStretch = 128;
  const Axis groups = columns.Subsampled(1, source.width / 2);
  const GrayView sourceBytes = PlaneOf(source, 0);
  const GrayView targetBytes = PlaneOf(target, 0);
  const int width = target.width;
  std::array<int32_t, kStretch> chroma;
  std::array<int32_t, kStretch> firstLuma;
  std::array<int32_t, kStretch> secondLuma;
  for (int left = 0; left < width / 2; left += kStretch) {
    const int count = std::min(kStretch, width / 2 - left);
    for (int i = 0; i < count; ++i) {
      chroma[i] = 4 * groups(left + i);
      firstLuma[i] = 2 * columns(2 * (left + i)) + kLumaOffset;
      secondLuma[i] = 2 * columns(2 * (left + i) + 1) + kLumaOffset;
    }
    for (int y = 0; y < targetBytes.height; ++y) {
      const uint8_t* from = sourceBytes.row(rows(y));
      uint8_t* to = targetBytes.row(y) + 4 * left;
      for (int i = 0; i < count; ++i, to += 4) {
        std::array<uint8_t, 4> group;
        std::memcpy(group.data(), from + chroma[i], group.size());
        group[kLumaOffset] = from[firstLuma[i]];
        group[kLumaOffset + 2] = from[secondLuma[i]];
        std::memcpy(to, group.data(), group.size());
      }
    }
  }
  if (width % 2 == 0) return;
  for (int y = 0; y < targetBytes.height; ++y) {
    const uint8_t* from = sourceBytes.row(rows(y));
    uint8_t* to = targetBytes.row(y) + 2 * (width - 1);
    to[kLumaOffset] = from[2 * columns(width - 1) + kLumaOffset];
    to[kChromaOffset] = from[4 * groups(width / 2) + kChromaOffset];
  }
}

// The whole pixels of plane 0.
Channel PixelsOf(const EngineImage& image) {
  return {image.planes[0].data, image.width, image.height, image.planes[0].stride,
          BytesPerPixel(image.format)};
}

void ResizeChroma(const EngineImage& source, Axis columns, Axis rows, const EngineImage& target) {
  for (const Component component : {Component::kU, Component::kV}) {
    const Channel chroma = ReadableChannelOf(source, component);
    Axis chromaRows = rows.Subsampled(chroma.shiftY, chroma.height);
    // A region at an odd row starts half-way down a row of planar chroma, but at the top of a row
    // of interleaved chroma.
    if (PlaneCount(source.format) == 2) chromaRows.start &= ~0xFFFFu;
    ResizeRowsPlanar<1>(chroma, columns.Subsampled(chroma.shiftX, chroma.width), chromaRows,
                        ChannelOf(target, component));
  }
}

void ResizeRegion(const EngineImage& source, const Rect& region, const EngineImage& target) {
  const Axis columns = Axis::Over(region.x, region.width, target.width);
  const Axis rows = Axis::Over(region.y, region.height, target.height);
  if (source.format == FORMAT_UYVY) return ResizeRowsPacked<1>(source, columns, rows, target);
  if (IsPacked422(source.format)) return ResizeRowsPacked<0>(source, columns, rows, target);

  const Channel from = PixelsOf(source);
  const Channel to = PixelsOf(target);
  switch (from.step) {
    case 3: return ResizeRowsPlanar<3>(from, columns, rows, to);
    case 4: return ResizeRowsPlanar<4>(from, columns, rows, to);
    default: ResizeRowsPlanar<1>(from, columns, rows, to);
  }
  if (PlaneCount(source.format) > 1) ResizeChroma(source, columns, rows, target);
}

// Rows of interleaved chroma can be allocated longer than their samples.
void ClearRowPadding(const Image& image) {
  if (PlaneCount(image.format) != 2) return;
  const GrayView chroma = PlaneOf(image, 1);
  const int padding = image.planes[1].stride - chroma.width;
  chroma.crop({chroma.width, 0, padding, chroma.height}).fill(0);
}

// a + (b - a) * fraction / 65536, rounded down.
constexpr uint8_t Interpolate(int a, int b, int fraction) {
  return static_cast<uint8_t>(a + (((b - a) * fraction) >> 16));
}

// How many target samples are sure to lie between two source samples.
int InterpolatedCount(int sourceExtent, int targetExtent) {
  return static_cast<int>((int64_t{StepQ16(targetExtent, sourceExtent)} * (sourceExtent - 1)) >>
                          16);
}

// Samples between two source rows: first down, for a stretch of columns at once, then across.
void InterpolateRow(const uint8_t* upper, const uint8_t* lower, int fractionY, uint32_t stepX,
                    std::span<uint8_t> target) {
  constexpr int kStretch = 512;
  std::array<uint8_t, kStretch> blended;
  const int count = static_cast<int>(target.size());
  const int perStretch = static_cast<int>(((kStretch - 3) << 16) / stepX) + 1;

  for (int begin = 0; begin < count; begin += perStretch) {
    const int end = std::min(begin + perStretch, count);
    const int first = static_cast<int>((begin * stepX) >> 16);
    const int length = static_cast<int>(((end - 1) * stepX) >> 16) + 2 - first;
    for (int i = 0; i < length; ++i) {
      blended[i] = Interpolate(upper[first + i], lower[first + i], fractionY);
    }
    uint32_t position = (begin * stepX) & 0xFFFF;
    for (uint8_t& sample : target.subspan(begin, end - begin)) {
      const uint8_t* pair = blended.data() + (position >> 16);
      sample = Interpolate(pair[0], pair[1], position & 0xFFFF);
      position += stepX;
    }
  }
}

bool CanCrop(ImageFormat format) {
  if (FamilyOf(format) == FormatFamily::kRgb) return format == FORMAT_RGB24;
  return format != FORMAT_NV21 && format != FORMAT_YUV422SP;
}

}  // namespace

Status ResizeImage(Heap& heap, const EngineImage& source, Size size, Image& resized) {
  if (!IsImageValid(&source)) return Status::kBadArgument;
  if (source.width <= size.width) return DuplicateImage(heap, source, resized);
  MIREL_TRY(AllocImageByFormat(heap, size, source.format, resized));
  ResizeRegion(source, Bounds(source), resized);
  ClearRowPadding(resized);
  return Status::kOk;
}

Status CropResizeToGray(const EngineImage& source, const Rect& region, const EngineImage& target,
                        Point origin) {
  if (!IsImageValid(&source)) return Status::kBadArgument;
  if (LumaOf(source).data == nullptr || source.format == FORMAT_YUV422SP) {
    return Status::kNotSupported;
  }
  const Rect local = Translate(region, Point{} - origin);
  if (!IsRectInside(local, SizeOf(source)) || (IsPacked422(source.format) && source.width < 2) ||
      IsEmpty(SizeOf(target)) || target.format != source.format) {
    return Status::kBadArgument;
  }
  ResizeRegion(source, local, target);
  return Status::kOk;
}

namespace {

// The whole of `source`, samples `step` bytes apart, into the whole of `target`.
void PointSample(const uint8_t* data, ptrdiff_t stride, int step, Size source, GrayView target) {
  SampleRows<1>(data, stride, step, Axis::Over(0, source.width, target.width),
                Axis::Over(0, source.height, target.height), AsChannel(target));
}

}  // namespace

void ResizePlane(ConstGrayView source, GrayView target) {
  PointSample(source.data, source.stride, 1, source.size(), target);
}

void ResizeChannel(const Channel& source, GrayView target) {
  PointSample(source.data, source.stride, source.step, {source.width, source.height}, target);
}

void ResizeGrayPlane(ConstGrayView source, GrayView target) {
  if (IsEmpty(source.size()) || IsEmpty(target.size())) return;
  const uint32_t stepX = StepQ16(source.width, target.width);
  const uint32_t stepY = StepQ16(source.height, target.height);
  const int innerColumns = InterpolatedCount(source.width, target.width);
  const int innerRows = InterpolatedCount(source.height, target.height);

  for (int y = 0; y < target.height; ++y) {
    const bool inner = y < innerRows;
    const uint32_t position = y * stepY;
    const uint8_t* upper = source.row(inner ? static_cast<int>(position >> 16) : source.height - 1);
    const uint8_t* lower = inner ? upper + source.stride : upper;
    const int fraction = position & 0xFFFF;
    const std::span<uint8_t> row = target.span(y);
    InterpolateRow(upper, lower, fraction, stepX, row.first(innerColumns));

    const int repeated = inner && innerColumns == 0 ? 0 : source.width - 1;
    std::ranges::fill(row.subspan(innerColumns),
                      Interpolate(upper[repeated], lower[repeated], fraction));
  }
}

Status CropImageRegion(Heap& heap, const EngineImage& source, const Rect& rect, Image& crop) {
  if (!IsImageValid(&source) || !IsRectInside(rect, SizeOf(source))) return Status::kBadArgument;
  const Rect aligned = AlignRectToChroma(rect, source.format);
  if (IsEmpty(aligned) || !IsAllocatable(source.format)) return Status::kBadArgument;
  if (!CanCrop(source.format)) return Status::kNotSupported;
  return DuplicateImage(heap, SubImage(source, aligned), crop);
}

void ExtractChannelDecimated(const EngineImage& source, Component component, const Rect& region,
                             GrayView target) {
  if (!IsBeautifierFormat(source.format) || IsEmpty(target.size())) return;
  const Rect area = ClipRectToImage(region, SizeOf(source));
  const Channel channel = ReadableChannelOf(source, component);
  const auto decimate = [](uint32_t first, uint32_t factor, int shift, uint32_t extent) {
    return Axis{first << (16 - shift), factor << (16 - shift), extent - 1};
  };
  // At an odd column of a packed row, the U that comes next belongs to the following pair.
  const bool nextPair = IsPacked422(source.format) && component == Component::kU && area.x % 2 != 0;
  ResizeRowsPlanar<1>(
      channel,
      decimate(area.x + nextPair, area.width / target.width, channel.shiftX, channel.width),
      decimate(area.y, area.height / target.height, channel.shiftY, channel.height),
      AsChannel(target));
}

}  // namespace mirel
