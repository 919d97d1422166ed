#include "image/lzw.h"

#include <optional>

namespace mirel {
namespace {

class CodeReader {
 public:
  explicit CodeReader(std::span<const uint8_t> stream) : rest_(stream) {}

  std::optional<int> Read(int bits) {
    for (; pendingBits_ < bits; pendingBits_ += 8) {
      if (rest_.empty()) return std::nullopt;
      pending_ = pending_ << 8 | rest_.front();
      rest_ = rest_.subspan(1);
    }
    pendingBits_ -= bits;
    return (pending_ >> pendingBits_) & ((1u << bits) - 1);
  }

 private:
  std::span<const uint8_t> rest_;
  uint32_t pending_ = 0;
  int pendingBits_ = 0;
};

// Whatever a defined code stands for is in the output already, so the dictionary is just `starts`:
// where the output of each code since the last clear begins. Calls literal(position, byte) and
// repeat(position, from, count), and returns the output's length, or nothing for a bad stream.
template <typename Literal, typename Repeat>
std::optional<int> Expand(std::span<const uint8_t> stream, std::span<int32_t> starts,
                          Literal literal, Repeat repeat) {
  CodeReader reader(stream);
  int nextFree = kLzwFirstFreeCode;
  int length = 0;
  while (const std::optional<int> code = reader.Read(LzwCodeBits(nextFree))) {
    if (*code == kLzwEndCode) return length;
    if (*code == kLzwClearCode) {
      nextFree = kLzwFirstFreeCode;
      continue;
    }
    if (*code >= nextFree || nextFree == kLzwCodeCount) break;
    if (length > kMaxBlockBytes - kLzwCodeCount) break;

    starts[nextFree++ - kLzwFirstFreeCode] = length;
    if (*code < kLzwClearCode) {
      literal(length++, static_cast<uint8_t>(*code));
    } else {
      const int entry = *code - kLzwFirstFreeCode;
      const int count = starts[entry + 1] - starts[entry] + 1;
      repeat(length, starts[entry], count);
      length += count;
    }
  }
  return std::nullopt;
}

}  // namespace

Status DecodeLzw(Heap& heap, std::span<const uint8_t> stream, HeapArray<uint8_t>& decoded) {
  // Every code takes more than a byte.
  const auto starts =
      HeapArray<int32_t>::Allocate(heap, std::min<size_t>(stream.size(), kLzwCodeCount));
  if (!starts) return Status::kOutOfMemory;

  // A dry run checks the stream and measures the output.
  const auto ignore = [](auto...) {};
  const std::optional<int> length = Expand(stream, starts.span(), ignore, ignore);
  if (!length) return Status::kBadRecord;
  decoded = HeapArray<uint8_t>::Allocate(heap, *length);
  if (!decoded) return Status::kOutOfMemory;

  uint8_t* bytes = decoded.data();
  const auto literal = [bytes](int position, uint8_t byte) { bytes[position] = byte; };
  const auto repeat = [bytes](int position, int from, int count) {
    // The last byte of the code that was defined most recently is the first one written here.
    std::copy_n(bytes + from, count - 1, bytes + position);
    bytes[position + count - 1] = bytes[from + count - 1];
  };
  Expand(stream, starts.span(), literal, repeat);
  return Status::kOk;
}

}  // namespace mirel
