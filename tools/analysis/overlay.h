// Draws what face analysis has measured.
#pragma once

#include "support/portrait.h"

namespace mirel::tools {

// A row of three views of one face: the slimming box with its limits and the cheeks; the eyes with
// their irises, the lids' cuts and the spots; the mouth with its lines and the lip-curve points.
support::Picture DrawAnalysis(const support::Portrait& portrait, const EngineFace& face);

}  // namespace mirel::tools
