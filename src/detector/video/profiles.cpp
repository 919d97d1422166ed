// Projection profiles: the luma, U and V sums along the columns or the rows of a sampled box, and
// the search that slides a face's profile along that of a window twice its size.
#include <algorithm>
#include <cstdlib>

#include "detector/video/video.h"

namespace mirel::detector {
namespace {

constexpr uint32_t kFaceSamples = 22;
constexpr uint32_t kSearchSamples = 44;
constexpr int32_t kOne = 65536;

// Bilinear samples of one plane of `columns` x `rows` elements `spacing` bytes apart, at 16.16
// positions; a neighbour beyond the plane's last column or row repeats it, so that nothing outside
// the working image is read, whatever the frame's size.
struct PlaneSampler {
  const uint8_t* plane;
  int32_t columns;
  int32_t rows;
  int32_t rowBytes;
  int32_t spacing;

  int32_t At(int32_t x, int32_t y) const {
    x = std::clamp(x, 0, columns - 1);
    y = std::clamp(y, 0, rows - 1);
    return plane[y * rowBytes + x * spacing];
  }

  // top = p[x] + (((p[x + 1] - p[x]) fx) >> 16), the same below, then the blend of the two by fy.
  int32_t Sample(int32_t px, int32_t py) const {
    const int32_t xi = px >> 16;
    const int32_t fx = px & 0xFFFF;
    const int32_t yi = py >> 16;
    const int32_t fy = py & 0xFFFF;
    const int32_t p0 = At(xi, yi);
    const int32_t q0 = At(xi, yi + 1);
    const int32_t top = p0 + (((At(xi + 1, yi) - p0) * fx) >> 16);
    const int32_t bottom = q0 + (((At(xi + 1, yi + 1) - q0) * fx) >> 16);
    return top + (((bottom - top) * fy) >> 16);
  }
};

// The chroma position of a luma position: pair x0 >> 17, fraction (x0 & 0xFFFF) >> 1.
int32_t ChromaPosition(int32_t position) {
  return ((position >> 17) << 16) + ((position & 0xFFFF) >> 1);
}

Status Reserve(Heap& heap, ProjectionProfile& profile, uint32_t count) {
  if (profile.data && profile.count == count) return Status::kOk;
  auto data = HeapArray<uint32_t>::Allocate(heap, 3 * int64_t{count});
  if (!data) return Status::kOutOfMemory;
  profile.data = std::move(data);
  profile.count = count;
  return Status::kOk;
}

void Describe(ProjectionProfile& profile, uint32_t kind, uint32_t step, int32_t x0, int32_t y0,
              uint32_t width, uint32_t height) {
  profile.valid = 1;
  profile.kind = kind;
  profile.step = step;
  profile.x0 = x0;
  profile.y0 = y0;
  profile.width = width;
  profile.height = height;
}

// Adds every sample (i, j) of the grid to columns[i] and rows[j] of each channel (either may be
// null; each holds count luma, then U, then V sums).
void Accumulate(const WorkingImage& image, uint32_t* columns, uint32_t nx, uint32_t* rows,
                uint32_t ny, int32_t x0, int32_t y0, uint32_t sx, uint32_t sy) {
  const auto w = int32_t(image.width);
  const auto h = int32_t(image.height);
  const PlaneSampler luma = {image.luma(), w, h, w, 1};
  const PlaneSampler u = {image.chroma(), w / 2, h / 2, w, 2};
  const PlaneSampler v = {image.chroma() + 1, w / 2, h / 2, w, 2};
  const int32_t cx0 = ChromaPosition(x0);
  const int32_t cy0 = ChromaPosition(y0);
  for (uint32_t j = 0; j < ny; ++j) {
    const int32_t y = y0 + int32_t(j * sy);
    const int32_t cy = cy0 + int32_t(j * (sy >> 1));
    for (uint32_t i = 0; i < nx; ++i) {
      const int32_t x = x0 + int32_t(i * sx);
      const int32_t cx = cx0 + int32_t(i * (sx >> 1));
      const uint32_t samples[3] = {uint32_t(luma.Sample(x, y)), uint32_t(u.Sample(cx, cy)),
                                   uint32_t(v.Sample(cx, cy))};
      for (uint32_t c = 0; c < 3; ++c) {
        if (columns != nullptr) columns[c * nx + i] += samples[c];
        if (rows != nullptr) rows[c * ny + j] += samples[c];
      }
    }
  }
}

// D = sum over i < n and the channels of |s[offset + i] - p[i]|, the search values interpolated
// at the quarter position q: s'[i] = s[k + i] + (((s[k + i + 1] - s[k + i]) (q & 3)) >> 2).
uint32_t Difference(const ProjectionProfile& search, const ProjectionProfile& face, uint32_t q) {
  const uint32_t n = face.count;
  const uint32_t k = q >> 2;
  const auto fraction = int32_t(q & 3);
  uint32_t sum = 0;
  for (uint32_t c = 0; c < 3; ++c) {
    const uint32_t* s = search.data.data() + c * search.count;
    const uint32_t* p = face.data.data() + c * n;
    for (uint32_t i = 0; i < n; ++i) {
      int32_t value = int32_t(s[k + i]);
      if (fraction != 0) value += ((int32_t(s[k + i + 1]) - value) * fraction) >> 2;
      sum += uint32_t(std::abs(value - int32_t(p[i])));
    }
  }
  return sum;
}

// The best quarter position of the face's profile along the search profile.
uint32_t BestQuarter(const ProjectionProfile& search, const ProjectionProfile& face) {
  const uint32_t last = search.count - face.count;
  uint32_t coarse = 0;
  uint32_t best = UINT32_MAX;
  for (uint32_t k = 0; k <= last; ++k) {
    const uint32_t d = Difference(search, face, 4 * k);
    if (d < best) {
      best = d;
      coarse = k;
    }
  }
  uint32_t quarter = 4 * coarse;
  const uint32_t from = coarse == 0 ? 1 : 4 * coarse - 3;
  const uint32_t to = coarse == last ? 4 * last - 1 : 4 * coarse + 3;
  for (uint32_t q = from; q <= to; ++q) {
    const uint32_t d = Difference(search, face, q);
    if (d < best) {
      best = d;
      quarter = q;
    }
  }
  return quarter;
}

// A square in 16.16 pixels.
struct FixedSquare {
  int32_t x, y, side;
};

// One pass: horizontal along the columns, else vertical along the rows.
Status SearchPass(const ProfileSearch& frame, const ProjectionProfile& face, bool horizontal,
                  FixedSquare& box) {
  const int32_t s = box.side;
  const ValidArea& area = frame.area;
  int32_t wx = box.x;
  int32_t wy = box.y;
  int32_t w = horizontal ? 2 * s : s;
  int32_t h = horizontal ? s : 2 * s;
  int32_t& along = horizontal ? wx : wy;
  const int32_t length = horizontal ? w : h;
  const int32_t limit = ((horizontal ? frame.width : frame.height) - 2) * kOne;
  along -= 11 * (s / int32_t(kFaceSamples));
  if (along + length > limit) along = limit - length;
  along = std::max(along, 2 * kOne);

  wx = std::min(std::max(wx, area.left * kOne), (area.right - 2) * kOne);
  w = std::min(std::max(wx + w, area.left * kOne), area.right * kOne) - wx;
  wy = std::min(std::max(wy, area.top * kOne), (area.bottom - 2) * kOne);
  h = std::min(std::max(wy + h, area.top * kOne), area.bottom * kOne) - wy;

  ProjectionProfile& search = *frame.profile;
  MIREL_TRY(Reserve(*frame.heap, search, kSearchSamples));
  std::fill_n(search.data.data(), 3 * kSearchSamples, 0u);
  const uint32_t sx = uint32_t(w) / (horizontal ? kSearchSamples : kFaceSamples);
  const uint32_t sy = uint32_t(h) / (horizontal ? kFaceSamples : kSearchSamples);
  const WorkingImage& image = *frame.image;
  if (horizontal) {
    Accumulate(image, search.data.data(), kSearchSamples, nullptr, kFaceSamples, wx, wy, sx, sy);
  } else {
    Accumulate(image, nullptr, kFaceSamples, search.data.data(), kSearchSamples, wx, wy, sx, sy);
  }
  Describe(search, horizontal ? 1 : 0, horizontal ? sx : sy, wx, wy, uint32_t(w), uint32_t(h));

  const auto q = int32_t(BestQuarter(search, face));
  const int32_t shift = (int32_t(face.step) * q) >> 2;
  box.x = horizontal ? wx + shift : wx;
  box.y = horizontal ? wy : wy + shift;
  box.side = horizontal ? h : w;
  return Status::kOk;
}

}  // namespace

ValidArea ValidAreaOf(const FrameBuffers& frame, int32_t width, int32_t height) {
  if (frame.regionConverted != 0) {
    const Rect& r = frame.conversionRegion;
    return {r.x, r.x + r.width - 1, r.y, r.y + r.height - 1};
  }
  return {0, width - 1, 0, height - 1};
}

ProfileSearch ProfileSearchOf(FaceDetectorObject& detector) {
  const int32_t width = detector.frameWidth;
  const int32_t height = detector.frameHeight;
  return {detector.heap,
          detector.frame.scan.working,
          width,
          height,
          ValidAreaOf(detector.frame, width, height),
          &detector.video.searchProfile};
}

Status BuildBoxSampleGrid(Heap& heap, const WorkingImage& image, ProjectionProfile* columns,
                          ProjectionProfile* rows, uint32_t nx, uint32_t ny, int32_t x0, int32_t y0,
                          uint32_t width, uint32_t height) {
  if (columns != nullptr) MIREL_TRY(Reserve(heap, *columns, nx));
  if (rows != nullptr) MIREL_TRY(Reserve(heap, *rows, ny));
  const uint32_t sx = width / nx;
  const uint32_t sy = height / ny;
  if (columns != nullptr) {
    std::fill_n(columns->data.data(), 3 * nx, 0u);
    Describe(*columns, 1, sx, x0, y0, width, height);
  }
  if (rows != nullptr) {
    std::fill_n(rows->data.data(), 3 * ny, 0u);
    Describe(*rows, 0, sy, x0, y0, width, height);
  }
  Accumulate(image, columns != nullptr ? columns->data.data() : nullptr, nx,
             rows != nullptr ? rows->data.data() : nullptr, ny, x0, y0, sx, sy);
  return Status::kOk;
}

Status TrackProfiles(const ProfileSearch& search, const FaceRecord& face, int32_t x, int32_t y,
                     uint32_t side, FixedBox& tracked) {
  FixedSquare box = {x, y, int32_t(side)};
  const ProjectionProfile& rows = face.profiles[0];
  const ProjectionProfile& columns = face.profiles[1];
  MIREL_TRY(SearchPass(search, columns, true, box));
  MIREL_TRY(SearchPass(search, rows, false, box));
  MIREL_TRY(SearchPass(search, columns, true, box));
  tracked = {box.x, box.y, box.side, box.side};
  return Status::kOk;
}

}  // namespace mirel::detector
