/*
 * Turns fuzz bytes into face and configuration records, and writes such records back as seeds.
 * Each kind of record has one Transfer function that names its fields in order, and both the Take
 * and the Put function pass it on, so reading and writing stay in step. Reordering, adding or
 * dropping a field there changes the meaning of inputs already stored.
 */
#include "fuzz/image_input.h"

#include "fuzz/archive.h"

namespace mirel::fuzz {
namespace {

constexpr int kLevelLimit = 255;
constexpr int kTypeLow = -1;
constexpr int kTypeHigh = 8;

// One list of the fields, for reading and for writing seeds.
template <typename Archive>
void TransferFace(Archive& archive, EngineFace& face, int width, int height) {
  archive.Value(-1, kMaxFuzzedFaces + 2, face.id);
  // For a width of 96 this is -48..144. The sizes of the box use the same range as its corner, so
  // they may be zero or negative.
  archive.Value(-width / 2, width + width / 2, face.rect.x);
  archive.Value(-height / 2, height + height / 2, face.rect.y);
  archive.Value(-width / 2, width + width / 2, face.rect.width);
  archive.Value(-height / 2, height + height / 2, face.rect.height);
  archive.Value(-200, 400, face.angle);
  archive.Value(-100, 100, face.view);
  for (Point* point : {&face.leftEye, &face.rightEye, &face.mouth}) {
    archive.Value(-width / 2, width + width / 2, point->x);
    archive.Value(-height / 2, height + height / 2, point->y);
  }
}

template <typename Archive>
void TransferConfiguration(Archive& archive, EngineConfiguration& c) {
  // A fold over the comma operator runs left to right, so the order of the arguments is the order
  // of the bytes.
  const auto levels = [&](auto&... fields) { (archive.Value(0, kLevelLimit, fields), ...); };
  const auto types = [&](auto&... fields) { (archive.Value(kTypeLow, kTypeHigh, fields), ...); };
  const auto colours = [&](auto&... colours) { (archive.Colour(colours), ...); };
  levels(c.skinSmoothingLevel, c.eyesEnhancementLevel, c.teethWhiteningLevel, c.skinToningLevel,
         c.eyesEnlargementLevel, c.deflashLevel, c.faceSlimmingLevel, c.catchlightLevel,
         c.blushLevel, c.mascaraLevel, c.eyeshadowLevel, c.lipstickLevel, c.eyelinerLevel,
         c.liplinerLevel, c.lipsharpeningLevel, c.eyeCirclesLevel, c.blemishLevel);
  types(c.skinSmoothingMode, c.skinSmoothingType, c.skinToningMode, c.skinToningType,
        c.catchlightType, c.mascaraTopType, c.mascaraBottomType, c.eyeshadowType, c.eyelinerType,
        c.lipsharpeningType);
  colours(c.foundationColor, c.blushColor, c.eyeShadowColor1, c.eyeShadowColor2, c.eyeShadowColor3,
          c.lipstickColor, c.liplinerColor);
}

// A function template cannot be passed as an argument, but this generic lambda can, and it serves
// both directions.
constexpr auto kTransferConfiguration = [](auto& archive, EngineConfiguration& c) {
  TransferConfiguration(archive, c);
};

}  // namespace

// The id passed in replaces only a read id of 0. Other values stand, so two faces may share an id.
EngineFace TakeFace(FuzzInput& input, int32_t id, int width, int height) {
  EngineFace face = TakeRecord<EngineFace>(
      input, [&](auto& archive, EngineFace& f) { TransferFace(archive, f, width, height); });
  // Most faces keep the id that they were given, as they would from detection.
  if (face.id == 0) face.id = id;
  return face;
}

void PutFace(SeedWriter& seed, const EngineFace& face, int width, int height) {
  PutRecord(seed, face,
            [&](auto& archive, EngineFace& f) { TransferFace(archive, f, width, height); });
}

EngineConfiguration TakeConfiguration(FuzzInput& input) {
  return TakeRecord<EngineConfiguration>(input, kTransferConfiguration);
}

void PutConfiguration(SeedWriter& seed, const EngineConfiguration& configuration) {
  PutRecord(seed, configuration, kTransferConfiguration);
}

}  // namespace mirel::fuzz
