// The eye that make-up is drawn on.
//
// A template is a distorted picture: its eye is flatter than a real one, and each triangle of the
// mesh is sheared in its own way. So the artwork is drawn on an average eye and taken back through
// the library's own mesh, and a lash that is a smooth curve here is one again on a face.
//
// The outer corner is (0, 0) and the inner one (1, 0); y grows downward. The upper lid rises to
// -0.22, the lower one sinks to 0.12, and the brow begins near -0.55.
#pragma once

#include "effects/eyes/eye_mesh.h"
#include "tools/templates/brushes.h"

namespace mirel::templates {

// The point `away` from the eye, at a share of the lid's length from the outer corner.
Vec2 AboveUpperLid(double share, double away = 0);
Vec2 BelowLowerLid(double share, double away = 0);

// What a drawing on the model eye looks like in the pixels of a template for the first eye's mesh.
// It is empty between the lids, and sets in over `feather` beyond them.
Drawing OnTemplate(Drawing onEye, double feather, const EyeMesh& mesh, Size size);

}  // namespace mirel::templates
