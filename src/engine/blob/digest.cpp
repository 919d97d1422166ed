/*
 * Digests a message in two steps that share one running state: the whole 64-byte blocks are read
 * in place, then the remainder is copied to a local buffer, padded and run through the same block
 * function. The round constants are worked out at compile time.
 */
#include "engine/blob/digest.h"

#include <algorithm>
#include <bit>

#include "base/trig.h"

namespace mirel {
namespace {

constexpr size_t kBlockBytes = 64;
constexpr size_t kLengthBytes = 8;

using State = std::array<uint32_t, 4>;

// floor(2^32 |sin(i + 1)|), in radians.
consteval std::array<uint32_t, 64> MakeRoundConstants() {
  std::array<uint32_t, 64> constants{};
  for (size_t i = 0; i < constants.size(); ++i) {
    // Dropping the whole half turns can change only the sign of the sine, which gives the absolute
    // value. For i = 3, 4 / pi = 1.273 leaves 0.273, or 49.2 degrees, whose sine is 0.757 = |sin
    // 4|.
    const double halfTurns = (i + 1) / std::numbers::pi;
    const double sine = TableSine(180 * (halfTurns - static_cast<int>(halfTurns)));
    constants[i] = static_cast<uint32_t>(sine * 0x1p32);
  }
  return constants;
}

constexpr auto kRoundConstants = MakeRoundConstants();
// Stops the build if a change to the sine table or the conversion shifts either end of the table.
static_assert(kRoundConstants.front() == 0xd76aa478 && kRoundConstants.back() == 0xeb86d391);

constexpr int kRotations[4][4] = {
    {7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

uint32_t LoadBigEndian(const uint8_t* bytes) {
  // The first byte is widened before its shift, as a promoted int would have it run into the sign
  // bit.
  return uint32_t{bytes[0]} << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
}

void StoreBigEndian(uint32_t word, uint8_t* bytes) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(word >> (24 - 8 * i));
}

// Takes in whole blocks.
void Md5BlockBigEndian(std::span<const uint8_t> blocks, State& state) {
  for (; !blocks.empty(); blocks = blocks.subspan(kBlockBytes)) {
    auto [a, b, c, d] = state;
    for (int i = 0; i < 64; ++i) {
      const int round = i / 16;
      const uint32_t mixed[] = {(b & c) | (~b & d), (d & b) | (~d & c), b ^ c ^ d, c ^ (b | ~d)};
      const int schedule[] = {i, 5 * i + 1, 3 * i + 5, 7 * i};
      const uint32_t word = LoadBigEndian(&blocks[4 * (schedule[round] % 16)]);
      // Summed before the words move along, because it needs the old a; b still has its old value
      // when the rotated sum is added.
      const uint32_t sum = a + mixed[round] + kRoundConstants[i] + word;
      a = d;
      d = c;
      c = b;
      b += std::rotl(sum, kRotations[round][i % 4]);
    }
    state = {state[0] + a, state[1] + b, state[2] + c, state[3] + d};
  }
}

}  // namespace

Digest ComputeDigest(std::span<const uint8_t> message) {
  State state = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  const size_t rest = message.size() % kBlockBytes;
  Md5BlockBigEndian(message.first(message.size() - rest), state);

  std::array<uint8_t, 2 * kBlockBytes> tail = {};
  std::ranges::copy(message.last(rest), tail.begin());
  tail[rest] = 0x80;
  // The marker byte and the length need 9 bytes, so a remainder of 55 just fits one block and 56
  // takes two.
  const size_t tailBytes = rest + kLengthBytes < kBlockBytes ? kBlockBytes : 2 * kBlockBytes;
  const uint64_t bits = uint64_t{8} * message.size();
  // The low word of the length comes first, though its bytes are big-endian: for 3 message bytes,
  // the 24 lands in byte 59 of the block.
  StoreBigEndian(static_cast<uint32_t>(bits), &tail[tailBytes - kLengthBytes]);
  StoreBigEndian(static_cast<uint32_t>(bits >> 32), &tail[tailBytes - kLengthBytes / 2]);
  Md5BlockBigEndian(std::span(tail).first(tailBytes), state);

  Digest digest;
  for (size_t i = 0; i < state.size(); ++i) StoreBigEndian(state[i], &digest[4 * i]);
  return digest;
}

}  // namespace mirel
