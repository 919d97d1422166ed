/*
 * Moves a caller's parameter record into the beautifier's settings. BeautifierSetParameters copies
 * it into a zeroed record of full size, then goes over the blocks twice through AllCoveredBlocks:
 * once to check their sizes, once to take level, details and enabled bit. TakeDetails runs only
 * for a feature that is on, and LevelOf finds where its level is kept. Features whose blocks lie
 * beyond the record's size keep what they had.
 */
#include "beautifier/parameters.h"

#include <algorithm>
#include <cstring>

#include "beautifier/operations.h"

namespace mirel {
namespace {

// The record is copied bytewise and measured by offsets, so its layout must not shift.
static_assert(sizeof(BeautifierParams) == 192);
static_assert(offsetof(BeautifierParams, faceSlimming) == 80);
static_assert(offsetof(BeautifierParams, lipstick.color) == 138);
static_assert(offsetof(BeautifierParams, reserved) == 188);

constexpr uint32_t kRecordSizes[] = {80, 84, 92, 192};

// BT.601 in full range, Q16, rounded down.
constexpr Yuv ToYuv(Rgb c) {
  // Pure red gives 76, 84, 255. The chroma weights in each row sum to zero, so any grey gets
  // exactly 128 for both U and V.
  return {ClampToByte((19654 * c.r + 38470 * c.g + 7471 * c.b) >> 16),
          ClampToByte(((-11059 * c.r - 21709 * c.g + 32768 * c.b) >> 16) + 128),
          ClampToByte(((32768 * c.r - 27439 * c.g - 5329 * c.b) >> 16) + 128)};
}

// Being unsigned, a negative argument wraps to a large value and fails.
constexpr bool IsOneTo(uint32_t last, uint32_t value) { return value >= 1 && value <= last; }
constexpr int ClampOneTo(int last, int value) { return std::clamp(value, 1, last); }

// `feature` must be a single bit: its position is the index, so bit 3 selects skinToningLevel. A
// new feature needs its entry at the place of its bit.
int& LevelOf(FeatureSettings& settings, FeatureMask feature) {
  using S = FeatureSettings;
  // In the order of the features' bits.
  static constexpr int S::*kLevels[FEATURE_COUNT] = {
      &S::skinSmoothingLevel, &S::eyesEnhancementLevel, &S::teethWhiteningLevel,
      &S::skinToningLevel,    &S::eyesEnlargementLevel, &S::deflashLevel,
      &S::faceSlimmingLevel,  &S::catchlightLevel,      &S::blushLevel,
      &S::mascaraLevel,       &S::eyeshadowLevel,       &S::lipstickLevel,
      &S::eyelinerLevel,      &S::liplinerLevel,        &S::lipsharpeningLevel,
      &S::eyeCirclesLevel,    &S::blemishLevel};
  return settings.*kLevels[FloorLog2(feature)];
}

// Takes what a feature that is on has besides its level; false, with nothing taken, when a type or
// mode is out of range.
bool TakeDetails(const BeautifierParams& params, FeatureMask feature, FeatureSettings& settings) {
  switch (feature) {
    case FEATURE_SKIN_SMOOTHING: {
      const SkinSmoothingBlock& block = params.skinSmoothing;
      // Only the low byte names the type, so that is what the effect is given: the whole word
      // would make it refuse a type that was taken here.
      if (!IsOneTo(3, block.type & 0xff) || !IsOneTo(2, block.mode)) return false;
      // A type word of 0x102 is thus taken as 2, whereas the mode is compared whole.
      settings.skinSmoothingType = block.type & 0xff;
      settings.skinSmoothingMode = block.mode;
      break;
    }
    case FEATURE_SKIN_TONING: {
      const SkinToningBlock& block = params.skinToning;
      if (!IsOneTo(5, block.type) || !IsOneTo(2, block.mode)) return false;
      settings.skinToningType = block.type;
      settings.skinToningMode = block.mode;
      settings.foundationU = ToYuv(block.foundation).u;
      settings.foundationV = ToYuv(block.foundation).v;
      break;
    }
    case FEATURE_CATCHLIGHT:
      if (!IsOneTo(5, params.catchlight.type)) return false;
      settings.catchlightType = params.catchlight.type;
      break;
    case FEATURE_BLUSH: settings.blushYuv = ToYuv(params.blush.color); break;
    case FEATURE_MASCARA:
      // Makeup types out of range are not refused but moved to the nearest valid one: 0 becomes 1
      // and 9 becomes 6.
      settings.mascaraTopType = ClampOneTo(6, params.mascara.topType);
      settings.mascaraBottomType = ClampOneTo(6, params.mascara.bottomType);
      break;
    case FEATURE_EYESHADOW:
      settings.eyeshadowType = ClampOneTo(4, params.eyeshadow.type);
      std::ranges::transform(params.eyeshadow.colors, settings.eyeshadowYuv.begin(), ToYuv);
      break;
    case FEATURE_LIPSTICK:
      settings.lipstickYuv = ToYuv(params.lipstick.color);
      settings.lipstickStyle = params.lipstick.style;
      break;
    case FEATURE_EYELINER: settings.eyelinerType = ClampOneTo(6, params.eyeliner.type); break;
    case FEATURE_LIPLINER:
      settings.liplinerYuv = ToYuv(params.lipliner.color);
      settings.liplinerStyle = params.lipliner.style;
      break;
    case FEATURE_LIP_SHARPENING:
      settings.lipsharpeningType = ClampOneTo(3, params.lipSharpening.type);
      break;
  }
  return true;
}

// Whether test(block, feature) holds for each block that the record's size covers, asking no
// further after the first that fails.
template <typename Test>
bool AllCoveredBlocks(const BeautifierParams& params, Test test) {
  bool holds = true;
  // Summing block sizes gives each block's end only if ForEachBlock visits them in memory order
  // with no gaps between.
  size_t end = offsetof(BeautifierParams, skinSmoothing);
  ForEachBlock(params, [&](const auto& block, FeatureMask feature) {
    end += sizeof(block);
    if (holds && end <= params.size) holds = test(block, feature);
  });
  return holds;
}

}  // namespace

Status BeautifierSetParameters(Beautifier& beautifier, const BeautifierParams* given) {
  if (given == nullptr) return Status::kBadArgument;
  beautifier.operationFlags |= kRanSetParameters;
  // Must precede the memcpy: the largest size listed equals sizeof(params), so the copy cannot run
  // past it.
  if (std::ranges::count(kRecordSizes, given->size) == 0) return Status::kBadArgument;

  BeautifierParams params = {};  // The caller's record may be shorter than the type.
  std::memcpy(&params, given, given->size);
  const auto hasSoundSize = [](const auto& block, FeatureMask) {
    // Size 0 marks a block left out, which the second pass treats as level 0.
    return block.size == 0 || block.size == sizeof(block);
  };
  if (!AllCoveredBlocks(params, hasSoundSize)) return Status::kBadArgument;

  beautifier.paramsFlags = params.flags;
  beautifier.skinSmoothingVariant =
      IsOneTo(3, params.smoothingVariant) ? params.smoothingVariant : 3;

  const auto take = [&](const auto& block, FeatureMask feature) {
    const int level = block.size != 0 ? block.level : 0;
    // Details are taken before the level and the bit, so a refused feature keeps its earlier level
    // and enabled state.
    if (level != 0 && !TakeDetails(params, feature, beautifier)) return false;
    LevelOf(beautifier, feature) = level;
    beautifier.enabledFeatures &= ~feature;
    if (level != 0) beautifier.enabledFeatures |= feature;
    return true;
  };
  if (!AllCoveredBlocks(params, take)) return Status::kBadArgument;

  if (beautifier.skinSmoothingLevel == 0) beautifier.skinSmoothingType = 1;
  // From a shorter record, `reserved` is just the zero set above and must not replace the stored
  // value.
  if (params.size == sizeof(params)) beautifier.reservedParam = params.reserved;
  return Status::kOk;
}

}  // namespace mirel
