#include "effects/eyes/mesh_renderer.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>

#include "base/fixed_point.h"
#include "effects/eyes/eye_geometry.h"

namespace mirel {
namespace {

using Corners = std::array<Point, 3>;

// A place on the template, in fixed point.
struct TemplatePosition {
  int64_t x;
  int64_t y;
};

int64_t Cross(Point a, Point b) { return int64_t{a.x} * b.y - int64_t{a.y} * b.x; }

struct MappedTriangle {
  Corners onCanvas;
  Corners onTemplate;

  int64_t doubledArea() const {
    return Cross(onCanvas[0] - onCanvas[2], onCanvas[1] - onCanvas[2]);
  }

  // Through barycentric coordinates of kBits fraction bits.
  template <int kBits>
  TemplatePosition Map(Point pixel) const {
    // Far outside a sliver the weights are of no use, and must not overflow.
    constexpr int64_t kMaxWeight = int64_t{1} << 40;
    const auto weightOf = [&](int64_t area) {
      return std::clamp(area * (1 << kBits) / doubledArea(), -kMaxWeight, kMaxWeight);
    };
    const auto [a, b, c] = onCanvas;
    const int64_t first = weightOf(Cross(pixel - c, b - c));
    const int64_t second = weightOf(Cross(a - c, pixel - c));
    const int64_t third = (1 << kBits) - first - second;
    return {first * onTemplate[0].x + second * onTemplate[1].x + third * onTemplate[2].x,
            first * onTemplate[0].y + second * onTemplate[1].y + third * onTemplate[2].y};
  }

  TemplatePosition MapQ16(Point pixel) const {
    const TemplatePosition fine = Map<20>(pixel);
    return {RoundShift<4>(fine.x), RoundShift<4>(fine.y)};
  }
};

// The columns of one row that a triangle covers, both ends included.
struct Span {
  const MappedTriangle* triangle;
  int first;
  int last;
};

std::optional<Span> SpanOnRow(const MappedTriangle& triangle, int y, int canvasWidth) {
  int first = INT32_MAX;
  int last = INT32_MIN;
  for (size_t corner = 0; corner < 3; ++corner) {
    const Point from = triangle.onCanvas[corner];
    const Point to = triangle.onCanvas[(corner + 1) % 3];
    // The ends of a level edge are met on the two other edges.
    if (from.y == to.y || y < std::min(from.y, to.y) || y > std::max(from.y, to.y)) continue;
    const int x = from.x + ScaleQ10(to.x - from.x, (y - from.y) * kOneQ10 / (to.y - from.y));
    first = std::min(first, x);
    last = std::max(last, x);
  }
  if (last < 0 || first >= canvasWidth) return std::nullopt;
  return Span{&triangle, std::max(first, 0), std::min(last, canvasWidth - 1)};
}

// From left to right, the longer first. An exchange sort, since the order of equal spans decides
// which triangle draws them and must be the same with every standard library.
void SortSpans(std::span<Span> spans) {
  for (auto span = spans.begin(); span != spans.end(); ++span) {
    for (auto other = span + 1; other != spans.end(); ++other) {
      if (other->first < span->first || (other->first == span->first && other->last > span->last)) {
        std::swap(*span, *other);
      }
    }
  }
}

// Rounding can leave a pixel between neighbouring triangles; the left one takes it.
void CloseGaps(std::span<Span> spans) {
  Span* furthest = spans.data();
  for (Span& span : spans) {
    furthest->last = std::max(furthest->last, span.first);
    if (span.last > furthest->last) furthest = &span;
  }
}

// Bilinear in Q10, rounding down; 0 outside the mask.
int SampleCoarsely(ConstGrayView mask, TemplatePosition at) {
  if (at.x < 0 || at.y < 0 || at.x >> 10 >= mask.width || at.y >> 10 >= mask.height) return 0;
  const Point position = {static_cast<int32_t>(at.x), static_cast<int32_t>(at.y)};
  const auto mix = [](int from, int to, int coordinate) {
    return from + (((to - from) * (coordinate % kOneQ10)) >> 10);
  };
  const auto alongRow = [&](int y) {
    const int x = position.x >> 10;
    return mix(mask.clamped(x, y), mask.clamped(x + 1, y), position.x);
  };
  return mix(alongRow(position.y >> 10), alongRow((position.y >> 10) + 1), position.y);
}

// Bilinear in Q16, to the nearest; 0 from the mask's last column and row on.
int SampleFinely(ConstGrayView mask, TemplatePosition at) {
  if (at.x < 0 || at.y < 0 || at.x >> 16 >= mask.width - 1 || at.y >> 16 >= mask.height - 1) {
    return 0;
  }
  const Point position = {static_cast<int32_t>(at.x), static_cast<int32_t>(at.y)};
  const auto mix = [](int from, int to, int coordinate) {
    return from + RoundShiftUp<16>((to - from) * (coordinate & (kOneQ16 - 1)));
  };
  const uint8_t* above = &mask.at(position.x >> 16, position.y >> 16);
  const uint8_t* below = above + mask.stride;
  return mix(mix(above[0], above[1], position.x), mix(below[0], below[1], position.x), position.y);
}

struct Brush {
  Channel canvas;
  ConstGrayView mask;
  int target;
  int strength;

  void Dab(uint8_t& pixel, int sample) const {
    const int weight = (strength * sample) >> 8;
    pixel += ((target - pixel) * weight) >> 8;
  }

  // From column `from` to the span's end. Only the ends are mapped; steps do the rest.
  void DrawSpan(const Span& span, int from, int y) const {
    if (span.first == span.last) {
      Dab(canvas.at(from, y), SampleCoarsely(mask, span.triangle->Map<10>({from, y})));
      return;
    }
    const TemplatePosition start = span.triangle->MapQ16({span.first, y});
    const TemplatePosition end = span.triangle->MapQ16({span.last, y});
    const int steps = span.last - span.first;
    const TemplatePosition step = {(end.x - start.x) / steps, (end.y - start.y) / steps};
    for (int x = from; x <= span.last; ++x) {
      const int taken = x - span.first;
      Dab(canvas.at(x, y),
          SampleFinely(mask, {start.x + taken * step.x, start.y + taken * step.y}));
    }
  }

  void DrawRow(std::span<const MappedTriangle> triangles, int y) const {
    std::array<Span, kMaxMeshTriangles> storage;
    size_t count = 0;
    for (const MappedTriangle& triangle : triangles) {
      if (const auto span = SpanOnRow(triangle, y, canvas.width)) storage[count++] = *span;
    }
    const std::span spans(storage.data(), count);
    SortSpans(spans);
    CloseGaps(spans);

    int next = 0;  // No pixel is drawn twice.
    for (const Span& span : spans) {
      if (span.last < next) continue;
      DrawSpan(span, std::max(next, span.first), y);
      next = span.last + 1;
    }
  }
};

Corners CornersOf(const Triangle& triangle, const EyeMesh& mesh, const Point* points) {
  const auto pointOf = [&](int corner) { return points[mesh.vertexPoints[triangle[corner]]]; };
  return {pointOf(0), pointOf(1), pointOf(2)};
}

}  // namespace

void RenderTemplateOnMesh(const Channel& canvas, const TemplateLayer& layer, const Point* points,
                          int target, int strength) {
  if (!layer.mask) return;
  const EyeMesh& mesh = *layer.mesh;

  std::array<MappedTriangle, kMaxMeshTriangles> triangles;
  size_t count = 0;
  for (const Triangle& triangle : mesh.triangles) {
    triangles[count] = {CornersOf(triangle, mesh, points),
                        CornersOf(triangle, mesh, layer.points.data())};
    if (triangles[count].doubledArea() != 0) ++count;
  }

  const Brush brush = {canvas, layer.mask, target, strength};
  const Rect box = BoundIndexedPoints(points, mesh.vertexPoints, canvas.size());
  for (int y = box.y; y < Bottom(box); ++y) brush.DrawRow({triangles.data(), count}, y);
}

}  // namespace mirel
