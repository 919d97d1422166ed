// What each type of skin toning does to Y, U and V.
#pragma once

#include <cstdint>

#include "base/status.h"
#include "effects/skin/skin_likelihood.h"
#include "image/tone.h"
#include "state/beautifier.h"

namespace mirel {

// Values of skinToningType.
enum ToningType {
  kWhitenToning = 1,     // Much brighter and paler.
  kLightenToning = 2,    // A little brighter, and paler.
  kWarmToning = 3,       // A little darker, and more saturated.
  kTanToning = 4,        // Much darker, and the more saturated the paler the face is.
  kFoundationToning = 5  // Chroma moves toward the foundation colour.
};

// For the settings' type, level and foundation colour, suited to the colour of one face.
YuvLuts BuildToningLuts(const FeatureSettings& settings, const FaceColourModel& face);

// Moves every value toward `target` by a Q12 gain, but by no more than `strength` allows: not at
// all at 0, and by up to 42 from 3200 on.
ToneLut BuildToneShiftLut(int gain, uint8_t target, int strength);

}  // namespace mirel
