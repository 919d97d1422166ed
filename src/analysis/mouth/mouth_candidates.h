// The rows of an upright mouth patch that may lie between two lips.
#pragma once

#include <cstdint>
#include <span>

#include "analysis/mouth/mouth_lines.h"

namespace mirel {

// `profile` has, for each row, the sum of Cr - 128 over `width` columns. A candidate is a valley
// between two clearly redder rows that are near enough to each other. Returns the part of
// `storage`, which is as long as the profile, that holds them.
std::span<MouthCandidate> FindMouthCandidates(std::span<const int32_t> profile, int width,
                                              std::span<MouthCandidate> storage);

}  // namespace mirel
