/*
 * Writes a RealCascade to a binary file and reads it back field by field. Put and Get copy raw
 * bytes, with vectors led by a 64-bit element count, so the load must follow the save's order
 * exactly. The magic number comes first, and a read that fails or a count above its limit ends the
 * load with nothing.
 */
#include "tools/detector/cascade_cache.h"

#include <cstdint>
#include <fstream>

namespace mirel::tools {
namespace {

// Host byte order: the file lives beside the trainer that wrote it.
template <typename T>
void Put(std::ofstream& out, const T& value) {
  out.write(reinterpret_cast<const char*>(&value), sizeof value);
}
// Partial ordering picks this overload for vectors; the general one would write the vector object
// itself, pointers and all.
template <typename T>
void Put(std::ofstream& out, const std::vector<T>& values) {
  Put(out, static_cast<uint64_t>(values.size()));
  out.write(reinterpret_cast<const char*>(values.data()),
            static_cast<std::streamsize>(values.size() * sizeof(T)));
}

template <typename T>
bool Get(std::ifstream& in, T& value) {
  return static_cast<bool>(in.read(reinterpret_cast<char*>(&value), sizeof value));
}
template <typename T>
bool Get(std::ifstream& in, std::vector<T>& values) {
  uint64_t size = 0;
  if (!Get(in, size) || size > (uint64_t{1} << 32)) return false;
  values.resize(size);
  return static_cast<bool>(in.read(reinterpret_cast<char*>(values.data()),
                                   static_cast<std::streamsize>(size * sizeof(T))));
}

// Rows go out one by one because Put on the outer vector would copy the inner vector objects, not
// their elements.
void PutRows(std::ofstream& out, const std::vector<std::vector<uint8_t>>& rows) {
  Put(out, static_cast<uint64_t>(rows.size()));
  for (const auto& row : rows) Put(out, row);
}
bool GetRows(std::ifstream& in, std::vector<std::vector<uint8_t>>& rows) {
  uint64_t size = 0;
  if (!Get(in, size) || size > 100000) return false;
  rows.resize(size);
  for (auto& row : rows)
    if (!Get(in, row)) return false;
  return true;
}

// Nothing else marks the layout, so a change to Feature or to the field order needs a new value
// here, or old files would load as nonsense.
constexpr uint32_t kMagic = 0x43534331;  // "CSC1"

}  // namespace

void SaveCascade(const RealCascade& cascade, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  Put(out, kMagic);
  Put(out, static_cast<uint64_t>(cascade.learners.size()));
  for (const WeakLearner& learner : cascade.learners) {
    Put(out, learner.feature);
    Put(out, learner.table);
    Put(out, learner.loss);
  }
  Put(out, cascade.thresholds);
  PutRows(out, cascade.positiveIndices);
  PutRows(out, cascade.heldOutIndices);
}

std::optional<RealCascade> LoadCascade(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  uint32_t magic = 0;
  uint64_t count = 0;
  if (!Get(in, magic) || magic != kMagic || !Get(in, count) || count > 100000) return std::nullopt;
  RealCascade cascade;
  cascade.learners.resize(count);
  for (WeakLearner& learner : cascade.learners)
    if (!Get(in, learner.feature) || !Get(in, learner.table) || !Get(in, learner.loss))
      return std::nullopt;
  if (!Get(in, cascade.thresholds) || !GetRows(in, cascade.positiveIndices) ||
      !GetRows(in, cascade.heldOutIndices))
    return std::nullopt;
  return cascade;
}

}  // namespace mirel::tools
