/*
 * Keeps a face's entry, and the score histories in it, from call to call by reordering pointers
 * while the entries stay put. Assign first has FreeUnclaimedEntries match the new faces to entries
 * by id, then by place, and free the rest; it then swaps the entry of face i to position i. Free
 * entries have id 0, so FindId(0) is how a new face gets one.
 */
#include "classifier/result_table.h"

#include <algorithm>

#include "base/geometry.h"

namespace mirel::classifier {
namespace {

// Whether the common area, as a share of the wider one's square and weighted by the ratio of the
// widths, is above 80%.
bool IsSamePlace(const Rect& a, const Rect& b) {
  constexpr int kLeastPercent = 80;
  // The cap keeps common * 100 within 64 bits.
  const int64_t common = std::min(Area(Intersect(a, b)), INT64_MAX / 100);
  // This also covers two widths of 0, by which the next lines would divide.
  if (common == 0) return false;
  const int64_t wider = std::max(a.width, b.width);
  // A 90-pixel square inside a 100-pixel one gives 81, then 90 * 81 / 100 = 72, and fails; two
  // 100-pixel squares 10 apart sideways give 90 and pass.
  const int64_t percent = common * 100 / Square(wider);
  return std::min(a.width, b.width) * percent / wider > kLeastPercent;
}

}  // namespace

Status ResultTable::Allocate(Heap& heap, uint32_t capacity) {
  if (capacity == 0) return Status::kOk;
  auto entries = HeapArray<ClassifierResult>::Zeroed(heap, capacity);
  if (!entries) return Status::kOutOfMemory;
  auto order = HeapArray<ClassifierResult*>::Allocate(heap, capacity);
  auto matchFlags = HeapArray<bool>::Allocate(heap, 2 * capacity);
  if (!order || !matchFlags) return Status::kOutOfMemory;

  for (int i = 0; i < order.size(); ++i) order[i] = &entries[i];
  entries_ = std::move(entries);
  order_ = std::move(order);
  matchFlags_ = std::move(matchFlags);
  return Status::kOk;
}

void ResultTable::Clear() {
  std::ranges::fill(entries_, ClassifierResult{});
  count_ = 0;
}

Status ResultTable::Assign(std::span<const ClassifierFace> faces) {
  FreeUnclaimedEntries(faces);
  count_ = static_cast<uint32_t>(faces.size());
  for (uint32_t i = 0; i < count_; ++i) {
    ClassifierResult** found = FindId(faces[i].id);
    if (found == order_.end()) found = FindId(0);
    if (found == order_.end()) return Status::kFailed;
    // Swapping keeps order_ a permutation, so no entry is lost or shared.
    std::swap(order_[i], *found);
    order_[i]->id = faces[i].id;
    order_[i]->rect = faces[i].rect;
  }
  for (ClassifierResult* spare : order_.span().subspan(count_)) *spare = {};
  return Status::kOk;
}

void ResultTable::FreeUnclaimedEntries(std::span<const ClassifierFace> faces) {
  std::ranges::fill(matchFlags_, false);
  const std::span<bool> entryClaimed = matchFlags_.span().first(capacity());
  const std::span<bool> faceMatched = matchFlags_.span().last(capacity());

  for (int i = 0; i < order_.size(); ++i) {
    const auto face = std::ranges::find(faces, order_[i]->id, &ClassifierFace::id);
    if (face != faces.end()) entryClaimed[i] = faceMatched[face - faces.begin()] = true;
  }
  for (size_t i = 0; i < faces.size(); ++i) {
    if (faceMatched[i]) continue;
    const auto entry = std::ranges::find_if(order_, [&](const ClassifierResult* earlier) {
      return IsSamePlace(earlier->rect, faces[i].rect);
    });
    if (entry == order_.end()) continue;
    // With the face's id the entry keeps its histories, and Assign finds it through FindId.
    entryClaimed[entry - order_.begin()] = true;
    (*entry)->id = faces[i].id;
  }
  for (int i = 0; i < order_.size(); ++i) {
    if (!entryClaimed[i]) *order_[i] = {};
  }
}

ClassifierResult** ResultTable::FindId(uint32_t id) const {
  return std::ranges::find(order_, id, &ClassifierResult::id);
}

}  // namespace mirel::classifier
