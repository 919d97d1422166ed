#include "detector/face.h"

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
  FaceRecord* face = New<FaceRecord>(heap).release();
  if (face != nullptr) MakeEmpty(face->link);
  return face;
}

void FreeFace(Heap& heap, FaceRecord* face) { Delete(heap, face); }

void RemoveFace(Heap& heap, FaceRecord* face) {
  Unlink(face->link);
  FreeFace(heap, face);
}

}  // namespace mirel::detector
