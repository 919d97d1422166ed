// The effects on and round the eyes. Each changes the beautifier's image in place at the level of
// its feature, which is not 0, and gives the feature's status: kNotApplicable when there is no face
// to work on, kOutOfMemory when any memory was refused.
#pragma once

#include "base/status.h"
#include "state/beautifier.h"

namespace mirel {

// Three soft layers of colour on the lids of each face with plausible landmarks.
Status ApplyEyeshadow(const Beautifier& beautifier);

// Dark lines and lashes, in luma only, for the same faces. Both leave the points of their mesh in
// the faces' point arrays.
Status ApplyEyeliner(const Beautifier& beautifier);
Status ApplyMascara(const Beautifier& beautifier);

// A highlight, in luma only, on each pair of irises that analysis accepted for it. Faces without
// one still give kOk.
Status ApplyCatchlight(const Beautifier& beautifier);

// Magnifies a disc round each iris of the accepted pairs. Stops with kFailed at a face whose discs
// do not lie inside the image.
Status ApplyEyesEnlargement(const Beautifier& beautifier);

// Lifts the dark luma below the eye boxes of every face that the caller gave.
Status ApplyEyeCircles(const Beautifier& beautifier);

// Adds contrast, brightness and colour in and round one eye box, in work coordinates.
Status ApplyEyesEnhancement(const Beautifier& beautifier, const Rect& eyeBox);

// That for each eye of each face, up to the first error. Gives the last eye's status.
Status RunEyesEnhancementStage(const Beautifier& beautifier);

}  // namespace mirel
