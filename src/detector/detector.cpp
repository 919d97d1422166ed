// The factory, the table of operations and the primary face.
#include "detector/detector.h"

#include <algorithm>
#include <cstddef>

#include "detector/detection.h"
#include "detector/input.h"

namespace mirel::detector {
namespace {

// The records of the interface have these sizes on 32-bit targets.
constexpr bool kThirtyTwoBit = sizeof(void*) == 4;
static_assert(!kThirtyTwoBit || sizeof(FaceDetectorParams) == 72);
static_assert(!kThirtyTwoBit || offsetof(FaceDetectorParams, angles) == 28);
static_assert(!kThirtyTwoBit || sizeof(DetectorImage) == 56);
// Unlike the checks above, these hold on every target.
static_assert(sizeof(DetectorFace) == 116 && sizeof(DetectorFrameInfo) == 20);

constexpr uint32_t kPrimaryHysteresis = 20;
constexpr uint32_t kTimingMaxHistory = 9;
// Intervals of 101 to 109 leave smoothing as it is, so a frame rate near the limit does not switch
// it back and forth.
constexpr uint32_t kSmoothingOffInterval = 109;
constexpr uint32_t kSmoothingOnInterval = 100;

void Destroy(FaceDetector* handle) {
  // A null handle is accepted and ignored. The heap comes from the object itself, so no caller has
  // to keep it for this.
  if (handle == nullptr) return;
  FaceDetectorObject& detector = ObjectOf(*handle);
  Delete(*detector.heap, &detector);
}

// score = max(W/2, H/2)^2 - |centre - frame centre|^2 + confidence * width.
int32_t PrimaryScore(const FaceRecord& face, int32_t frameWidth, int32_t frameHeight,
                     int32_t& distance) {
  // In a 320 x 240 frame a centred box 40 wide scores 160 * 160 + 40 * confidence. The same 40 x
  // 40 box in the top left corner has its centre at (20, 20), distance 140^2 + 100^2 = 29600, and
  // scores -4000 + 40 * confidence, which can be negative.
  const int32_t halfWidth = frameWidth / 2;
  const int32_t halfHeight = frameHeight / 2;
  const Rect& box = face.track.outputBox;
  const int32_t dx = box.x + box.width / 2 - halfWidth;
  const int32_t dy = box.y + box.height / 2 - halfHeight;
  distance = dx * dx + dy * dy;
  const int32_t reach = std::max(halfWidth, halfHeight);
  return reach * reach - distance + face.face.confidence * box.width;
}

// The frame's time into the history, whose length grows to the frames of a full-scan cycle, at
// most nine; smoothing goes off at long intervals between frames and comes back at short ones.
void TakeFrameTiming(FrameTiming& timing, const DetectorFrameInfo* info, uint32_t framesPerFullScan,
                     uint32_t requestedSmoothing, uint32_t& smoothing) {
  if (info == nullptr) {
    // Untimed frames count as missing only once some frame has been timed; a caller that never
    // passes timing leaves both marks alone.
    if (timing.active != 0) timing.missing = 1;
    return;
  }
  if (info->frameTime == 0 || info->interval == 0) {
    timing.missing = 1;
    return;
  }
  timing.active = 1;
  timing.missing = 0;
  timing.frameInterval = info->interval;
  uint32_t& length = timing.historyLength;
  // The ranges overlap, so the copy runs from the back; the oldest time falls off the end.
  std::copy_backward(timing.history, timing.history + kTimeHistoryLength - 1,
                     timing.history + kTimeHistoryLength);
  timing.history[0] = info->frameTime;
  uint32_t sum = 0;
  for (uint32_t i = 0; i < length; ++i) sum += timing.history[i];
  // The length starts at 1 in Create and only grows here, so the divisor is not 0.
  timing.averageFrameTime = sum / length;
  // Grown after the average, so that the next frame's time fills the added place. A cycle of 4
  // frames stops the length at 4; a cycle of 1 still lets it reach 2.
  if (!(length >= framesPerFullScan && length > 1) && length < kTimingMaxHistory) ++length;
  if (info->interval > kSmoothingOffInterval) smoothing = 0;
  if (info->interval <= kSmoothingOnInterval) smoothing = requestedSmoothing;
}

// Passes the requested smoothing beside the effective one, so that switching it off for slow
// frames does not lose the caller's setting.
void TakeFrameTiming(FaceDetectorObject& detector, const DetectorFrameInfo* info) {
  TakeFrameTiming(detector.timing, info, detector.effective.framesPerFullScan,
                  detector.requested.smoothing, detector.effective.smoothing);
}

int32_t DetectEx(FaceDetector* handle, const DetectorImage* image, ProgressCallback progress,
                 void* progressData, const DetectorFrameInfo* info) {
  if (handle == nullptr || image == nullptr) return STATUS_BAD_ARGUMENT;
  if (const Status valid = ValidateImage(*image); valid != Status::kOk) return ToCode(valid);
  FaceDetectorObject& detector = ObjectOf(*handle);
  // The frame is refused before any preparation, but its timing still enters the history.
  if (info != nullptr && info->unsupported != 0) {
    TakeFrameTiming(detector, info);
    return STATUS_NOT_SUPPORTED;
  }
  if (const Status prepared = PrepareFrame(detector, *image, progress, progressData);
      prepared != Status::kOk) {
    return ToCode(prepared);
  }
  // Taken before the detection, so that video mode works with this frame's timing. A frame whose
  // preparation failed is not timed.
  TakeFrameTiming(detector, info);
  const bool video = IsVideo(detector);
  const Status status = video ? DetectVideo(detector) : DetectStill(detector);
  if (!video) ++detector.frameCounter;
  // Runs before the status is looked at, so the primary face is chosen anew even when the
  // detection was cancelled or ran out of memory.
  ChoosePrimaryFace(detector.primary, detector.faces, video, detector.frameWidth,
                    detector.frameHeight);
  if (status != Status::kOk) return ToCode(status);
  // Video reports only the faces confirmed twice.
  bool reported = false;
  // The same test as in NextFace: STATUS_OK means that NextFace has at least one face to give.
  ForEachFace(detector.faces,
              [&](FaceRecord& face) { reported |= !video || face.confirmations >= 2; });
  return reported ? STATUS_OK : STATUS_NO_FACE;
}

int32_t Detect(FaceDetector* handle, const DetectorImage* image, ProgressCallback progress,
               void* progressData) {
  return DetectEx(handle, image, progress, progressData, nullptr);
}

DetectorFace* NextFace(FaceDetector* handle, DetectorFace* previous) {
  if (handle == nullptr) return nullptr;
  FaceDetectorObject& detector = ObjectOf(*handle);
  // The caller's previous face is the only iteration state, so it must still be in the list; a
  // detection or dropFaces between two calls may have freed it.
  ListLink* link = previous != nullptr ? RecordOf(*previous).link.next : detector.faces.next;
  for (; link != &detector.faces; link = link->next) {
    FaceRecord& face = *FaceOf(link);
    if (IsVideo(detector) && face.confirmations < 2) continue;
    // The public fields are brought up to date only as a face is handed out. The eyes are cleared
    // in the record itself, from the third frame after the face was last detected.
    face.face.box = face.track.outputBox;
    std::fill_n(face.face.quality, 4, 0);
    face.trackingOffsets[0] = face.trackingOffsets[1] = 0;
    if (face.trackingState > kEyesHeldFrames) face.face.eyes[0] = face.face.eyes[1] = Rect{};
    return &face.face;
  }
  return nullptr;
}

uint32_t GetVersion() { return kVersion; }

int32_t UnsupportedQuery(FaceDetector*, uint32_t, uint32_t* out) {
  if (out != nullptr) *out = 0;
  return STATUS_NOT_SUPPORTED;
}

int32_t DropFacesOperation(FaceDetector* handle) {
  if (handle != nullptr) DropFaces(ObjectOf(*handle));
  return STATUS_OK;
}

int32_t SetPrimaryFaceMode(FaceDetector* handle, uint32_t mode) {
  if (handle == nullptr) return STATUS_BAD_ARGUMENT;
  FaceDetectorObject& detector = ObjectOf(*handle);
  detector.primary.modeChanged = mode != detector.primary.mode ? 1 : 0;
  // Mode 0 is the one value that gets stored.
  if (mode == 1 || mode == 2) return STATUS_NOT_SUPPORTED;
  if (mode >= 3) return STATUS_BAD_ARGUMENT;
  detector.primary.mode = mode;
  return STATUS_OK;
}

DetectorFace* GetPrimaryFace(FaceDetector* handle) {
  if (handle == nullptr) return nullptr;
  FaceDetectorObject& detector = ObjectOf(*handle);
  // An id of 0 means no choice. ChoosePrimaryFace keeps its id in video while the list is empty,
  // so an id may also match no face, and the answer is then null as well.
  if (detector.primary.id == 0) return nullptr;
  DetectorFace* found = nullptr;
  ForEachFace(detector.faces, [&](FaceRecord& face) {
    if (found == nullptr && face.face.id == detector.primary.id) found = &face.face;
  });
  return found;
}

int32_t SetParameters(FaceDetector* handle, const FaceDetectorParams* params) {
  if (handle == nullptr) return STATUS_BAD_ARGUMENT;
  return ToCode(ReadParameters(ObjectOf(*handle), params, false));
}

// One constant table serves every detector; Create stores its address in the object. The
// initialisers must keep the order of the members.
constexpr FaceDetectorOps kOps = {
    .destroy = Destroy,
    .detect = Detect,
    .nextFace = NextFace,
    .getVersion = GetVersion,
    .unsupportedQuery = UnsupportedQuery,
    .dropFaces = DropFacesOperation,
    .detectEx = DetectEx,
    .setPrimaryFaceMode = SetPrimaryFaceMode,
    .getPrimaryFace = GetPrimaryFace,
    .setParameters = SetParameters,
};

Status Create(Heap* heap, const FaceDetectorParams* params, FaceDetector** out) {
  if (out == nullptr) return Status::kBadArgument;
  // Null parameters are allowed and leave the defaults; a record must state a size within these
  // bounds.
  if (params != nullptr && (params->size < 1 || params->size > 8191)) return Status::kBadArgument;
  *out = nullptr;
  if (heap == nullptr) return Status::kFailed;

  // The owning pointer frees the half-built object on each early return below.
  HeapPtr<FaceDetectorObject> detector = New<FaceDetectorObject>(*heap);
  if (!detector) return Status::kOutOfMemory;
  detector->ops = &kOps;
  detector->heap = heap;
  detector->window = {};
  detector->window.angle = -1;
  // Must come before the first step that can fail: the destructor walks this list, and an empty
  // list is one that points at itself.
  MakeEmpty(detector->faces);
  // These pointers lead into the object itself, so it must stay at its address.
  detector->frame.statistics = &detector->frame.firstStatistics;
  detector->frame.secondStatisticsPointer = &detector->frame.secondStatistics;
  detector->requested = DefaultSettings();
  detector->timing.historyLength = 1;

  Status status = ReadParameters(*detector, params, true);
  if (status == Status::kOk) {
    // The angle pointer is read only if the caller's size reaches past it: on a 32-bit target it
    // lies at 28, so a size of 32 covers it and 28 gives the default list.
    const bool coversAngles =
        params != nullptr && params->size >= offsetof(FaceDetectorParams, angles) + sizeof(void*);
    status = BuildScanList(*detector, coversAngles ? params->angles : nullptr);
  }
  if (status != Status::kOk) return status;
  ResetStatistics(*detector->frame.statistics, OptionsOf(*detector).colour);
  detector->video.sizeRangeMin = kNoFaceLimit;
  detector->video.sizeRangeMax = 0;
  *out = detector.release();
  return Status::kOk;
}

}  // namespace

void ChoosePrimaryFace(PrimaryChoice& primary, ListLink& faces, bool video, int32_t frameWidth,
                       int32_t frameHeight) {
  // Still mode starts the choice afresh in every detection, as does a change of mode.
  if (!video || primary.modeChanged != 0) {
    primary.id = 0;
    primary.faceCount = 0;
    primary.hysteresis = kPrimaryHysteresis;
    primary.modeChanged = 0;
  }
  // In video the previous choice and its countdown outlast a frame without faces.
  if (IsListEmpty(faces)) return;

  // A negative score never wins, so if every face scores below 0 the winner stays 0, which means
  // none.
  int32_t best = -1;
  int32_t bestDistance = 0;
  uint32_t winner = 0;
  uint32_t count = 0;
  bool currentPresent = false;
  ForEachFace(faces, [&](FaceRecord& face) {
    ++count;
    currentPresent |= primary.id != 0 && face.face.id == primary.id;
    int32_t distance = 0;
    const int32_t score = PrimaryScore(face, frameWidth, frameHeight, distance);
    // On equal scores of 1 or more the face nearer the centre wins; at 0 the earlier one stays.
    if (score > best || (score == best && best >= 1 && distance < bestDistance)) {
      best = score;
      bestDistance = distance;
      winner = face.face.id;
    }
  });

  // When the current face has gone or the number of faces has changed, the winner takes over at
  // once.
  if (!currentPresent || count != primary.faceCount) {
    primary.id = winner;
    primary.faceCount = count;
    primary.hysteresis = kPrimaryHysteresis;
  } else if (winner == primary.id) {
    // One win by the current face refills the countdown, so only 20 losses in a row unseat it. The
    // losses may be to different faces; the winner of the last one takes over.
    primary.hysteresis = kPrimaryHysteresis;
  } else if (--primary.hysteresis == 0) {
    primary.id = winner;
    primary.hysteresis = kPrimaryHysteresis;
  }
}

FaceDetectorObject::~FaceDetectorObject() { DropFaces(*this); }

// RemoveFace unlinks the first face each time, which is what moves the loop on to the next.
void DropFaces(FaceDetectorObject& detector) {
  while (!IsListEmpty(detector.faces)) RemoveFace(*detector.heap, FaceOf(detector.faces.next));
  detector.faceCount = 0;
}

}  // namespace mirel::detector

extern "C" MIREL_API int32_t HyDetectorCreate(Heap* heap, const FaceDetectorParams* params,
                                              FaceDetector** detector) {
  const mirel::Status status = mirel::detector::Create(heap, params, detector);
  if (status != mirel::Status::kOk) return mirel::ToCode(status);
  // Create has refused a null `detector` by now, and on success the handle is set, so both can be
  // followed.
  const auto& created = mirel::detector::ObjectOf(**detector);
  // With this flag success is answered as 1, so a caller that sets it must not take 1 for an
  // error.
  return (created.flags & DETECTOR_FLAG_CREATE_GIVES_ONE) != 0 ? 1 : STATUS_OK;
}
