// The integer arithmetic of the 1990 game, without undefined behaviour: 16-
// and 32-bit wraps, the 16.16 product and quotient of its flight code, a plain
// quotient that cannot trap, and the unsigned 32-bit integer square root.
#pragma once

#include <cstdint>

// The low 16 or 32 bits of v, as the 8086 leaves them in a register.
constexpr int16_t fixed_wrap16(int64_t v) { return int16_t(uint16_t(uint64_t(v))); }
constexpr int32_t fixed_wrap32(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }
constexpr bool fixed_fits16(int64_t v) { return v >= -32768 && v <= 32767; }

// v << n in 32 bits (n 0..31), bits shifted out lost, as an int32.
constexpr int32_t fixed_shl32(int64_t v, int n) { return int32_t(uint32_t(uint64_t(v)) << (n & 31)); }

// The 16.16 product: (|a| x |b|) >> 16 on magnitudes (64-bit intermediate),
// the sign applied afterwards, kept to 32 bits.
constexpr int32_t fixed_mul(int32_t a, int32_t b) {
  const bool neg = (a < 0) != (b < 0);
  const uint64_t ma = a < 0 ? uint64_t(-int64_t(a)) : uint64_t(a);
  const uint64_t mb = b < 0 ? uint64_t(-int64_t(b)) : uint64_t(b);
  const uint32_t m = uint32_t((ma * mb) >> 16);
  return neg ? int32_t(0u - m) : int32_t(m);
}

// The most a 16.16 quotient can hold; a quotient beyond it saturates.
constexpr int32_t FIXED_DIV_MAX = 0x7FFFFFFF;

// The 16.16 quotient a / b: (|a| << 16) / |b| with the sign applied
// afterwards, dividend and divisor halved together until the divisor fits 16
// bits; +-FIXED_DIV_MAX when the magnitude does not fit 31 bits; 0 when b is 0.
constexpr int32_t fixed_div(int32_t a, int32_t b) {
  if (b == 0) return 0;
  const bool neg = (a < 0) != (b < 0);
  uint64_t ma = a < 0 ? uint64_t(-int64_t(a)) : uint64_t(a);
  uint64_t mb = b < 0 ? uint64_t(-int64_t(b)) : uint64_t(b);
  while (mb > 0xFFFF) {
    ma >>= 1;
    mb >>= 1;
  }
  uint64_t q = (ma << 16) / mb;
  if (q > uint64_t(FIXED_DIV_MAX)) q = uint64_t(FIXED_DIV_MAX);
  return neg ? -int32_t(q) : int32_t(q);
}

// The plain truncating quotient a / b: 0 when b is 0, INT32_MAX for the one
// quotient that does not fit (-2^31 / -1).
constexpr int32_t fixed_idiv(int32_t a, int32_t b) {
  if (b == 0) return 0;
  if (a == INT32_MIN && b == -1) return INT32_MAX;
  return a / b;
}

// floor(sqrt(v)) for every unsigned 32-bit v, bit by bit.
constexpr uint32_t fixed_isqrt(uint32_t v) {
  uint32_t r = 0;
  for (uint32_t bit = 1u << 15; bit != 0; bit >>= 1) {
    const uint32_t t = r | bit;
    if (uint64_t(t) * t <= v) r = t;
  }
  return r;
}
