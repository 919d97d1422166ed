// Frame preparation: per-frame state, scan steps, the scale plan, the buffers and the conversion.
#include <algorithm>

#include "base/fixed_point.h"
#include "base/progress.h"
#include "base/trig.h"
#include "detector/detector.h"
#include "detector/frame.h"
#include "detector/input.h"
#include "detector/statistics.h"

namespace mirel::detector {
namespace {

constexpr uint32_t kExtensionSize = 56;
constexpr uint32_t kModeWord = 64;
constexpr int kSmallFrameSide = 120;

// Coarser in video and finer as the speed rises; scaled down in frames smaller than 120 pixels.
ScanSteps StepsFor(bool video, int32_t speed, int32_t width, int32_t height) {
  // Speed lowers the two steps one after the other: b falls to 1 between 0 and 40, then a falls
  // between 40 and 80. `minimum` follows a, and `redetect` is capped at 2.
  int32_t a = video ? 7 : 5;
  int32_t b = video ? 4 : 1;
  const int32_t longer = std::max(width, height);
  if (longer < kSmallFrameSide) {
    // Q10 share of the 120 pixels. A video frame with a longer side of 60 gives f = 512, so b
    // becomes 512 * 4 / 1024 = 2.
    const int32_t f = longer * 1024 / kSmallFrameSide;
    a = std::max(2, RoundShiftUp<10>(f * a));
    b = std::max(2, RoundShiftUp<10>(f * b));
  }
  const int32_t s = speed;
  int32_t minimum = a;
  int32_t redetect = std::min(a, 2);
  if (s <= 0) {
    redetect = 2;
  } else if (s < 40) {
    // Linear from the starting b at speed 0 towards 1 at speed 40. The division truncates toward
    // zero: b = 4 at speed 20 gives -60 / 40 = -1, hence 3.
    b = ((1 - b) * s) / 40 + b;
  } else if (s == 40) {
    b = 1;
  } else if (s < 80) {
    b = 1;
    // The same line for a, from 40 on: a = 7 at speed 60 gives -120 / 40 = -3, hence 4. `minimum`
    // is taken again because it still holds the starting a.
    a = ((1 - a) * (s - 40)) / 40 + a;
    minimum = a;
    redetect = std::min(a, 2);
  } else {
    a = b = minimum = redetect = 1;
  }
  return {uint32_t(a), uint32_t(b), uint32_t(minimum), uint32_t(redetect)};
}

// Points the set at the records of the maps.
void Lend(MapStorage& maps, BufferSet& set) {
  set.working = &maps.working;
  set.integral = &maps.integral;
  set.squared = &maps.squared;
  set.colourMap = &maps.colourMap;
  set.colourIntegral = &maps.colourIntegral;
  set.neutralIntegral = &maps.neutralIntegral;
}

// `owner` holds the records and the set only points at them. On failure the set's pointers are
// left as they were, so PrepareFrame clears both sets itself.
bool AllocateSet(Heap& heap, BufferSet& set, HeapPtr<MapStorage>& owner, uint32_t width,
                 uint32_t height) {
  owner = MapStorage::Allocate(heap, width, height);
  if (owner) Lend(*owner, set);
  return owner != nullptr;
}

// The angles that a window may have, in the order in which the nearest is looked for.
constexpr int32_t kAllowedAngles[] = {0,  90, 180, -90, 45,   -45,  135, -135,
                                      30, 60, 120, 150, -150, -120, -60, -30};

}  // namespace

int32_t NearestAllowedAngle(int32_t angle) {
  const int32_t sum = NormalizeDegrees(angle);
  int32_t best = 0;
  int32_t bestDistance = INT32_MAX;
  for (const int32_t candidate : kAllowedAngles) {
    const int32_t d = std::abs(sum - candidate);
    // The shorter way round the circle: 175 and -150 differ by 325, which is a distance of 35.
    const int32_t distance = std::min(d, 360 - d);
    // Strictly less, so the earlier candidate wins a tie: 15 is as far from 0 as from 30 and gives
    // 0, and 75 gives 90 rather than 60.
    if (distance < bestDistance) {
      best = candidate;
      bestDistance = distance;
    }
  }
  return best;
}

namespace {

// With relative angles, the supported angle nearest to each listed one turned by the hint.
void SetFrameAngles(ScanList& list, bool relative, int32_t orientation) {
  for (uint32_t i = 0; i < list.count; ++i) {
    // Written to a separate array, so `angles` stays as listed and the turn does not add up from
    // frame to frame.
    list.frameAngles[i] = static_cast<int16_t>(
        relative ? NearestAllowedAngle(list.angles[i] + orientation) : list.angles[i]);
  }
}

void RestartStillFrame(FaceDetectorObject& detector) {
  DropFaces(detector);
  detector.frame.firstStatistics = {};
  detector.frame.secondStatistics = {};
  // With colour the gate level becomes kGateFirst, yet gateThreshold is 0, because the reset has
  // just cleared the first threshold too.
  ResetStatistics(*detector.frame.statistics, OptionsOf(detector).colour);
  // Rebuild overwrites the effective face limits with sizes worked out for one frame. Starting
  // again from the requested settings keeps the last image's limits out of the next one.
  detector.effective = EffectiveSettings::Of(detector.requested);
  detector.window.sensitivity = detector.requested.sensitivity;
}

void Rebuild(FaceDetectorObject& detector, int32_t width, int32_t height) {
  // The old size is needed to rescale the tracked faces, so this comes before it is overwritten. A
  // size of 0 means that no frame has been prepared yet.
  if (IsVideo(detector) && detector.frameWidth != 0 && detector.frameHeight != 0) {
    RescaleFaces(detector.faces, detector.frameWidth, detector.frameHeight, width, height);
  }
  detector.frameWidth = width;
  detector.frameHeight = height;
  detector.frame.scan.scanRegion = detector.frame.second.scanRegion = {0, 0, width, height};
  // An empty region makes ConvertFrame skip the partial conversion; the old one was in the
  // coordinates of the previous size.
  detector.frame.conversionRegion = {};
  detector.frame.squaredSumShift = SquaredSumShift(uint32_t(width) * uint32_t(height));
  // PrepareFrame allocates when scan.working is null, so this is what brings buffers of the new
  // size.
  ReleaseWorkingImages(detector.frame);
  // Equal counts make `betweenScans` false in ConvertFrame, so the new buffers, which hold no
  // earlier frame, are filled from the whole image.
  detector.framesSinceFullScan = detector.effective.framesPerFullScan;
  const FaceSizes sizes =
      FrameFaceSizes(detector.effective.minFace, detector.effective.maxFace, width, height);
  detector.effective.minFace = sizes.smallest;
  detector.effective.maxFace = sizes.largest;
  detector.scalePlan = BuildScalePlan(sizes.smallest, sizes.largest);
}

}  // namespace

HeapPtr<MapStorage> MapStorage::Allocate(Heap& heap, uint32_t width, uint32_t height) {
  // A frame without pixels is refused as a failed allocation would be.
  if (width == 0 || height == 0) return nullptr;
  HeapPtr<MapStorage> maps = New<MapStorage>(heap);
  if (!maps) return nullptr;
  const int64_t pixels = int64_t{width} * height;
  const int64_t cells = int64_t{width / 2} * (height / 2);
  // Luma, then two chroma bytes per 2 x 2 block: 640 x 480 needs 307200 + 2 * 76800 = 460800
  // bytes.
  maps->workingPixels = HeapArray<uint8_t>::Allocate(heap, pixels + 2 * cells);
  maps->integralSums = HeapArray<uint32_t>::Allocate(heap, pixels);
  maps->squaredSums = HeapArray<uint32_t>::Allocate(heap, pixels);
  maps->classes = HeapArray<uint8_t>::Allocate(heap, cells);
  maps->classSums = HeapArray<uint32_t>::Allocate(heap, cells);
  maps->neutralSums = HeapArray<uint32_t>::Allocate(heap, cells);
  // One test serves all six arrays; returning drops `maps` together with those that were granted.
  if (!maps->workingPixels || !maps->integralSums || !maps->squaredSums || !maps->classes ||
      !maps->classSums || !maps->neutralSums) {
    return nullptr;
  }
  uint8_t* const working = maps->workingPixels.data();
  maps->working = {width, height, working, working};
  maps->integral = {width, height, maps->integralSums.data()};
  maps->squared = {width, height, maps->squaredSums.data()};
  maps->colourMap = {width / 2, height / 2, maps->classes.data()};
  maps->colourIntegral = {width / 2, height / 2, maps->classSums.data()};
  maps->neutralIntegral = {width / 2, height / 2, maps->neutralSums.data()};
  return maps;
}

void ReleaseWorkingImages(FrameBuffers& frame) {
  // Both sets are cleared along with both records, since after a trade either set may point at
  // either record.
  for (BufferSet* set : {&frame.scan, &frame.second}) {
    set->working = nullptr;
    set->integral = set->squared = set->colourIntegral = set->neutralIntegral = nullptr;
    set->colourMap = nullptr;
  }
  for (HeapPtr<MapStorage>& maps : frame.storage) maps = nullptr;
}

namespace {

// The frame into the working image of the scan set, or read where it is; width and height are
// the frame's, made even.
void ConvertFrame(FaceDetectorObject& detector, const DetectorImage& image,
                  ConvertToWorkingImage convert, uint32_t width, uint32_t height) {
  WorkingImage& working = *detector.frame.scan.working;
  // An earlier frame may have left `data` pointing at the caller's pixels.
  working.data = working.raw;
  const bool betweenScans = detector.framesSinceFullScan < detector.effective.framesPerFullScan;
  detector.frame.regionConverted = 0;
  // Between the full scans of video, tightly packed NV12 of an even size is read where it is, for
  // it has the working layout; a frame that the video pipeline keeps is copied (KeepCycleFrame).
  if (betweenScans && image.format == DETECTOR_FORMAT_NV12_CONTIGUOUS &&
      ((image.width | image.height) & 1) == 0) {
    // No copy is made, so the caller's pixels must stay valid for as long as the working image is
    // read.
    working.data = const_cast<uint8_t*>(static_cast<const uint8_t*>(image.data));
    return;
  }
  // Otherwise only the part of the frame around the faces.
  if (detector.frame.conversionRegion.width != 0 && betweenScans) {
    // The region lands at its own coordinates, and the rest of the working image keeps older
    // pixels.
    convert(image, detector.frame.conversionRegion, working, true);
    detector.frame.regionConverted = 1;
    return;
  }
  // An odd last column or row is left out: a width of 641 is converted as 640.
  const Rect whole = {0, 0, std::min(image.width, int32_t(width)),
                      std::min(image.height, int32_t(height))};
  convert(image, whole, working, false);
}

}  // namespace

Status PrepareFrame(FaceDetectorObject& detector, const DetectorImage& image,
                    ProgressCallback progress, void* progressData) {
  // A still image after the first starts from nothing, while video carries its faces and settings
  // over.
  const bool restart = !IsVideo(detector) && detector.frameCounter != 0;
  if (restart) RestartStillFrame(detector);
  detector.frame.statistics->colourFlag = 0;
  detector.modeWord = kModeWord;
  // The caller's record may be shorter than the struct, so a field is read only if `size` covers
  // it. Otherwise the earlier orientation stays in force.
  if (image.size >= offsetof(DetectorImage, orientation) + sizeof(int32_t) &&
      OptionsOf(detector).relativeAngles) {
    detector.orientation = NormalizeDegrees(image.orientation);
  }
  if (image.size >= offsetof(DetectorImage, extension) + sizeof(void*) &&
      image.extension != nullptr && image.extension[0] != kExtensionSize) {
    return Status::kBadArgument;
  }
  const int32_t speed = detector.requested.speed;
  detector.steps = StepsFor(IsVideo(detector), speed, image.width, image.height);
  if (speed > 90) detector.flags |= DETECTOR_FLAG_HIGHEST_ACCURACY;
  SetFrameAngles(detector.scanList, OptionsOf(detector).relativeAngles, detector.orientation);

  // A restart rebuilds even at the same size, because the effective face sizes were reset and the
  // scale plan depends on them.
  if (restart || image.width != detector.frameWidth || image.height != detector.frameHeight) {
    Rebuild(detector, image.width, image.height);
  }
  // A side of 1 becomes 0, which MapStorage::Allocate refuses, so such an image ends in
  // kOutOfMemory.
  const uint32_t width = uint32_t(image.width) & ~1u;
  const uint32_t height = uint32_t(image.height) & ~1u;
  if (detector.frame.scan.working == nullptr) {
    const bool second = IsVideo(detector) && detector.requested.framesPerFullScan > 1;
    if (!AllocateSet(*detector.heap, detector.frame.scan, detector.frame.storage[0], width,
                     height) ||
        (second && !AllocateSet(*detector.heap, detector.frame.second, detector.frame.storage[1],
                                width, height))) {
      // The first set goes too if the second fails. With scan.working still set, the next call
      // would skip the allocation and run without a second set.
      ReleaseWorkingImages(detector.frame);
      return Status::kOutOfMemory;
    }
  }
  detector.progress = CallerProgress::Of(progress, progressData);
  // The index relies on the format range that ValidateImage enforces.
  const ConvertToWorkingImage convert = kConverters[image.format];
  if (convert == nullptr) {
    ReleaseWorkingImages(detector.frame);
    return Status::kBadArgument;
  }
  ConvertFrame(detector, image, convert, width, height);
  return Status::kOk;
}

}  // namespace mirel::detector
