// Faces and configurations as a hostile caller may hand them to the engine, and their seeds.
#pragma once

#include "fuzz/fuzz_input.h"
#include "mirel/engine.h"

namespace mirel::fuzz {

inline constexpr int kMaxFuzzedFaces = 4;

// A box, roll, view, eyes and mouth, mostly near the image and now and then anywhere.
EngineFace TakeFace(FuzzInput& input, int32_t id, int width, int height);
void PutFace(SeedWriter& seed, const EngineFace& face, int width, int height);

// Levels mostly in 0..255 and types a little beyond their ranges; now and then any value.
EngineConfiguration TakeConfiguration(FuzzInput& input);
void PutConfiguration(SeedWriter& seed, const EngineConfiguration& configuration);

}  // namespace mirel::fuzz
