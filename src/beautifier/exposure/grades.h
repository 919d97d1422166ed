// How much an image needs exposure and white-balance correction, from 1 (much) to 5 (none).
#pragma once

#include <cstdint>

#include "beautifier/exposure/tone_curves.h"
#include "beautifier/exposure/white_balance.h"

namespace mirel {

// By how far the tone tables are from the identity (the face's counting three times) and how
// close the black and white levels are to 0 and 255.
uint8_t ExposureGrade(const ExposureCurves& curves);

// By the mean distance of the gains from unity at the grey levels 50..219.
uint8_t WhiteBalanceGrade(const ChannelGains& gains);

}  // namespace mirel
