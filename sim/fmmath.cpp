/*
 * Integer math for the flight model and AI on fixed-point values, with 2880 angle units per turn
 * as the sine and turning code split it. It covers sine and arctangent read from tables in the
 * game image, square root, rotating and moving points, bearings, angle normalising and stepwise
 * turning. Most inputs are first wrapped to 16 bits, so results follow 16-bit arithmetic when
 * values overflow.
 */
#include "sim/fmmath.h"

#include "core/fixed.h"
#include "gameimage/exe.h"
#include "render/angle.h"
#include "render/mat.h"

namespace {

// The word at offset off of the sine table's segment, byte by byte (a byte
// past the image reads 0).
uint16_t fm_sin_word(uint16_t off) {
  const uint32_t at = FM_SIN_SEGMENT + off;
  return uint16_t(exe_byte(at) | (exe_byte(at + 1) << 8));
}

uint16_t atan_word(uint16_t index) { return exe_word(MATH_ATAN_TABLE_AT + 2 * uint32_t(index)); }

int32_t abs32(int32_t v) { return v < 0 ? -v : v; }

}  // namespace

int fm_sin(int a) {
  const int16_t s = fixed_wrap16(a);
  // The table is at offset 5 of its segment; the offset wraps at 64 KB, so
  // angles outside 0..2880 read whatever words lie there.
  if (s <= 719) return fixed_wrap16(fm_sin_word(uint16_t(5 + 2 * s)));
  // The second quarter mirrors the first, so s 1000 reads entry 440. The third and fourth quarters
  // are the negated first two.
  if (s <= 1439) return fixed_wrap16(fm_sin_word(uint16_t(5 + 2 * (1440 - s))));
  if (s <= 2159) return fixed_wrap16(-int32_t(fm_sin_word(uint16_t(5 + 2 * (s - 1440)))));
  return fixed_wrap16(-int32_t(fm_sin_word(uint16_t(5 + 2 * (2880 - s)))));
}

int math_atan2(int x, int y, int x0, int y0) {
  const int16_t xs = fixed_wrap16(x), ys = fixed_wrap16(y), x0s = fixed_wrap16(x0), y0s = fixed_wrap16(y0);
  // Bit 0 is set when x is below x0 and bit 1 when y is below y0. The switch maps the
  // first-quadrant angle into that quadrant.
  const int quadrant = (xs < x0s ? 1 : 0) | (ys < y0s ? 2 : 0);
  const int32_t w = abs32(int32_t(xs) - x0s);
  const int32_t v = abs32(int32_t(ys) - y0s);
  int32_t r;
  // The 1990 game compares the differences as signed 16-bit values.
  if (fixed_wrap16(v) < fixed_wrap16(w)) {
    // The index is the smaller difference over the larger, times 512. When v is the larger, the
    // angle is the complement from 720, a quarter turn. Equal points take the second branch with
    // index 0.
    const uint16_t index = xs == x0s ? 0 : uint16_t((uint32_t(v) << 9) / uint32_t(w));
    r = atan_word(index);
  } else {
    const uint16_t index = ys == y0s ? 0 : uint16_t((uint32_t(w) << 9) / uint32_t(v));
    r = 720 - int32_t(atan_word(index));
  }
  switch (quadrant) {
    case 0: return fixed_wrap16(r);
    case 1: return fixed_wrap16(1440 - r);
    case 2: return fixed_wrap16(2879 - r);  // not 2880: kept, the AI's bearings depend on it
    default: return fixed_wrap16(1440 + r);
  }
}

uint32_t math_isqrt(uint32_t v) {
  int i = 0;
  // Quartering v halves the root, and each step is undone by one more left shift. Example: 1000000
  // becomes 250000 with i 1, the root of 250000 x 4096 is 32000, and 32000 << 11 is 1000 with 16
  // fraction bits.
  while (v > 0x3FFFF) {
    v /= 4;
    i++;
  }
  // v x 4096 < 2^30, so the root has 15 bits.
  return fixed_isqrt(v * 4096) << (10 + i);
}

void math_rotate2d(int angle, int16_t* x, int16_t* z) {
  int32_t px = *x, pz = *z;
  angle_rotate_point(angle, 0, 0, &px, &pz);
  *x = fixed_wrap16(px);
  *z = fixed_wrap16(pz);
}

int math_angle_norm(int angle) {
  int r = fixed_wrap16(angle) % ANGLE_UNITS_PER_TURN;
  return r < 0 ? r + ANGLE_UNITS_PER_TURN : r;
}

int math_turn_toward(int max_step, int target, int current) {
  const int16_t m = fixed_wrap16(max_step), t = fixed_wrap16(target), c = fixed_wrap16(current);
  if (m >= 2880) return t;
  // A difference within m of a full turn is reachable across the wrap. Otherwise the step goes the
  // shorter way: current 100, target 2800 and step 50 give 50, turning down through 0.
  const int16_t far = fixed_wrap16(2880 - m);
  int16_t turned;
  if (c < t) {
    const int16_t d = fixed_wrap16(t - c);
    if (d <= m || d >= far) return t;
    turned = fixed_wrap16(d < 1440 ? c + m : c - m);
  } else if (c == t) {
    return c;
  } else {
    const int16_t d = fixed_wrap16(c - t);
    if (d < m || d >= far) return t;
    turned = fixed_wrap16(d >= 1440 ? c + m : c - m);
  }
  return math_angle_norm(turned);
}

void math_bearing(const WorldPoint* target, const WorldPoint* origin, int32_t* heading,
                  int32_t* elevation) {
  int32_t dx = fixed_wrap32(int64_t(target->x) - origin->x);
  int32_t dz = fixed_wrap32(int64_t(target->z) - origin->z);
  int32_t dy = fixed_wrap32(int64_t(target->y) - origin->y);
  auto outside = [](int32_t v) { return v < -65536 || v > 65535; };
  // All three differences are shrunk together by 256 until each fits 17 signed bits, which keeps
  // their direction. The further >> 2 below fits them to atan2's 16-bit inputs.
  while (outside(dx) || outside(dy) || outside(dz)) {
    dx >>= 8;
    dy >>= 8;
    dz >>= 8;
  }
  const int h = math_atan2(dx >> 2, dz >> 2, 0, 0);
  *heading = h >= 720 ? h - 720 : h + 2160;
  const int32_t e = fixed_wrap16(dz >> 2), f = fixed_wrap16(dx >> 2);
  const uint32_t flat = math_isqrt(uint32_t(e * e + f * f)) >> 16;
  *elevation = math_atan2(int(flat), dy >> 2, 0, 0);
}

void math_move_along(WorldPoint* p, int32_t distance, int pitch, int heading) {
  if (distance <= 0) return;
  int32_t len;
  int shift;
  // Distances up to 16384 move at full resolution. Longer ones move in 256ths and are scaled back
  // by the shift, losing their low 8 bits.
  if (distance <= 16384) {
    len = distance;
    shift = 16;
  } else {
    len = fixed_wrap16(distance >> 8);
    shift = 8;  // moved in 256ths, scaled back below
  }
  if (fixed_wrap16(pitch) != 0) {
    int32_t px = len, py = 0;
    angle_rotate_point(pitch, 0, 0, &px, &py);
    p->y = fixed_wrap32(int64_t(p->y) + (shift == 8 ? fixed_shl32(py, 8) : py));
    len = px;
  }
  int32_t hx = 0, hz = fixed_wrap16(len);
  angle_rotate_point(heading, 0, 0, &hx, &hz);
  p->x = fixed_wrap32(int64_t(p->x) + (fixed_shl32(hx, 16) >> shift));
  p->z = fixed_wrap32(int64_t(p->z) + (fixed_shl32(hz, 16) >> shift));
}

int32_t math_manhattan(const WorldPoint* a, const WorldPoint* b) {
  const int64_t dx = fixed_wrap32(int64_t(b->x) - a->x);
  const int64_t dz = fixed_wrap32(int64_t(b->z) - a->z);
  return fixed_wrap32((dx < 0 ? -dx : dx) + (dz < 0 ? -dz : dz));
}

void math_mat_apply(const Mat3* m, int32_t vec[3]) {
  // The low 16 bits of each component are dropped before multiplying, and each row sum is shifted
  // up 2. m is read row by row.
  const int32_t h[3] = {vec[0] >> 16, vec[1] >> 16, vec[2] >> 16};
  int32_t out[3];
  for (int r = 0; r < 3; r++) {
    const int64_t sum = int64_t(m->m[3 * r]) * h[0] + int64_t(m->m[3 * r + 1]) * h[1] +
                        int64_t(m->m[3 * r + 2]) * h[2];
    out[r] = fixed_shl32(fixed_wrap32(sum), 2);
  }
  for (int r = 0; r < 3; r++) vec[r] = out[r];
}

int32_t math_muldiv(int a, int b, int c) {
  const int32_t d = fixed_wrap16(c);
  // A zero divisor gives 0. Otherwise the operands are 16-bit, the product is 32-bit and division
  // truncates toward zero: 300, 300 and 7 give 12857.
  if (d == 0) return 0;
  return int32_t(fixed_wrap16(a)) * fixed_wrap16(b) / d;
}
