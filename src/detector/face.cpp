#include "detector/face.h"

#include <cstring>

namespace mirel::detector {

void LinkBefore(ListLink& position, ListLink& link) {
  link.next = &position;
  link.previous = position.previous;
  position.previous->next = &link;
  position.previous = &link;
}

void Unlink(ListLink& link) {
  link.previous->next = link.next;
  link.next->previous = link.previous;
  link.next = link.previous = &link;
}

void LinkAtTail(ListLink& head, FaceRecord& face) { LinkBefore(head, face.link); }

FaceRecord* AllocateFace(Heap& heap) {
  auto* face = static_cast<FaceRecord*>(HeapAlloc(heap, sizeof(FaceRecord)));
  if (face == nullptr) return nullptr;
  std::memset(static_cast<void*>(face), 0, sizeof(FaceRecord));
  MakeEmpty(face->link);
  const auto allocate = [&heap]<typename T>(T*& buffer, int count) {
    buffer = static_cast<T*>(HeapAlloc(heap, count * sizeof(T)));
    if (buffer != nullptr) std::memset(static_cast<void*>(buffer), 0, count * sizeof(T));
    return buffer != nullptr;
  };
  if (allocate(face->boxHistory, kBoxHistoryLength) &&
      allocate(face->angleHistory, kAngleHistoryLength) &&
      allocate(face->eyeHistory[0].boxes, kEyeBoxHistoryLength) &&
      allocate(face->eyeHistory[1].boxes, kEyeBoxHistoryLength)) {
    return face;
  }
  FreeFace(heap, face);
  return nullptr;
}

void FreeFace(Heap& heap, FaceRecord* face) {
  HeapFree(heap, face->boxHistory);
  HeapFree(heap, face->angleHistory);
  HeapFree(heap, face->eyeHistory[0].boxes);
  HeapFree(heap, face->eyeHistory[1].boxes);
  HeapFree(heap, face->profiles[0].data);
  HeapFree(heap, face->profiles[1].data);
  HeapFree(heap, face);
}

void RemoveFace(Heap& heap, FaceRecord* face) {
  Unlink(face->link);
  FreeFace(heap, face);
}

}  // namespace mirel::detector
