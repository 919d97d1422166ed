/*
 * Keeps face records in a circular list, and frees or rescales them. A link outside any list
 * points at itself, the state that AllocateFace and Unlink both leave.
 */
#include "detector/face.h"

#include "base/fixed_point.h"

namespace mirel::detector {

void LinkBefore(ListLink& position, ListLink& link) {
  // The old neighbour is reached through position.previous, so that field is overwritten last.
  link.next = &position;
  link.previous = position.previous;
  position.previous->next = &link;
  position.previous = &link;
}

void Unlink(ListLink& link) {
  link.previous->next = link.next;
  link.next->previous = link.previous;
  // Pointing at itself makes a second Unlink harmless.
  link.next = link.previous = &link;
}

void LinkAtTail(ListLink& head, FaceRecord& face) { LinkBefore(head, face.link); }

FaceRecord* AllocateFace(Heap& heap) {
  FaceRecord* face = New<FaceRecord>(heap).release();
  if (face != nullptr) MakeEmpty(face->link);
  return face;
}

void FreeFace(Heap& heap, FaceRecord* face) { Delete(heap, face); }

void RemoveFace(Heap& heap, FaceRecord* face) {
  Unlink(face->link);
  FreeFace(heap, face);
}

void RescaleFaces(ListLink& faces, int32_t fromWidth, int32_t fromHeight, int32_t width,
                  int32_t height) {
  const auto oldWidth = uint32_t(fromWidth);
  const auto oldHeight = uint32_t(fromHeight);
  // Factors in Q10, so the old size must not be 0: from 320 to 640 wide sx is 2048, and x = 10
  // becomes 20480 >> 10 = 20.
  const uint32_t sx = (uint32_t(width) << 10) / oldWidth;
  const uint32_t sy = (uint32_t(height) << 10) / oldHeight;
  const auto scale = [sx, sy](Rect& box) {
    box.x = int32_t(RoundShiftUp<10>(int64_t{box.x} * sx));
    box.y = int32_t(RoundShiftUp<10>(int64_t{box.y} * sy));
    box.width = int32_t(RoundShiftUp<10>(uint32_t(box.width) * sx));
    box.height = int32_t(RoundShiftUp<10>(uint32_t(box.height) * sy));
  };
  ForEachFace(faces, [&](FaceRecord& face) {
    for (Rect* box : {&face.face.eyes[0], &face.face.eyes[1], &face.face.mouth,
                      &face.track.outputBox, &face.workingBox, &face.track.previousWorkingBox,
                      &face.track.trackingBox, &face.track.predictedBox}) {
      scale(*box);
    }
    // Scaled by the exact sizes in 64 bits: from 320 x 240 to 640 x 480 an area of 400 becomes
    // 1600.
    face.referenceArea = int32_t(uint64_t(uint32_t(face.referenceArea)) * uint32_t(width) *
                                 uint32_t(height) / (uint64_t{oldWidth} * oldHeight));
    // A count of 0 is enough to drop the old boxes, which are in the old scale.
    face.track.boxHistoryCount = 0;
    face.track.eyeHistory[0].count = face.track.eyeHistory[1].count = 0;
  });
}

}  // namespace mirel::detector
