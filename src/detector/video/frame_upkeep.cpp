// The end of a video frame: the tone curve and colour gate that the next frame is read with, and
// the upkeep that numbers, rates and ages the faces and sets the next conversion region.
#include <algorithm>
#include <cstdlib>

#include "base/fixed_point.h"
#include "base/geometry.h"
#include "detector/statistics.h"
#include "detector/still/pipeline.h"
#include "detector/video/video.h"

namespace mirel::detector {
namespace {

constexpr int32_t kRecentFrames =
    10;  // A face seen within so many frames earns a confidence bonus.

void SetBothGates(FrameStatistics& stats, bool colour, uint8_t level) {
  SetGateLevel(stats, colour ? level : kGateOff);
}

void Grow(Rect& region, const Rect& box) {
  const int32_t x0 = std::min(region.x, box.x);
  const int32_t y0 = std::min(region.y, box.y);
  region = {x0, y0, std::max(Right(region), Right(box)) - x0,
            std::max(Bottom(region), Bottom(box)) - y0};
}

// A frame without faces: the curve of a dark or dim frame, else a cycle of seven frames that
// tries the gates at both levels and, last, the S-shaped curve.
void VoteWithoutFaces(FrameStatistics& stats, uint32_t& k, bool colour) {
  const uint32_t m = stats.brightness;
  if (m < 20) {
    SetGateLevel(stats, kGateOff);
    stats.toneCurve = 1;
  } else if (m < 40) {
    SetGateLevel(stats, kGateOff);
    stats.toneCurve = 2;
  } else {
    ++k;
    stats.toneCurve = 0;
    uint8_t level = 0;
    if (k == 1 || k == 3 || k == 5) level = 2;
    if (k == 2 || k == 4 || k == 6) level = 1;
    if (k >= 6) stats.toneCurve = 4;
    if (k >= 7) k = 0;
    SetBothGates(stats, colour, level);
  }
}

// What the established faces seen in this frame say: the tone curve each asks for, by its luma
// mean and spread, and whether any is dark or coloured like skin weakly or strongly.
struct FaceVotes {
  uint32_t curves[5] = {};
  bool dark = false;
  bool weak = false;
  bool strong = false;
};

void VoteOfFace(const FaceRecord& face, const FrameStatistics& stats, FaceVotes& votes) {
  const uint32_t m = stats.brightness;
  const int32_t mu = face.colour.lumaMean;
  const int32_t sigma = face.colour.lumaDeviation;
  uint32_t index = 0;
  if (mu < 20) {
    index = 1;
    votes.dark = true;
  } else if (mu < 40) {
    index = 2;
    votes.dark = true;
  } else if (sigma < 20) {
    index = mu < 151 ? 0 : 4;
  } else if (sigma < 40) {
    index = m < 20 ? 1 : m < 40 ? 2 : 0;
  }
  ++votes.curves[index];
  if (stats.colourFlag == 0) return;
  const uint64_t c1 = face.colour.classCounts[1];
  const uint64_t c2 = face.colour.classCounts[2];
  const uint64_t all = uint64_t{face.colour.classCounts[0]} + c1 + c2;
  if (70 * all < 100 * c2 && face.colour.lumaHigh > 15) {
    votes.strong = true;
  } else if (70 * all < 100 * (c1 + c2) && face.colour.lumaHigh > 7) {
    votes.weak = true;
  }
}

}  // namespace

void VoteToneAndGate(FrameStatistics& stats, uint32_t& cycle, ListLink& faces, bool colour,
                     bool fullScan) {
  if (IsListEmpty(faces)) {
    if (fullScan) VoteWithoutFaces(stats, cycle, colour);
    return;
  }
  FaceVotes votes;
  ForEachFace(faces, [&](FaceRecord& face) {
    if (face.track.age != 0 && face.trackingState == kSeen) VoteOfFace(face, stats, votes);
  });
  if (votes.dark) {
    SetGateLevel(stats, kGateOff);
  } else if (votes.weak) {
    SetBothGates(stats, colour, kGateFirst);
  } else if (votes.strong) {
    SetBothGates(stats, colour, kGateSecond);
  }
  const uint32_t* curves = votes.curves;
  const uint32_t most = std::max({curves[0], curves[1], curves[2], curves[4]});
  if (most != 0) {
    stats.toneCurve = curves[1] == most ? 1 : curves[2] == most ? 2 : curves[4] == most ? 4 : 0;
  }
  if (fullScan) cycle = 0;
}

void Upkeep(FaceDetectorObject& detector, int32_t width, int32_t height) {
  Rect& region = detector.frame.conversionRegion;
  region =
      IsListEmpty(detector.faces) ? Rect{0, 0, width, height} : Rect{width >> 1, height >> 1, 0, 0};
  detector.faceCount = 0;
  RemoveDuplicateFaces(*detector.heap, detector.faces);
  const WorkingImage& image = *detector.frame.scan.working;
  ResolveFaceOverlaps(*detector.heap, detector.faces, int32_t(image.width), int32_t(image.height),
                      FreshAge(detector.flags));
  uint32_t n = 0;
  ForEachFace(detector.faces, [&](FaceRecord& face) {
    if (face.face.id == 0) face.face.id = ++detector.video.faceIdCounter;
    const int32_t eyes = (face.face.eyes[0].width != 0 ? 1 : 0) + (face.face.eyes[1].width != 0);
    const int32_t recency =
        face.trackingState < kRecentFrames ? 20 * (kRecentFrames - face.trackingState) : 0;
    face.face.confidence = std::min(RoundShiftUp<10>(102 * face.score), 100) +
                           20 * face.positiveCount + (eyes == 2 ? 100 : 50 * eyes) + recency;
    if (std::abs(face.detectionAngle - face.face.angle) > 20) face.face.angle = face.detectionAngle;
    if (face.track.age == 0) {
      detector.video.trackedAngle = face.detectionAngle;
      detector.video.trackedAnglePending = 1;
    }
    ++face.trackingState;
    ++face.track.age;
    detector.faceCount = ++n;
    const Rect& b = face.track.predictedBox.width != 0 ? face.track.predictedBox : face.workingBox;
    const int32_t e = RoundShiftUp<10>(2458 * b.width);
    const int32_t left = std::max(b.x + (b.width >> 1) - (e >> 1), 0);
    const int32_t top = std::max(b.y + (b.height >> 1) - (e >> 1), 0);
    Grow(region, {left, top, std::min(e, width - 1 - left), std::min(e, height - 1 - top)});
  });
  // Even edges, inside the frame; a frame of one pixel's width or height leaves nothing.
  const auto even = [](int32_t& start, int32_t& length, int32_t limit) {
    const int32_t right = start + length + ((start + length) & 1);
    const int32_t first = start & ~1;
    start = std::clamp(first, 0, std::max(limit - 1, 0));
    length = right - first;
    if (start + length > limit) length = limit - start;
  };
  even(region.x, region.width, width);
  even(region.y, region.height, height);
}

}  // namespace mirel::detector
