/*
 * Turns labelled photographs into input for the landmark library and scores what comes back. A
 * face is loaded and scaled, optionally rolled, then described by a record and passed to a fresh
 * detector, whose points are compared with the labels. Picture and labels go through the same
 * transform at each step, since the error is a plain distance between the two in pixels.
 */
#include "tools/landmarks/landmark_faces.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "support/canvas.h"
#include "support/portrait.h"

namespace mirel::tools {
namespace {

using namespace landmarks;
using support::LabelledFace;
using support::Vec2;

constexpr auto kAllPoints = [] {
  std::array<int, kPointCount> points;
  std::iota(points.begin(), points.end(), 0);
  return points;
}();

// Two runs of twelve indices: 12 to 23, then 32 to 43.
constexpr auto kEyeAndLipPoints = [] {
  std::array<int, 24> points;
  std::iota(points.begin(), points.begin() + 12, 12);
  std::iota(points.begin() + 12, points.end(), 32);
  return points;
}();

}  // namespace

std::span<const int> EyeAndLipPoints() { return kEyeAndLipPoints; }
std::span<const int> AllPoints() { return kAllPoints; }

GreyFace LoadGreyFace(const LabelledFace& label) {
  support::LabelledPicture source = support::LoadLabelled(label);
  const int longer = std::max(source.picture.width, source.picture.height);
  // Scales down but never up, with the labels alongside: 2560 by 1920 is halved to 1280 by 960.
  if (longer > kLongestSide) source = source.Transformed(1.0 * kLongestSide / longer);
  // The grey copy has to be made before the return statement moves the picture away.
  support::Frame grey(source.picture, FORMAT_GRAY8);
  return {source.faces.at(0), std::move(grey), std::move(source.picture)};
}

GreyFace RolledGreyFace(const GreyFace& upright, double degrees) {
  const int border = static_cast<int>(std::ceil(upright.label.side));
  const Vec2 centre = upright.label.centre;
  // Shifts by the border and turns about the face's centre at scale 1. A 400 by 300 picture with a
  // side of 99.2 gets a border of 100 and becomes 600 by 500.
  const support::Similarity map = {centre, centre + Vec2{1.0 * border, 1.0 * border}, 1, degrees};
  support::Picture picture = support::Warp(upright.picture, map, upright.picture.width + 2 * border,
                                           upright.picture.height + 2 * border);
  support::Frame grey(picture, FORMAT_GRAY8);
  return {upright.label.Transformed(map), std::move(grey), std::move(picture)};
}

LandmarkFaceRecord RecordOf(const LabelledFace& label, Start start) {
  const EngineFace detected = support::DetectedFace(label, 1, 1 << 16, 1 << 16);
  LandmarkFaceRecord record = {.box = detected.rect, .roll = detected.angle, .id = 1};
  // Whatever the start leaves out keeps the record's default value.
  if (start != Start::kBox) {
    record.firstEye = detected.leftEye;
    record.secondEye = detected.rightEye;
  }
  if (start == Start::kEyesAndMouth) record.mouth = detected.mouth;
  return record;
}

LandmarkResult DetectOne(const EngineImage& image, const LandmarkFaceRecord& record, int level) {
  const LandmarkEntryTable& entry = GetLandmarkEntryTable();
  const LandmarkCreateParams params = {.level = static_cast<uint32_t>(level)};
  LandmarkDetector* detector = nullptr;
  LandmarkResult result;
  result.status = entry.createDetector(&DefaultHeap(), &params, &detector);
  // No detector was made, so there is none to destroy; every later failure runs on to ops.destroy.
  if (result.status != Status::kOk) return result;
  const LandmarkOps& ops = *detector->ops;
  result.status = ops.addFace(detector, &record);
  if (result.status == Status::kOk) result.status = ops.detectLandmarks(detector, &image);
  const Point* points = nullptr;
  if (result.status == Status::kOk) {
    // The points are reached through the detector, so they are copied out before it is destroyed.
    // If an earlier step fails, they stay zero and the status tells why.
    result.status = ops.getLandmarks(detector, 0, &points, nullptr);
    std::copy_n(points, kPointCount, result.points.begin());
    (void)ops.getFaceInfo(detector, 0, &result.roll, &result.poseA, &result.poseB);
  }
  ops.destroy(detector);
  return result;
}

double PointError(std::span<const Point> points, const LabelledFace& label,
                  std::span<const int> chosen) {
  // `chosen` must not be empty. Points that are all 2 pixels off at an eye distance of 100 give
  // 0.02.
  double sum = 0;
  for (const int i : chosen) sum += support::Length(support::ToVec2(points[i]) - label.points[i]);
  return sum / static_cast<double>(chosen.size()) / label.EyeDistance();
}

}  // namespace mirel::tools
