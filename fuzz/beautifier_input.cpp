/*
 * Turns fuzz input into parameter records and faces, and such records back into seed bytes. Each
 * record has one Transfer function that names its fields in order; with an InputArchive it fills
 * them, with a SeedArchive it writes them. The order and the ranges of those calls are therefore
 * the seed format, and a change to them alters reading and writing together.
 */
#include "fuzz/beautifier_input.h"

#include <algorithm>

#include "fuzz/archive.h"

namespace mirel::fuzz {
namespace {

// OneOf takes a byte modulo 5 here: 6 gives index 1, size 92, while 4 picks no entry and reads a
// size from the range instead.
constexpr uint32_t kParamsSizes[] = {192, 92, 84, 80};
constexpr int kLevelLimit = 255;
constexpr int kTypeLimit = 8;

// A block's size: mostly its own, now and then 0 (absent) or another.
template <typename Archive, typename Block>
void TransferHead(Archive& archive, Block& block) {
  constexpr uint32_t own = sizeof(Block);
  // A byte modulo 3 decides: 0 gives the block's own size, 1 gives 0, and 2 reads a size of up to
  // twice its own. Both choices are uint32_t because OneOf deduces one type from the list and the
  // field.
  archive.OneOf(block.size, {own, uint32_t{0}}, 0, 2 * own);
  archive.Value(0, kLevelLimit, block.level);
}

template <typename Archive>
void TransferParams(Archive& archive, BeautifierParams& p) {
  // The size doesn't limit what follows: every field below is transferred even when the record
  // claims to be shorter.
  archive.OneOf(p.size, kParamsSizes, 0, sizeof(BeautifierParams) + 8);
  archive.Value(0, 3, p.flags);
  archive.Value(0, 4, p.smoothingVariant);
  // The comma fold runs left to right, so the blocks are transferred in the order of the
  // arguments.
  const auto heads = [&](auto&... blocks) { (TransferHead(archive, blocks), ...); };
  const auto types = [&](auto&... fields) { (archive.Value(0, kTypeLimit, fields), ...); };
  heads(p.skinSmoothing, p.skinToning, p.teethWhitening, p.eyesEnhancement, p.eyesEnlargement,
        p.deflash, p.faceSlimming, p.catchlight, p.blush, p.mascara, p.eyeshadow, p.lipstick,
        p.eyeliner, p.lipliner, p.lipSharpening, p.eyeCircles, p.blemish);
  types(p.skinSmoothing.type, p.skinSmoothing.mode, p.skinToning.type, p.skinToning.mode,
        p.catchlight.type, p.mascara.topType, p.mascara.bottomType, p.eyeshadow.type,
        p.lipstick.style, p.eyeliner.type, p.lipliner.style, p.lipSharpening.type);
  for (Rgb* colour :
       {&p.skinToning.foundation, &p.blush.color, &p.eyeshadow.colors[0], &p.eyeshadow.colors[1],
        &p.eyeshadow.colors[2], &p.lipstick.color, &p.lipliner.color}) {
    archive.Colour(*colour);
  }
}

// A function template can't be passed as an argument by itself; this generic lambda can, and it
// works with either archive.
constexpr auto kTransferParams = [](auto& archive, BeautifierParams& p) {
  TransferParams(archive, p);
};

template <typename Archive>
void TransferRect(Archive& archive, Rect& rect, int width, int height) {
  // An image 100 wide gives -50 to 150. The same range serves the rectangle's width below, which
  // can thus be negative.
  archive.Value(-width / 2, width + width / 2, rect.x);
  archive.Value(-height / 2, height + height / 2, rect.y);
  archive.Value(-width / 2, width + width / 2, rect.width);
  archive.Value(-height / 2, height + height / 2, rect.height);
}

// The points are read into `points`, or written from there.
template <typename Archive>
void TransferFace(Archive& archive, BeautifierFace& face, std::vector<Point>& points, int width,
                  int height) {
  archive.OneOf(face.size, {uint32_t{sizeof(BeautifierFace)}}, 0, 2 * sizeof(BeautifierFace));
  archive.Value(0, kMaxBeautifierFaces + 1, face.id);
  TransferRect(archive, face.rect, width, height);
  archive.Value(-200, 400, face.angle);
  TransferRect(archive, face.firstEyeBox, width, height);
  TransferRect(archive, face.secondEyeBox, width, height);
  archive.OneOf(face.pointCount, {68, 62, 0}, -1, FACE_POINT_COUNT);
  // Has to follow pointCount. A count of -1 stays in the record but leaves the array empty.
  points.resize(std::clamp<int>(face.pointCount, 0, FACE_POINT_COUNT));
  for (Point& point : points) {
    archive.Value(-width / 2, width + width / 2, point.x);
    archive.Value(-height / 2, height + height / 2, point.y);
  }
  archive.Value(0, 31, face.ageClass);
  archive.Value(0, 31, face.genderClass);
}

}  // namespace

BeautifierParams TakeBeautifierParams(FuzzInput& input) {
  return TakeRecord<BeautifierParams>(input, kTransferParams);
}

void PutBeautifierParams(SeedWriter& seed, const BeautifierParams& params) {
  PutRecord(seed, params, kTransferParams);
}

BeautifierFaceInput::BeautifierFaceInput(FuzzInput& input, int width, int height) {
  InputArchive archive = {input};
  TransferFace(archive, face_, points_, width, height);
  // Stays valid because points_ isn't resized after this and the object can't be copied.
  face_.points = points_.empty() ? nullptr : points_.data();
}

void PutBeautifierFace(SeedWriter& seed, const BeautifierFace& face, int width, int height) {
  SeedArchive archive = {seed};
  BeautifierFace copy = face;
  // Needs pointCount readable entries unless points is null or the count is not positive, which
  // give an empty range. For null points with a positive count, TransferFace adds
  // value-initialised ones, so that the seed holds as many as the count calls for.
  std::vector<Point> points(face.points,
                            face.points + std::max(face.points ? face.pointCount : 0, 0));
  TransferFace(archive, copy, points, width, height);
}

}  // namespace mirel::fuzz
