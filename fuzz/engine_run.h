// The engine's calls in any order over one picture, as the image and photo targets drive them,
// and the seeds of such a run.
#pragma once

#include "fuzz/fuzz_heap.h"
#include "fuzz/fuzz_input.h"
#include "mirel/engine.h"

namespace mirel::fuzz {

// Where the faces come from: detection or the input, as the input says, or detection alone.
enum class FaceSource { kEither, kDetection };

// Creates an engine on the heap, takes faces and runs up to eight steps that the input chooses:
// analysis, point edits, processing, recommendation, preprocessing, grades, a state round trip and
// a change of orientation. The picture must outlive the call.
void RunEngine(FuzzInput& input, FuzzHeap& heap, EngineImage* image, FaceSource source);

// What RunEngine reads after the faces for one of each step, with middle levels.
void PutEngineSteps(SeedWriter& seed, int width, int height);

// Every level 128, every type 1 and a red lipstick.
EngineConfiguration MiddleLevels();

}  // namespace mirel::fuzz
