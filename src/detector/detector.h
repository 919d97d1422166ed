// The face detector object. Still mode starts every detection afresh; in video mode (flag 0x1)
// faces are kept and tracked across frames (detector/video/).
#pragma once

#include <cstdint>

#include "base/heap.h"
#include "base/progress.h"
#include "base/status.h"
#include "detector/cascade/classify_window.h"
#include "detector/face.h"
#include "detector/frame_buffers.h"
#include "detector/scale_plan.h"
#include "detector/settings.h"
#include "detector/video_state.h"
#include "mirel/detector.h"

namespace mirel::detector {

inline constexpr uint32_t kVersion = 0x1001e;
inline constexpr int kTimeHistoryLength = 10;

struct ScanList {
  HeapArray<int16_t> angles;
  HeapArray<uint16_t> views;
  uint32_t count;
  HeapArray<int16_t> frameAngles;  // The angles scanned in this frame: relative ones turned by
                                   // its hint.
  uint32_t distinctAngles;
};

// The grid steps of the scan in pixels, from the speed and the frame size: the coarse step, the
// least step where the colour gate thins the grid, the least step of any window, and the step of
// the re-detection of a tracked face.
struct ScanSteps {
  uint32_t base;
  uint32_t colourMinimum;
  uint32_t minimum;
  uint32_t redetect;
};

// The caller's frame timing of detectEx, which video's load control reads.
struct FrameTiming {
  uint32_t active;   // A frame has been timed...
  uint32_t missing;  // ...and this one was not.
  uint32_t averageFrameTime;
  uint32_t frameInterval;
  uint32_t history[kTimeHistoryLength];  // The newest first.
  uint32_t historyLength;
};

// Which face is the primary one, and how long a new winner has waited.
struct PrimaryChoice {
  uint32_t mode;
  uint32_t modeChanged;
  uint32_t id;  // 0: none.
  uint32_t hysteresis;
  uint32_t faceCount;  // Of the detection that chose it.
};

struct FaceDetectorObject : FaceDetector {
  Heap* heap;
  uint32_t flags;
  int32_t frameWidth;
  int32_t frameHeight;

  FrameBuffers frame;

  // The window being classified, pointed at the maps of the scan set; its sensitivity is the
  // effective one.
  WindowState window;

  ScalePlan scalePlan;
  int32_t acceptanceThreshold;

  CallerProgress progress;

  ListLink faces;  // FaceRecords, which the list owns.
  uint32_t faceCount;

  ScanList scanList;

  uint32_t framesSinceFullScan;
  uint32_t frameCounter;

  EffectiveSettings effective;
  DetectorSettings requested;

  uint32_t modeWord;    // 64 at the start of each frame; bit 1: test the axis neighbours too.
  int32_t orientation;  // -179..180

  ScanSteps steps;
  FrameTiming timing;
  PrimaryChoice primary;
  VideoState video;

  ~FaceDetectorObject();
};

inline FaceDetectorObject& ObjectOf(FaceDetector& detector) {
  return static_cast<FaceDetectorObject&>(detector);
}

// The DETECTOR_FLAG_ bits of a detector, decoded.
struct DetectorOptions {
  bool video;
  bool colour;
  bool followCycles;
  bool confirmed;
  bool squared;  // A face followed by its colour is made square.
  bool relativeAngles;
  bool sizeRange;
  bool angleCycle;
  bool eyes;
  bool fixedRotation;
  bool halfProfiles;
  bool profiles;
  bool highestAccuracy;
};

constexpr DetectorOptions OptionsOf(uint32_t flags) {
  const auto has = [flags](uint32_t flag) { return (flags & flag) != 0; };
  return {has(DETECTOR_FLAG_VIDEO),
          has(DETECTOR_FLAG_COLOUR),
          has(DETECTOR_FLAG_FOLLOW_CYCLES),
          has(DETECTOR_FLAG_CONFIRMED),
          !has(DETECTOR_FLAG_UNSQUARED),
          has(DETECTOR_FLAG_RELATIVE_ANGLES),
          has(DETECTOR_FLAG_SIZE_RANGE),
          has(DETECTOR_FLAG_ANGLE_CYCLE),
          has(DETECTOR_FLAG_EYES),
          has(DETECTOR_FLAG_FIXED_ROTATION),
          !has(DETECTOR_FLAG_NO_HALF_PROFILES),
          !has(DETECTOR_FLAG_NO_PROFILES),
          has(DETECTOR_FLAG_HIGHEST_ACCURACY)};
}

inline DetectorOptions OptionsOf(const FaceDetectorObject& detector) {
  return OptionsOf(detector.flags);
}

inline bool IsVideo(const FaceDetectorObject& detector) { return OptionsOf(detector).video; }

// Reads a parameter record into the requested values, checks them and copies them into the
// effective ones. `creating` also reads the three video fields only when covered.
Status ReadParameters(FaceDetectorObject& detector, const FaceDetectorParams* params,
                      bool creating);

DetectorSettings DefaultSettings();

// The ScanList from an angle list ended by DETECTOR_ANGLE_LIST_END, or the default one.
Status BuildScanList(FaceDetectorObject& detector, const int16_t* angles);

// Frees every face of the list, and counts none again, so that a detector used again does not
// reach its face limit early.
void DropFaces(FaceDetectorObject& detector);

// After every detection: the face nearest the middle of the frame, weighed by its confidence and
// width; in video mode a new winner takes over only after 20 detections.
void ChoosePrimaryFace(PrimaryChoice& primary, ListLink& faces, bool video, int32_t frameWidth,
                       int32_t frameHeight);

// Frame preparation, before either detection (detection.h).
Status PrepareFrame(FaceDetectorObject& detector, const DetectorImage& image,
                    ProgressCallback progress, void* progressData);
void ReleaseWorkingImages(FrameBuffers& frame);

}  // namespace mirel::detector
