// Applying the mesh warp in place, band by band, on worker threads.
#include <algorithm>
#include <optional>
#include <utility>

#include "meshwarp/mesh_warp.h"
#include "meshwarp/warp_grid.h"
#include "meshwarp/warp_rows.h"

namespace mirel {
namespace {

// A band's window of source rows holds about this much of the image.
constexpr int kWindowBytes = 4 << 20;
constexpr int kMinBandRows = 10;

// The rows of a band are dealt out in parts to the four workers, as each finishes one; more parts
// than workers keep all four busy when one of them is held up.
constexpr int kBandParts = 4 * kMaxWorkers;

// Even, for the chroma of 4:2:0.
constexpr int kWindowMargin = 2;

// Rows of a band such that its window, with `margin` rows above and below, stays near
// kWindowBytes: 4 MiB over the bytes of a row, counting chroma.
int BandHeight(ImageFormat format, int columns, int margin) {
  int rows = kWindowBytes / columns;
  if (FamilyOf(format) == FormatFamily::kYuv422) rows /= 2;
  if (FamilyOf(format) == FormatFamily::kYuv420) rows = 2 * rows / 3;
  return 2 * margin >= rows ? kMinBandRows : std::max((rows - 2 * margin) & ~1, kMinBandRows);
}

// The rows of part i of a band; for 4:2:0 each part begins on an even row, with its chroma.
WarpArea PartOf(const WarpArea& band, int part, ImageFormat format) {
  const auto boundary = [&](int i) {
    const int q = i * band.height / kBandParts;
    const bool even = FamilyOf(format) == FormatFamily::kYuv420 && i < kBandParts;
    return band.y + (even ? q & ~1 : q);
  };
  return RectFromEdges(band.x, boundary(part), Right(band), boundary(part + 1));
}

// Copies the rectangle `from` of one image to `to` in another of the same format; rows in
// increasing order, so a window may move its own rows up.
void CopyRows(const EngineImage& source, const Rect& from, const EngineImage& target, Point to) {
  const EngineImage part = SubImage(source, from);
  const EngineImage into = SubImage(target, {to.x, to.y, from.width, from.height});
  for (int i = 0; i < PlaneCount(source.format); ++i) {
    const GrayView rows = PlaneOf(part, i);
    const GrayView targetRows = PlaneOf(into, i);
    for (int y = 0; y < rows.height; ++y) {
      std::copy_n(rows.row(y), rows.width, targetRows.row(y));
    }
  }
}

}  // namespace

WarpRowKernel WarpRowsFor(ImageFormat format) {
  switch (format) {
    case FORMAT_YUYV: return WarpRows<warp_layout::PackedPairs<0, 1, 3>>;
    case FORMAT_UYVY: return WarpRows<warp_layout::PackedPairs<1, 0, 2>>;
    case FORMAT_YUV422P: return WarpRows<warp_layout::Planar<0>>;
    case FORMAT_YUV420P: return WarpRows<warp_layout::Planar<1>>;
    case FORMAT_NV12: return WarpRows<warp_layout::SemiPlanar>;
    default: return nullptr;
  }
}

bool TakesWarp(ImageFormat format) { return WarpRowsFor(format) != nullptr; }

Status MeshWarp::WarpRegion(const EngineImage& image, const Rect& region, int workers) {
  // Pixels round the region and beyond the reach of the moves, so that no border of the window or
  // of a band shows: the sample reads the pixel below and right of its position, and the reach is
  // rounded down to an even number of rows at a roll to the nearest five degrees.
  const int margin = (bandMargin_ & ~1) + kWindowMargin;
  const int bandHeight = BandHeight(image.format, region.width, bandMargin_);
  const Size size = SizeOf(image);
  const int left = std::max(region.x - kWindowMargin, 0);
  const int columns = std::min(Right(region) + kWindowMargin, size.width) - left;
  MIREL_TRY(AllocImageByFormat(
      heap_, {columns, std::min(size.height, std::min(bandHeight, region.height) + 2 * margin + 2)},
      image.format, window_));

  const WarpRowKernel kernel = WarpRowsFor(image.format);
  int held = 0;  // Rows of the window in use, from windowOrigin_.y.
  for (int bandStart = region.y; bandStart < Bottom(region); bandStart += bandHeight) {
    const WarpArea band = {region.x, bandStart, region.width,
                           std::min(bandHeight, Bottom(region) - bandStart)};

    // The rows that the band reads. Those of the last window below its top are still as they
    // were; those further down have not been written yet.
    const int top = std::max(bandStart - margin, 0) & ~1;
    const int bottom = std::min(Bottom(band) + margin, size.height);
    if (held == 0) {
      CopyRows(image, {left, top, columns, bottom - top}, window_, {0, 0});
    } else {
      const int shift = top - windowOrigin_.y;
      const int kept = std::max(held - shift, 0);
      if (shift > 0 && kept > 0) CopyRows(window_, {0, shift, columns, kept}, window_, {0, 0});
      const int fresh = top + kept;
      if (bottom > fresh) {
        CopyRows(image, {left, fresh, columns, bottom - fresh}, window_, {0, kept});
      }
    }
    windowOrigin_ = {left, top};
    held = bottom - top;

    const WarpSource source = {moveX_, moveY_, invSpacing_,
                               SubImage(window_, {0, 0, columns, held}), windowOrigin_};
    const auto warpPart = [&](int part) {
      kernel(source, image, PartOf(band, part, image.format));
    };
    if (workers == 1 || RunJobs(workers, kBandParts, warpPart) != Status::kOk) {
      // Without threads the calling thread does the work.
      for (int part = 0; part < kBandParts; ++part) warpPart(part);
    }
  }
  return Status::kOk;
}

std::optional<Rect> MeshWarp::FaceRegion(const Beautifier& beautifier, const FaceEntry& entry,
                                         Size image) const {
  const std::optional<Quadrilateral> box =
      SlimmingBoxOf(beautifier.RecordOf(entry), beautifier.WorkToImage(entry.rect));
  if (!box) return std::nullopt;
  const Rect bounds = BoundingBox(*box);

  // On the node lines at or before the first and after the last pixel of the box.
  const auto snap = [](int64_t first, int64_t last, int64_t spacing) {
    if (spacing == 0) return std::pair{first, last};
    const auto onLine = [&](int64_t line) { return RoundShift<kNodeShift>(line * spacing); };
    return std::pair{onLine((first << kNodeShift) / spacing),
                     onLine((last << kNodeShift) / spacing + 1)};
  };
  const Size nominal = beautifier.imageSize();
  const auto span = [&](int first, int last, int spacing, int side) {
    const auto [from, to] = snap(first, last, spacing);
    const int64_t start = std::max<int64_t>(from, 0);
    return std::pair{start, std::min<int64_t>(to, side - 1) - start + 1};
  };
  const auto [x0, width] = span(bounds.x, Right(bounds) - 1, spacing_.x, nominal.width);
  const auto [y0, height] = span(bounds.y, Bottom(bounds) - 1, spacing_.y, nominal.height);
  if (width <= 0 || height <= 0) return std::nullopt;

  // From the nominal size to the image's.
  const auto toImage = [](int64_t start, int64_t length, int built, int nominalSide, int side) {
    const int64_t ratio = (static_cast<int64_t>(built) << 8) / nominalSide;
    const int64_t first = (ratio * start) >> 8;
    const int64_t end = first + ((ratio * length) >> 8);
    const int64_t begin = std::max<int64_t>(first, 0);
    return std::pair{
        static_cast<int>(begin & ~1),
        static_cast<int>(std::max<int64_t>(std::min<int64_t>(end, side) - begin, 0) & ~1)};
  };
  const auto [column, columns] = toImage(x0, width, builtSize_.width, size_.width, image.width);
  const auto [row, rows] = toImage(y0, height, builtSize_.height, size_.height, image.height);
  if (columns == 0 || rows == 0) return std::nullopt;
  return Rect{column, row, columns, rows};
}

Status MeshWarp::Apply(const Beautifier& beautifier, const EngineImage& image, int workers) {
  if (!TakesWarp(image.format) || workers < 1 || workers > kMaxWorkers) {
    return Status::kBadArgument;
  }
  if (beautifier.faceEntries.empty()) return Status::kOk;
  MIREL_TRY(EnsureNodes(beautifier, SizeOf(image)));
  for (const FaceEntry& entry : beautifier.faceEntries) {
    if (!entry.valid) continue;
    const std::optional<Rect> region = FaceRegion(beautifier, entry, SizeOf(image));
    if (!region) continue;
    const Status status = WarpRegion(image, *region, workers);
    ReleaseImage(window_);
    MIREL_TRY(status);
  }
  return Status::kOk;
}

}  // namespace mirel
