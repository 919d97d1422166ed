// The settling of a face's eyes after the search: boxes squared to the eye distance and smoothed
// over the frames, their centres, and the face's angle from the eye line and its history.
#include <algorithm>
#include <cstdlib>

#include "base/trig.h"
#include "detector/still/pipeline.h"
#include "image/face_geometry.h"

namespace mirel::detector {
namespace {

constexpr int32_t kRollTolerance = 20;

// The eye line, accepted when it is near the detection angle and the eyes are far enough apart.
bool AcceptedEyeLine(const FaceRecord& face, EyeLine& line) {
  const Rect* eyes = face.face.eyes;
  if (eyes[0].width == 0 || eyes[1].width == 0) return false;
  line = EyeDistanceAndRoll(eyes[0], eyes[1], face.detectionAngle);
  // Round the turn: a face found at 180 degrees may have its eye line at -176.
  return std::abs(NormalizeDegrees(line.angle - face.detectionAngle)) <= kRollTolerance &&
         line.distance > (face.workingBox.width + 2) >> 2;
}

// A square of side sideQ10 / 1024 centred on the box, inside the working image.
Rect Squared(const Rect& box, int32_t sideQ10, const WorkingImage& image) {
  const int64_t cx = int64_t{box.x} * 1024 + int64_t{box.width} * 1024 / 2;
  const int64_t cy = int64_t{box.y} * 1024 + int64_t{box.height} * 1024 / 2;
  const int32_t x = std::max<int32_t>(0, int32_t(RoundShiftUp<10>(cx - sideQ10 / 2)));
  const int32_t y = std::max<int32_t>(0, int32_t(RoundShiftUp<10>(cy - sideQ10 / 2)));
  const int32_t side = RoundShiftUp<10>(sideQ10);
  return {x, y, std::min(int32_t(image.width) - 1 - x, side),
          std::min(int32_t(image.height) - 1 - y, side)};
}

int64_t OverlapArea(const Rect& a, const Rect& b) {
  const int64_t w = int64_t{std::min(a.x + a.width, b.x + b.width)} - std::max(a.x, b.x);
  const int64_t h = int64_t{std::min(a.y + a.height, b.y + b.height)} - std::max(a.y, b.y);
  return w > 0 && h > 0 ? w * h : 0;
}

// The last eye boxes of a face, averaged over up to five frames while they overlap.
void SmoothEye(EyeBoxHistory& history, Rect& box) {
  Rect* ring = history.boxes;
  uint32_t& count = history.count;
  if (count == 0 || OverlapArea(box, ring[(count - 1) % kEyeBoxHistoryLength]) == 0) {
    ring[0] = box;
    count = 1;
    return;
  }
  ring[count % kEyeBoxHistoryLength] = box;
  ++count;
  const uint32_t n = std::min<uint32_t>(count, kEyeBoxHistoryLength);
  const int32_t inverse = int32_t(1024 / n);
  int32_t sums[4] = {};
  for (uint32_t i = 0; i < n; ++i) {
    sums[0] += ring[i].x;
    sums[1] += ring[i].y;
    sums[2] += ring[i].width;
    sums[3] += ring[i].height;
  }
  const Rect mean = {RoundShiftUp<10>(sums[0] * inverse), RoundShiftUp<10>(sums[1] * inverse),
                     RoundShiftUp<10>(sums[2] * inverse), RoundShiftUp<10>(sums[3] * inverse)};
  if (OverlapArea(mean, box) >= RoundShiftUp<10>(614 * int64_t{mean.width} * mean.height)) {
    box = mean;
  } else {
    box = {(3 * mean.x + box.x) >> 2, (3 * mean.y + box.y) >> 2, (3 * mean.width + box.width) >> 2,
           (3 * mean.height + box.height) >> 2};
  }
}

}  // namespace

void SettleEyes(const WorkingImage& image, FaceRecord& face) {
  Rect* eyes = face.face.eyes;
  face.face.angle = face.detectionAngle;
  face.eyeDistance = 0;
  EyeLine line{};
  int64_t side = 232 * int64_t{face.workingBox.width};
  if (AcceptedEyeLine(face, line)) {
    face.face.angle = line.angle;
    side = int64_t{line.distance} * 1024 / 2;
  }
  for (int i = 0; i < 2; ++i) {
    if (eyes[i].width != 0) eyes[i] = Squared(eyes[i], int32_t(side), image);
  }
  const Rect squared[2] = {eyes[0], eyes[1]};

  if (eyes[0].width == 0 || eyes[0].height == 0) {
    face.track.eyeHistory[0].count = face.track.eyeHistory[1].count = 0;
  } else {
    SmoothEye(face.track.eyeHistory[0], eyes[0]);
    SmoothEye(face.track.eyeHistory[1], eyes[1]);
  }
  if (OverlapArea(eyes[0], eyes[1]) > 0) {
    eyes[0] = squared[0];
    eyes[1] = squared[1];
  } else {
    for (int i = 0; i < 2; ++i) {
      if (OverlapArea(eyes[i], face.track.outputBox) < Area(eyes[i])) eyes[i] = squared[i];
    }
  }
  for (int i = 0; i < 2; ++i) {
    face.face.eyeCentres[2 * i] = (2 * eyes[i].x + eyes[i].width) * 512;
    face.face.eyeCentres[2 * i + 1] = (2 * eyes[i].y + eyes[i].height) * 512;
  }

  face.face.angle = face.detectionAngle;
  if (AcceptedEyeLine(face, line)) {
    face.face.angle = line.angle;
    face.eyeDistance = line.distance;
  }

  if (eyes[0].width == 0 || eyes[1].width == 0) face.track.angleHistoryCount = 0;
  face.track.angleHistory[face.track.angleHistoryCount % kAngleHistoryLength] = face.face.angle;
  ++face.track.angleHistoryCount;
  if (face.track.angleHistoryCount >= 4) {
    // The mean of the angles as offsets from this frame's, round the turn, so that 179 and -179
    // average to 180 rather than 0; where none is a turn apart it is the plain mean, to the bit.
    const uint32_t n = std::min<uint32_t>(face.track.angleHistoryCount, kAngleHistoryLength);
    const int32_t latest = face.face.angle;
    int32_t sum = 0;
    for (uint32_t i = 0; i < n; ++i) sum += NormalizeDegrees(face.track.angleHistory[i] - latest);
    face.face.angle = NormalizeDegrees(latest + RoundShiftUp<10>((sum * 1024) / int32_t(n)));
  }
}

}  // namespace mirel::detector
