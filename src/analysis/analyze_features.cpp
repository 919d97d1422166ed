/*
 * Works out which of the wanted features each face can take, and keeps the measurements and the
 * resulting faceMask in the face's cache record. AnalyzeFaceFeatures runs a FaceAnalysis on each
 * face that has a record, then lets AnalyzeSlimming treat the faces as a group. Flags in the
 * record let a later call reuse a measurement, while faceMask is built anew from 0. Slimming has
 * to come last, because Run clears the mask that it adds to.
 */
#include "analysis/analyze_features.h"

#include "analysis/iris/catchlight_spots.h"
#include "analysis/iris/iris_pair.h"
#include "analysis/mouth/analyze_mouth.h"
#include "analysis/outline/face_region_mask.h"
#include "analysis/outline/slimming_outline.h"
#include "base/trig.h"
#include "image/face_geometry.h"

namespace mirel {
namespace {

constexpr FeatureMask kAllFeatures = (1u << FEATURE_COUNT) - 1;

// These need nothing measured: the first apply to any face, the second to any with both eye boxes.
constexpr FeatureMask kSkinFeatures =
    FEATURE_SKIN_SMOOTHING | FEATURE_SKIN_TONING | FEATURE_BLEMISH;
constexpr FeatureMask kFrontalFeatures = FEATURE_DEFLASH | FEATURE_EYES_ENHANCEMENT |
                                         FEATURE_EYELINER | FEATURE_LIPLINER |
                                         FEATURE_LIP_SHARPENING | FEATURE_EYE_CIRCLES;

// From an eye to the middle of its cheek, in eye distances.
constexpr int kCheekDownQ10 = 614;
// With eyes 200 pixels apart, a cheek lies about 120 pixels below its eye (614 / 1024) and 50
// outward (256 / 1024).
constexpr int kCheekOutwardQ10 = 256;

// The latest outcome counts, except that having nothing to apply does not undo a success, and
// nothing hides a lack of memory or threads.
constexpr Status Combine(Status result, Status outcome) {
  if (result == Status::kOutOfMemory || result == Status::kFailed) return result;
  // After kOk, kNotApplicable changes nothing, but kBadArgument replaces it, and a later kOk
  // replaces kBadArgument in turn.
  return result == Status::kOk && outcome == Status::kNotApplicable ? result : outcome;
}

// What every measurement asks of a face.
Status CheckMeasurable(const BeautifierFace& face, Size image) {
  // Tested first, so a box that fails gives kBadArgument whether or not the face has eye boxes.
  if (!CheckRectInImage(face.rect, face.firstEyeBox, face.secondEyeBox, image)) {
    return Status::kBadArgument;
  }
  return HasEyeBoxes(face) ? Status::kOk : Status::kNotApplicable;
}

// The stages of one face, which add their outcomes to `result`.
class FaceAnalysis {
 public:
  FaceAnalysis(const Beautifier& beautifier, const BeautifierFace& face, FaceCacheRecord& record,
               Status& result)
      : heap_(*beautifier.heap),
        image_(beautifier.image),
        face_(face),
        record_(record),
        result_(result) {}

  void Run(FeatureMask wanted) {
    record_.faceMask = 0;
    Grant(wanted & kSkinFeatures);
    // Lipstick alone also has the mouth measured, and catchlight alone the irises. Those stages
    // set the bits of teeth whitening and eye enlargement too, so faceMask can hold features
    // outside `wanted`.
    if (wanted & (FEATURE_TEETH_WHITENING | FEATURE_LIPSTICK)) MeasureMouth();
    if (wanted & (FEATURE_EYES_ENLARGEMENT | FEATURE_CATCHLIGHT)) MeasureEyes();
    if (wanted & FEATURE_BLUSH) {
      Stage(FEATURE_BLUSH, record_.blushDone, [&] { return PlaceCheeks(); });
    }
    if (wanted & FEATURE_MASCARA) {
      Stage(FEATURE_MASCARA, record_.mascaraDone, [&] {
        if (!HasLandmarks(face_)) return Status::kNotApplicable;
        return Accept(record_.mascaraDone, record_.mascaraFaceWidth);
      });
    }
    if (wanted & FEATURE_EYESHADOW) {
      Stage(FEATURE_EYESHADOW, record_.eyeshadowDone,
            [&] { return Accept(record_.eyeshadowDone, record_.eyeshadowFaceWidth); });
    }
    if (wanted & FEATURE_LIPSTICK) {
      Stage(FEATURE_LIPSTICK, record_.lipstickDone,
            [&] { return Accept(record_.lipstickDone, record_.lipstickFaceWidth); });
    }
    if (HasEyeBoxes(face_)) Grant(wanted & kFrontalFeatures);
  }

 private:
  void Grant(FeatureMask features) {
    record_.faceMask |= features;
    // An empty set must not count as a success, so it leaves the result as it was.
    if (features != 0) result_ = Combine(result_, Status::kOk);
  }

  // `measure` sets the record's flag `applies` when it succeeds, and is then never run again.
  template <typename Measure>
  void Stage(FeatureMask feature, const bool& applies, Measure measure) {
    // `applies` refers into the record, so the test after the measurement sees what `measure` has
    // just stored. When the flag was set by an earlier analysis, only the bit is added.
    if (!applies) {
      const Status measurable = CheckMeasurable(face_, SizeOf(image_));
      result_ = Combine(result_, measurable == Status::kOk ? measure() : measurable);
    }
    if (applies) record_.faceMask |= feature;
  }

  Status Accept(bool& done, int& faceWidth) const {
    // `done` is the flag that Stage watches as `applies`; setting it is what grants the feature.
    done = true;
    faceWidth = face_.rect.width;
    return Status::kOk;
  }

  void MeasureMouth() {
    Stage(FEATURE_TEETH_WHITENING, record_.mouthFound,
          [&] { return AnalyzeMouth(heap_, image_, face_, record_); });
  }

  void MeasureEyes() {
    Stage(FEATURE_EYES_ENLARGEMENT, record_.irisFound,
          [&] { return AnalyzeIrises(heap_, image_, face_, record_); });
    // A pair of irises that was analysed and turned down stays turned down. Running out of memory
    // does not set catchlightAnalysed, so that case is tried again.
    const bool rejected = record_.catchlightAnalysed && !record_.catchlightAccepted;
    if (!record_.irisFound || rejected) return;
    Stage(FEATURE_CATCHLIGHT, record_.catchlightAccepted,
          [&] { return AnalyzeCatchlights(heap_, image_, face_.rect, record_); });
  }

  // Each cheek box is its eye box, moved down and outward along the axes of the face.
  Status PlaceCheeks() {
    const EyeLine eyes = EyeDistanceAndRoll(face_.firstEyeBox, face_.secondEyeBox, face_.angle);
    // Undoing turns the face upright; the inverse carries the upright face's down and right into
    // the tilted picture.
    const Rotation roll = Rotation::Undoing(eyes.angle).Inverse();
    const Point down = roll({0, ScaleQ10(eyes.distance, kCheekDownQ10)});
    const Point rightward = roll({ScaleQ10(eyes.distance, kCheekOutwardQ10), 0});
    // Outward is against `rightward` for the first eye and along it for the second. Swapped eye
    // boxes would draw both cheeks toward the nose.
    record_.firstCheek = Translate(face_.firstEyeBox, down - rightward);
    record_.secondCheek = Translate(face_.secondEyeBox, down + rightward);
    return Accept(record_.blushDone, record_.blushFaceWidth);
  }

  Heap& heap_;
  const EngineImage& image_;
  const BeautifierFace& face_;
  FaceCacheRecord& record_;
  // Shared by all faces of one call, so a lack of memory on the first face still shows after the
  // last.
  Status& result_;
};

Status OutlineFace(const Beautifier& beautifier, ConstGrayView skin, const BeautifierFace& face) {
  FaceCacheRecord* record = beautifier.RecordOf(face);
  // An outline that is still valid is not measured again, and kNotApplicable leaves an earlier kOk
  // standing.
  if (record == nullptr || record->slimmingValid) return Status::kNotApplicable;
  MIREL_TRY(CheckMeasurable(face, beautifier.imageSize()));
  return MeasureSlimmingOutline(beautifier, skin, face, *record);
}

// Slimming moves the background too, so it is decided for all faces together.
Status AnalyzeSlimming(const Beautifier& beautifier, std::span<const BeautifierFace> faces) {
  const Rect maskBounds = AlignRectToChroma(Bounds(FitInto(kSmallSide, beautifier.imageSize())),
                                            beautifier.image.format);
  GrayImage skin;
  const Status masked = BuildFaceRegionMask(*beautifier.heap, beautifier.image, faces,
                                            SizeOf(maskBounds), beautifier.minBlobArea, skin);
  if (IsError(masked)) return masked;

  Status result = Status::kNotApplicable;
  for (const BeautifierFace& face : faces) {
    result = Combine(result, OutlineFace(beautifier, skin, face));
  }
  // Comes after the loop because it compares the outlines of all the faces, and before the bits
  // are set because only outlines that are still valid may earn one.
  WithdrawConflictingOutlines(beautifier, faces);
  for (const BeautifierFace& face : faces) {
    FaceCacheRecord* record = beautifier.RecordOf(face);
    if (record != nullptr && record->slimmingValid) record->faceMask |= FEATURE_FACE_SLIMMING;
  }
  return result;
}

}  // namespace

Status AnalyzeFaceFeatures(const Beautifier& beautifier, std::span<const BeautifierFace> faces,
                           AnalysisScope scope) {
  const FeatureMask wanted =
      scope == AnalysisScope::kAllFeatures ? kAllFeatures : beautifier.enabledFeatures;
  Status result = Status::kNotApplicable;
  for (const BeautifierFace& face : faces) {
    if (FaceCacheRecord* record = beautifier.RecordOf(face)) {
      FaceAnalysis(beautifier, face, *record, result).Run(wanted);
    }
  }
  if (wanted & FEATURE_FACE_SLIMMING) result = Combine(result, AnalyzeSlimming(beautifier, faces));
  return result;
}

}  // namespace mirel
