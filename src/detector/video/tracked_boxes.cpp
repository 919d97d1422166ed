// The tracked box update: the published box follows the working box directly, through the mean of
// the last boxes or by an exponential step; the velocity predicts the next frame's box.
#include <algorithm>
#include <cstdlib>

#include "base/fixed_point.h"
#include "base/geometry.h"
#include "detector/video/video.h"

namespace mirel::detector {
namespace {

constexpr uint32_t kLargestSide = 320;
constexpr int32_t kToleranceAt320 = 307;  // Q10 of the box size: 30 %.
constexpr int32_t kStillMotion = 50;      // Q10 of the box size per frame.

// |a - b| < limit for the four edges, the horizontal ones against `horizontal`.
bool EdgesClose(const Rect& a, const Rect& b, uint32_t horizontal, uint32_t vertical) {
  const auto near = [](int32_t p, int32_t q, uint32_t limit) {
    return uint32_t(std::abs(p - q)) < limit;
  };
  return near(a.x, b.x, horizontal) && near(Right(a), Right(b), horizontal) &&
         near(a.y, b.y, vertical) && near(Bottom(a), Bottom(b), vertical);
}

// The tolerance t of a box edge: (t * side) >> 10, unsigned.
uint32_t Tolerance(int32_t t, int32_t side) { return (uint32_t(t) * uint32_t(side)) >> 10; }

// Exponential step from q toward n, edge by edge: q + ((alpha (n - q)) >> 10).
Rect StepToward(const Rect& q, const Rect& n, int32_t alpha) {
  const auto step = [alpha](int32_t from, int32_t to) {
    return from + ((alpha * (to - from)) >> 10);
  };
  const int32_t x = step(q.x, n.x);
  const int32_t y = step(q.y, n.y);
  const int32_t right = step(Right(q), Right(n));
  const int32_t bottom = step(Bottom(q), Bottom(n));
  return {x, y, std::max(0, right - x), std::max(0, bottom - y)};
}

int32_t SmoothingWeight(uint32_t smoothing) {
  if (smoothing <= 9) return 819;
  if (smoothing <= 19) return 717;
  if (smoothing <= 29) return 614;
  return 512;
}

// x, y at least 0; a box reaching beyond W or H ends one short of it.
void ClampBox(Rect& box, int32_t width, int32_t height) {
  box.x = std::max(box.x, 0);
  box.y = std::max(box.y, 0);
  if (box.x + box.width > width) box.width = std::max(0, width - 1 - box.x);
  if (box.y + box.height > height) box.height = std::max(0, height - 1 - box.y);
}

// The mean of the first n boxes of the history, per field: sum (1024 / n) / 1024, halves upward.
Rect HistoryMean(const Rect* history, uint32_t n) {
  int32_t sums[4] = {};
  for (uint32_t i = 0; i < n; ++i) {
    sums[0] += history[i].x;
    sums[1] += history[i].y;
    sums[2] += history[i].width;
    sums[3] += history[i].height;
  }
  const auto inverse = int32_t(1024 / n);
  const auto mean = [inverse](int32_t sum) { return RoundShiftUp<10>(sum * inverse); };
  return {mean(sums[0]), mean(sums[1]), mean(sums[2]), mean(sums[3])};
}

// |velocity| * 1024 / size; a box cut to nothing does not move.
int32_t Motion(int32_t d, int32_t size) {
  if (size <= 0) return 0;
  return int32_t((uint32_t(std::abs(d)) * 1024) / uint32_t(size));
}

// The output box: the working box ahead by the velocity when it moved away, stepped toward from the
// old output box with smoothing; else the mean of the recent working boxes, or halfway to it. The
// mean, when at least three boxes made it, goes to *mean.
bool SmoothOutputBox(FaceRecord& face, int32_t t, uint32_t smoothing, int32_t width, int32_t height,
                     Rect& mean) {
  const Rect b = face.workingBox;
  Rect& o = face.track.outputBox;
  const int32_t vx = face.track.velocity[0];
  const int32_t vy = face.track.velocity[1];
  bool formed = false;
  if (!EdgesClose(o, b, Tolerance(t, b.width), Tolerance(t, b.height))) {
    const Rect q = o;
    o = b;
    face.track.boxHistoryCount = 0;
    if (b.x + vx >= 0 && uint32_t(b.x + vx + b.width) < uint32_t(width) && b.y + vy >= 0 &&
        uint32_t(b.y + vy + b.height) < uint32_t(height)) {
      o.x = b.x + vx;
      o.y = b.y + vy;
    }
    if (smoothing != 0) o = StepToward(q, o, SmoothingWeight(smoothing));
  } else {
    face.track.boxHistory[face.track.boxHistoryCount % kBoxHistoryLength] = b;
    ++face.track.boxHistoryCount;
    const uint32_t n = std::min<uint32_t>(face.track.boxHistoryCount, kBoxHistoryLength);
    if (n >= 3) {
      mean = HistoryMean(face.track.boxHistory, n);
      formed = true;
      face.track.trackingBox = mean;
      if (EdgesClose(o, mean, Tolerance(t / 10, mean.width), Tolerance(t / 10, mean.height))) {
        o = mean;
        face.track.trackingBox = {};
      } else {
        o = {(o.x + mean.x + 1) >> 1, (o.y + mean.y + 1) >> 1, (o.width + mean.width + 1) >> 1,
             (o.height + mean.height + 1) >> 1};
      }
    }
  }
  ClampBox(o, width, height);
  return formed;
}

// The velocity and motion since the previous working box p0, and the predicted box of a face
// that moves: half as far ahead when it stays near the mean of its recent boxes.
void Predict(FaceRecord& face, const Rect& p0, int32_t t, const Rect* mean, int32_t width,
             int32_t height) {
  const Rect b = face.workingBox;
  int32_t& vx = face.track.velocity[0];
  int32_t& vy = face.track.velocity[1];
  if (uint32_t(face.track.age) < 2 || face.trackingState > kSeenLastFrame) {
    vx = vy = 0;
    face.track.predictedBox = {};
    return;
  }
  int32_t dx = (b.x + (b.width >> 1)) - (p0.x + (p0.width >> 1));
  int32_t dy = (b.y + (b.height >> 1)) - (p0.y + (p0.height >> 1));
  if (vx != 0) dx = (dx + vx) / 2;
  if (vy != 0) dy = (dy + vy) / 2;
  vx = dx;
  vy = dy;
  face.track.motion[0] = Motion(dx, b.width);
  face.track.motion[1] = Motion(dy, b.height);
  face.track.predictedBox = {};
  if (face.track.motion[0] <= kStillMotion && face.track.motion[1] <= kStillMotion) return;
  const bool half = mean != nullptr && EdgesClose(b, *mean, Tolerance(t / 2, mean->width),
                                                  Tolerance(t / 2, mean->height));
  Rect p = {std::max(0, b.x + (half ? vx / 2 : vx)), std::max(0, b.y + (half ? vy / 2 : vy)),
            b.width, b.height};
  ClampBox(p, width, height);
  if (p.width != 0 && p.height != 0) face.track.predictedBox = p;
}

void UpdateFace(FaceRecord& face, int32_t t, uint32_t smoothing, int32_t width, int32_t height) {
  face.face.missed = face.trackingState != kSeen ? 1 : 0;
  const Rect p0 = face.track.previousWorkingBox;
  face.track.previousWorkingBox = face.workingBox;
  Rect mean{};
  const bool formed = SmoothOutputBox(face, t, smoothing, width, height, mean);
  Predict(face, p0, t, formed ? &mean : nullptr, width, height);
  Rect& o = face.track.outputBox;
  if (face.face.missed == 0 && o.width != o.height) {
    o.width = o.height = int32_t(std::min(uint32_t(o.width), uint32_t(o.height)));
  }
}

}  // namespace

void UpdateTrackedBoxes(ListLink& faces, uint32_t smoothing, uint32_t width, uint32_t height) {
  const int32_t t =
      (kToleranceAt320 * int32_t(std::min(std::max(width, height), kLargestSide))) / 320;
  ForEachFace(faces, [&](FaceRecord& face) {
    UpdateFace(face, t, smoothing, int32_t(width), int32_t(height));
  });
}

}  // namespace mirel::detector
