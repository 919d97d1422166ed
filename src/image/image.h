// Checking, allocating and copying whole images of any format.
#pragma once

#include <array>

#include "base/geometry.h"
#include "base/heap.h"
#include "base/status.h"
#include "image/format.h"
#include "image/plane.h"

namespace mirel {

// Positions in Q16 overflow beyond this.
inline constexpr int kMaxImageSide = 32767;

constexpr Size SizeOf(const EngineImage& image) { return {image.width, image.height}; }
constexpr Rect Bounds(const EngineImage& image) { return Bounds(SizeOf(image)); }

// The test of the public boundary: a format, sides in 1..kMaxImageSide, and every plane present
// with rows long enough. Whether the format is one that the operation takes is not asked.
bool IsImageValid(const EngineImage* image);

// The bytes of one plane that hold samples.
GrayView PlaneOf(const EngineImage& image, int plane);

// A FORMAT_GRAY8 record of the plane.
EngineImage AsImage(GrayView plane);

// A record of a part of the image. The rectangle lies inside it and is aligned to its chroma.
EngineImage SubImage(const EngineImage& image, const Rect& rect);

// An image record that owns its planes. It tests false while it has none.
class Image : public EngineImage {
 public:
  Image() : EngineImage{} {}
  Image(Image&& other) noexcept : Image() { *this = std::move(other); }
  Image& operator=(Image&& other) noexcept {
    EngineImage::operator=(std::exchange<EngineImage>(other, {}));
    blocks_ = std::move(other.blocks_);
    return *this;
  }

  explicit operator bool() const { return format != 0; }

 private:
  friend Status AllocImageByFormat(Heap&, Size, ImageFormat, Image&);

  std::array<HeapArray<uint8_t>, 3> blocks_;
};

// Uninitialised planes without row padding. kBadArgument for an empty or oversized image or a
// format that is not allocatable, which leaves `image` alone; kOutOfMemory leaves it empty.
Status AllocImageByFormat(Heap& heap, Size size, ImageFormat format, Image& image);

inline Status AllocGrayImage(Heap& heap, Size size, Image& image) {
  return AllocImageByFormat(heap, size, FORMAT_GRAY8, image);
}

// Frees the planes before the owner goes out of scope.
inline void ReleaseImage(Image& image) { image = {}; }

// A copy without the source's row padding. Fails as AllocImageByFormat does.
Status DuplicateImage(Heap& heap, const EngineImage& source, Image& copy);

}  // namespace mirel
