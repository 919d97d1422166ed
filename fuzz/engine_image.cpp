/*
 * Builds an engine image from fuzz input, with a separate buffer for each plane, and writes seeds
 * for such images. The format code gives the number of planes and the size of each, the input adds
 * padding, and the planes are allocated, filled with a repeated pattern and perhaps given a face.
 * PutEngineImage repeats the constructor's reads as writes, so the two must change together.
 */
#include "fuzz/engine_image.h"

#include <algorithm>

namespace mirel::fuzz {
namespace {

// Of the bits that the format code documents: the family and the number of planes.
int FamilyOf(ImageFormat format) { return static_cast<int>(format >> 28); }
// Two bits hold the number less one. Formats in kEngineFormats mustn't have 3 there, as the
// constructor has room for three layouts.
int PlanesOf(ImageFormat format) { return static_cast<int>((format >> 20) & 3) + 1; }

int BytesPerPixel(ImageFormat format) {
  switch (format) {
    case FORMAT_YUV444:
    case FORMAT_RGB24:
    case FORMAT_RGB24_V9: return 3;
    case FORMAT_YUYV:
    case FORMAT_UYVY:
    case FORMAT_YVYU: return 2;
    case FORMAT_RGB32_V3:
    case FORMAT_RGB32_V4:
    case FORMAT_RGB32_VB:
    case FORMAT_RGB32_VC: return 4;
    default: return 1;
  }
}

struct Extent {
  int rowBytes;
  int rows;
};

// Chroma planes are halved, rounded down, as the family says; a plane of pairs has two bytes for
// each position.
Extent PlaneExtent(ImageFormat format, int width, int height, int plane) {
  // The first plane has full size in every family.
  if (plane == 0) return {width * BytesPerPixel(format), height};
  const int family = FamilyOf(format);
  // A 5 by 5 image of family 3 has chroma of 2 columns and 2 rows: 4 bytes a row when pairs share
  // a plane, 2 when there are three planes.
  const int columns = family == 2 || family == 3 ? width / 2 : width;
  const int rows = family == 3 ? height / 2 : height;
  return {columns * (PlanesOf(format) == 2 ? 2 : 1), rows};
}

constexpr int kPatternBytes = 64;
constexpr int kMaxPadding = 40;

}  // namespace

EngineImageInput::EngineImageInput(FuzzInput& input) {
  const auto index = input.TakeInRange(0, kEngineFormats.size() - 1);
  image_.format = kEngineFormats[index];
  image_.width = input.TakeInRange(1, kLargestSide);
  image_.height = input.TakeInRange(1, kLargestSide);
  const bool cartoon = input.TakeBool();
  const std::span<const uint8_t> pattern = input.TakeBytes(input.TakeInRange(0, kPatternBytes));

  PlaneLayout layouts[3];
  const int planes = PlanesOf(image_.format);
  for (int i = 0; i < planes; ++i) {
    const Extent extent = PlaneExtent(image_.format, image_.width, image_.height, i);
    // At width 1 a halved row has no bytes, and the minimum of 1 still gives it a positive stride.
    const int stride = std::max(extent.rowBytes, 1) + input.TakeInRange(0, kMaxPadding);
    layouts[i] = {i, 0, extent.rowBytes, extent.rows, stride};
  }
  // All layouts go in at once, before FirstRow is asked for any of them.
  memory_.Allocate({layouts, static_cast<size_t>(planes)});
  for (int i = 0; i < planes; ++i) {
    const PlaneLayout& layout = layouts[i];
    uint8_t* first = memory_.FirstRow(layout);
    FillRows(first, layout.rowBytes, layout.rows, layout.stride, pattern);
    image_.planes[i] = {static_cast<int32_t>(layout.stride), first};
  }
  // In these formats the first plane has one byte per pixel, as the drawing needs; packed ones go
  // without a face.
  if (cartoon && (PlanesOf(image_.format) > 1 || image_.format == FORMAT_GRAY8)) {
    const Cartoon face = {image_.width / 2, image_.height / 2,
                          std::min(image_.width, image_.height) * 2 / 3};
    DrawCartoon(image_.planes[0].data, image_.width, image_.height, image_.planes[0].stride, face);
  }
}

// Here formatIndex is a position in kEngineFormats, not a format code.
void PutEngineImage(SeedWriter& seed, int formatIndex, int width, int height) {
  seed.PutInRange(0, kEngineFormats.size() - 1, formatIndex);
  seed.PutInRange(1, kLargestSide, width);
  seed.PutInRange(1, kLargestSide, height);
  seed.PutBool(true);
  seed.PutInRange(0, kPatternBytes, 4);
  for (const uint8_t byte : {100, 110, 120, 130}) seed.Put<uint8_t>(byte);
  // One padding for each plane, as the constructor reads one in each pass of its layout loop.
  for (int i = 0; i < PlanesOf(kEngineFormats[formatIndex]); ++i)
    seed.PutInRange(0, kMaxPadding, i);
}

}  // namespace mirel::fuzz
