/*
 * Answers questions about format codes: the pixel step, the extent of each plane, where the chroma
 * bytes lie and how a rectangle may grow. BytesPerPixel supplies the step for plane 0 in
 * PlaneExtent, while the other planes follow from the plane count and chroma shifts held in the
 * code.
 */
#include "image/format.h"

namespace mirel {

int BytesPerPixel(ImageFormat format) {
  // clang-format off
  switch (format) {
    case 0x10100001: case 0x10100002: case 0x10200001: case 0x10200002:
    case 0x20100001: case 0x20200001: case 0x20300001: case 0x20d00001:
    case 0x30000001: case 0x30100001: case 0x30100002: case 0x30200001: case 0x30d00001:
    case 0x40000001: case 0x50200001: case 0x50300001:
      return 1;
    case 0x11100001: case 0x11200001:
    case 0x20000001: case 0x20000002: case 0x20000003: case 0x20000004:
    case 0x21100001: case 0x21200001: case 0x31100001: case 0x31200001:
    case 0x41000001: case 0x51200001:
      return 2;
    case 0x10000001: case 0x50000001: case 0x50000009:
      return 3;
    case 0x10000002: case 0x10000003: case 0x10300001: case 0x21000001:
    case 0x50000002: case 0x50000003: case 0x50000004:
    case 0x5000000a: case 0x5000000b: case 0x5000000c:
      return 4;
    case 0x11000001: case 0x51000001: case 0x51000009:
      return 6;
    case 0x51000004:
      return 8;
    default:
      return 0;
  }
  // clang-format on
}

bool IsAllocatable(ImageFormat format) {
  // A code can be known elsewhere and still be refused here, as FORMAT_YVYU is.
  constexpr ImageFormat kFormats[] = {
      FORMAT_YUV444,   FORMAT_YUV444P,  FORMAT_YUYV,     FORMAT_UYVY,
      FORMAT_YUV422SP, FORMAT_YUV422P,  FORMAT_NV12,     FORMAT_NV21,
      FORMAT_YUV420P,  FORMAT_GRAY8,    FORMAT_RGB24,    FORMAT_RGB24_V9,
      FORMAT_RGB32_V3, FORMAT_RGB32_V4, FORMAT_RGB32_VB, FORMAT_RGB32_VC};
  return std::ranges::find(kFormats, format) != std::end(kFormats);
}

Size PlaneExtent(ImageFormat format, Size image, int plane) {
  if (plane == 0) return {image.width * BytesPerPixel(format), image.height};
  // Two planes mean that U and V alternate in the second: FORMAT_NV12 at 640 x 480 gives 320 * 2 =
  // 640 bytes and 240 rows.
  const int samplesPerPosition = PlaneCount(format) == 2 ? 2 : 1;
  return {(image.width >> ChromaShiftX(format)) * samplesPerPosition,
          image.height >> ChromaShiftY(format)};
}

Rect GrowRectForFormat(const Rect& rect, EdgeDeltas deltas, Size image, ImageFormat format) {
  const int x = std::max(0, rect.x + deltas.left);
  const int y = std::max(0, rect.y + deltas.top);
  // A negative left widens: x = 10 and width 20 with left -4 and right 4 become 6 and 28.
  const int width = std::min(image.width - x, rect.width - deltas.left + deltas.right);
  const int height = std::min(image.height - y, rect.height - deltas.top + deltas.bottom);
  // Aligning last only lowers values, so the limits above still hold.
  return AlignRectToChroma({x, y, width, height}, format);
}

int ChromaOffsetSameParity(int x, ImageFormat format) {
  const int odd = x & 1;
  switch (format) {
    // The bytes run Y U Y V, so x = 4 gives 1 and x = 5 gives 3.
    case FORMAT_YUYV: return 1 + 2 * odd;
    case FORMAT_UYVY: return 2 * odd;
    case FORMAT_NV12: return odd;
    default: return 0;
  }
}

}  // namespace mirel
