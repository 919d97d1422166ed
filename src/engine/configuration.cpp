/*
 * Converts the engine's flat configuration to the beautifier's grouped parameter record and back.
 * One list of field pairs serves both directions, so a setting added there is carried both ways.
 * Each conversion first fills its target with a base state, then walks the list with a small
 * function that casts each value to the type of the field it lands in.
 */
#include "engine/configuration.h"

#include <cstring>

#include "beautifier/parameters.h"

namespace mirel {
namespace {

// The structure crosses the C interface by pointer, so its size is part of the contract with
// callers. A change that alters the total stops the build here, though swapping two fields of
// equal size would pass unnoticed.
static_assert(sizeof(EngineConfiguration) == 136);

// Calls pair(configuration field, parameter field) for each of the 34 settings.
template <typename Configuration, typename Params, typename Pair>
void ForEachSetting(Configuration& c, Params& p, Pair pair) {
  // The configuration's field comes first in each pair, whichever way the values flow. The order
  // of the lines does not matter, as no field appears twice.
  pair(c.skinSmoothingLevel, p.skinSmoothing.level);
  pair(c.skinSmoothingMode, p.skinSmoothing.mode);
  pair(c.skinSmoothingType, p.skinSmoothing.type);
  pair(c.eyesEnhancementLevel, p.eyesEnhancement.level);
  pair(c.teethWhiteningLevel, p.teethWhitening.level);
  pair(c.skinToningLevel, p.skinToning.level);
  pair(c.skinToningMode, p.skinToning.mode);
  pair(c.skinToningType, p.skinToning.type);
  // The foundation colour has no group of its own in the parameters: it travels with skin toning.
  pair(c.foundationColor, p.skinToning.foundation);
  pair(c.eyesEnlargementLevel, p.eyesEnlargement.level);
  pair(c.deflashLevel, p.deflash.level);
  pair(c.faceSlimmingLevel, p.faceSlimming.level);
  pair(c.catchlightLevel, p.catchlight.level);
  pair(c.catchlightType, p.catchlight.type);
  pair(c.blushLevel, p.blush.level);
  pair(c.blushColor, p.blush.color);
  pair(c.mascaraLevel, p.mascara.level);
  pair(c.mascaraTopType, p.mascara.topType);
  pair(c.mascaraBottomType, p.mascara.bottomType);
  pair(c.eyeshadowLevel, p.eyeshadow.level);
  pair(c.eyeshadowType, p.eyeshadow.type);
  pair(c.eyeShadowColor1, p.eyeshadow.colors[0]);
  pair(c.eyeShadowColor2, p.eyeshadow.colors[1]);
  pair(c.eyeShadowColor3, p.eyeshadow.colors[2]);
  pair(c.lipstickLevel, p.lipstick.level);
  pair(c.lipstickColor, p.lipstick.color);
  pair(c.eyelinerLevel, p.eyeliner.level);
  pair(c.eyelinerType, p.eyeliner.type);
  pair(c.liplinerLevel, p.lipliner.level);
  pair(c.liplinerColor, p.lipliner.color);
  pair(c.lipsharpeningLevel, p.lipSharpening.level);
  pair(c.lipsharpeningType, p.lipSharpening.type);
  pair(c.eyeCirclesLevel, p.eyeCircles.level);
  pair(c.blemishLevel, p.blemish.level);
}

}  // namespace

// Fields outside the list keep what BlankParams gave them. A cast to a byte wraps instead of
// clamping: a level of 300 arrives as 44, which is 300 - 256.
BeautifierParams ToParams(const EngineConfiguration& configuration) {
  BeautifierParams params = BlankParams();
  ForEachSetting(configuration, params,
                 []<typename To>(const auto& from, To& to) { to = static_cast<To>(from); });
  return params;
}

// The clearing has to come before the walk, or it would wipe the settings just written.
void ToConfiguration(const BeautifierParams& params, EngineConfiguration& configuration) {
  std::memset(&configuration, 0, sizeof(configuration));
  ForEachSetting(configuration, params,
                 []<typename To>(To& to, const auto& from) { to = static_cast<To>(from); });
}

}  // namespace mirel
