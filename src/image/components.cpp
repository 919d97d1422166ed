#include "image/components.h"

#include <algorithm>
#include <array>
#include <tuple>

namespace mirel {
namespace {

using Code = Blob::Code;

// A component while the scan is under way. Regions that meet are merged, as in union-find.
struct Region {
  int label;   // Counts in order of creation.
  int parent;  // Its own label unless it was merged away.
  int area;
  Rect box;
  Point last;  // In scan order.
};

// Columns begin to end - 1 of a row.
struct Run {
  int begin;
  int end;
  int label;
};

// Joins the runs of each row to those of the row above; no image of labels is needed.
class ComponentLabeler {
 public:
  ComponentLabeler(Heap& heap, ConstGrayView plane, uint8_t value)
      : heap_(heap), plane_(plane), value_(value) {}

  Status Scan(const Rect& rect) {
    const int maxRuns = (rect.width + 1) / 2;
    const auto runs = Plane<Run>::Allocate(heap_, {maxRuns, 2});
    if (!runs) return Status::kOutOfMemory;

    std::span<const Run> above;
    for (int y = rect.y; y < Bottom(rect); ++y) {
      const std::span<Run> row = FindRuns(y, rect, runs.span(y % 2));
      for (Run& run : row) {
        while (!above.empty() && above.front().end < run.begin) above = above.subspan(1);
        MIREL_TRY(Label(run, y, above));
      }
      above = row;
    }
    return Status::kOk;
  }

  // Ends the scan: the regions that were not merged away, in the order in which they were complete.
  std::span<const Region> TakeComponents() {
    Region* end =
        std::remove_if(regions_.begin(), regions_.begin() + regionCount_,
                       [](const Region& region) { return region.parent != region.label; });
    std::sort(regions_.begin(), end, [](const Region& a, const Region& b) {
      return std::tie(a.last.y, a.label) < std::tie(b.last.y, b.label);
    });
    return {regions_.begin(), end};
  }

 private:
  std::span<Run> FindRuns(int y, const Rect& rect, std::span<Run> storage) const {
    const uint8_t* row = plane_.row(y);
    const uint8_t* end = row + Right(rect);
    size_t count = 0;
    for (const uint8_t* first = std::find(row + rect.x, end, value_); first != end;) {
      const uint8_t* stop = std::find_if(first, end, [&](uint8_t v) { return v != value_; });
      storage[count++] = {static_cast<int>(first - row), static_cast<int>(stop - row)};
      first = std::find(stop, end, value_);
    }
    return storage.first(count);
  }

  // The run continues the region that its first pixel touches, or else begins one, and that region
  // takes in every other that the run touches. `above` starts with the first run that may touch it.
  Status Label(Run& run, int y, std::span<const Run> above) {
    const Rect box = {run.begin, y, run.end - run.begin, 1};
    if (!above.empty() && above.front().begin <= run.begin + 1) {
      run.label = Find(above.front().label);
    } else {
      run.label = regionCount_;
      MIREL_TRY(Append({.label = run.label, .parent = run.label, .area = 0, .box = box}));
    }
    Region& region = regions_[run.label];
    region.area += box.width;
    region.box = Union(region.box, box);
    region.last = {run.end - 1, y};

    for (const Run& neighbour : above) {
      if (neighbour.begin > run.end) break;
      Region& other = regions_[Find(neighbour.label)];
      if (&other == &region) continue;
      region.area += other.area;
      region.box = Union(region.box, other.box);
      other.parent = region.label;
    }
    return Status::kOk;
  }

  int Find(int label) {
    while (regions_[label].parent != label) {
      int& parent = regions_[label].parent;
      parent = regions_[parent].parent;  // Halves the path for the next search.
      label = parent;
    }
    return label;
  }

  Status Append(const Region& region) {
    if (regionCount_ == regions_.size()) {
      auto larger = HeapArray<Region>::Allocate(heap_, std::max(2 * regionCount_, 64));
      if (!larger) return Status::kOutOfMemory;
      std::ranges::copy(regions_, larger.begin());
      regions_ = std::move(larger);
    }
    regions_[regionCount_++] = region;
    return Status::kOk;
  }

  Heap& heap_;
  const ConstGrayView plane_;
  const uint8_t value_;
  HeapArray<Region> regions_;
  int regionCount_ = 0;
};

// Turns the codes that are connected to the seed into members, and lists them as it meets them.
void Flood(Blob& blob, Point seed) {
  constexpr std::array<Point, 8> kNeighbours = {
      {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}}};
  const Rect box = blob.box;
  const Rect interior = {box.x + 1, box.y + 1, box.width - 2, box.height - 2};
  const PlaneView<Code> codes = blob.mask;
  Point* found = blob.points.data();
  const auto visit = [&](Point point) {
    Code& code = codes.at(point.x - box.x, point.y - box.y);
    if (code >= Code::kFringe) return;
    if (code == Code::kOtherComponent) *found++ = point;
    code = code == Code::kOtherComponent ? Code::kMember : Code::kFringe;
  };

  visit(seed);
  for (const Point* next = blob.points.data(); next != found; ++next) {
    const Point point = *next;
    const bool inner = Contains(interior, point);
#pragma GCC unroll 8
    for (const Point offset : kNeighbours) {
      if (inner || Contains(box, point + offset)) visit(point + offset);
    }
  }
}

Status FinalizeComponent(Heap& heap, ConstGrayView plane, uint8_t value, const Region& region,
                         Blob& blob) {
  blob.box = region.box;
  blob.mask = Plane<Code>::Allocate(heap, SizeOf(region.box));
  blob.points = HeapArray<Point>::Allocate(heap, region.area);
  if (!blob.mask || !blob.points) return Status::kOutOfMemory;

  const ConstGrayView samples = plane.crop(region.box);
  for (int y = 0; y < samples.height; ++y) {
    std::ranges::transform(samples.span(y), blob.mask.row(y), [value](uint8_t sample) {
      return sample == value ? Code::kOtherComponent : Code::kBackground;
    });
  }
  Flood(blob, region.last);
  return Status::kOk;
}

}  // namespace

Status LabelComponents(Heap& heap, ConstGrayView plane, const Rect& rect, uint8_t value,
                       BlobList& blobs) {
  blobs = {};
  if (!IsRectInside(rect, plane.size())) return Status::kBadArgument;

  ComponentLabeler labeler(heap, plane, value);
  MIREL_TRY(labeler.Scan(rect));
  const std::span<const Region> components = labeler.TakeComponents();
  if (components.empty()) return Status::kNotApplicable;

  auto found = BlobList::Allocate(heap, components.size());
  if (!found) return Status::kOutOfMemory;
  for (int i = 0; i < found.size(); ++i) {
    MIREL_TRY(FinalizeComponent(heap, plane, value, components[i], found[i]));
  }
  blobs = std::move(found);
  return Status::kOk;
}

Status SelectComponentsByArea(BlobList& blobs, int64_t minArea) {
  const auto isCandidate = [](const Blob& blob) { return blob.valid && !blob.kept; };
  const auto qualifies = [&](const Blob& blob) {
    return isCandidate(blob) && blob.area() > minArea;
  };
  if (std::ranges::any_of(blobs, isCandidate) && std::ranges::none_of(blobs, qualifies)) {
    return Status::kNotApplicable;
  }
  for (Blob& blob : blobs) {
    if (isCandidate(blob)) blob.valid = blob.kept = qualifies(blob);
  }
  return Status::kOk;
}

void PaintComponent(GrayView plane, const Blob& blob, uint8_t value) {
  const GrayView box = plane.crop(blob.box);
  for (int y = 0; y < box.height; ++y) {
    const Code* codes = blob.mask.row(y);
    uint8_t* row = box.row(y);
    for (int x = 0; x < box.width; ++x) row[x] = codes[x] == Code::kMember ? value : row[x];
  }
}

int PaintComponents(GrayView plane, const BlobList& blobs, uint8_t value) {
  int painted = 0;
  for (const Blob& blob : blobs) {
    if (!blob.valid) continue;
    PaintComponent(plane, blob, value);
    ++painted;
  }
  return painted;
}

}  // namespace mirel
