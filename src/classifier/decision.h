// From the model's scores to classes and confidences.
#pragma once

#include "classifier/records.h"

namespace mirel::classifier {

// Adds the scores to the face's history and decides its classes: from them alone, or with
// `keepHistory` from the trimmed means of the ten slots, of which those never written hold 0.
void RecordScores(const Scores& scores, bool keepHistory, ClassifierResult& result);

// For a face without a patch, which keeps the classes it had.
void RecordUnclassified(ClassifierResult& result);

}  // namespace mirel::classifier
