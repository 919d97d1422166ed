/*
 * Checks an operation's faces, then fills the beautifier's OperationState for as long as the
 * Operation lives. Begin runs CheckIds and CheckRects before SetUp, so bad faces are refused while
 * the image is still untouched. On destruction the state is reset first, and the nv12_ member then
 * swaps the chroma bytes back.
 */
#include "beautifier/operation.h"

#include <algorithm>

#include "base/progress.h"
#include "image/face_geometry.h"

namespace mirel {
namespace {

// The smallest patch of skin that counts is 75 pixels of a 320 x 240 image.
constexpr int kBlobsPerImage = 320 * 240 / 75;

// Its own inverse. The width must be even, as each step touches row[x + 1].
void SwapPairs(GrayView plane) {
  for (int y = 0; y < plane.height; ++y) {
    uint8_t* row = plane.row(y);
    for (int x = 0; x < plane.width; x += 2) std::swap(row[x], row[x + 1]);
  }
}

}  // namespace

EngineImage Nv12Scope::Enter(const EngineImage& image) {
  EngineImage shown = image;
  if (image.format == FORMAT_NV21) {
    swapped_ = PlaneOf(image, 1);
    SwapPairs(swapped_);
    shown.format = FORMAT_NV12;
  }
  return shown;
}

// The second swap also puts chroma that was written as NV12 in the meantime into NV21 order.
Nv12Scope::~Nv12Scope() { SwapPairs(swapped_); }

Operation::Operation(Beautifier& beautifier, OperationFlags flag) : beautifier_(beautifier) {
  beautifier.operationFlags |= flag;
}

// The cast confines the reset to the OperationState part; the rest of the beautifier keeps its
// values.
Operation::~Operation() { static_cast<OperationState&>(beautifier_) = {}; }

Status Operation::CheckIds(std::span<const BeautifierFace> faces) {
  const auto countOf = [&](int id) { return std::ranges::count(faces, id, &BeautifierFace::id); };
  // Ids 0, 0, 0 pass as unnumbered and 0, 1, 2 as distinct, while 0, 0, 1 fail. An empty list
  // counts as all zero.
  beautifier_.faceIdsZero = countOf(0) == std::ssize(faces);
  const bool distinct =
      std::ranges::all_of(faces, [&](const BeautifierFace& face) { return countOf(face.id) == 1; });
  return beautifier_.faceIdsZero || distinct ? Status::kOk : Status::kBadArgument;
}

Status Operation::CheckRects(std::span<const BeautifierFace> faces, Size image) {
  const bool sound = std::ranges::all_of(faces, [&](const BeautifierFace& face) {
    return CheckRectInImage(face.rect, face.firstEyeBox, face.secondEyeBox, image);
  });
  return sound ? Status::kOk : Status::kBadArgument;
}

Status Operation::SetUp(const EngineImage& image, std::optional<Size> workSize) {
  if (!IsBeautifierFormat(image.format)) return Status::kNotSupported;

  OperationState& state = beautifier_;
  state.workSize = MadeEven(workSize.value_or(FitInto(kWorkSide, SizeOf(image))));
  state.smallSize = MadeEven(FitInto(kSmallSide, SizeOf(image)));
  // A side that fits to nothing would divide the ratios below by zero.
  if (IsEmpty(state.workSize) || IsEmpty(state.smallSize) ||
      !IsRectInside(Bounds(state.workSize), SizeOf(image))) {
    return Status::kBadArgument;
  }

  // Enter changes the caller's pixels, so it comes after the last check that can fail.
  state.image = SubImage(nv12_.Enter(image), AlignRectToChroma(Bounds(image), image.format));
  state.imageToWork = ScaleBetween(state.workSize, SizeOf(image));
  state.imageToSmall = ScaleBetween(state.smallSize, SizeOf(image));
  // A small image of 320 x 240 gives 76800 / 1024 = 75, one of 160 x 120 gives 18.
  state.minBlobArea = static_cast<int>(Area(state.smallSize) / kBlobsPerImage);
  state.progressCallback = NullProgressCallback;
  return Status::kOk;
}

Status Operation::Begin(const EngineImage& image, std::span<const BeautifierFace> faces) {
  MIREL_TRY(CheckIds(faces));
  MIREL_TRY(CheckRects(faces, SizeOf(image)));
  return SetUp(image);
}

}  // namespace mirel
