#include "image/image.h"

namespace mirel {
namespace {

bool IsSizeValid(Size size) {
  return !IsEmpty(size) && size.width <= kMaxImageSide && size.height <= kMaxImageSide;
}

// Interleaved chroma rows are as long as luma rows, also for an odd width; FORMAT_YUV422SP
// reserves twice that.
int AllocatedStride(ImageFormat format, Size size, int plane) {
  if (plane == 0 || PlaneCount(format) != 2) return PlaneExtent(format, size, plane).width;
  return format == FORMAT_YUV422SP ? 2 * size.width : size.width;
}

}  // namespace

bool IsImageValid(const EngineImage* image) {
  if (image == nullptr || image->format == 0 || !IsSizeValid(SizeOf(*image))) return false;
  // Nothing is known of the further planes of a format that no operation reads.
  const int planeCount = IsAllocatable(image->format) ? PlaneCount(image->format) : 1;
  for (int i = 0; i < planeCount; ++i) {
    const ImagePlane& plane = image->planes[i];
    const Size extent = PlaneExtent(image->format, SizeOf(*image), i);
    if (plane.data == nullptr || plane.stride < std::max(extent.width, 1)) return false;
    if (Area(Size{plane.stride, extent.height}) > kMaxBlockBytes) return false;
  }
  return true;
}

GrayView PlaneOf(const EngineImage& image, int plane) {
  const Size extent = PlaneExtent(image.format, SizeOf(image), plane);
  return {image.planes[plane].data, extent.width, extent.height, image.planes[plane].stride};
}

EngineImage AsImage(GrayView plane) {
  return {FORMAT_GRAY8, plane.width, plane.height, {{static_cast<int>(plane.stride), plane.data}}};
}

EngineImage SubImage(const EngineImage& image, const Rect& rect) {
  EngineImage part = {image.format, rect.width, rect.height};
  for (int i = 0; i < PlaneCount(image.format); ++i) {
    const Size skipped = PlaneExtent(image.format, {rect.x, rect.y}, i);
    part.planes[i] = {image.planes[i].stride,
                      PlaneOf(image, i).row(skipped.height) + skipped.width};
  }
  return part;
}

Status AllocImageByFormat(Heap& heap, Size size, ImageFormat format, Image& image) {
  if (!IsSizeValid(size) || !IsAllocatable(format)) return Status::kBadArgument;
  ReleaseImage(image);

  Image made;
  for (int i = 0; i < PlaneCount(format); ++i) {
    const Size bytes = {AllocatedStride(format, size, i), PlaneExtent(format, size, i).height};
    made.blocks_[i] = HeapArray<uint8_t>::Allocate(heap, Area(bytes));
    if (!made.blocks_[i]) return Status::kOutOfMemory;
    made.planes[i] = {bytes.width, made.blocks_[i].data()};
  }
  made.format = format;
  made.width = size.width;
  made.height = size.height;
  image = std::move(made);
  return Status::kOk;
}

Status DuplicateImage(Heap& heap, const EngineImage& source, Image& copy) {
  MIREL_TRY(AllocImageByFormat(heap, SizeOf(source), source.format, copy));
  for (int i = 0; i < PlaneCount(source.format); ++i) {
    // Whole allocated rows, as far as the source's rows reach; what they lack is cleared.
    GrayView from = PlaneOf(source, i);
    GrayView to = PlaneOf(copy, i);
    to.width = copy.planes[i].stride;
    if (source.format == FORMAT_YUV422SP && from.stride >= to.width) from.width = to.width;
    if (from.width < to.width) to.fill(0);
    CopyPlane<uint8_t>(from, to);
  }
  return Status::kOk;
}

}  // namespace mirel
