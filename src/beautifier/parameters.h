// The parameter record.
#pragma once

#include <cstddef>

#include "mirel/beautifier.h"

namespace mirel {

// Calls visit(block, feature) for each block of the record, in the record's order.
template <typename Params, typename Visit>
constexpr void ForEachBlock(Params& params, Visit visit) {
  visit(params.skinSmoothing, FEATURE_SKIN_SMOOTHING);
  visit(params.skinToning, FEATURE_SKIN_TONING);
  visit(params.teethWhitening, FEATURE_TEETH_WHITENING);
  visit(params.eyesEnhancement, FEATURE_EYES_ENHANCEMENT);
  visit(params.eyesEnlargement, FEATURE_EYES_ENLARGEMENT);
  visit(params.deflash, FEATURE_DEFLASH);
  visit(params.faceSlimming, FEATURE_FACE_SLIMMING);
  visit(params.catchlight, FEATURE_CATCHLIGHT);
  visit(params.blush, FEATURE_BLUSH);
  visit(params.mascara, FEATURE_MASCARA);
  visit(params.eyeshadow, FEATURE_EYESHADOW);
  visit(params.lipstick, FEATURE_LIPSTICK);
  visit(params.eyeliner, FEATURE_EYELINER);
  visit(params.lipliner, FEATURE_LIPLINER);
  visit(params.lipSharpening, FEATURE_LIP_SHARPENING);
  visit(params.eyeCircles, FEATURE_EYE_CIRCLES);
  visit(params.blemish, FEATURE_BLEMISH);
}

// A whole record with every block present and off, for faces of any size and for none.
constexpr BeautifierParams BlankParams() {
  BeautifierParams params = {sizeof(BeautifierParams), PARAMS_WHOLE_IMAGE | PARAMS_SMALL_FACES, 3};
  ForEachBlock(params, [](auto& block, FeatureMask) { block.size = sizeof(block); });
  return params;
}

}  // namespace mirel
