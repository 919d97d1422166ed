// Traces the lips, and the line between them, across the redness (Cr) of an upright mouth patch.
#pragma once

#include <cstdint>
#include <span>

#include "base/status.h"
#include "image/plane.h"

namespace mirel {

// Three rows of the patch that may be the mouth, and how well they turned out.
struct MouthCandidate {
  int gapRow;
  int upperLipRow;
  int lowerLipRow;
  int score = kOneQ10;  // The redness of the gap over that of the lips, in Q10: less is better.
  int firstColumn = 0;  // The columns over which the mouth is clearly marked.
  int lastColumn = 0;
};

// A row for each column of the patch.
struct MouthLines {
  HeapArray<int32_t> upper;
  HeapArray<int32_t> gap;
  HeapArray<int32_t> lower;
};

// Both follow the brightest neighbour from `start` to column 0 and to `endColumn`, beyond which
// the path is level. A, for the upper lip, moves down on a tie; B, for the lower lip, moves up.
void TracePathA(ConstGrayView image, Point start, int endColumn, std::span<int32_t> path);
void TracePathB(ConstGrayView image, Point start, int endColumn, std::span<int32_t> path);

// Scores the candidates, of which there is at least one, and gives the first best with its lines.
Status ChooseMouthLines(Heap& heap, ConstGrayView redness, std::span<MouthCandidate> candidates,
                        MouthCandidate& best, MouthLines& lines);

}  // namespace mirel
