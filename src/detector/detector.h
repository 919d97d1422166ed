// The face detector object. Still mode starts every detection afresh; in video mode (flag 0x1)
// faces are kept and tracked across frames (detector/video/).
#pragma once

#include <cstdint>

#include "base/heap.h"
#include "base/progress.h"
#include "base/status.h"
#include "detector/cascade/classify_window.h"
#include "detector/face.h"
#include "detector/scale_plan.h"
#include "detector/video_state.h"
#include "mirel/detector.h"

namespace mirel::detector {

inline constexpr uint32_t kVersion = 0x1001e;
inline constexpr uint32_t kNoFaceLimit = 0x7fffffff;
inline constexpr int kTimeHistoryLength = 10;

// An 8-bit plane, then (for the working image) U V pairs at half resolution in both directions.
// `width` is even and is also the row stride.
struct WorkingImage {
  uint32_t width;
  uint32_t height;
  uint8_t* data;
  uint8_t* raw;  // Its own pixels, where `data` points unless a frame is read where it is.

  uint8_t* luma() const { return data; }
  uint8_t* chroma() const { return data + width * height; }
};

// One class 0, 1 or 2 per 2 x 2 block of the working image.
struct ColourClassMap {
  uint32_t width;
  uint32_t height;
  uint8_t* data;
};

struct FrameStatistics {
  uint32_t gateThreshold;  // Q16: the active one of the two below, or 0.
  uint32_t firstGateThreshold;
  uint32_t secondGateThreshold;
  uint32_t toneCurve;  // 0 none; 4 and above the fourth curve.
  uint8_t gateLevel;   // 0 off, 1 first threshold, 2 second.
  uint32_t flatnessShift;
  uint32_t lumaLow;
  uint32_t brightness;  // The median of the samples that are not black.
  uint32_t lumaHigh;
  uint32_t vLow, vHigh, uLow, uHigh;
  uint32_t colourfulness;
  uint32_t colourFlag;        // The colour class map is built and used for this frame.
  uint32_t colourStepFactor;  // The three colour ratios, Q10.
  uint32_t halfClassDensity;
  uint32_t classDensity;
};

struct BufferSet {
  WorkingImage* working;
  uint32_t mapsBuilt;
  IntegralImage* integral;
  IntegralImage* squared;
  ColourClassMap* colourMap;
  IntegralImage* colourIntegral;
  IntegralImage* neutralIntegral;  // Counts the cells too grey for their class to mean skin.
  Rect scanRegion;
  Rect mapRegion;
};

// The maps of one buffer set and the pixels that they point at. The sets point at the records,
// and trade them in video.
struct MapStorage {
  WorkingImage working;
  IntegralImage integral;
  IntegralImage squared;
  ColourClassMap colourMap;
  IntegralImage colourIntegral;
  IntegralImage neutralIntegral;
  HeapArray<uint8_t> workingPixels;
  HeapArray<uint32_t> integralSums;
  HeapArray<uint32_t> squaredSums;
  HeapArray<uint8_t> classes;
  HeapArray<uint32_t> classSums;
  HeapArray<uint32_t> neutralSums;

  // For a working image of width x height, both even; nullptr when a buffer is refused.
  static HeapPtr<MapStorage> Allocate(Heap& heap, uint32_t width, uint32_t height);
};

// The buffer sets of the frame and their statistics. The scan reads `scan`; in video with double
// buffering `second` holds the kept frame of the cycle, and the two trade places.
struct FrameBuffers {
  FrameStatistics* statistics;  // Of the frame in `scan`.
  FrameStatistics firstStatistics;
  BufferSet scan;
  FrameStatistics* secondStatisticsPointer;
  FrameStatistics secondStatistics;
  BufferSet second;
  HeapPtr<MapStorage> storage[2];  // What the two sets point at, in either order.
  Rect conversionRegion;           // Where the next frame is converted between full scans.
  uint32_t regionConverted;        // Only that region of this frame was.
  uint32_t squaredSumShift;        // Of the squared sums of the maps, from the frame's size.
  uint32_t colourParameter;        // 0..25, from the colourfulness of the frame measured last.
};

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

// What a parameter record sets, after its clamps.
struct DetectorSettings {
  uint32_t minFace;
  uint32_t maxFace;
  uint32_t scanWidth;
  uint32_t scanHeight;
  uint32_t videoFaceLimit;
  uint32_t framesPerFullScan;
  uint32_t workPercent;
  uint32_t smoothing;
  int32_t sensitivity;  // Positive values in 1/128.
  uint32_t maxFaces;
  int32_t speed;
  uint32_t eyeSearchMinFace;
  uint32_t eyeSearchMaxFace;  // 0: no limit.
  int32_t videoHoldLimit;
  int32_t videoEmptyFramesReload;
  uint32_t minFramesPerFullScan;
};

// The requested values at the start of a detection, adjusted from frame to frame.
struct EffectiveSettings {
  uint32_t minFace;
  uint32_t maxFace;
  uint32_t framesPerFullScan;
  uint32_t workPercent;
  uint32_t scanWidth;  // Percent.
  uint32_t scanHeight;
  uint32_t smoothing;

  static EffectiveSettings Of(const DetectorSettings& requested) {
    return {requested.minFace,     requested.maxFace,   requested.framesPerFullScan,
            requested.workPercent, requested.scanWidth, requested.scanHeight,
            requested.smoothing};
  }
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
