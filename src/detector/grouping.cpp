// Candidate grouping: clusters by overlap and angle, each merged into its best member, then the
// suppression of what still overlaps.
#include <algorithm>

#include "detector/pipeline.h"

namespace mirel::detector {
namespace {

constexpr uint64_t kGroupOverlapPercent = 40;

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
  representative.outputBox = representative.previousWorkingBox = r;
}

// Of two faces that overlap by more than 40 % of either, a side view loses to a frontal one, and
// otherwise the smaller score times area loses.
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
      if (frontalF != frontalG) {
        (frontalF ? g : f).score = 0;
      } else if (uint64_t(uint32_t(f.score)) * areaF <= uint64_t(uint32_t(g.score)) * areaG) {
        f.score = 0;
      } else {
        g.score = 0;
      }
    });
  });
}

}  // namespace

void GroupCandidates(FaceDetectorObject& detector) {
  ListLink& faces = detector.faces;
  Heap& heap = *detector.heap;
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
