// Parameter records and faces as a hostile caller may hand them to the beautifier, and their
// seeds.
#pragma once

#include <vector>

#include "fuzz/fuzz_input.h"
#include "mirel/beautifier.h"

namespace mirel::fuzz {

inline constexpr int kMaxBeautifierFaces = 4;

// The operations of the beautifier target, as it numbers them.
enum BeautifierOperation : uint8_t {
  kBeautifierProcess,
  kBeautifierAnalyze,
  kBeautifierSetParameters,
  kBeautifierFaceResult,
  kBeautifierRecommend,
  kBeautifierPreprocess,
  kBeautifierGrades,
  kBeautifierOperations
};

// A record of one of the sizes that the header names, or now and then another; each block mostly
// of its own size, now and then absent or of another size; levels, types and colours of any value.
BeautifierParams TakeBeautifierParams(FuzzInput& input);
void PutBeautifierParams(SeedWriter& seed, const BeautifierParams& params);

// A face with its points, which live as long as this does. The rectangle, the eye boxes and the
// points lie mostly near the image and now and then anywhere; the point array has exactly
// pointCount entries, or none.
class BeautifierFaceInput {
 public:
  BeautifierFaceInput(FuzzInput& input, int width, int height);
  BeautifierFaceInput(const BeautifierFaceInput&) = delete;
  BeautifierFaceInput& operator=(const BeautifierFaceInput&) = delete;

  const BeautifierFace& face() const { return face_; }

 private:
  BeautifierFace face_ = {};
  std::vector<Point> points_;
};

// What BeautifierFaceInput reads to make this face.
void PutBeautifierFace(SeedWriter& seed, const BeautifierFace& face, int width, int height);

}  // namespace mirel::fuzz
