// Division by a fixed divisor as a multiplication.
#include "image/divider.h"
#include "support/random.h"
#include "tests/testing.h"

namespace mirel {
namespace {

TEST(Divider, GivesTheQuotientOfEveryNumeratorThatItTakes) {
  constexpr int32_t kLargest = 0x7fffffff;
  support::Random random(23, 0);
  for (const int32_t divisor : {1, 2, 3, 7, 40, 60, 80, 255, 4095, 4097, 65535, 1 << 30,
                                (1 << 30) + 1, kLargest - 1, kLargest}) {
    const Divider divide(divisor);
    // Round every multiple, where a quotient that is one out would show, and anywhere else.
    for (int64_t multiple = 0; multiple <= kLargest; multiple += int64_t{divisor} * 997 + 1) {
      const int64_t quotient = multiple / divisor;
      for (const int64_t numerator : {quotient * divisor - 1, quotient * divisor, multiple}) {
        if (numerator < 0 || numerator > kLargest) continue;
        ASSERT_EQ(divide(static_cast<int32_t>(numerator)), numerator / divisor)
            << numerator << " / " << divisor;
      }
    }
    for (const int32_t numerator : {0, divisor - 1, kLargest - 1, kLargest}) {
      EXPECT_EQ(divide(numerator), numerator / divisor) << numerator << " / " << divisor;
    }
    for (int n = 0; n < 10000; ++n) {
      const auto numerator = static_cast<int32_t>(random.Below(uint64_t{kLargest} + 1));
      ASSERT_EQ(divide(numerator), numerator / divisor) << numerator << " / " << divisor;
    }
  }
}

}  // namespace
}  // namespace mirel
