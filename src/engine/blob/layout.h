// The state blob, a stored format. It is made of little-endian 32-bit words:
//
//   header      size of the blob, the engine's and the beautifier's flags, the reference size
//   face part   its size, the face count, the faces, then for each face that has both point
//               arrays the internal and the application's one
//   cache part  its size, the record count, the records, then for each record whose mouth was
//               found its three paths
//   digest      16 bytes, over everything before them
//
// The Transfer functions list each record's words once, for writing and for reading. An archive
// takes Words(fields...), where a field is a number, a bool, a Point, a Size or a Rect, and
// Presence(pointer), the word that says whether an array exists.
#pragma once

#include <cstdint>

#include "engine/blob/digest.h"
#include "mirel/engine.h"
#include "state/face_record.h"

namespace mirel {

inline constexpr int kWordBytes = 4;
inline constexpr int kFaceBytes = 17 * kWordBytes;
inline constexpr int kRecordBytes = 97 * kWordBytes;

struct BlobHeader {
  uint32_t size = 0;
  uint32_t engineFlags = 0;
  uint32_t beautifierFlags = 0;
  uint32_t referenceSize = 0;
};

// Takes compound fields apart for an archive that has Word(number or bool).
template <typename Archive>
class WordArchive {
 public:
  template <typename... Fields>
  void Words(Fields&... fields) {
    (Field(fields), ...);
  }

 private:
  template <typename T>
  void Field(T& field) {
    if constexpr (requires { field.x; }) Words(field.x, field.y);
    if constexpr (requires { field.width; }) Words(field.width, field.height);
    if constexpr (std::is_integral_v<T>) static_cast<Archive*>(this)->Word(field);
  }
};

void TransferHeader(auto& archive, auto& header) {
  archive.Words(header.size, header.engineFlags, header.beautifierFlags, header.referenceSize);
}

// Returns whether the face has both point arrays.
bool TransferFace(auto& archive, auto& face) {
  archive.Words(face.id, face.rect, face.angle, face.view, face.leftEye, face.rightEye, face.mouth);
  const bool hasPoints = archive.Presence(face.points);
  archive.Words(face.pointCount, face.faceFeatures);
  return archive.Presence(face.internalPoints) && hasPoints;
}

void TransferIrises(auto& archive, auto& first, auto& second) {
  int spare = 0;
  archive.Words(spare);
  for (auto* iris : {&first, &second}) {
    archive.Words(iris->eyeRegion, iris->irisLocated, iris->eyeSpare, iris->irisCenter,
                  iris->irisRadius, iris->irisTopEdge, iris->irisBottomEdge);
  }
}

// In the order in which they are stored.
auto MouthPathsOf(auto& record) {
  return std::array{&record.mouthUpperPath, &record.mouthLowerPath, &record.mouthGapPath};
}

void TransferRecord(auto& archive, auto& record) {
  archive.Words(record.faceId);
  for (const auto* path : MouthPathsOf(record)) archive.Presence(path->data());
  archive.Words(record.mouthFirstColumn, record.mouthLastColumn, record.mouthPatchWidth,
                record.mouthFaceWidth, record.mouthFound);

  TransferIrises(archive, record.firstIris, record.secondIris);
  archive.Words(record.irisFaceWidth, record.irisFound);
  TransferIrises(archive, record.firstCatchlightIris, record.secondCatchlightIris);
  archive.Words(record.catchlightFaceWidth, record.catchlightAnalysed, record.catchlightAccepted,
                record.firstSpot, record.secondSpot);

  archive.Words(record.jawLeftOffset, record.jawRightOffset, record.slimFaceSize,
                record.slimCenter);
  for (auto& corner : record.slimCorners) archive.Words(corner);
  archive.Words(record.slimmingValid, record.slimmingComputed);

  archive.Words(record.blushDone, record.blushFaceWidth, record.firstCheek, record.secondCheek);
  archive.Words(record.mascaraDone, record.mascaraFaceWidth, record.eyeshadowDone,
                record.eyeshadowFaceWidth, record.lipstickDone, record.lipstickFaceWidth);
  archive.Words(record.faceMask);
}

}  // namespace mirel
