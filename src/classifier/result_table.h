// The results of an instance, and how each follows its face from one call to the next.
#pragma once

#include <span>

#include "base/heap.h"
#include "base/status.h"
#include "classifier/records.h"

namespace mirel::classifier {

class ResultTable {
 public:
  // Gives a table without capacity room for `capacity` free entries. It stays as it is on failure.
  Status Allocate(Heap& heap, uint32_t capacity);

  uint32_t capacity() const { return order_.size(); }
  uint32_t count() const { return count_; }
  ClassifierResult& operator[](uint32_t index) const { return *order_[index]; }

  // Both make the count 0. Hidden entries can still be claimed by their faces; cleared ones are
  // free.
  void Hide() { count_ = 0; }
  void Clear();

  // Makes entry i that of face i: the one with its id, else one that was in nearly the same place,
  // else a free one. All others are freed. There are at most capacity() faces.
  Status Assign(std::span<const ClassifierFace> faces);

 private:
  void FreeUnclaimedEntries(std::span<const ClassifierFace> faces);
  ClassifierResult** FindId(uint32_t id) const;

  HeapArray<ClassifierResult> entries_;
  HeapArray<ClassifierResult*> order_;  // A permutation of the entries.
  HeapArray<bool> matchFlags_;          // Scratch: one for each entry, then one for each face.
  uint32_t count_ = 0;
};

}  // namespace mirel::classifier
