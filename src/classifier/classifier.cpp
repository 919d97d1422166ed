/*
 * Estimates age and gender classes for faces in a gray image, behind a table of functions that
 * callers reach through the entry. An instance is created with a table of results, may be given
 * other parameters, and then classifies: eyes are refined, a patch is cut for each face, and its
 * scores are recorded in the result of the same index. The getters read that table afterwards, so
 * they answer for the latest classification. Depending on the mode, results build on those of
 * earlier calls or start afresh.
 */
#include "classifier/classifier.h"

#include "base/heap.h"
#include "classifier/decision.h"
#include "classifier/eye_refinement.h"
#include "classifier/face_patch.h"
#include "classifier/model.h"
#include "image/image.h"

namespace mirel::classifier {
namespace {

// The capacity until SetClassifierParams chooses another, so an instance can classify up to 20
// faces without that call.
constexpr uint32_t kInitialCapacity = 20;

// The banner is for whoever inspects the binary. Sharing an object with the descriptor keeps the
// linker from dropping it.
constexpr struct {
  ClassifierDescriptor descriptor;
  char banner[96];
} kIdentity = {
    {sizeof(ClassifierDescriptor), 0x0100182c, 0x00040005, "Jan 20 2016 14:15:17", "1-0-24-44"},
    "LibQm2-android-1-0-24-44\nJan 20 2016 14:15:17\nFEATURES: AGE GENDER\nFORMATS: GRAY\n"};

Status DestroyClassifier(ClassifierInstance* instance) {
  if (instance == nullptr) return Status::kBadArgument;
  // The heap and its ownership are read out first, because the instance that holds them is gone
  // after Delete. The heap goes last, as the instance lives in it.
  Heap& heap = *instance->heap;
  const bool ownsHeap = instance->ownsHeap;
  Delete(heap, instance);
  if (ownsHeap) HeapDestroy(heap);
  return Status::kOk;
}

Status SetClassifierParams(ClassifierInstance* instance, const ClassifierParams* params) {
  if (instance == nullptr || params == nullptr) return Status::kBadArgument;
  // The old results go before the parameters are checked, so a refused call loses them and any
  // history as well.
  instance->results = {};
  if (params->size != sizeof(ClassifierParams) || params->mode > ClassifierMode::kStartAfresh) {
    return Status::kBadArgument;
  }
  instance->keepHistory = params->mode == ClassifierMode::kKeepHistory;
  return instance->results.Allocate(*instance->heap, params->capacity);
}

// What the first pass over the faces hands to the second. Without a patch the face is recorded as
// unclassified.
struct FaceWork {
  FacePatch patch;
  bool hasPatch = false;
};

// Only real errors are returned. Eyes that cannot be refined, or a patch that cannot be cut for a
// reason that is no error, leave hasPatch false and let the other faces go on.
Status PrepareFace(Heap& heap, ConstGrayView image, ClassifierFace& face, FaceWork& work) {
  const std::optional<EyePair> eyes = RefineEyes(image, face.rect.width, face.eyes);
  if (!eyes) return Status::kOk;
  // Writes the refined eyes back into the caller's array, even if no patch can be cut afterwards.
  face.eyes = *eyes;
  const Status status = CutFacePatch(heap, image, *eyes, work.patch);
  work.hasPatch = status == Status::kOk;
  return IsError(status) ? status : Status::kOk;
}

// All patches are cut before any is scored, so that running out of memory changes no history.
Status ScoreFaces(ClassifierInstance& instance, std::span<ClassifierFace> faces,
                  ConstGrayView image) {
  Heap& heap = *instance.heap;
  const auto work = HeapArray<FaceWork>::Allocate(heap, faces.size());
  if (!work) return Status::kOutOfMemory;
  // The first error ends the call here, before any score is recorded.
  for (int i = 0; i < work.size(); ++i) MIREL_TRY(PrepareFace(heap, image, faces[i], work[i]));

  for (int i = 0; i < work.size(); ++i) {
    ClassifierResult& result = instance.results[i];
    result.faceWidth = faces[i].rect.width;
    if (work[i].hasPatch) {
      RecordScores(ScorePatch(work[i].patch), instance.keepHistory, result);
    } else {
      RecordUnclassified(result);
    }
  }
  return Status::kOk;
}

// Checks the image, then the capacity, then the faces, and only then touches the results of a
// valid request.
Status Classify(ClassifierInstance* instance, uint32_t /*mode*/, ClassifierFace* faces,
                uint32_t count, const EngineImage* image) {
  if (instance == nullptr || image == nullptr) return Status::kBadArgument;
  // Comes before the check of the format, so an image without a first plane is a bad argument
  // whatever its format, and one with a plane but another format is not supported.
  if (image->planes[0].data == nullptr || image->planes[0].stride == 0) return Status::kBadArgument;
  if (image->format != FORMAT_GRAY8) return Status::kNotSupported;
  if (!IsImageValid(image)) return Status::kBadArgument;

  ResultTable& results = instance->results;
  if (results.capacity() == 0) return Status::kFailed;
  // With the initial capacity, 21 faces are refused. The results are hidden so that the getters do
  // not pass off those of an earlier call as belonging to this one.
  if (count > results.capacity()) {
    results.Hide();
    return Status::kBadArgument;
  }
  // Handled before the check for null, so a call without faces may pass no array.
  if (count == 0) {
    results.Clear();
    return Status::kOk;
  }
  if (faces == nullptr) return Status::kBadArgument;

  // Assign has to find the earlier results if history is kept, so they are cleared only in the
  // other mode.
  if (!instance->keepHistory) results.Clear();
  MIREL_TRY(results.Assign({faces, count}));
  return ScoreFaces(*instance, {faces, count}, PlaneOf(*image, 0));
}

Status ClassifierNotSupported(...) { return Status::kNotSupported; }

// The check that all getters share: kFailed if there is no table, kBadArgument for an index at or
// beyond the number of results.
Status CheckResultIndex(const ClassifierInstance* instance, uint32_t index) {
  if (instance == nullptr) return Status::kBadArgument;
  if (instance->results.capacity() == 0) return Status::kFailed;
  return index < instance->results.count() ? Status::kOk : Status::kBadArgument;
}

// The members to read are template arguments, so age and gender share this body and each still has
// a plain function for the table.
template <uint32_t ClassifierResult::*kClass, uint32_t ClassifierResult::*kConfidence>
Status GetResult(ClassifierInstance* instance, uint32_t index, uint32_t* faceClass,
                 uint32_t* confidence) {
  MIREL_TRY(CheckResultIndex(instance, index));
  // Both pointers are checked before either is written, so a refused call changes neither.
  if (faceClass == nullptr || confidence == nullptr) return Status::kBadArgument;
  *faceClass = instance->results[index].*kClass;
  *confidence = instance->results[index].*kConfidence;
  return Status::kOk;
}

constexpr auto GetAgeResult =
    GetResult<&ClassifierResult::ageClass, &ClassifierResult::ageConfidence>;
constexpr auto GetGenderResult =
    GetResult<&ClassifierResult::genderClass, &ClassifierResult::genderConfidence>;

// Filled by position, so the order here has to follow the members of ClassifierOps.
constexpr ClassifierOps kOps = {DestroyClassifier,      SetClassifierParams, Classify,
                                ClassifierNotSupported, GetAgeResult,        GetGenderResult};

const ClassifierDescriptor* GetClassifierDescriptor() { return &kIdentity.descriptor; }

Status CreateClassifier(const ClassifierEntry* /*entry*/, Heap* heap, ClassifierInstance** out) {
  // The output is cleared before the other checks, so every later failure leaves the caller with
  // null.
  if (out == nullptr) return Status::kBadArgument;
  *out = nullptr;
  if (heap == nullptr) return Status::kFailed;
  auto instance = New<ClassifierInstance>(*heap, ClassifierInstance{.ops = &kOps, .heap = heap});
  if (!instance) return Status::kOutOfMemory;
  // If this fails, the smart pointer frees the instance; it is released to the caller only once it
  // has its results.
  MIREL_TRY(instance->results.Allocate(*heap, kInitialCapacity));
  *out = instance.release();
  return Status::kOk;
}

// Makes no heap, so callers have to bring their own to CreateClassifier.
Status CreateClassifierHeap(uintptr_t, uintptr_t, uintptr_t, Heap** out) {
  if (out != nullptr) *out = nullptr;
  return Status::kNotSupported;
}

constexpr ClassifierEntryTable kEntryTable = {GetClassifierDescriptor, CreateClassifier,
                                              CreateClassifierHeap};
constexpr ClassifierEntry kEntry = {&kEntryTable};

}  // namespace

// Not part of kOps; it is called by name and follows the same index rules as the getters there.
Status GetResultStatus(ClassifierInstance* instance, uint32_t index, uint32_t* status) {
  MIREL_TRY(CheckResultIndex(instance, index));
  if (status == nullptr) return Status::kBadArgument;
  *status = instance->results[index].status;
  return Status::kOk;
}

// The entry is a constant that lasts as long as the program, so callers do not free it.
const ClassifierEntry* GetClassifierEntry() { return &kEntry; }

}  // namespace mirel::classifier
