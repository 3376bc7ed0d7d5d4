/*
 * Tests the fixed-point helpers on values with 16 fraction bits. The cases cover wrapping to 16 or
 * 32 bits, products and quotients that truncate the magnitude before the sign is applied,
 * quotients that halve large operands and saturate, a plain division that cannot trap, and a floor
 * square root.
 */
#include "core/fixed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

TEST(Fixed, WrapsKeepTheLowBits) {
  EXPECT_EQ(fixed_wrap16(32768), -32768);
  EXPECT_EQ(fixed_wrap16(65535), -1);
  EXPECT_EQ(fixed_wrap16(-32769), 32767);
  // Only the low 16 bits, 0x6789, survive.
  EXPECT_EQ(fixed_wrap16(0x123456789LL), 0x6789);
  EXPECT_EQ(fixed_wrap32(0x80000000LL), INT32_MIN);
  EXPECT_EQ(fixed_wrap32(-0x80000001LL), INT32_MAX);
  EXPECT_EQ(fixed_wrap32(0x1FFFFFFFFLL), -1);
  EXPECT_TRUE(fixed_fits16(-32768));
  EXPECT_FALSE(fixed_fits16(32768));
  EXPECT_EQ(fixed_shl32(-1, 16), int32_t(0xFFFF0000u));
  EXPECT_EQ(fixed_shl32(0x12345, 16), 0x23450000);
  // Shifting INT32_MIN left by one drops its only set bit, leaving 0.
  EXPECT_EQ(fixed_shl32(INT32_MIN, 1), 0);
}

// (2^31 - 1)^2 >> 16 = 2^46 - 2^16, whose low 32 bits are 0xFFFF0000.
TEST(Fixed, ProductWorksOnMagnitudes) {
  struct Case {
    int32_t a, b, want;
  };
  const Case cases[] = {
      {0x10000, 0x10000, 0x10000},   // 1 x 1
      {0x18000, 0x20000, 0x30000},   // 1.5 x 2
      {-0x18000, 0x20000, -0x30000},
      {-1, 1, 0},                    // the magnitude truncates, then the sign: 0, not -1
      {-3, 0x8000, -1},              // -(3 x 0.5 = 1.5 -> 1)
      {INT32_MIN, INT32_MIN, 0},     // 2^62 >> 16 = 2^46, low 32 bits 0
      {INT32_MIN, 0x10000, INT32_MIN},
      {0x7FFFFFFF, 0x7FFFFFFF, int32_t(0xFFFF0000u)},  // kept to 32 bits
  };
  for (const Case& c : cases) EXPECT_EQ(fixed_mul(c.a, c.b), c.want) << c.a << " x " << c.b;
}

// 1 / 3 is (1 << 16) / 3 = 21845.33, kept as 21845.
TEST(Fixed, QuotientHalvesSaturatesAndGivesZeroForZero) {
  struct Case {
    int32_t a, b, want;
  };
  const Case cases[] = {
      {0x30000, 0x20000, 0x18000},  // 3 / 2 with a divisor that needs halving
      {-0x30000, 0x20000, -0x18000},
      {0x30000, -0x20000, -0x18000},
      {-7, 2, -0x38000},            // sign applied after the division
      {1, 3, 21845},
      {0x10000, 0, 0},
      {INT32_MIN, 0, 0},
      {INT32_MIN, -1, FIXED_DIV_MAX},       // 2^47 does not fit
      {0x7FFF0000, 1, FIXED_DIV_MAX},
      {-0x7FFF0000, 1, -FIXED_DIV_MAX},
      {0x7FFF, 1, 0x7FFF0000},               // the largest that fits
      {0x12345678, 0x12345678, 0x10000},     // both halved 13 times
      {0x00010003, 0x00020001, 0x8000},      // halving drops low bits of both (exact: 0x8002)
  };
  for (const Case& c : cases) EXPECT_EQ(fixed_div(c.a, c.b), c.want) << c.a << " / " << c.b;
}

// Truncates toward zero. A zero divisor gives 0, and INT32_MIN / -1, which would overflow, gives
// INT32_MAX.
TEST(Fixed, PlainQuotientCannotTrap) {
  EXPECT_EQ(fixed_idiv(7, 2), 3);
  EXPECT_EQ(fixed_idiv(-7, 2), -3);
  EXPECT_EQ(fixed_idiv(5, 0), 0);
  EXPECT_EQ(fixed_idiv(INT32_MIN, -1), INT32_MAX);
  EXPECT_EQ(fixed_idiv(INT32_MIN, 1), INT32_MIN);
}

TEST(Fixed, SquareRootIsTheFloorOverTheWholeRange) {
  const uint32_t fixed_points[] = {0, 1, 2, 3, 4, 65535, 65536, 0x7FFFFFFF, 0x80000000u,
                                   0xFFFE0001u, 0xFFFFFFFFu};
  // 0xFFFE0001 is 65535 squared, so it and 0xFFFFFFFF both give 65535.
  const uint32_t want[] = {0, 1, 1, 1, 2, 255, 256, 46340, 46340, 65535, 65535};
  for (size_t i = 0; i < std::size(fixed_points); i++) EXPECT_EQ(fixed_isqrt(fixed_points[i]), want[i]);
  // A fixed seed makes the 20000 random checks repeat identically on every run.
  std::mt19937 gen(7);
  for (int i = 0; i < 20000; i++) {
    const uint32_t v = uint32_t(gen());
    // Held in 64 bits, so (r + 1)^2 = 2^32 at r = 65535 does not wrap.
    const uint64_t r = fixed_isqrt(v);
    EXPECT_LE(r * r, v);
    EXPECT_GT((r + 1) * (r + 1), v);
  }
}
