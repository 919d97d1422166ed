/*
 * Builds detector parameters and frames from fuzz input, and writes seeds that read back as chosen
 * ones. Parameters go through one field list shared by a reader and a writer. A frame goes from
 * its format to a list of plane layouts, then to memory of that shape, a pattern, perhaps a face,
 * and last the record that points to it all. PutFrame has no list in common with the FrameInput
 * constructor, so a change to the reads there must be repeated in it by hand.
 */
#include "fuzz/detector_input.h"

#include <algorithm>
#include <cstddef>

namespace mirel::fuzz {
namespace {

// A byte below 16 picks an entry; a larger one is multiplied by 37, so 16 gives 592 and 255 gives
// 9435, which still fits int16_t.
constexpr int16_t kAngles[] = {0,   30,  -30,  45,  -45,  60,  -60,  90,
                               -90, 120, -120, 135, -135, 150, -150, 180};
constexpr int kMaxPadding = 24;
constexpr int kPatternBytes = 48;

// The angles pointer is left out, as it can't be read as a number; TakeParams builds the list
// after this.
template <typename Archive>
void TransferParams(Archive& a, FaceDetectorParams& p) {
  a.Value(1, sizeof(FaceDetectorParams), p.size);
  a.Flags(p.flags);
  a.Value(0, 300, p.minFace);
  a.Value(0, 300, p.maxFace);
  a.Value(0, 110, p.scanWidth);
  a.Value(0, 110, p.scanHeight);
  a.Value(0, 12, p.videoFaceLimit);
  a.Value(0, 12, p.framesPerFullScan);
  a.Value(0, 110, p.trackingSmoothing);
  a.Value(-110, 110, p.sensitivity);
  a.Value(0, 12, p.maxFaces);
  a.Value(-110, 110, p.speed);
  a.Value(0, 300, p.eyeSearchMinFace);
  a.Value(0, 300, p.eyeSearchMaxFace);
  a.Value(-5, 35, p.videoHoldLimit);
  a.Value(-5, 35, p.videoEmptyFrames);
  a.Value(0, 12, p.minFramesPerFullScan);
}

struct ParamsReader {
  FuzzInput& input;

  template <typename T>
  void Value(int32_t lo, int32_t hi, T& field) {
    field = static_cast<T>(input.TakeValue(lo, hi));
  }
  // Takes all 32 bits, so that any combination of flags can turn up.
  void Flags(uint32_t& flags) { flags = input.Take<uint32_t>(); }
};

struct ParamsWriter {
  SeedWriter& seed;

  // The wide parameter accepts the record's integer fields whatever their type, before the cast to
  // what PutValue takes.
  void Value(int32_t lo, int32_t hi, int64_t field) {
    seed.PutValue(lo, hi, static_cast<int32_t>(field));
  }
  void Flags(uint32_t flags) { seed.Put(flags); }
};

// The layouts as mirel/detector.h describes them; halved sizes are rounded down. Single buffers
// hold every plane at an offset from the first row; plane lists give each plane its own buffer.
int Layout(uint32_t format, int width, int height, ptrdiff_t stride,
           std::span<PlaneLayout, 3> out) {
  // A width of 5 gives 2, and a width of 1 gives 0, so a chroma row may be empty.
  const int halfWidth = width / 2;
  const int halfHeight = height / 2;
  const auto single = [&](int bytesPerPixel) {
    out[0] = {0, 0, width * bytesPerPixel, height, stride};
    return 1;
  };
  switch (format) {
    case DETECTOR_FORMAT_GRAY8: return single(1);
    case DETECTOR_FORMAT_YUYV:
    case DETECTOR_FORMAT_UYVY:
    case DETECTOR_FORMAT_Y1VY0U: return single(2);
    case DETECTOR_FORMAT_BGR24:
    case DETECTOR_FORMAT_RGB24:
    case DETECTOR_FORMAT_YUV444:
    case DETECTOR_FORMAT_YUV444_ALT: return single(3);
    case DETECTOR_FORMAT_BGRX32: return single(4);
    case DETECTOR_FORMAT_YUV422SP:
      out[0] = {0, 0, width, height, stride};
      out[1] = {1, 0, 2 * halfWidth, height, stride};
      return 2;
    case DETECTOR_FORMAT_YUV422P:
    case DETECTOR_FORMAT_YUV420P: {
      // The two formats differ just here: 4:2:2 keeps every chroma row, 4:2:0 half of them.
      const int rows = format == DETECTOR_FORMAT_YUV422P ? height : halfHeight;
      out[0] = {0, 0, width, height, stride};
      out[1] = {1, 0, halfWidth, rows, stride / 2};
      out[2] = {2, 0, halfWidth, rows, stride / 2};
      return 3;
    }
    case DETECTOR_FORMAT_YUV420P_CONTIGUOUS: {
      // With a stride of 100 and 10 rows, U starts at 1000 and V at 1250, after U's 5 rows of 50
      // bytes. For upward rows the stride is negative, and so are both offsets.
      const ptrdiff_t u = height * stride;
      out[0] = {0, 0, width, height, stride};
      out[1] = {0, u, halfWidth, halfHeight, stride / 2};
      out[2] = {0, u * 5 / 4, halfWidth, halfHeight, stride / 2};
      return 3;
    }
    case DETECTOR_FORMAT_NV12_CONTIGUOUS:
    case DETECTOR_FORMAT_NV21_CONTIGUOUS:
      // The row width serves as the stride, so the padding and the direction that the caller chose
      // have no effect on these two.
      out[0] = {0, 0, width, height, width};
      out[1] = {0, ptrdiff_t{width} * height, 2 * halfWidth, halfHeight, width};
      return 2;
    case DETECTOR_FORMAT_NV12:
    case DETECTOR_FORMAT_NV21:
      out[0] = {0, 0, width, height, stride};
      out[1] = {1, 0, 2 * halfWidth, halfHeight, stride};
      return 2;
    // A format without a case is laid out with one byte per pixel.
    default: return single(1);
  }
}

// Lays out a single pixel and takes the row length of its first plane: 3 for BGR24, 1 for the
// planar formats. This way the sizes are listed in Layout alone.
int BytesPerPixel(uint32_t format) {
  PlaneLayout planes[3];
  Layout(format, 1, 1, 1, planes);
  return std::max(planes[0].rowBytes, 1);
}

// For these, data points to an array of plane pointers and not to pixels.
bool IsPlaneList(uint32_t format) {
  return format == DETECTOR_FORMAT_YUV422SP || format == DETECTOR_FORMAT_YUV422P ||
         format == DETECTOR_FORMAT_YUV420P || format == DETECTOR_FORMAT_NV12 ||
         format == DETECTOR_FORMAT_NV21;
}

// Formats whose luma is a plane of its own.
bool HasLumaPlane(uint32_t format) {
  return format == DETECTOR_FORMAT_GRAY8 || IsPlaneList(format) ||
         format == DETECTOR_FORMAT_YUV420P_CONTIGUOUS ||
         format == DETECTOR_FORMAT_NV12_CONTIGUOUS || format == DETECTOR_FORMAT_NV21_CONTIGUOUS;
}

// The plane fields serve these when `data` is NULL.
bool TakesPlaneFields(uint32_t format) {
  return format == DETECTOR_FORMAT_YUV422P || format == DETECTOR_FORMAT_NV12 ||
         format == DETECTOR_FORMAT_NV21;
}

}  // namespace

void TakeParams(FuzzInput& input, ParamsInput& taken) {
  ParamsReader reader = {input};
  TransferParams(reader, taken.params);
  // At most 19 of the 20 entries, which leaves room for the end mark.
  const int count = input.TakeInRange(0, taken.angles.size() - 1);
  // No list at all: params.angles stays as it was.
  if (count == 0) return;
  for (int i = 0; i < count; ++i) {
    const int index = input.Take<uint8_t>();
    taken.angles[i] =
        index < std::ssize(kAngles) ? kAngles[index] : static_cast<int16_t>(index * 37);
  }
  taken.angles[count] = DETECTOR_ANGLE_LIST_END;
  // Points into the same object, so a copy of a ParamsInput would still refer to the list of the
  // first.
  taken.params.angles = taken.angles.data();
}

void PutParams(SeedWriter& seed, const FaceDetectorParams& params) {
  ParamsWriter writer = {seed};
  FaceDetectorParams copy = params;
  TransferParams(writer, copy);
  // A count of 0, so seeds carry no angle list. The upper bound has to equal angles.size() - 1 in
  // TakeParams.
  seed.PutInRange(0, 19, 0);
}

FrameInput::FrameInput(FuzzInput& input) {
  const uint32_t format = input.TakeValue(1, DETECTOR_FORMAT_NV21);
  const int width = input.TakeInRange(1, kLargestFrameSide);
  const int height = input.TakeInRange(1, kLargestFrameSide);
  // True for 32 of the 256 byte values, one in eight.
  const bool upward = input.Take<uint8_t>() >= 224;
  // The flag is read just for formats that take plane fields, and PutFrame writes it under the
  // same condition.
  const bool planeFields = TakesPlaneFields(format) && input.TakeBool();
  // A BGR24 frame 5 wide with 3 bytes of padding gets 5 * 3 + 3 = 18.
  ptrdiff_t stride = ptrdiff_t{width} * BytesPerPixel(format) + input.TakeInRange(0, kMaxPadding);
  // Plane lists keep their rows downward.
  if (upward && !IsPlaneList(format)) stride = -stride;

  PlaneLayout planes[3];
  const int count = Layout(format, width, height, stride, planes);
  if (planeFields) {
    // Each plane has a stride of its own, at least its row.
    for (int i = 0; i < count; ++i)
      planes[i].stride = std::max(planes[i].rowBytes, 1) + input.TakeInRange(0, kMaxPadding);
  }
  // The strides have to be final by now, since the memory is shaped by them and FirstRow relies on
  // it.
  memory_.Allocate({planes, static_cast<size_t>(count)});
  const std::span<const uint8_t> pattern = input.TakeBytes(input.TakeInRange(0, kPatternBytes));
  for (int i = 0; i < count; ++i) {
    FillRows(memory_.FirstRow(planes[i]), planes[i].rowBytes, planes[i].rows, planes[i].stride,
             pattern);
  }
  // Read for every format, even where no face is drawn, so the input after it keeps its place.
  // Braces fix the order x, y, side.
  const Cartoon face = {input.TakeInRange(0, width), input.TakeInRange(0, height),
                        input.TakeInRange(0, kLargestFrameSide)};
  if (HasLumaPlane(format) && face.side > 0) {
    // Follows the fill, which would otherwise paint over the face.
    DrawCartoon(memory_.FirstRow(planes[0]), width, height, planes[0].stride, face);
  }

  image_ = {.size = sizeof(DetectorImage),
            .width = width,
            .height = height,
            .stride = static_cast<int32_t>(planes[0].stride),
            .format = format};
  // In 16 of 256 cases the record claims another size, from 0 to 4 bytes past its own.
  if (input.Take<uint8_t>() >= 240) image_.size = input.TakeInRange(0, sizeof(DetectorImage) + 4);
  image_.orientation = input.TakeValue(-180, 180);
  if (input.TakeBool()) {
    // 56 is the length in bytes of the fourteen words; a byte below 16 puts an arbitrary number
    // there.
    extension_[0] = input.Take<uint8_t>() >= 16 ? 56 : input.Take<uint32_t>();
    for (size_t i = 1; i < extension_.size(); ++i) extension_[i] = input.Take<uint8_t>();
    image_.extension = extension_.data();
  }
  if (planeFields) {
    for (int i = 0; i < count; ++i)
      image_.planes[i] = {static_cast<int32_t>(planes[i].stride), memory_.FirstRow(planes[i])};
    // Undoes a size chosen above, so the record covers its plane fields. Its data stays null,
    // which is what brings them into use.
    image_.size = sizeof(DetectorImage);
  } else if (IsPlaneList(format)) {
    // The list is a member so that it lives as long as the record that points to it.
    for (int i = 0; i < count; ++i) list_[i] = memory_.FirstRow(planes[i]);
    image_.data = list_;
  } else {
    image_.data = memory_.FirstRow(planes[0]);
  }
}

// Writes what the FrameInput constructor reads, in the same order and with the same ranges. Here x
// must lie in 0..width and y in 0..height.
void PutFrame(SeedWriter& seed, uint32_t format, int width, int height, int x, int y, int side) {
  seed.PutValue(1, DETECTOR_FORMAT_NV21, format);
  seed.PutInRange(1, kLargestFrameSide, width);
  seed.PutInRange(1, kLargestFrameSide, height);
  // Below 224, so the rows run downward.
  seed.Put<uint8_t>(0);
  if (TakesPlaneFields(format)) seed.PutBool(false);
  seed.PutInRange(0, kMaxPadding, 0);
  // The length of the pattern, which has to match the two bytes after it.
  seed.PutInRange(0, kPatternBytes, 2);
  seed.Put<uint8_t>(90);
  seed.Put<uint8_t>(100);
  seed.PutInRange(0, width, x);
  seed.PutInRange(0, height, y);
  seed.PutInRange(0, kLargestFrameSide, side);
  // Below 240, so the record keeps its true size.
  seed.Put<uint8_t>(0);
  seed.PutValue(-180, 180, 0);
  seed.PutBool(false);
}

}  // namespace mirel::fuzz
