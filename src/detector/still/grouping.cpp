// Candidate grouping: clusters by overlap and angle, each merged into its best member, then the
// suppression of what still overlaps.
#include <algorithm>

#include "base/fixed_point.h"
#include "base/geometry.h"
#include "base/trig.h"
#include "detector/still/pipeline.h"

namespace mirel::detector {
namespace {

constexpr uint64_t kGroupOverlapPercent = 40;
constexpr uint64_t kDuplicatePercent = 25;
constexpr uint64_t kStrictPercent = 15;
constexpr uint64_t kMuchLarger = 8;

uint64_t AreaOf(const Rect& box) { return uint64_t(uint32_t(box.width)) * uint32_t(box.height); }

// The common area of the working boxes, or 0 when they do not overlap.
uint64_t Intersection(const Rect& a, const Rect& b) {
  const int64_t w = int64_t{std::min(a.x + a.width, b.x + b.width)} - std::max(a.x, b.x);
  const int64_t h = int64_t{std::min(a.y + a.height, b.y + b.height)} - std::max(a.y, b.y);
  return w > 0 && h > 0 ? uint64_t(w * h) : 0;
}

// Each candidate whose group is still open starts one, which takes every open candidate of the
// same angle that overlaps it by more than 40 % of both areas.
uint32_t LabelGroups(ListLink& faces) {
  ForEachFace(faces, [](FaceRecord& face) { face.face.id = 0; });
  uint32_t groups = 0;
  ForEachFace(faces, [&](FaceRecord& first) {
    if (first.face.id != 0) return;
    first.face.id = ++groups;
    ForEachFace(faces, [&](FaceRecord& other) {
      if (other.face.id != 0 || other.detectionAngle != first.detectionAngle) return;
      const uint64_t common = 100 * Intersection(first.workingBox, other.workingBox);
      if (common > kGroupOverlapPercent * AreaOf(first.workingBox) &&
          common > kGroupOverlapPercent * AreaOf(other.workingBox)) {
        other.face.id = first.face.id;
      }
    });
  });
  return groups;
}

// The best frontal member of the group, else the best other one; nullptr when none scores.
FaceRecord* Representative(ListLink& faces, uint32_t group) {
  FaceRecord* frontal = nullptr;
  FaceRecord* other = nullptr;
  int32_t frontalScore = 0;
  int32_t otherScore = 0;
  ForEachFace(faces, [&](FaceRecord& face) {
    if (face.face.id != group) return;
    FaceRecord*& best = face.internalView == 0 ? frontal : other;
    int32_t& bestScore = face.internalView == 0 ? frontalScore : otherScore;
    if (face.score > bestScore) {
      best = &face;
      bestScore = face.score;
    }
  });
  return frontal != nullptr ? frontal : other;
}

// The box of R becomes the score-weighted mean of the members of about its width.
void Merge(ListLink& faces, FaceRecord& representative) {
  Rect& r = representative.workingBox;
  const auto rs = uint64_t(uint32_t(representative.score));
  ForEachFace(faces, [&](FaceRecord& member) {
    if (member.face.id != representative.face.id) return;
    const Rect& g = member.workingBox;
    const uint64_t rw = 100 * uint64_t(uint32_t(r.width));
    if (!(80 * uint64_t(uint32_t(g.width)) < rw && rw < 120 * uint64_t(uint32_t(g.width)))) return;
    const auto gs = uint64_t(uint32_t(member.score));
    const auto mean = [&](int32_t& value, int32_t other) {
      value =
          int32_t((uint64_t(uint32_t(value)) * rs + uint64_t(uint32_t(other)) * gs) / (rs + gs));
    };
    mean(r.x, g.x);
    mean(r.y, g.y);
    mean(r.width, g.width);
    mean(r.height, g.height);
  });
  representative.track.outputBox = representative.track.previousWorkingBox = r;
}

// Whether two readings of a face disagree on which way up it is: their angles lie more than a
// quarter turn apart.
bool UpsideDownOfEachOther(const FaceRecord& f, const FaceRecord& g) {
  const int32_t apart = std::abs(f.detectionAngle - g.detectionAngle) % 360;
  return std::min(apart, 360 - apart) > 90;
}

// Of two faces that overlap by more than 40 % of either, a side view loses to a frontal one, and
// otherwise the smaller score times area loses. Side views are scanned upright only, so a frontal
// reading that turns a side view upside down is the frontal cascade taking the hair, brows and
// eyes of an upright face for a face: of two readings that disagree on which way up the face is,
// the smaller score times area loses, whatever their views.
void Suppress(ListLink& faces) {
  ForEachFace(faces, [&](FaceRecord& f) {
    ForEachFace(faces, [&](FaceRecord& g) {
      if (&f == &g) return;
      const uint64_t common = 100 * Intersection(f.workingBox, g.workingBox);
      const uint64_t areaF = AreaOf(f.workingBox);
      const uint64_t areaG = AreaOf(g.workingBox);
      if (common == 0 ||
          !(common > kGroupOverlapPercent * areaF || common > kGroupOverlapPercent * areaG)) {
        return;
      }
      const bool frontalF = f.internalView == 0;
      const bool frontalG = g.internalView == 0;
      if (frontalF != frontalG && !UpsideDownOfEachOther(f, g)) {
        (frontalF ? g : f).score = 0;
      } else if (uint64_t(uint32_t(f.score)) * areaF <= uint64_t(uint32_t(g.score)) * areaG) {
        f.score = 0;
      } else {
        g.score = 0;
      }
    });
  });
}

// Whether p lies inside the quadrilateral, by the even-odd rule over its four edges.
bool Inside(Point p, const Point (&corners)[4]) {
  // Edges TL-BL, TR-TL, BR-TR, BL-BR of corners TL, TR, BR, BL.
  constexpr int kEdges[4][2] = {{0, 3}, {1, 0}, {2, 1}, {3, 2}};
  int crossings = 0;
  for (const auto& [i, j] : kEdges) {
    const Point a = corners[i];
    const Point b = corners[j];
    if ((p.y < a.y) == (p.y < b.y)) continue;
    const int64_t x = int64_t{a.x} * 1024 + int64_t{p.y - a.y} * (b.x - a.x) * 1024 / (b.y - a.y);
    if (int64_t{p.x} * 1024 < x) ++crossings;
  }
  return (crossings & 1) != 0;
}

// The body below a face: a trapezium three face heights deep, 2.5 face widths wide at its foot,
// turned with the face.
void BodyRegion(const FaceRecord& face, Point (&corners)[4]) {
  const Rect& box = face.track.outputBox;
  const int32_t e = (RoundShiftUp<10>(2560 * box.width) - box.width) >> 1;
  const int32_t foot = box.y + 3 * box.height;
  corners[0] = {box.x, box.y};
  corners[1] = {box.x + box.width, box.y};
  corners[2] = {box.x + box.width + e, foot};
  corners[3] = {box.x - e, foot};
  if (face.detectionAngle == 0) return;
  const Point c = {box.x + (box.width >> 1), box.y + (box.height >> 1)};
  const int64_t cosine = CosineDegrees(face.detectionAngle);
  const int64_t sine = SineDegrees(face.detectionAngle);
  for (Point& corner : corners) {
    const int64_t dx = corner.x - c.x;
    const int64_t dy = corner.y - c.y;
    corner = {c.x + int32_t((cosine * dx - sine * dy + 32768) >> 16),
              c.y + int32_t((sine * dx + cosine * dy + 32768) >> 16)};
  }
}

// The loser of a comparison: removed at once, or marked by a working width of 0.
void Discard(Heap& heap, FaceRecord& face, bool keep) {
  if (keep) {
    face.workingBox.width = 0;
  } else {
    RemoveFace(heap, &face);
  }
}

// The destination takes over the source's identity and track; the source is discarded after.
void HandOver(const FaceRecord& source, FaceRecord& destination) {
  destination.track = source.track;
  destination.face.id = source.face.id;
  destination.face.angle = source.face.angle;
  destination.eyeDistance = source.eyeDistance;
  destination.confirmations += source.confirmations;
}

}  // namespace

void RemoveDuplicateFaces(Heap& heap, ListLink& faces) {
  ForEachFace(faces, [&](FaceRecord& f) {
    ForEachFace(faces, [&](FaceRecord& g) {
      if (&f == &g || f.workingBox.width == 0 || g.workingBox.width == 0) return;
      const uint64_t common = 100 * Intersection(f.track.outputBox, g.track.outputBox);
      const uint64_t areaF = AreaOf(f.track.outputBox);
      const uint64_t areaG = AreaOf(g.track.outputBox);
      if (common == 0 ||
          !(common > kDuplicatePercent * areaF || common > kDuplicatePercent * areaG)) {
        return;
      }
      if (f.track.age != g.track.age && f.trackingState == g.trackingState) {
        (uint32_t(f.track.age) < uint32_t(g.track.age) ? f : g).workingBox.width = 0;
      } else {
        const bool fLoses =
            uint64_t(uint32_t(f.score)) * areaF < uint64_t(uint32_t(g.score)) * areaG;
        (fLoses ? f : g).workingBox.width = 0;
      }
    });
  });
  ForEachFace(faces, [&](FaceRecord& face) {
    if (face.workingBox.width == 0) RemoveFace(heap, &face);
  });
}

void ResolveFaceOverlaps(Heap& heap, ListLink& faces, int32_t width, int32_t height,
                         int32_t freshAge) {
  ForEachFace(faces, [&](FaceRecord& f) {
    if (f.score == 0) return;
    const Rect& box = f.track.outputBox;
    const Point c = {box.x + (box.width >> 1), box.y + (box.height >> 1)};
    const int32_t x0 = std::max(c.x - ((3 * box.width) >> 1), 0);
    const int32_t y0 = std::max(c.y - ((3 * box.width) >> 1), 0);
    const Rect search = RectFromEdges(x0, y0, x0 + std::min(3 * box.width, width - 1 - x0),
                                      y0 + std::min(3 * box.width, height - 1 - y0));
    Point body[4];
    BodyRegion(f, body);
    ForEachFace(faces, [&](FaceRecord& g) {
      // F goes when G is much larger, but still clears the faces in its body region.
      if (&f == &g || Intersection(g.track.outputBox, search) == 0) return;
      if (AreaOf(g.track.outputBox) > kMuchLarger * AreaOf(box)) {
        f.score = 0;
        return;
      }
      if (f.track.age == freshAge || g.face.missed == 0) return;
      const Rect& other = g.track.outputBox;
      if (Inside({other.x + (other.width >> 1), other.y + (other.height >> 1)}, body)) g.score = 0;
    });
  });
  ForEachFace(faces, [&](FaceRecord& face) {
    if (face.score == 0) RemoveFace(heap, &face);
  });
}

void FindBestOverlap(Heap& heap, ListLink& faces, FaceRecord& n, FaceRecord** out, bool keepSource,
                     bool strict) {
  FaceRecord* best = nullptr;
  uint64_t a = 0;
  ForEachFace(faces, [&](FaceRecord& face) {
    if (&face == &n || face.workingBox.width == 0) return;
    const uint64_t common = Intersection(face.workingBox, n.workingBox);
    if (common > a) {
      a = common;
      best = &face;
    }
  });
  if (best == nullptr) return;
  const uint64_t areaN = AreaOf(n.workingBox);
  const uint64_t areaBest = AreaOf(best->workingBox);
  if (strict && !(100 * a > kStrictPercent * areaN || 100 * a > kStrictPercent * areaBest)) return;

  FaceRecord* kept = nullptr;
  if (100 * a > kGroupOverlapPercent * areaN && 100 * a > kGroupOverlapPercent * areaBest) {
    const bool swapRoles = keepSource && best->internalView != 0;
    FaceRecord& source = swapRoles ? *best : n;
    FaceRecord& destination = swapRoles ? n : *best;
    HandOver(source, destination);
    Discard(heap, source, keepSource);
    kept = &destination;
  } else {
    const int32_t r = n.initialBox.width;
    const int32_t nearN = std::abs((n.workingBox.width + n.workingBox.height) / 2 - r);
    const int32_t nearBest = std::abs((best->workingBox.width + best->workingBox.height) / 2 - r);
    if (n.confirmations > 4 && nearN < nearBest) {
      n.confirmations -= 2;
      Discard(heap, *best, keepSource);
      kept = &n;
    } else {
      Discard(heap, n, keepSource);
      kept = best;
    }
  }
  if (out != nullptr) *out = kept;
}

void GroupCandidates(Heap& heap, ListLink& faces) {
  LabelGroups(faces);
  ListLink results;
  MakeEmpty(results);
  for (uint32_t group = 1; !IsListEmpty(faces); ++group) {
    FaceRecord* representative = Representative(faces, group);
    if (representative == nullptr) {
      while (!IsListEmpty(faces)) RemoveFace(heap, FaceOf(faces.next));
      break;
    }
    Merge(faces, *representative);
    Unlink(representative->link);
    LinkBefore(results, representative->link);
  }
  // The representatives follow whatever is left of the candidates.
  while (!IsListEmpty(results)) {
    ListLink* link = results.next;
    Unlink(*link);
    LinkBefore(faces, *link);
  }
  Suppress(faces);
  ForEachFace(faces, [&](FaceRecord& face) {
    if (face.score == 0) RemoveFace(heap, &face);
  });
}

}  // namespace mirel::detector
