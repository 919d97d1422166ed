// The entry table, and the detector object with its operations.
#include "landmarks/landmarks.h"

#include <algorithm>
#include <cstdlib>

#include "image/image.h"
#include "landmarks/face_fitter.h"
#include "landmarks/face_list.h"
#include "landmarks/init_shape.h"
#include "mirel/landmarks.h"

namespace mirel::landmarks {
namespace {

// The closing 0 is for those who read the list through the descriptor; DetectLandmarks has to
// refuse it as a format.
constexpr ImageFormat kLandmarkFormatList[] = {
    FORMAT_GRAY8, FORMAT_YUV420P, FORMAT_YUV422P, FORMAT_NV12, FORMAT_NV21, FORMAT_YUV444P, 0};

// A face's own EndFrame already makes its age 1, so it can be found again during the next 29
// frames that have faces, and goes at the end of the 29th.
constexpr uint32_t kForgottenAge = 30;
constexpr int32_t kMaxHint1 = 20;

// Both lists use the same heap, so nodes can pass between them without being copied. The detector
// keeps a reference to that heap, which must therefore outlive it.
struct Detector : LandmarkDetector {
  Detector(const LandmarkOps& table, Heap& owner, FitOptions fitOptions)
      : LandmarkDetector{&table},
        heap(owner),
        options(fitOptions),
        current(owner),
        history(owner) {}

  Heap& heap;
  FitOptions options;
  FaceList current;
  FaceList history;  // The faces of earlier frames, the latest first.
  // Set by detection, so that the results stay readable until the next AddFace or EndFrame.
  bool framePending = false;
};

// The cast holds for detectors made by CreateLandmarkDetector, which are all of type Detector.
Detector& Self(LandmarkDetector* detector) { return static_cast<Detector&>(*detector); }
const Detector& Self(const LandmarkDetector* detector) {
  return static_cast<const Detector&>(*detector);
}

void DestroyLandmarkDetector(LandmarkDetector* detector) {
  if (detector != nullptr) Delete(Self(detector).heap, &Self(detector));
}

void EndFrame(LandmarkDetector* detector) {
  if (detector == nullptr) return;
  Detector& self = Self(detector);
  self.framePending = false;
  // A frame without faces ages nobody.
  if (self.current.count() == 0) return;
  self.history.Prepend(self.current);
  // The test itself does the ageing, which works because RemoveIf calls it exactly once for each
  // node.
  self.history.RemoveIf([](LandmarkNode& node) { return ++node.age >= kForgottenAge; });
}

bool IsInRange(const LandmarkFaceRecord& record) {
  constexpr int32_t kFarthest = 65536;  // Twice the largest image.
  constexpr int32_t kLongestEyeLine = 2048;
  constexpr int32_t kLargestBox = 4096;
  const Rect& box = record.box;
  const Rect allowed = RectFromEdges(-kFarthest, -kFarthest, kFarthest + 1, kFarthest + 1);
  for (const Point point : {Origin(box), Point{box.width, box.height}, record.firstEye,
                            record.secondEye, record.mouth}) {
    if (!Contains(allowed, point)) return false;
  }
  // Only the measure that sets the scale is limited further: the box when there are no eyes,
  // otherwise the eye line, by 2048 pixels along each axis.
  if (!HasEyes(record)) return box.width <= kLargestBox && box.height <= kLargestBox;
  const Point eyeLine = record.secondEye - record.firstEye;
  return std::abs(eyeLine.x) <= kLongestEyeLine && std::abs(eyeLine.y) <= kLongestEyeLine;
}

void TakeRecord(const LandmarkFaceRecord& record, Face& face) {
  face.record = record;
  face.record.hint1 = 0;
  face.record.hint2 = 0;
  if (record.roll < -179 || record.roll > 180) face.record.roll = 0;
  // Hints are taken only along with eyes. They live in the Face, and the record's own are cleared.
  if (HasEyes(record)) {
    face.hint1 = std::clamp(record.hint1, -kMaxHint1, kMaxHint1);
    face.hint2 = record.hint2;
  }
}

Status AddFace(LandmarkDetector* detector, const LandmarkFaceRecord* record) {
  if (detector == nullptr || record == nullptr) return Status::kBadArgument;
  Detector& self = Self(detector);
  // Comes before the record is checked, so even a refused record closes a detected frame.
  if (self.framePending) EndFrame(detector);
  if (record->size != sizeof(LandmarkFaceRecord)) return Status::kBadRecord;
  if (!IsInRange(*record)) return kFaceOutOfRange;

  // With tracking, the node brings back the fit of the same id, the latest first. Without it, any
  // old node will do and merely saves an allocation, since Begin then ignores its fit.
  auto node = self.history.TakeFirst([&](const LandmarkNode& old) {
    return !self.options.tracking || old.face.record.id == record->id;
  });
  if (!node) node = New<LandmarkNode>(self.heap);
  if (!node) return Status::kOutOfMemory;
  node->age = 0;
  // The copy matters when the caller passes a pointer from GetFaceRecord: the node just taken may
  // hold that very record, and TakeRecord clears its hints before reading them.
  TakeRecord(LandmarkFaceRecord(*record), self.current.Append(std::move(node)).face);
  return Status::kOk;
}

uint32_t GetFaceCount(const LandmarkDetector* detector) {
  return detector == nullptr ? 0 : Self(detector).current.count();
}

const LandmarkFaceRecord* GetFaceRecord(const LandmarkDetector* detector, int32_t index) {
  const LandmarkNode* node = detector == nullptr ? nullptr : Self(detector).current.At(index);
  // Points into the node, so a later AddFace that reuses the node changes what the caller sees.
  return node == nullptr ? nullptr : &node->face.record;
}

int32_t FindFace(const LandmarkDetector* detector, int32_t id) {
  if (detector == nullptr) return ToCode(Status::kBadArgument);
  int32_t index = 0;
  for (auto* node = Self(detector).current.head(); node != nullptr; node = node->next, ++index) {
    if (node->face.record.id == id) return index;
  }
  return -1;
}

void Publish(const TrackingBlock& fit, LandmarkNode& node) {
  std::ranges::transform(fit.shape, node.points.begin(), RoundToPixel);
  // A roll of 45952 is 359 degrees and is published as -1. The fit keeps the finer values for
  // tracking.
  node.roll = RollInDegrees(fit.roll);
  node.poseA = fit.poseA;
  node.poseB = fit.poseB;
}

Status DetectLandmarks(LandmarkDetector* detector, const EngineImage* image) {
  if (detector == nullptr || image == nullptr) return Status::kBadArgument;
  if (image->format == 0 || std::ranges::count(kLandmarkFormatList, image->format) == 0) {
    return Status::kBadFormat;
  }
  // Presents plane 0 as a gray image of its own, so the check does not depend on the chroma
  // planes.
  const EngineImage luma = {FORMAT_GRAY8, image->width, image->height, {image->planes[0]}};
  if (!IsImageValid(&luma)) return Status::kBadArgument;
  Detector& self = Self(detector);
  if (self.current.count() == 0) return Status::kOk;

  const FaceFitter fitter(self.heap, kBuiltInModel, PlaneOf(luma, 0), self.options);
  Status status = Status::kOk;
  for (auto* node = self.current.head(); node != nullptr; node = node->next) {
    // Fit fails only for want of memory. The faces after that are not fitted, but any fit they
    // hold is still published.
    if (status == Status::kOk) status = fitter.Fit(node->face);
    if (node->face.fit) Publish(*node->face.fit, *node);
  }
  self.framePending = true;
  return status;
}

Status ResultOf(const LandmarkNode& node) {
  // A partial fit counts as success here.
  return node.face.status == FitStatus::kUnreliable ? kUnreliableFace : Status::kOk;
}

Status GetLandmarks(const LandmarkDetector* detector, int32_t index, const Point** points,
                    uint32_t* count) {
  if (detector == nullptr || points == nullptr || index < 0) return Status::kBadArgument;
  const LandmarkNode* node = Self(detector).current.At(index);
  *points = node == nullptr ? nullptr : node->points.data();
  // For a missing face the outputs become null and 0, whereas GetFaceInfo leaves its outputs
  // untouched.
  if (count != nullptr) *count = node == nullptr ? 0 : kPointCount;
  return node == nullptr ? kNoSuchFace : ResultOf(*node);
}

Status GetFaceInfo(const LandmarkDetector* detector, int32_t index, int32_t* roll, int32_t* poseA,
                   int32_t* poseB) {
  if (detector == nullptr || index < 0) return Status::kBadArgument;
  const LandmarkNode* node = Self(detector).current.At(index);
  if (node == nullptr) return kNoSuchFace;
  if (roll != nullptr) *roll = node->roll;
  if (poseA != nullptr) *poseA = node->poseA;
  if (poseB != nullptr) *poseB = node->poseB;
  return ResultOf(*node);
}

void ResetTracking(LandmarkDetector* detector) {
  if (detector == nullptr || !Self(detector).options.tracking) return;
  for (const FaceList* list : {&Self(detector).current, &Self(detector).history}) {
    for (auto* node = list->head(); node != nullptr; node = node->next) {
      // The zero score makes Begin start afresh. The block itself stays, so Fit still treats the
      // face as known; the published points remain until the next detection.
      if (node->face.fit) node->face.fit = TrackingBlock{};
    }
  }
}

// Filled by position, so the order must follow LandmarkOps. The compiler would not notice if
// EndFrame and ResetTracking changed places, as their types are equal.
constexpr LandmarkOps kLandmarkOps = {
    DestroyLandmarkDetector, AddFace,      GetFaceCount, GetFaceRecord, FindFace,
    DetectLandmarks,         GetLandmarks, GetFaceInfo,  EndFrame,      ResetTracking};

Status CreateLandmarkDetector(Heap* heap, const LandmarkCreateParams* params,
                              LandmarkDetector** detector) {
  if (params == nullptr || detector == nullptr) return Status::kBadArgument;
  // Up to here a failure leaves `*detector` as it was; later ones set it to null.
  if (params->size != sizeof(LandmarkCreateParams)) return Status::kBadRecord;
  *detector = nullptr;
  if (heap == nullptr) return Status::kFailed;

  // A level of 7 runs four stages, just as 0 does.
  const bool allStages = params->level == 0 || params->level > kStageCount;
  const FitOptions options = {allStages ? kStageCount : static_cast<int>(params->level),
                              (params->flags & LandmarkCreateParams::kEyeSnap) != 0,
                              (params->flags & LandmarkCreateParams::kTracking) != 0};
  *detector = New<Detector>(*heap, kLandmarkOps, *heap, options).release();
  return *detector == nullptr ? Status::kOutOfMemory : Status::kOk;
}

const LandmarkDescriptor* GetLandmarkDescriptor() {
  static constexpr LandmarkDescriptor kDescriptor = {
      .size = sizeof(LandmarkDescriptor),
      .identity = {2, 1, 15, 1, 0},
      .version = 0x1000b,
      .buildDate = "Jan 20 2016 14:15:10",
      .banner = "mirel facial landmarks",
      .formats = kLandmarkFormatList,
  };
  // With 4-byte pointers: seven 32-bit numbers, three pointers and `reserved` make 28 + 12 + 4 =
  // 44.
  static_assert(sizeof(void*) != 4 || sizeof(LandmarkDescriptor) == 44);
  return &kDescriptor;
}

}  // namespace

// Where a user begins: create a heap, create a detector in it, then work through the detector's
// `ops`. The table is static, so the reference stays valid.
const LandmarkEntryTable& GetLandmarkEntryTable() {
  static constexpr LandmarkEntryTable kTable = {GetLandmarkDescriptor, TavCreateHeap,
                                                CreateLandmarkDetector};
  return kTable;
}

}  // namespace mirel::landmarks
