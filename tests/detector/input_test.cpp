// The detector's input: checking DetectorImage records and converting all seventeen layouts.
#include "detector/input.h"

#include <array>
#include <vector>

#include "tests/testing.h"

namespace mirel::detector {
namespace {

// Luma differs from pixel to pixel; U and V from block to block, so that every layout's way of
// picking its chroma gives the same pair.
uint8_t LumaAt(int x, int y) { return static_cast<uint8_t>(17 + 7 * x + 29 * y); }
// Over the largest picture used, 12 by 8, U runs from 40 to 120 and V from 136 to 200. Neither
// wraps and the two ranges never meet, so a converter that swaps U and V fails at every pixel.
uint8_t UAt(int x, int y) { return static_cast<uint8_t>(40 + 13 * (x / 2) + 5 * (y / 2)); }
uint8_t VAt(int x, int y) { return static_cast<uint8_t>(200 - 11 * (x / 2) - 3 * (y / 2)); }

// Pixels of one layout, kept alive with the record that points at them.
class SourceImage {
 public:
  // The padding makes the stride differ from the row's own bytes, which exposes a converter that
  // steps by the width. At 16 bits a pixel, 12 columns take 24 bytes and the stride becomes 28.
  SourceImage(uint32_t format, int width, int height, int padding = 4)
      : width_(width), height_(height) {
    record_.size = sizeof(DetectorImage);
    record_.width = width;
    record_.height = height;
    record_.format = format;
    const int bits = kDetectorFormats[format].bitsPerPixel;
    stride_ = (width * bits + 7) / 8 + padding;
    switch (format) {
      case DETECTOR_FORMAT_YUV422SP:
      case DETECTOR_FORMAT_NV12:
      case DETECTOR_FORMAT_NV21:
        // U and V share one plane here, a pair for every two pixels, so a chroma row is as long as
        // a luma row. Only the number of chroma rows differs between 4:2:2 and 4:2:0.
        Planes({stride_, stride_},
               {height, format == DETECTOR_FORMAT_YUV422SP ? height : height / 2});
        break;
      case DETECTOR_FORMAT_YUV422P:
        Planes({stride_, stride_ / 2, stride_ / 2}, {height, height, height});
        break;
      case DETECTOR_FORMAT_YUV420P:
        Planes({stride_, stride_ / 2, stride_ / 2}, {height, height / 2, height / 2});
        break;
      case DETECTOR_FORMAT_YUV420P_CONTIGUOUS:
        bytes_[0].assign(size_t(height) * stride_ * 3 / 2 + stride_, 0);
        break;
      case DETECTOR_FORMAT_NV12_CONTIGUOUS:
      case DETECTOR_FORMAT_NV21_CONTIGUOUS:
        // These layouts pack their rows at the image width and ignore the stride, so the buffer is
        // sized by width. One spare row follows the pixels.
        bytes_[0].assign(size_t(width) * height * 3 / 2 + width, 0);
        break;
      default: bytes_[0].assign(size_t(height) * stride_, 0);
    }
    record_.stride = stride_;
    Fill(format);
    // A first plane pointer exists only if Planes ran. Planar layouts hand over the list of plane
    // pointers, the others the pixels themselves.
    if (pointers_[0] != nullptr) {
      record_.data = pointers_.data();
    } else {
      record_.data = bytes_[0].data();
    }
  }

  DetectorImage& record() { return record_; }

 private:
  // Takes one stride and one height for each plane; planes that are not listed keep a null pointer
  // and stride 0. The pointer is read after assign, which may move the storage.
  void Planes(std::vector<int> strides, std::vector<int> heights) {
    for (size_t i = 0; i < strides.size(); ++i) {
      bytes_[i].assign(size_t(strides[i]) * heights[i], 0);
      pointers_[i] = bytes_[i].data();
      strides_[i] = strides[i];
    }
  }

  // Usable only for layouts set up by Planes, since strides_ stays 0 for the others.
  uint8_t& At(int plane, int x, int y) { return bytes_[plane][size_t(y) * strides_[plane] + x]; }

  // Pixels that share a chroma sample write it several times. That is harmless because UAt and VAt
  // are constant over each block of two by two.
  void Fill(uint32_t format) {
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) Store(format, x, y);
    }
  }

  void Store(uint32_t format, int x, int y) {
    const uint8_t l = LumaAt(x, y);
    const uint8_t u = UAt(x, y);
    const uint8_t v = VAt(x, y);
    uint8_t* row = bytes_[0].data() + size_t(y) * stride_;
    const int pair = x & ~1;
    const bool even = (x & 1) == 0;
    switch (format) {
      case DETECTOR_FORMAT_GRAY8: row[x] = l; break;
      case DETECTOR_FORMAT_YUYV:
        row[2 * x] = l;
        // The bytes run Y U Y V. For x = 5 the pair starts at 4, so luma goes to byte 10 and V to
        // byte 11.
        row[2 * pair + (even ? 1 : 3)] = even ? u : v;
        break;
      case DETECTOR_FORMAT_UYVY:
        row[2 * x + 1] = l;
        row[2 * pair + (even ? 0 : 2)] = even ? u : v;
        break;
      case DETECTOR_FORMAT_Y1VY0U:
        // The second pixel's luma comes first: for the pair at 4, pixel 5 goes to byte 8, V to 9,
        // pixel 4 to 10 and U to 11.
        row[2 * pair + (even ? 2 : 0)] = l;
        row[2 * pair + (even ? 3 : 1)] = even ? u : v;
        break;
      case DETECTOR_FORMAT_YUV444:
      case DETECTOR_FORMAT_YUV444_ALT:
        row[3 * x] = l;
        row[3 * x + 1] = u;
        row[3 * x + 2] = v;
        break;
      case DETECTOR_FORMAT_YUV422SP:
        At(0, x, y) = l;
        At(1, pair, y) = u;
        At(1, pair + 1, y) = v;
        break;
      case DETECTOR_FORMAT_YUV422P:
      case DETECTOR_FORMAT_YUV420P: {
        At(0, x, y) = l;
        // 4:2:0 keeps one chroma row for two luma rows, 4:2:2 one for each.
        const int cy = format == DETECTOR_FORMAT_YUV420P ? y / 2 : y;
        At(1, x / 2, cy) = u;
        At(2, x / 2, cy) = v;
        break;
      }
      case DETECTOR_FORMAT_NV12:
      case DETECTOR_FORMAT_NV21: {
        At(0, x, y) = l;
        const bool swapped = format == DETECTOR_FORMAT_NV21;
        At(1, pair, y / 2) = swapped ? v : u;
        At(1, pair + 1, y / 2) = swapped ? u : v;
        break;
      }
      case DETECTOR_FORMAT_YUV420P_CONTIGUOUS: {
        row[x] = l;
        uint8_t* base = bytes_[0].data();
        const size_t chroma = size_t(y / 2) * (stride_ / 2) + x / 2;
        base[size_t(height_) * stride_ + chroma] = u;
        // The U plane has half the rows at half the stride, a quarter of the luma area, so V
        // starts at five quarters. With 8 rows, U begins after 8 strides and V after 10.
        base[size_t(height_) * stride_ * 5 / 4 + chroma] = v;
        break;
      }
      case DETECTOR_FORMAT_NV12_CONTIGUOUS:
      case DETECTOR_FORMAT_NV21_CONTIGUOUS: {
        uint8_t* base = bytes_[0].data();
        base[size_t(y) * width_ + x] = l;
        // Every offset uses the width. In an 8 by 4 image the pair of pixel 6, 2 lies at 32 + 8 +
        // 6 = 46.
        uint8_t* pairs = base + size_t(width_) * height_ + size_t(y / 2) * width_ + pair;
        const bool swapped = format == DETECTOR_FORMAT_NV21_CONTIGUOUS;
        pairs[0] = swapped ? v : u;
        pairs[1] = swapped ? u : v;
        break;
      }
      default: break;  // RGB: tested on its own.
    }
  }

  int width_;
  int height_;
  int stride_ = 0;
  // Points into this object's own bytes_ or pointers_, so it is valid only while the object lives,
  // and a copy would still refer to the original's storage.
  DetectorImage record_ = {};
  std::array<std::vector<uint8_t>, 3> bytes_;
  std::array<const uint8_t*, 3> pointers_ = {};
  std::array<int, 3> strides_ = {};
};

// The target of a conversion: a luma plane followed by interleaved chroma at half height. It is
// filled with 0x5a so that a test can tell which pixels were left unwritten.
struct Working {
  explicit Working(uint32_t w, uint32_t h)
      : bytes(size_t(w) * h + size_t(w / 2) * (h / 2) * 2, 0x5a),
        image{w, h, bytes.data(), bytes.data()} {}

  uint8_t luma(int x, int y) const { return image.luma()[y * image.width + x]; }
  uint8_t u(int x, int y) const { return image.chroma()[(y / 2) * image.width + (x & ~1)]; }
  uint8_t v(int x, int y) const { return image.chroma()[(y / 2) * image.width + (x & ~1) + 1]; }

  // Declared before image, whose pointers are taken from this buffer during construction.
  std::vector<uint8_t> bytes;
  WorkingImage image;
};

// Rounds the image size down to even, so 9 by 5 becomes 8 by 4. The format indexes the converter
// table directly without a call to ValidateImage, so it has to be a valid one.
Working Convert(DetectorImage& record, Rect rect, bool place = false) {
  Working working(uint32_t(record.width) & ~1u, uint32_t(record.height) & ~1u);
  kConverters[record.format](record, rect, working.image, place);
  // Moving a vector keeps its storage, so the pointers in image stay good in the caller. A copy
  // would leave them on the old buffer.
  return working;
}

// Grey, format 1, and the RGB formats 3, 5 and 6 have tests of their own; these thirteen complete
// the seventeen.
constexpr uint32_t kYuvFormats[] = {2, 4, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};

TEST(DetectorInput, EveryYuvLayoutGivesTheSameWorkingImage) {
  for (const uint32_t format : kYuvFormats) {
    SourceImage source(format, 12, 8);
    ASSERT_EQ(ValidateImage(source.record()), Status::kOk) << format;
    const Working working = Convert(source.record(), {0, 0, 12, 8});
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 12; ++x) {
        ASSERT_EQ(working.luma(x, y), LumaAt(x, y)) << format << " at " << x << ", " << y;
        ASSERT_EQ(working.u(x, y), UAt(x, y)) << format << " at " << x << ", " << y;
        ASSERT_EQ(working.v(x, y), VAt(x, y)) << format << " at " << x << ", " << y;
      }
    }
  }
}

TEST(DetectorInput, GreyGetsNeutralChromaAndOddSizesLoseTheirLastColumnAndRow) {
  SourceImage source(DETECTOR_FORMAT_GRAY8, 9, 5);
  const Working working = Convert(source.record(), {0, 0, 9, 5});
  EXPECT_EQ(working.image.width, 8u);
  EXPECT_EQ(working.luma(7, 3), LumaAt(7, 3));
  for (int x = 0; x < 8; ++x) EXPECT_EQ(working.u(x, 2), 128);
}

TEST(DetectorInput, ConvertsRgbWithFullRangeWeights) {
  const struct {
    uint32_t format;
    int bytes;
    int r, g, b;  // Byte positions.
  } layouts[] = {{3, 3, 2, 1, 0}, {5, 4, 2, 1, 0}, {6, 3, 0, 1, 2}};
  // Full range means that white reaches 255 and black 0. Pure red gives 0.299 * 255 = 76 for Y,
  // 128 - 0.169 * 255 = 85 for U, and a V of 255.5 that is held at 255.
  const struct {
    uint8_t r, g, b;
    uint8_t y, u, v;
  } colours[] = {{255, 255, 255, 255, 128, 128}, {0, 0, 0, 0, 128, 128}, {255, 0, 0, 76, 85, 255}};
  for (const auto& layout : layouts) {
    for (const auto& colour : colours) {
      std::vector<uint8_t> pixels(2 * 2 * layout.bytes);
      for (int i = 0; i < 4; ++i) {
        pixels[i * layout.bytes + layout.r] = colour.r;
        pixels[i * layout.bytes + layout.g] = colour.g;
        pixels[i * layout.bytes + layout.b] = colour.b;
      }
      DetectorImage record = {.size = 24,
                              .width = 2,
                              .height = 2,
                              .stride = 2 * layout.bytes,
                              .format = layout.format,
                              .data = pixels.data()};
      const Working working = Convert(record, {0, 0, 2, 2});
      EXPECT_EQ(working.luma(1, 1), colour.y) << layout.format;
      EXPECT_EQ(working.u(0, 0), colour.u) << layout.format;
      EXPECT_EQ(working.v(0, 0), colour.v) << layout.format;
    }
  }
}

TEST(DetectorInput, PackedLayoutsTakeChromaFromTheirOwnRowOfThePair) {
  // Even rows carry U = 10, odd rows U = 200.
  std::vector<uint8_t> pixels(4 * 2, 0);
  const auto fill = [&](int uIndex) {
    for (int y = 0; y < 2; ++y) pixels[y * 4 + uIndex] = y == 0 ? 10 : 200;
  };
  DetectorImage record = {.size = 24, .width = 2, .height = 2, .stride = 4, .data = pixels.data()};
  fill(1);
  record.format = DETECTOR_FORMAT_YUYV;
  // The value is that of one row, not the mean of 105: YUYV takes the odd row's 200, and UYVY
  // below takes the even row's 10.
  EXPECT_EQ(Convert(record, {0, 0, 2, 2}).u(0, 0), 200);
  // Clears the U bytes of the first layout, which sit at index 1 and would be luma in the second.
  std::fill(pixels.begin(), pixels.end(), 0);
  fill(0);
  record.format = DETECTOR_FORMAT_UYVY;
  EXPECT_EQ(Convert(record, {0, 0, 2, 2}).u(0, 0), 10);
}

TEST(DetectorInput, PlacesARegionAtItsOwnPositionOrAtTheCorner) {
  SourceImage source(DETECTOR_FORMAT_NV12, 12, 8);
  const Working placed = Convert(source.record(), {5, 3, 5, 4}, true);  // Made even: 4, 2, 4, 4.
  EXPECT_EQ(placed.luma(4, 2), LumaAt(4, 2));
  EXPECT_EQ(placed.luma(7, 5), LumaAt(7, 5));
  // The region shrinks to columns 4 to 7, so column 8 keeps its fill although the requested
  // rectangle reached column 9.
  EXPECT_EQ(placed.luma(8, 2), 0x5a);
  EXPECT_EQ(placed.u(4, 2), UAt(4, 2));
  const Working corner = Convert(source.record(), {4, 2, 4, 4});
  EXPECT_EQ(corner.luma(0, 0), LumaAt(4, 2));
  // Without placing, the region's corner moves to 0, 0, so target pixel 2, 2 comes from source
  // pixel 6, 4.
  EXPECT_EQ(corner.v(2, 2), VAt(6, 4));
}

TEST(DetectorInput, ReadsThePlaneFieldsWhenThereIsNoPlaneList) {
  for (const uint32_t format : {8u, 15u, 17u}) {
    SourceImage source(format, 8, 4);
    DetectorImage& record = source.record();
    const auto* list = static_cast<const uint8_t* const*>(record.data);
    const int chromaStride = format == 8 ? record.stride / 2 : record.stride;
    record.planes[0] = {record.stride, const_cast<uint8_t*>(list[0])};
    record.planes[1] = {chromaStride, const_cast<uint8_t*>(list[1])};
    // Formats 15 and 17 have two planes and a null third entry in the list, so the interleaved
    // chroma plane is repeated here.
    record.planes[2] = {chromaStride, const_cast<uint8_t*>(format == 8 ? list[2] : list[1])};
    // The list pointers were copied out above; clearing data is what makes the plane fields count.
    record.data = nullptr;
    ASSERT_EQ(ValidateImage(record), Status::kOk) << format;
    const Working working = Convert(record, {0, 0, 8, 4});
    EXPECT_EQ(working.luma(5, 3), LumaAt(5, 3)) << format;
    EXPECT_EQ(working.v(5, 3), VAt(5, 3)) << format;
  }
}

TEST(DetectorInput, RefusesRecordsThatCannotBeRead) {
  uint8_t pixels[64] = {};
  const uint8_t* missingChroma[3] = {pixels, nullptr, pixels};
  const auto record = [&](uint32_t format, int32_t width, int32_t stride, const void* data) {
    return DetectorImage{
        .size = 24, .width = width, .height = 2, .stride = stride, .format = format, .data = data};
  };
  // Several cases sit just past a limit: formats 0 and 18 around 1 to 17, a stride of 15 where 8
  // pixels need 16 bytes, and a size of 23 where 24 is accepted. With the stride of -16, row 0
  // starts at pixels + 16 and row 1 at pixels.
  const struct {
    DetectorImage image;
    Status status;
  } cases[] = {
      {record(1, 8, 8, pixels), Status::kOk},
      {record(2, 8, -16, pixels + 16), Status::kOk},  // Rows walk upward.
      {record(1, 0, 8, pixels), Status::kBadArgument},
      {record(0, 8, 8, pixels), Status::kBadArgument},
      {record(18, 8, 8, pixels), Status::kBadArgument},
      {record(2, 8, 15, pixels), Status::kBadArgument},
      {record(1, 8, 8, nullptr), Status::kBadArgument},
      {record(9, 8, 8, missingChroma), Status::kBadArgument},
      {{.size = 23, .width = 8, .height = 2, .stride = 8, .format = 1, .data = pixels},
       Status::kBadArgument},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ValidateImage(c.image), c.status) << "format " << c.image.format << " width "
                                                << c.image.width << " stride " << c.image.stride;
  }

  DetectorImage planar = record(8, 8, 8, nullptr);
  planar.size = sizeof(DetectorImage);
  planar.planes[0] = {8, pixels};
  planar.planes[1] = {4, pixels};
  EXPECT_EQ(ValidateImage(planar), Status::kBadArgument);  // No third plane.
  planar.planes[2] = {4, pixels};
  EXPECT_EQ(ValidateImage(planar), Status::kOk);
}

TEST(DetectorInput, ContiguousNv12RowsAreAsWideAsTheImageWhateverTheStride) {
  SourceImage source(DETECTOR_FORMAT_NV12_CONTIGUOUS, 8, 4);
  // A stride of 20 would put pixel 3, 2 at byte 43, while the converter has to read byte 2 * 8 + 3
  // = 19.
  source.record().stride = 20;
  const Working working = Convert(source.record(), {0, 0, 8, 4});
  EXPECT_EQ(working.luma(3, 2), LumaAt(3, 2));
  EXPECT_EQ(working.u(6, 2), UAt(6, 2));
}

}  // namespace
}  // namespace mirel::detector
