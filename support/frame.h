// Pixels in any of the library's formats, owned on the caller's side.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "mirel/types.h"
#include "support/picture.h"

namespace mirel::support {

// The formats that faces are beautified in.
inline constexpr ImageFormat kBeautifierFormats[] = {FORMAT_YUYV,    FORMAT_UYVY, FORMAT_YUV422P,
                                                     FORMAT_YUV420P, FORMAT_NV12, FORMAT_NV21,
                                                     FORMAT_YUV444P};

const char* FormatName(ImageFormat format);

// YUV and grey are BT.601 in studio range, as the JNI bridge supplies them. Each plane is a block
// of exactly its size, so that a sanitizer sees any access beyond it.
class Frame {
 public:
  static constexpr uint8_t kPaddingByte = 0xa5;

  // `padding` bytes follow each row.
  explicit Frame(const Picture& picture, ImageFormat format = FORMAT_YUYV, int padding = 0);

  // The record for the library; valid while this frame lives and is not assigned to.
  EngineImage* image();
  const EngineImage* image() const { return const_cast<Frame*>(this)->image(); }

  int width() const { return record_.width; }
  int height() const { return record_.height; }
  ImageFormat format() const { return record_.format; }

  // Component 0, 1 or 2 (Y, U, V or R, G, B) that a pixel shows.
  uint8_t sample(int component, int x, int y) const;
  uint8_t luma(int x, int y) const { return sample(0, x, y); }

  Picture ToPicture() const;
  bool IsPaddingIntact() const;

  friend bool operator==(const Frame& a, const Frame& b) { return a.planes_ == b.planes_; }

 private:
  struct Layout;
  static const Layout& LayoutOf(ImageFormat format);
  friend const char* FormatName(ImageFormat format);

  void AllocatePlanes();
  void Store(const Picture& picture, int component);
  size_t OffsetOf(int component, int column, int row) const;

  const Layout* layout_;
  int padding_;
  EngineImage record_;
  std::array<std::vector<uint8_t>, 3> planes_;
};

// The smallest rectangle round the pixels that differ in any component; all zero when none does.
Rect ChangedRegion(const Frame& before, const Frame& after);

}  // namespace mirel::support
