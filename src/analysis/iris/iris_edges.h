// Where the lids cut the iris.
#pragma once

#include <optional>

#include "analysis/iris/iris_circle.h"

namespace mirel {

struct IrisEdges {
  int top;
  int bottom;
};

// The strongest horizontal edges above and below the centre, which lies inside `eye`; the circle's
// own top or bottom where none stands out. Nothing when there is no room to look.
std::optional<IrisEdges> FindIrisEdges(ConstGrayView eye, const Circle& iris);

}  // namespace mirel
