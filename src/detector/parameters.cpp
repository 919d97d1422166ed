// Reading FaceDetectorParams, and the list of angles and views to scan.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "base/fixed_point.h"
#include "detector/detector.h"

namespace mirel::detector {
namespace {

constexpr uint32_t kMaxRecordSize = 8191;
// Bits that may change only before the first frame.
constexpr uint32_t kFrozenFlags = 0x28021;
constexpr int32_t kSensitivityRange = 100;
constexpr int32_t kSpeedRange = 100;
constexpr uint32_t kMaxPercent = 100;
constexpr uint32_t kDefaultFramesPerFullScan = 5;
constexpr uint32_t kMaxFramesPerFullScan = 10;
constexpr int32_t kDefaultHoldLimit = 7;
constexpr int32_t kMaxVideoCount = 30;

// Whether the record covers the whole field.
template <typename Field>
bool Covers(const FaceDetectorParams& params, const Field FaceDetectorParams::*field) {
  // A size that ends inside a field counts as not having it: a 4-byte field at offset 8 needs a
  // size of at least 12. Ask this before reading a field, as a short record may end ahead of it.
  const auto offset =
      reinterpret_cast<uintptr_t>(&(params.*field)) - reinterpret_cast<uintptr_t>(&params);
  return params.size >= offset + sizeof(Field);
}

// Shared by DefaultSettings and ReadParameters: a later record too short for these three fields
// puts them back to 7, 0 and 1, whereas the other fields keep their stored values.
void ResetVideoFields(DetectorSettings& settings) {
  settings.videoHoldLimit = kDefaultHoldLimit;
  settings.videoEmptyFramesReload = 0;
  settings.minFramesPerFullScan = 1;
}

void ReadVideoFields(const FaceDetectorParams& params, DetectorSettings& settings) {
  if (Covers(params, &FaceDetectorParams::videoHoldLimit)) {
    // Negative and zero both select the default of 7, and more than 29 gives 30, so the stored
    // hold lies in 1 to 30.
    int32_t hold = std::max(params.videoHoldLimit, 0);
    if (hold == 0) hold = kDefaultHoldLimit;
    settings.videoHoldLimit = hold > kMaxVideoCount - 1 ? kMaxVideoCount : hold;
  }
  if (Covers(params, &FaceDetectorParams::videoEmptyFrames)) {
    // Here 0 is a value of its own, not a request for a default, so the range is 0 to 30.
    const int32_t empty = std::max(params.videoEmptyFrames, 0);
    settings.videoEmptyFramesReload = empty > kMaxVideoCount - 1 ? kMaxVideoCount : empty;
  }
  if (Covers(params, &FaceDetectorParams::minFramesPerFullScan)) {
    // The minimum is raised to 1 and then held to the record's own framesPerFullScan: 4 with 3
    // gives 3, and 0 with 5 gives 1.
    const uint32_t least = std::max(params.minFramesPerFullScan, 1u);
    const uint32_t full =
        Covers(params, &FaceDetectorParams::framesPerFullScan) ? params.framesPerFullScan : 0;
    settings.minFramesPerFullScan = std::min(least, full);
  }
}

// Copies what the record covers; a sensitivity read from it is marked for checking.
void CopyFields(const FaceDetectorParams& params, DetectorSettings& settings,
                bool& sensitivityRead) {
  using P = FaceDetectorParams;
  // A field beyond the record's size keeps the value that settings came in with, so a short record
  // changes only the fields it reaches.
  if (Covers(params, &P::minFace)) settings.minFace = params.minFace;
  if (Covers(params, &P::maxFace)) settings.maxFace = params.maxFace;
  if (Covers(params, &P::scanWidth)) settings.scanWidth = params.scanWidth;
  if (Covers(params, &P::scanHeight)) settings.scanHeight = params.scanHeight;
  if (Covers(params, &P::videoFaceLimit)) settings.videoFaceLimit = params.videoFaceLimit;
  if (Covers(params, &P::framesPerFullScan)) settings.framesPerFullScan = params.framesPerFullScan;
  if (Covers(params, &P::trackingSmoothing)) settings.smoothing = params.trackingSmoothing;
  if (Covers(params, &P::sensitivity)) {
    settings.sensitivity = params.sensitivity;
    sensitivityRead = true;
  }
  if (Covers(params, &P::maxFaces)) {
    settings.maxFaces = params.maxFaces == 0 ? kNoFaceLimit : params.maxFaces;
  }
  if (Covers(params, &P::speed)) settings.speed = params.speed;
  if (Covers(params, &P::eyeSearchMinFace)) settings.eyeSearchMinFace = params.eyeSearchMinFace;
  if (Covers(params, &P::eyeSearchMaxFace)) settings.eyeSearchMaxFace = params.eyeSearchMaxFace;
  ReadVideoFields(params, settings);
}

// Changes the value in place: 0 becomes 100, so after success the percentage lies in 1 to 100.
Status CheckPercent(uint32_t& percent) {
  if (percent > kMaxPercent) return Status::kBadArgument;
  if (percent == 0) percent = kMaxPercent;
  return Status::kOk;
}

// Alters settings as it goes, even when it fails later on, so the caller must pass a copy and drop
// it on failure, as ReadParameters does.
Status CheckSettings(uint32_t flags, bool sensitivityRead, DetectorSettings& settings) {
  if ((flags & DETECTOR_UNSUPPORTED_FLAGS) != 0) return Status::kNotSupported;
  // A reversed pair such as 50 to 40 is not refused but loses both bounds. A maxFace of 0 is no
  // bound at all, so it does not count as reversed.
  if (settings.maxFace != 0 && settings.minFace > settings.maxFace) {
    settings.minFace = settings.maxFace = 0;
  }
  MIREL_TRY(CheckPercent(settings.scanWidth));
  MIREL_TRY(CheckPercent(settings.scanHeight));
  const bool video = OptionsOf(flags).video;
  // A still image has one frame for its full scan, whatever was asked. For video, 0 selects 5 and
  // larger requests stop at 10.
  if (!video) {
    settings.framesPerFullScan = 1;
  } else if (settings.framesPerFullScan == 0) {
    settings.framesPerFullScan = kDefaultFramesPerFullScan;
  } else {
    settings.framesPerFullScan = std::min(settings.framesPerFullScan, kMaxFramesPerFullScan);
  }
  settings.workPercent = video && settings.framesPerFullScan != 1 ? 100 : 1;
  if (settings.smoothing > kMaxPercent) return Status::kBadArgument;
  // Only a value just read is checked and scaled. The stored one is already in 1/128, so another
  // round would refuse the 128 that was made from 100.
  if (sensitivityRead) {
    if (settings.sensitivity < -kSensitivityRange || settings.sensitivity > kSensitivityRange) {
      return Status::kBadArgument;
    }
    // 100 becomes 128: the forgiving budget is counted in 1/128.
    if (settings.sensitivity > 0)
      settings.sensitivity = RoundShiftUp<10>(1311 * settings.sensitivity);
  }
  if (settings.speed < -kSpeedRange || settings.speed > kSpeedRange) return Status::kBadArgument;
  return Status::kOk;
}

constexpr int16_t kStillAngles[] = {0, 90, -90, 45, -45, DETECTOR_ANGLE_LIST_END};
constexpr int16_t kStillRelativeAngles[] = {0, 45, -45, DETECTOR_ANGLE_LIST_END};
// Video returns to the upright angle before each other one: eight entries, but five distinct
// angles.
constexpr int16_t kVideoAngles[] = {0, 90, 0, -90, 0, 45, 0, -45, DETECTOR_ANGLE_LIST_END};
constexpr int16_t kVideoRelativeAngles[] = {0, 45, 0, -45, DETECTOR_ANGLE_LIST_END};

// Values are compared as given, without wrapping: 270 must be written as -90, and 180 is accepted
// while -180 is not.
constexpr bool IsSupportedAngle(int angle) {
  constexpr int kAngles[] = {0,   30,  -30,  45,  -45,  60,  -60,  90,
                             -90, 120, -120, 135, -135, 150, -150, 180};
  return std::ranges::find(kAngles, angle) != std::end(kAngles);
}

}  // namespace

Status ReadParameters(FaceDetectorObject& detector, const FaceDetectorParams* params,
                      bool creating) {
  // The work is done on copies that start from the stored values. With null params these are
  // checked again and the effective settings are rebuilt from them.
  DetectorSettings settings = detector.requested;
  uint32_t flags = detector.flags;
  bool sensitivityRead = false;
  if (params != nullptr) {
    if (params->size < 1 || params->size > kMaxRecordSize) return Status::kBadArgument;
    // Once a frame has been counted, a change to a frozen bit makes the whole new flags word be
    // ignored, without an error, while the record's other fields still apply.
    if (Covers(*params, &FaceDetectorParams::flags) &&
        (detector.frameCounter == 0 || ((params->flags ^ flags) & kFrozenFlags) == 0)) {
      flags = params->flags;
    }
    if (!creating) ResetVideoFields(settings);
    CopyFields(*params, settings, sensitivityRead);
  }
  // A refused record changes nothing.
  MIREL_TRY(CheckSettings(flags, sensitivityRead, settings));

  // Rebuilding effective from requested discards what frames have adjusted in it. The window's
  // sensitivity also returns to the requested one, until AnalyseFrameStatistics chooses again.
  detector.flags = flags;
  detector.requested = settings;
  detector.effective = EffectiveSettings::Of(settings);
  detector.window.sensitivity = settings.sensitivity;
  return Status::kOk;
}

DetectorSettings DefaultSettings() {
  // Fields left at 0 are not all final: CheckSettings turns framesPerFullScan into 1 or 5 and sets
  // workPercent.
  DetectorSettings settings = {};
  settings.scanWidth = settings.scanHeight = kMaxPercent;
  settings.maxFaces = kNoFaceLimit;
  ResetVideoFields(settings);
  return settings;
}

Status BuildScanList(FaceDetectorObject& detector, const int16_t* angles) {
  const bool video = IsVideo(detector);
  const bool relative = OptionsOf(detector).relativeAngles;
  if (angles == nullptr) {
    angles = video ? (relative ? kVideoRelativeAngles : kVideoAngles)
                   : (relative ? kStillRelativeAngles : kStillAngles);
  }
  // The caller's list must end with DETECTOR_ANGLE_LIST_END, since no length is passed. It is
  // checked in full before the scan list is touched, so a refused list leaves the previous one in
  // place.
  uint32_t listed = 0;
  for (; angles[listed] != DETECTOR_ANGLE_LIST_END; ++listed) {
    if (!IsSupportedAngle(angles[listed])) return Status::kNotSupported;
  }
  if (listed == 0) return Status::kBadArgument;

  int16_t profileViews[2];
  uint32_t profiles = 0;
  if (OptionsOf(detector).halfProfiles) profileViews[profiles++] = 45;
  if (OptionsOf(detector).profiles) profileViews[profiles++] = 90;
  // Video scans the profiles first, behind one frontal upright entry; a still image scans them
  // last. With both profile options and the default absolute angles, video gets 1 + 2 + 8 = 11
  // entries and a still image 5 + 2 = 7.
  const uint32_t lead = video && profiles > 0 ? 1 : 0;
  const uint32_t count = listed + profiles + lead;

  ScanList& list = detector.scanList;
  list.angles = HeapArray<int16_t>::Allocate(*detector.heap, count);
  list.views = HeapArray<uint16_t>::Allocate(*detector.heap, count);
  list.frameAngles = HeapArray<int16_t>::Allocate(*detector.heap, count);
  if (!list.angles || !list.views || !list.frameAngles) return Status::kOutOfMemory;
  list.count = count;

  uint32_t n = 0;
  const auto add = [&](int16_t angle, uint16_t view) {
    list.angles[n] = angle;
    list.views[n++] = view;
  };
  if (video) {
    if (lead != 0) add(0, 0);
    for (uint32_t i = 0; i < profiles; ++i) add(0, profileViews[i]);
  }
  for (uint32_t i = 0; i < listed; ++i) add(angles[i], 0);
  if (!video) {
    for (uint32_t i = 0; i < profiles; ++i) add(0, profileViews[i]);
  }

  std::copy_n(list.angles.data(), count, list.frameAngles.data());

  // Counts angles, not entries: repeats and the profile entries at angle 0 share a slot. Adding
  // 360 keeps the index from being negative, so -90 marks slot 270.
  bool seen[360] = {};
  detector.scanList.distinctAngles = 0;
  for (uint32_t i = 0; i < count; ++i) {
    bool& mark = seen[(list.angles[i] + 360) % 360];
    detector.scanList.distinctAngles += mark ? 0 : 1;
    mark = true;
  }
  return Status::kOk;
}

}  // namespace mirel::detector
