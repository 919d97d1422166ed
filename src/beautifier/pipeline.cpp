// Processing: the features, one after the other, on the caller's image.
#include <algorithm>

#include "analysis/analyze_features.h"
#include "analysis/mouth_landmarks.h"
#include "beautifier/face_entries.h"
#include "beautifier/operation.h"
#include "beautifier/operations.h"
#include "beautifier/status_report.h"
#include "effects/eyes/eye_effects.h"
#include "effects/mouth/blush.h"
#include "effects/mouth/lips.h"
#include "effects/mouth/teeth_whitening.h"
#include "effects/skin/blemish.h"
#include "effects/skin/deflash.h"
#include "effects/skin/smoothing.h"
#include "effects/skin/toning.h"
#include "meshwarp/face_slimming.h"

namespace mirel {
namespace {

// Announced to the progress callback beside one unit for each work row of each face.
constexpr int kFixedProgressUnits = 100;

// Adapts effects that take the beautifier as const.
template <auto kEffect>
Status Run(Beautifier& beautifier) {
  // The wrapper gives every effect in kStages the one signature that Stage::apply holds; a pointer
  // to a function that takes a const reference would not convert to it.
  return kEffect(beautifier);
}

// The feature has to be a single bit: it is tested against enabledFeatures, and its FloorLog2 is
// the slot in the report that the stage's status goes to.
struct Stage {
  FeatureMask feature;
  Status (*apply)(Beautifier&);
};

// Make-up is painted while the points still fit the picture; slimming, which moves most, is last.
constexpr Stage kStages[FEATURE_COUNT] = {
    {FEATURE_CATCHLIGHT, Run<ApplyCatchlight>},

    {FEATURE_EYESHADOW, Run<ApplyEyeshadow>},

    {FEATURE_LIPSTICK, Run<ApplyLipstick>},
    {FEATURE_LIPLINER, Run<ApplyLipliner>},
    {FEATURE_LIP_SHARPENING, Run<ApplyLipSharpening>},

    {FEATURE_EYELINER, Run<ApplyEyeliner>},
    {FEATURE_MASCARA, Run<ApplyMascara>},
    {FEATURE_EYE_CIRCLES, Run<ApplyEyeCircles>},
    {FEATURE_EYES_ENLARGEMENT, Run<ApplyEyesEnlargement>},

    {FEATURE_TEETH_WHITENING, Run<ApplyTeethWhitening>},

    {FEATURE_DEFLASH, Run<ApplyDeflash>},

    {FEATURE_EYES_ENHANCEMENT, Run<RunEyesEnhancementStage>},

    {FEATURE_BLEMISH, Run<ApplyBlemishRemoval>},
    {FEATURE_SKIN_SMOOTHING, Run<ApplySkinSmoothing>},
    {FEATURE_SKIN_TONING, Run<ApplySkinToning>},

    {FEATURE_BLUSH, Run<ApplyBlush>},

    {FEATURE_FACE_SLIMMING, Run<ApplyFaceSlimming>},
};

// Analysis only informs the effects: those that miss it have nothing to apply. Lacking the memory
// or a thread for it is another matter.
Status OnlyShortages(Status status) {
  // Any status but the two shortages becomes kOk, so a face on which the analysis gives up with,
  // say, kBadArgument does not stop the stages.
  return status == Status::kOutOfMemory || status == Status::kFailed ? status : Status::kOk;
}

// Works on a scratch copy of the face entries, scaled by imageToWork, so the entries that the
// stages read later stay as they are. What remains after the call is in beautifier.faceRecords.
Status AnalyzeEnabledFeatures(Beautifier& beautifier) {
  auto faces = HeapArray<BeautifierFace>::Allocate(*beautifier.heap, beautifier.faceEntries.size());
  if (!faces) return Status::kOutOfMemory;
  std::ranges::transform(beautifier.faceEntries, faces.begin(), [&](const FaceEntry& entry) {
    return ClipFaceToImage(ScaleBeautifierFace(entry, beautifier.imageToWork),
                           beautifier.imageSize());
  });
  // The records are prepared for these faces before the analysis runs. A failure here is returned
  // unfiltered, unlike that of the analysis itself.
  MIREL_TRY(PrepareFaceRecords(*beautifier.heap, faces.span(), beautifier.faceRecords));
  return OnlyShortages(
      AnalyzeFaceFeatures(beautifier, faces.span(), AnalysisScope::kEnabledFeatures));
}

// Runs the analysis if there are faces without records, refines the mouth landmarks, then goes
// through the stages and sums up their statuses. Without faces the stages run at once, for the
// effects that work on the whole image.
Status ApplyFeatures(Beautifier& beautifier, StatusReport& report) {
  if (!beautifier.faceEntries.empty()) {
    // Records left by an earlier analysis are used again. The mouth landmarks are refined in
    // either case, and before the first stage, as the stages share the entries.
    if (!beautifier.faceRecords) MIREL_TRY(AnalyzeEnabledFeatures(beautifier));
    MIREL_TRY(OnlyShortages(
        RefineMouthLandmarks(beautifier, beautifier.faceEntries, beautifier.imageToWork)));
  }
  // A stage that fails does not end the loop; its status is noted and the next one runs. The order
  // is that of the table and not of the bits, so a mask of 1 << 4 writes status[4] wherever its
  // row stands. Features that are not enabled keep the status the report was created with.
  for (const auto& [feature, apply] : kStages) {
    if (beautifier.enabledFeatures & feature) {
      report.status[FloorLog2(feature)] = ToCode(apply(beautifier));
    }
  }
  // The first match decides, from the gravest down: one feature out of memory outweighs a
  // cancelled one, and that outweighs one that was not applicable. Other codes are found in the
  // report alone.
  if (GetFeaturesWithStatus(&report, STATUS_OUT_OF_MEMORY)) return Status::kOutOfMemory;
  if (GetFeaturesWithStatus(&report, STATUS_CANCELLED)) return Status::kCancelled;
  if (GetFeaturesWithStatus(&report, STATUS_NOT_APPLICABLE)) return Status::kPartlyApplied;
  return Status::kOk;
}

// Records the caller's faces in the beautifier, checks them, builds the entries that the stages
// work from and runs the stages. faceSpace is the size of the image whose pixels the face
// coordinates count: the work image if there is one, else the image itself.
Status ProcessFaces(Beautifier& beautifier, std::span<BeautifierFace> faces, Size faceSpace,
                    bool atWorkSize, StatusReport& report) {
  beautifier.inputFaces = faces;
  beautifier.inputToImage = atWorkSize ? beautifier.imageToWork : ScaleFactors{};
  beautifier.facesOrWholeImage = !faces.empty() || (beautifier.paramsFlags & PARAMS_WHOLE_IMAGE);
  // With no face and no leave to treat the whole image, no stage runs. The two skin features are
  // marked not applicable if they were asked for, and the result is kPartlyApplied.
  if (!beautifier.facesOrWholeImage) {
    for (const FeatureMask feature : {FEATURE_SKIN_SMOOTHING, FEATURE_SKIN_TONING}) {
      if (beautifier.enabledFeatures & feature) {
        report.status[FloorLog2(feature)] = STATUS_NOT_APPLICABLE;
      }
    }
    return Status::kPartlyApplied;
  }

  // Owns the storage that beautifier.faceEntries views, so it has to outlive the call of
  // ApplyFeatures.
  FaceEntries entries;
  if (!faces.empty()) {
    MIREL_TRY(Operation::CheckRects(faces, faceSpace));
    MIREL_TRY(BuildFaceEntries(beautifier, faces, faceSpace, atWorkSize, entries));
    beautifier.faceEntries = entries.span();
  }

  // An analysis made just for this call covers only its features, so it is not kept.
  const bool analysedBefore = static_cast<bool>(beautifier.faceRecords);
  // The status is held instead of returned at once, so that records made by this call are dropped
  // after a failure too. analysedBefore has to be read before this line, because ApplyFeatures may
  // fill faceRecords.
  const Status status = ApplyFeatures(beautifier, report);
  if (!analysedBefore) beautifier.faceRecords = {};
  return status;
}

// Bundles the caller's arguments for Process. The pointers are borrowed, and workImage, faces and
// callback may be null, faces only if count is 0.
struct ProcessRequest {
  const EngineImage* workImage;
  const EngineImage* image;
  BeautifierFace* faces;
  int count;
  ProgressCallback callback;
  void* data;
};

// Checks the arguments, sets up the operation and runs the stages between two progress reports.
// The checks come before SetUp, so a refused request never reaches it.
Status Process(Beautifier& beautifier, Operation& operation, const ProcessRequest& request,
               StatusReport& report) {
  // Has to precede the span below, which must not be built from a negative count or from null with
  // a positive one.
  if (request.count < 0 || (request.count > 0 && request.faces == nullptr)) {
    return Status::kBadArgument;
  }
  const std::span faces(request.faces, request.count);
  MIREL_TRY(operation.CheckIds(faces));
  if (!IsImageValid(request.image)) return Status::kBadArgument;

  // Only the size of a work image matters.
  const bool atWorkSize = request.workImage != nullptr;
  const Size faceSpace = SizeOf(atWorkSize ? *request.workImage : *request.image);
  MIREL_TRY(operation.SetUp(*request.image, atWorkSize ? std::optional(faceSpace) : std::nullopt));
  // A null callback leaves the one in the beautifier in place, while the data is replaced either
  // way.
  if (request.callback != nullptr) beautifier.progressCallback = request.callback;
  beautifier.progressData = request.data;

  // Two faces at a work height of 480 announce 2 * 480 + 100 = 1060 units. No face counts as one,
  // as the whole image may be processed, which gives 580. The product is formed in 64 bits and
  // then saturated, so a huge count cannot overflow.
  const int units = SaturateToInt32(
      int64_t{std::max(request.count, 1)} * beautifier.workSize.height + kFixedProgressUnits);
  // A true return from the callback at the start means that no stage runs, and the end is still
  // reported.
  const Status status = beautifier.ReportProgress(PROGRESS_START, units)
                            ? Status::kCancelled
                            : ProcessFaces(beautifier, faces, faceSpace, atWorkSize, report);
  // A cancellation at the end replaces whatever status processing had, an error included.
  return beautifier.ReportProgress(PROGRESS_END, 0) ? Status::kCancelled : status;
}

}  // namespace

// Allocates the report before anything else, since Process needs it to note what each feature did.
// Without memory for it nothing is processed.
Status BeautifierProcess(Beautifier& beautifier, const EngineImage* /*firstImage*/,
                         EngineImage* workImage, EngineImage* image, BeautifierFace* faces,
                         int32_t count, StatusReport** report, ProgressCallback callback,
                         void* data) {
  Operation operation(beautifier, kRanProcess);
  HeapPtr<StatusReport> statuses = NewStatusReport(*beautifier.heap);
  const Status status = statuses
                            ? Process(beautifier, operation,
                                      {workImage, image, faces, count, callback, data}, *statuses)
                            : Status::kOutOfMemory;
  // The caller takes over the report after a failure as well, and gets null if it could not be
  // allocated. If no report is wanted, it is freed when this function returns.
  if (report != nullptr) *report = statuses.release();
  return status;
}

}  // namespace mirel
