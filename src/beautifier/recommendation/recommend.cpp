// The recommended levels of a face: by its classes first, then by what can be measured of it.
#include <algorithm>
#include <cstring>

#include "beautifier/face_entries.h"
#include "beautifier/operation.h"
#include "beautifier/operations.h"
#include "beautifier/parameters.h"
#include "beautifier/recommendation/eye_openness.h"
#include "beautifier/recommendation/skin_texture.h"
#include "beautifier/recommendation/slimming_vote.h"
#include "image/face_geometry.h"

namespace mirel {
namespace {

// Replaces the slimming level of the class rules, 25 or 35, when an adult passes the vote.
constexpr uint8_t kWideFaceSlimming = 68;
// Used when the openness of the eyes cannot be measured for want of landmarks.
constexpr uint8_t kEnlargementWithoutLandmarks = 30;

// Of the features that are ever recommended, those that need to know where the eyes are.
constexpr FeatureMask kEyeDependentFeatures = FEATURE_EYES_ENHANCEMENT | FEATURE_EYES_ENLARGEMENT |
                                              FEATURE_FACE_SLIMMING | FEATURE_EYE_CIRCLES |
                                              FEATURE_BLEMISH;
// These do not need the eyes, so eyes that are too small leave them on; only a tiny or misplaced
// face turns them off.
constexpr FeatureMask kSkinFeatures = FEATURE_SKIN_SMOOTHING | FEATURE_SKIN_TONING;

// What every face starts from. Make-up is off, but has colours for an application to offer.
constexpr BeautifierParams BaseParams() {
  constexpr Rgb kPeach = {254, 140, 107};
  constexpr Rgb kRose = {254, 107, 140};
  // Levels that are not set below stay 0, which is off, so a type, mode or colour alone enables
  // nothing.
  BeautifierParams params = BlankParams();
  params.skinSmoothing.level = 56;
  params.skinSmoothing.type = 1;
  params.skinSmoothing.mode = 1;
  params.skinToning.type = 1;
  params.skinToning.mode = 2;
  params.eyesEnhancement.level = 100;
  params.eyeCircles.level = 120;
  params.blemish.level = 96;
  params.catchlight.type = 1;
  params.skinToning.foundation = params.blush.color = params.lipliner.color = kPeach;
  params.lipstick.color = kRose;
  std::ranges::fill(params.eyeshadow.colors, kRose);
  return params;
}

constexpr BeautifierParams kBaseParams = BaseParams();

// Changes only what a class calls for; a face of unknown gender and age keeps the base levels.
void ApplyClassRules(const BeautifierFace& face, BeautifierParams& params) {
  if (face.genderClass == GENDER_FEMALE) {
    params.skinSmoothing.level = 90;
    params.skinSmoothing.type = 3;
    params.skinToning.level = 36;
    params.blemish.level = 190;
    params.faceSlimming.level = 25;
  } else if (face.genderClass == GENDER_MALE) {
    params.eyesEnhancement.level = 150;
    params.skinToning.level = 36;
    params.faceSlimming.level = 35;
  }
  // Comes after the gender rules because it takes back part of them. A senior woman first gets
  // smoothing 90 of type 3, then returns to 56 of type 1, while her toning of 36 and blemish level
  // of 190 stay.
  if (face.ageClass == AGE_SENIOR) {
    params.teethWhitening.level = 50;
    params.skinSmoothing.level = kBaseParams.skinSmoothing.level;
    params.skinSmoothing.type = kBaseParams.skinSmoothing.type;
  }
}

// The face and both eye boxes are checked together, so one stray eye box is enough for a no.
bool LiesInImage(const BeautifierFace& face, Size image) {
  return CheckRectInImage(face.rect, face.firstEyeBox, face.secondEyeBox, image);
}

// Overrides the slimming of the class rules and sets the enlargement of the eyes, so it has to run
// after ApplyClassRules.
void ApplyShapeRules(const BeautifierFace& face, Size image, BeautifierParams& params) {
  if (!HasLandmarks(face)) {
    if (LiesInImage(face, image)) params.eyesEnlargement.level = kEnlargementWithoutLandmarks;
    return;
  }
  // The vote can only raise the level: if it fails or nothing can be measured, that of the class
  // rules stands. Unlike the openness below, it does not ask that the face lie in the image.
  if (face.ageClass == AGE_ADULT) {
    const std::optional<SlimmingFeatures> features = MeasureSlimmingFeatures(face);
    if (features && PassesSlimmingVote(*features)) params.faceSlimming.level = kWideFaceSlimming;
  }
  if (LiesInImage(face, image)) {
    // Implausible landmarks leave the enlargement at 0. An openness of 400 gives 118 / 2 = 59 for
    // a woman and 62 / 2 = 31 for a man.
    if (const std::optional<int> openness = MeasureEyeOpenness(face, image)) {
      params.eyesEnlargement.level = EnlargementForOpenness(*openness, face.genderClass);
    }
  }
}

// Replaces the smoothing level by one measured on the skin, and keeps the type and mode that the
// earlier rules chose.
Status ApplyTextureRule(Heap& heap, const EngineImage& image, const BeautifierFace& face,
                        BeautifierParams& params) {
  uint8_t level = 0;
  // On failure this returns before params is touched, so the level of the class rules remains.
  MIREL_TRY(SmoothingLevelForTexture(heap, image, face, level));
  // Tested first so that a senior woman gets the halved level too. The measured 50 to 150 become
  // 25 to 75 here; a face with no gender class that is not senior keeps its level.
  if (face.genderClass == GENDER_MALE || face.ageClass == AGE_SENIOR) {
    params.skinSmoothing.level = level / 2;
  } else if (face.genderClass == GENDER_FEMALE) {
    params.skinSmoothing.level = level;
  }
  return Status::kOk;
}

// The features for which the face, or its eyes, are too small at the work size or misplaced.
FeatureMask UnworkableFeatures(const Beautifier& beautifier, const BeautifierFace& face,
                               Size image) {
  // Sizes are judged on the face as scaled to the work size, but its position on the unscaled face
  // against the full image.
  const Size work = MadeEven(FitInto(kWorkSide, image));
  const BeautifierFace scaled = ScaleBeautifierFace(face, ScaleBetween(image, work));
  // PARAMS_SMALL_FACES waives the test of the face's size, but not that of its eyes further down.
  const bool tooSmall = (beautifier.paramsFlags & PARAMS_SMALL_FACES) == 0 &&
                        std::max(scaled.rect.width, scaled.rect.height) <
                            std::max(work.width, work.height) / kTinyFaceDivisor;
  if (tooSmall || !LiesInImage(face, image)) return kSkinFeatures | kEyeDependentFeatures;

  // The shortest of the four sides decides, so one narrow eye box turns off the features for both
  // eyes.
  const int shortestEyeSide = std::min({scaled.firstEyeBox.width, scaled.firstEyeBox.height,
                                        scaled.secondEyeBox.width, scaled.secondEyeBox.height});
  return shortestEyeSide < kMinEyeSide ? kEyeDependentFeatures : 0;
}

// Only ever lowers levels to 0; types, modes and colours stay for the application to offer.
void KeepWhatAnalysisAllows(const Beautifier& beautifier, const BeautifierFace& face, int id,
                            Size image, BeautifierParams& params) {
  // A face that the analysis has no record of is allowed nothing, so all its levels become 0.
  const FaceCacheRecord* record = FindFaceRecord(beautifier.faceRecords, id);
  const FeatureMask allowed =
      record != nullptr ? record->faceMask & ~UnworkableFeatures(beautifier, face, image) : 0;
  ForEachBlock(params, [&](auto& block, FeatureMask feature) {
    if ((allowed & feature) == 0) block.level = 0;
  });
}

}  // namespace

// Fills one record of params for each face, so the caller provides room for count of them. Faces
// are handled independently, and a failure on one does not keep the next from getting its levels.
Status BeautifierGetRecommendedConfigurations(Beautifier& beautifier, const EngineImage* image,
                                              const BeautifierFace* faces, int32_t count,
                                              BeautifierParams* params) {
  beautifier.operationFlags |= kRanGetRecommendedConfigurations;
  if (faces == nullptr || count == 0 || params == nullptr || !IsImageValid(image)) {
    return Status::kBadArgument;
  }
  if (count < 0) return Status::kOk;

  // A new detection drops the records but not the flag.
  const bool analysed = (beautifier.operationFlags & kRanAnalyzeFaces) && beautifier.faceRecords;
  // If all ids are 0, faces are matched to records by position, the third one with id 3. A single
  // id other than 0 means that each face is looked up by its own.
  const bool unnumbered = std::ranges::count(faces, faces + count, 0, &BeautifierFace::id) == count;
  Status status = Status::kOk;
  for (int i = 0; i < count; ++i) {
    const BeautifierFace& face = faces[i];
    std::memcpy(&params[i], &kBaseParams, sizeof(kBaseParams));  // With its gaps, which are 0.
    // The order counts: shape overrides the slimming of the class, texture its smoothing, and the
    // analysis comes last so that no later rule can turn a feature on again.
    ApplyClassRules(face, params[i]);
    ApplyShapeRules(face, SizeOf(*image), params[i]);
    const Status texture = ApplyTextureRule(*beautifier.heap, *image, face, params[i]);
    // Out of memory sticks once it has occurred; otherwise the status is that of the last face.
    if (status != Status::kOutOfMemory) status = texture;
    if (analysed) {
      KeepWhatAnalysisAllows(beautifier, face, unnumbered ? i + 1 : face.id, SizeOf(*image),
                             params[i]);
    }
  }
  return status;
}

}  // namespace mirel
