#include "render/angle.h"

#include <array>
#include <cstddef>

#include "core/fixed.h"
#include "gameimage/exe.h"

namespace {

__extension__ typedef unsigned __int128 U128;

// Entries of the 1990 game's built-in table that lie one below
// floor(16384 sin): its own rounding, kept so the cockpit draws as it did.
constexpr int BUILTIN_ONE_LESS[] = {
    47,  69,  72,  80,  86,  101, 107, 121, 128, 131, 135, 152, 156, 159, 167, 188, 207, 216, 217,
    229, 232, 238, 239, 240, 246, 249, 251, 253, 256, 260, 267, 271, 279, 283, 289, 290, 296, 298,
    305, 306, 309, 310, 314, 317, 319, 322, 333, 336, 338, 341, 346, 347, 348, 355, 357, 360, 370,
    373, 375, 378, 387, 390, 392, 395, 405, 407, 409, 412, 421, 427, 437, 443, 453, 455, 457, 460,
    461, 466, 469, 473, 477, 478, 479, 483, 489, 490, 496, 499, 501, 504, 511, 514, 521, 522, 529,
    532, 539, 542, 549, 550, 554, 561, 562, 563, 564, 565, 575, 576, 577, 578, 582, 584, 587, 593,
    596, 598, 602, 603, 604, 605, 615, 616, 617, 618, 628, 629, 630, 631, 635, 637, 640, 641, 645,
    652, 653, 659, 662, 665, 672, 675, 678, 685, 688, 691, 698, 704, 705, 710, 713, 715, 720};
static_assert(sizeof(BUILTIN_ONE_LESS) / sizeof(BUILTIN_ONE_LESS[0]) == 151);

// floor(16384 sin(i pi / 1440)) in exact integer arithmetic: the sine as a
// Taylor series in 62-bit fixed point (error far below 2^-40), then the floor.
// Every entry but 0, 240 and 720 lies more than 2^-13 from an integer (sin of
// a rational multiple of pi is rational only at 0, 1/2 and 1), so the error
// cannot move a floor; those three are exact integers that the series may
// reach from just below, which the 2^-22 snap takes back up. A double sin
// gives 8191 instead of 8192 at entry 240.
constexpr int sine_floor(int i) {
  constexpr uint64_t PI_Q62 = 0xC90FDAA22168C235ull;  // pi x 2^62, rounded
  constexpr int FRAC = 62;
  const U128 theta = U128(PI_Q62) * unsigned(i) / 1440u;
  const U128 theta2 = (theta * theta) >> FRAC;
  U128 term = theta;
  U128 sum = theta;
  for (unsigned k = 1; k <= 20; k++) {
    term = ((term * theta2) >> FRAC) / ((2 * k) * (2 * k + 1));
    if (k & 1)
      sum -= term;
    else
      sum += term;
  }
  const U128 scaled = sum * 16384u;
  int whole = int(scaled >> FRAC);
  const U128 frac = scaled & ((U128(1) << FRAC) - 1);
  if (frac >= (U128(1) << FRAC) - (U128(1) << 40)) whole += 1;
  return whole;
}

constexpr std::array<int16_t, ANGLE_TABLE_ENTRIES> make_builtin() {
  std::array<int16_t, ANGLE_TABLE_ENTRIES> t{};
  for (int i = 0; i < ANGLE_TABLE_ENTRIES; i++) t[std::size_t(i)] = int16_t(sine_floor(i));
  t[0] = 1;  // the 1990 table starts at 1
  for (int i : BUILTIN_ONE_LESS) t[std::size_t(i)] = int16_t(t[std::size_t(i)] - 1);
  return t;
}

constexpr std::array<int16_t, ANGLE_TABLE_ENTRIES> BUILTIN = make_builtin();
static_assert(BUILTIN[1] == 35 && BUILTIN[240] == 8191 && BUILTIN[480] == 14188 && BUILTIN[720] == 16383);

// The image table: zero until angle_table_load.
std::array<uint16_t, ANGLE_TABLE_ENTRIES> g_table{};

int image_entry(int i) { return g_table[std::size_t(i)]; }

}  // namespace

int angle_table_load() {
  if (exe_image.data == nullptr || exe_image.size < ANGLE_TABLE_END) return -1;
  for (int i = 0; i < ANGLE_TABLE_ENTRIES; i++) g_table[std::size_t(i)] = exe_word(ANGLE_TABLE_AT + 2 * uint32_t(i));
  return 0;
}

int16_t angle_sin(int a) {
  // The game passes 0..2880; anything else is reduced rather than read
  // outside the table.
  if (a < 0 || a > ANGLE_UNITS_PER_TURN) a = angle_norm(a);
  if (a <= 719) return int16_t(image_entry(a));
  if (a <= 1439) return int16_t(image_entry(1440 - a));
  if (a <= 2159) return fixed_wrap16(-image_entry(a - 1440));
  return fixed_wrap16(-image_entry(2880 - a));
}

int16_t angle_cos(int a) { return a < 2160 ? angle_sin(a + 720) : angle_sin(a - 2160); }

int angle_norm(int32_t a) {
  int32_t r = a % ANGLE_UNITS_PER_TURN;
  return r < 0 ? r + ANGLE_UNITS_PER_TURN : r;
}

int angle_sin_builtin(int a) {
  const int16_t s = fixed_wrap16(a);
  if (s <= 719) return BUILTIN[std::size_t(s < 0 ? 0 : s)];
  const uint16_t u = uint16_t(s);
  if (u <= 1439) return BUILTIN[std::size_t(1440 - u)];
  if (u <= 2159) return -BUILTIN[std::size_t(u - 1440)];
  if (u <= 2880) return -BUILTIN[std::size_t(2880 - u)];
  return -BUILTIN[0];
}

int angle_cos_builtin(int a) {
  int16_t c = fixed_wrap16(int64_t(fixed_wrap16(a)) + 720);
  if (c >= 2880) c = fixed_wrap16(int64_t(fixed_wrap16(a)) - 2160);
  return angle_sin_builtin(c);
}

namespace {
// round(p / 32768), half up: (p >> 15) plus bit 14 of p.
int32_t round15(int32_t p) { return (p >> 15) + ((p >> 14) & 1); }
}  // namespace

void angle_rotate_point(int angle, int cx, int cy, int32_t* x, int32_t* y) {
  int16_t a = fixed_wrap16(angle);
  if (a < 0) a = int16_t(a + 2880);
  if (uint16_t(a) >= 2880) a = fixed_wrap16(a - 2880);
  const int s = angle_sin_builtin(a);
  const int c = angle_sin_builtin(a < 2160 ? fixed_wrap16(a + 720) : fixed_wrap16(a - 2160));
  const int32_t S = fixed_wrap16(2 * s);
  const int32_t C = fixed_wrap16(2 * c);
  const int16_t ox = fixed_wrap16(cx), oy = fixed_wrap16(cy);
  const int32_t dx = fixed_wrap16(int64_t(fixed_wrap16(*x)) - ox);
  const int32_t dy = fixed_wrap16(int64_t(fixed_wrap16(*y)) - oy);
  *x = fixed_wrap16(int64_t(ox) + round15(dx * C) - round15(dy * S));
  *y = fixed_wrap16(int64_t(oy) + round15(dx * S) + round15(dy * C));
}
