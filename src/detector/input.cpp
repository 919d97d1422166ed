/*
 * Checks a caller's image record and converts its pixels, whatever their format, into the working
 * layout of a luma plane followed by U V pairs at half resolution. ValidateImage comes first,
 * because the conversion tests neither pointers nor strides and the format indexes both tables.
 * The caller then picks a function from kConverters, an instance of Convert for one pixel layout.
 * Convert has Resolve work out where the planes start, then walks the rectangle in 2 x 2 blocks.
 * The layout's Read fetches each block, so a new layout needs only its own Read and its table
 * entries.
 */
#include "detector/input.h"

#include <cstddef>
#include <cstdlib>

namespace mirel::detector {
namespace {

constexpr uint32_t kMinRecordSize = 24;
// Set in `kind` where `data` may be a list of plane pointers instead of pixels. Format 11 carries
// it too although its planes share one buffer, so ListedPlanes has the final say.
constexpr uint8_t kMultiPlane = 0x80;

// Whether the caller's record reaches `end`; fields beyond its `size` must not be read.
bool Covers(const DetectorImage& image, size_t end) { return image.size >= end; }

constexpr size_t kPlanesEnd = offsetof(DetectorImage, planes) + sizeof(DetectorImage::planes);

// Whether the plane fields are given: covered, with a first plane.
bool HasPlaneFields(const DetectorImage& image) {
  // The size test has to come first, as it guards the two reads of `planes`.
  return Covers(image, kPlanesEnd) && image.planes[0].stride != 0 &&
         image.planes[0].data != nullptr;
}

// `data` takes precedence: the plane fields are a source only when it is null, and only for these
// three formats. CheckPlaneFields refuses a null `data` for the others, so Resolve does not meet
// that case.
bool ReadsPlaneFields(const DetectorImage& image) {
  const uint32_t f = image.format;
  return image.data == nullptr && HasPlaneFields(image) &&
         (f == DETECTOR_FORMAT_YUV422P || f == DETECTOR_FORMAT_NV12 || f == DETECTOR_FORMAT_NV21);
}

// How many pointers the plane list in `data` holds.
int ListedPlanes(uint32_t format) {
  switch (format) {
    case DETECTOR_FORMAT_YUV422SP:
    case DETECTOR_FORMAT_NV12:
    case DETECTOR_FORMAT_NV21: return 2;
    case DETECTOR_FORMAT_YUV422P:
    case DETECTOR_FORMAT_YUV420P: return 3;
    // `data` is then the pixels themselves, and there is no list to check.
    default: return 0;
  }
}

Status CheckPlaneFields(const DetectorImage& image) {
  const int32_t width = image.width;
  const ImagePlane* planes = image.planes;
  switch (image.format) {
    case DETECTOR_FORMAT_YUV422P:
    case DETECTOR_FORMAT_YUV420P:
      // Half the width rounds down, as in the conversion: a width of 5 yields two blocks per row,
      // so two chroma bytes are enough. Negative strides fail here, unlike the image's own stride.
      if (planes[1].data == nullptr || planes[2].data == nullptr || planes[0].stride < width ||
          planes[1].stride < width / 2 || planes[2].stride < width / 2) {
        return Status::kBadArgument;
      }
      break;
    case DETECTOR_FORMAT_NV12:
    case DETECTOR_FORMAT_NV21:
      if (planes[1].data == nullptr || planes[0].stride < width || planes[1].stride < width) {
        return Status::kBadArgument;
      }
      return Status::kOk;
    default: break;
  }
  // NV12 and NV21 have returned already. Of the rest, only YUV422P can be read through the plane
  // fields alone; other formats still need `data`.
  return image.format == DETECTOR_FORMAT_YUV422P || image.data != nullptr ? Status::kOk
                                                                          : Status::kBadArgument;
}

// Where the rows of the three planes start, and their strides in bytes.
struct Source {
  const uint8_t* planes[3];
  ptrdiff_t strides[3];

  // Strides keep their sign, so with a negative one the plane pointer is the top row and later
  // rows lie at lower addresses.
  const uint8_t* row(int plane, int y) const { return planes[plane] + y * strides[plane]; }
};

Source Resolve(const DetectorImage& image) {
  Source source = {};
  const ptrdiff_t stride = image.stride;
  if (ReadsPlaneFields(image)) {
    // All three are copied whatever the format; for NV12 and NV21 the third is not read.
    for (int i = 0; i < 3; ++i) {
      source.planes[i] = image.planes[i].data;
      source.strides[i] = image.planes[i].stride;
    }
    return source;
  }
  const auto* bytes = static_cast<const uint8_t*>(image.data);
  const auto* list = static_cast<const uint8_t* const*>(image.data);
  const ptrdiff_t height = image.height;
  switch (image.format) {
    case DETECTOR_FORMAT_YUV422SP:
    case DETECTOR_FORMAT_NV12:
    case DETECTOR_FORMAT_NV21: return {{list[0], list[1], nullptr}, {stride, stride, 0}};
    case DETECTOR_FORMAT_YUV422P:
    case DETECTOR_FORMAT_YUV420P:
      return {{list[0], list[1], list[2]}, {stride, stride / 2, stride / 2}};
    case DETECTOR_FORMAT_YUV420P_CONTIGUOUS:
      // U follows the luma and V follows U, a quarter of the luma size later. With stride 640 and
      // height 480, U starts at 307200 and V at 384000.
      return {{bytes, bytes + height * stride, bytes + height * stride * 5 / 4},
              {stride, stride / 2, stride / 2}};
    case DETECTOR_FORMAT_NV12_CONTIGUOUS:
    case DETECTOR_FORMAT_NV21_CONTIGUOUS: {
      const ptrdiff_t width = image.width;
      // Rows are packed at the image width and `stride` is not used. For even sizes this equals
      // the working layout, which lets ConvertFrame point at such a frame directly.
      return {{bytes, bytes + width * height, nullptr}, {width, width, 0}};
    }
    default: return {{bytes, nullptr, nullptr}, {stride, 0, 0}};
  }
}

// The pixels of one 2 x 2 block: luma of the top and bottom row pairs, and one U V pair.
struct Block {
  uint8_t top[2];
  uint8_t bottom[2];
  uint8_t u;
  uint8_t v;
};

struct Gray {
  static Block Read(const Source& s, int x, int y) {
    const uint8_t* top = s.row(0, y) + x;
    const uint8_t* bottom = s.row(0, y + 1) + x;
    // 128 is neutral chroma, so a grey image comes out without colour.
    return {{top[0], top[1]}, {bottom[0], bottom[1]}, 128, 128};
  }
};

// Two pixels in four bytes; the chroma of the block from the first or the second row.
template <int kLuma0, int kLuma1, int kU, int kV, int kChromaRow>
struct Packed422 {
  static Block Read(const Source& s, int x, int y) {
    // x is even, so 2 * x falls on the start of a four-byte group, and the template's offsets
    // count from there: UYVY has luma at 1 and 3, U at 0 and V at 2.
    const uint8_t* top = s.row(0, y) + 2 * x;
    const uint8_t* bottom = s.row(0, y + 1) + 2 * x;
    const uint8_t* chroma = kChromaRow == 0 ? top : bottom;
    return {{top[kLuma0], top[kLuma1]}, {bottom[kLuma0], bottom[kLuma1]}, chroma[kU], chroma[kV]};
  }
};

// The chroma of the block is that of its bottom-right pixel.
template <int kBytes, int kR, int kG, int kB>
struct PackedRgb {
  static uint8_t Luma(const uint8_t* p) {
    // The three luma factors add up to 65536, so white gives 255 * 65536 + 32768, which shifts
    // down to 255. No clamp is needed.
    return static_cast<uint8_t>((kRgbToYuv[0][p[kR]] + kRgbToYuv[1][p[kG]] + kRgbToYuv[2][p[kB]]) >>
                                16);
  }
  static Block Read(const Source& s, int x, int y) {
    const uint8_t* top = s.row(0, y) + kBytes * x;
    const uint8_t* bottom = s.row(0, y + 1) + kBytes * x;
    const uint8_t* last = bottom + kBytes;
    // Row 5 serves blue in U and red in V, and carries the offset for both sums. In each sum the
    // factors cancel out, so any grey gives 0x807fff >> 16 = 128.
    const int u = (kRgbToYuv[3][last[kR]] + kRgbToYuv[4][last[kG]] + kRgbToYuv[5][last[kB]]) >> 16;
    const int v = (kRgbToYuv[5][last[kR]] + kRgbToYuv[6][last[kG]] + kRgbToYuv[7][last[kB]]) >> 16;
    return {{Luma(top), Luma(top + kBytes)},
            {Luma(bottom), Luma(last)},
            static_cast<uint8_t>(u),
            static_cast<uint8_t>(v)};
  }
};

struct PackedYuv444 {
  static Block Read(const Source& s, int x, int y) {
    const uint8_t* top = s.row(0, y) + 3 * x;
    const uint8_t* bottom = s.row(0, y + 1) + 3 * x;
    // Bytes 3 to 5 are the second pixel of the bottom row, which supplies the chroma for the
    // block.
    return {{top[0], top[3]}, {bottom[0], bottom[3]}, bottom[4], bottom[5]};
  }
};

// Luma from the first plane; U and V from planes 1 and 2 at half the width, on the block's second
// row (4:2:2) or on row y / 2 (4:2:0).
template <bool kHalfHeight>
struct Planar {
  static Block Read(const Source& s, int x, int y) {
    const uint8_t* top = s.row(0, y) + x;
    const uint8_t* bottom = s.row(0, y + 1) + x;
    // y is even, so for y = 6 this is row 3 in 4:2:0 and row 7 in 4:2:2.
    const int chromaRow = kHalfHeight ? y / 2 : y + 1;
    return {{top[0], top[1]},
            {bottom[0], bottom[1]},
            s.row(1, chromaRow)[x / 2],
            s.row(2, chromaRow)[x / 2]};
  }
};

// Luma from the first plane; pairs from the second, on the block's second row (4:2:2) or on row
// y / 2 (4:2:0).
template <bool kHalfHeight, int kU, int kV>
struct SemiPlanar {
  static Block Read(const Source& s, int x, int y) {
    const uint8_t* top = s.row(0, y) + x;
    const uint8_t* bottom = s.row(0, y + 1) + x;
    // A pair takes two bytes for two pixels, so the even x is also its byte offset. Swapping kU
    // and kV turns NV12 into NV21.
    const uint8_t* pair = s.row(1, kHalfHeight ? y / 2 : y + 1) + x;
    return {{top[0], top[1]}, {bottom[0], bottom[1]}, pair[kU], pair[kV]};
  }
};

// `place` keeps the rectangle at its own coordinates in the target; otherwise it goes to the top
// left corner. Nothing is clipped, so the rectangle must lie inside both the image and the target.
template <typename Layout>
void Convert(const DetectorImage& image, const Rect& rect, WorkingImage& target, bool place) {
  const Source source = Resolve(image);
  // Origin and size each round down to even, since chroma exists per 2 x 2 block and Read touches
  // x + 1 and y + 1. The rectangle {13, 7, 21, 9} covers columns 12 to 31 and rows 6 to 13.
  const int x0 = rect.x & ~1;
  const int y0 = rect.y & ~1;
  const int width = rect.width & ~1;
  const int height = rect.height & ~1;
  const int tx = place ? x0 : 0;
  const int ty = place ? y0 : 0;
  const ptrdiff_t stride = target.width;
  for (int j = 0; j < height; j += 2) {
    uint8_t* top = target.luma() + (ty + j) * stride + tx;
    uint8_t* bottom = top + stride;
    // A chroma row is as many bytes long as a luma row but serves two of them: with stride 640,
    // luma row 6 starts at 3840 and its pairs at 1920 in the chroma plane.
    uint8_t* pairs = target.chroma() + (ty + j) / 2 * stride + tx;
    for (int i = 0; i < width; i += 2) {
      const Block block = Layout::Read(source, x0 + i, y0 + j);
      top[i] = block.top[0];
      top[i + 1] = block.top[1];
      bottom[i] = block.bottom[0];
      bottom[i + 1] = block.bottom[1];
      pairs[i] = block.u;
      pairs[i + 1] = block.v;
    }
  }
}

// One product per byte value, so that a pixel costs three lookups and two additions per component.
// The offset goes into just one of the three rows of a sum, or it would count more than once.
constexpr std::array<int32_t, 256> RgbRow(int32_t factor, int32_t offset) {
  std::array<int32_t, 256> row{};
  for (int32_t v = 0; v < 256; ++v) row[v] = factor * v + offset;
  return row;
}

}  // namespace

// U and V get 128 * 65536 + 32767, so that the shift rounds them; Y gets a half.
constexpr std::array<std::array<int32_t, 256>, 8> kRgbToYuv = {
    RgbRow(19595, 0),  RgbRow(38470, 0),        RgbRow(7471, 32768), RgbRow(-11059, 0),
    RgbRow(-21709, 0), RgbRow(32768, 0x807fff), RgbRow(-27439, 0),   RgbRow(-5329, 0)};

// Indexed by format, in step with kConverters. For formats with separate planes the depth is that
// of luma alone, so the stride test in ValidateImage covers luma rows.
constexpr std::array<FormatInfo, kFormatCount> kDetectorFormats = {{{0, 0, 0, 0},
                                                                    {1, 8, 0, 0},
                                                                    {2, 16, 3, 0},
                                                                    {3, 24, 1, 0},
                                                                    {4, 16, 3, 0},
                                                                    {5, 32, 1, 0},
                                                                    {6, 24, 1, 0},
                                                                    {7, 8, 0x83, 0},
                                                                    {8, 8, 0x83, 0},
                                                                    {9, 8, 0x84, 0},
                                                                    {10, 24, 2, 0},
                                                                    {11, 8, 0x84, 0},
                                                                    {12, 24, 2, 0},
                                                                    {13, 16, 3, 0},
                                                                    {14, 8, 5, 0},
                                                                    {15, 8, 0x85, 0},
                                                                    {16, 8, 6, 0},
                                                                    {17, 8, 0x86, 0}}};

// Entry 0 is null because formats start at 1. One-buffer and listed variants share a converter, as
// Resolve has already absorbed the difference.
constexpr std::array<ConvertToWorkingImage, kFormatCount> kConverters = {
    nullptr,
    Convert<Gray>,
    Convert<Packed422<0, 2, 1, 3, 1>>,  // YUYV
    Convert<PackedRgb<3, 2, 1, 0>>,     // BGR24
    Convert<Packed422<1, 3, 0, 2, 0>>,  // UYVY
    Convert<PackedRgb<4, 2, 1, 0>>,     // BGRX32
    Convert<PackedRgb<3, 0, 1, 2>>,     // RGB24
    Convert<SemiPlanar<false, 0, 1>>,   // YUV422SP
    Convert<Planar<false>>,             // YUV422P
    Convert<Planar<true>>,              // YUV420P
    Convert<PackedYuv444>,
    Convert<Planar<true>>,  // YUV420P in one buffer
    Convert<PackedYuv444>,
    Convert<Packed422<2, 0, 3, 1, 0>>,  // Y1VY0U
    Convert<SemiPlanar<true, 0, 1>>,    // NV12 in one buffer
    Convert<SemiPlanar<true, 0, 1>>,    // NV12
    Convert<SemiPlanar<true, 1, 0>>,    // NV21 in one buffer
    Convert<SemiPlanar<true, 1, 0>>,    // NV21
};

// The format range is tested before anything else uses the format, since it indexes
// kDetectorFormats below and kConverters later.
Status ValidateImage(const DetectorImage& image) {
  if (image.size < kMinRecordSize || image.width < 1 || image.height < 1 || image.format < 1 ||
      image.format >= kFormatCount) {
    return Status::kBadArgument;
  }
  // Plane fields that are given must be valid even when `data` is set and the conversion will not
  // read them.
  if (HasPlaneFields(image)) {
    MIREL_TRY(CheckPlaneFields(image));
  } else if (image.data == nullptr) {
    return Status::kBadArgument;
  }
  // Computed in 64 bits, as a large width times 32 would overflow an int32_t. A width of 101 at 24
  // bits needs 303 bytes.
  const int64_t rowBytes =
      (int64_t{image.width} * kDetectorFormats[image.format].bitsPerPixel + 7) >> 3;
  // Only the magnitude counts, so bottom-up images pass. Widening first gives the lowest int32_t a
  // valid absolute value.
  if (std::llabs(int64_t{image.stride}) < rowBytes) return Status::kBadArgument;

  // Every plane that the conversion reads must be there.
  if (image.data != nullptr && (kDetectorFormats[image.format].kind & kMultiPlane) != 0) {
    const auto* list = static_cast<const uint8_t* const*>(image.data);
    for (int i = 0; i < ListedPlanes(image.format); ++i) {
      if (list[i] == nullptr) return Status::kBadArgument;
    }
  }
  return Status::kOk;
}

}  // namespace mirel::detector
