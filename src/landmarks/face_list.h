// The faces of a detector, in lists that own them.
#pragma once

#include <cstdint>

#include "base/heap.h"
#include "landmarks/face.h"

namespace mirel::landmarks {

struct LandmarkNode {
  Face face;
  uint32_t age = 0;  // Frames since the face was last added.

  // The result, in whole pixels and degrees.
  Shape points = {};
  int32_t roll = 0;
  int32_t poseA = 0;
  int32_t poseB = 0;

  LandmarkNode* next = nullptr;
};

class FaceList {
 public:
  explicit FaceList(Heap& heap) : heap_(heap) {}
  FaceList(const FaceList&) = delete;
  FaceList& operator=(const FaceList&) = delete;
  ~FaceList() {
    RemoveIf([](const LandmarkNode&) { return true; });
  }

  uint32_t count() const { return count_; }
  LandmarkNode* head() const { return head_; }

  // Null when there is no such node.
  LandmarkNode* At(int32_t index) const {
    LandmarkNode* node = index < 0 ? nullptr : head_;
    for (; node != nullptr && index > 0; --index) node = node->next;
    return node;
  }

  LandmarkNode& Append(HeapPtr<LandmarkNode> owner) {
    LandmarkNode* node = owner.release();
    *end_ = node;
    end_ = &node->next;
    ++count_;
    return *node;
  }

  // Moves all nodes of `other` in front of this list's.
  void Prepend(FaceList& other) {
    if (other.head_ == nullptr) return;
    *other.end_ = head_;
    if (head_ == nullptr) end_ = other.end_;
    head_ = std::exchange(other.head_, nullptr);
    count_ += std::exchange(other.count_, 0);
    other.end_ = &other.head_;
  }

  // Takes out the first node that matches, if any.
  template <typename Predicate>
  HeapPtr<LandmarkNode> TakeFirst(Predicate matches) {
    for (LandmarkNode** link = &head_; *link != nullptr; link = &(*link)->next) {
      if (matches(**link)) return Unlink(link);
    }
    return nullptr;
  }

  template <typename Predicate>
  void RemoveIf(Predicate matches) {
    for (LandmarkNode** link = &head_; *link != nullptr;) {
      if (matches(**link)) {
        Unlink(link);
      } else {
        link = &(*link)->next;
      }
    }
  }

 private:
  HeapPtr<LandmarkNode> Unlink(LandmarkNode** link) {
    LandmarkNode* node = *link;
    *link = std::exchange(node->next, nullptr);
    if (*link == nullptr) end_ = link;
    --count_;
    return {node, HeapDeleter{&heap_}};
  }

  Heap& heap_;
  LandmarkNode* head_ = nullptr;
  LandmarkNode** end_ = &head_;  // The null link that ends the list.
  uint32_t count_ = 0;
};

}  // namespace mirel::landmarks
