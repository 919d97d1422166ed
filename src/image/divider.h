// Division by a divisor that stays the same over many numerators, as a multiplication.
#pragma once

#include <bit>
#include <cstdint>

namespace mirel {

// floor(n / d) for 0 <= n < 2^31 and 0 < d < 2^31, exactly: with l = ceil(log2 d) and
// m = floor(2^(31 + l) / d) + 1, m d lies in (2^(31 + l), 2^(31 + l) + 2^l], so that
// floor(n m / 2^(31 + l)) = floor(n / d). m has at most 33 bits, and n m fits 64.
class Divider {
 public:
  explicit Divider(int32_t divisor)
      : shift_(31 + std::bit_width(static_cast<uint32_t>(divisor) - 1)),
        multiplier_((uint64_t{1} << shift_) / static_cast<uint32_t>(divisor) + 1) {}

  int32_t operator()(int32_t numerator) const {
    return static_cast<int32_t>(static_cast<uint64_t>(numerator) * multiplier_ >> shift_);
  }

 private:
  int shift_;
  uint64_t multiplier_;
};

}  // namespace mirel
