/*
 * Computes the quarter-wave sine table, 16384 sin(i/8 degree) for i = 0 .. 720, and the arctangent
 * table, arctan(i/512) in eighths of a degree for i = 0 .. 512, both as little-endian u16. The
 * sine entries start from the floor of the exact value, except where the value is an integer.
 * Entry 0 is then set to 1, and each index listed in ONE_LESS is lowered by one.
 * synth_maths_tables_place copies both tables into a load image at their fixed offsets.
 */
#include "synthgame/maths_tables.h"

#include <cmath>

namespace {

// Entries of the 1990 table one below floor(16384 sin(i/8 degree)).
constexpr int ONE_LESS[] = {
    47,  69,  72,  80,  86,  101, 107, 121, 128, 131, 135, 152, 156, 159, 167, 188, 207, 216, 217,
    229, 232, 238, 239, 240, 246, 249, 251, 253, 256, 260, 267, 271, 279, 283, 289, 290, 296, 298,
    305, 306, 309, 310, 314, 317, 319, 322, 333, 336, 338, 341, 346, 347, 348, 355, 357, 360, 370,
    373, 375, 378, 387, 390, 392, 395, 405, 407, 409, 412, 421, 427, 437, 443, 453, 455, 457, 460,
    461, 466, 469, 473, 477, 478, 479, 483, 489, 490, 496, 499, 501, 504, 511, 514, 521, 522, 529,
    532, 539, 542, 549, 550, 554, 561, 562, 563, 564, 565, 575, 576, 577, 578, 582, 584, 587, 593,
    596, 598, 602, 603, 604, 605, 615, 616, 617, 618, 628, 629, 630, 631, 635, 637, 640, 641, 645,
    652, 653, 659, 662, 665, 672, 675, 678, 685, 688, 691, 698, 704, 705, 710, 713, 715, 720};

const long double PI_L = 3.141592653589793238462643383279502884L;

// Has no bounds check, so callers size out before writing.
void put16(std::vector<uint8_t>& out, size_t at, unsigned v) {
  out[at] = uint8_t(v);
  out[at + 1] = uint8_t(v >> 8);
}

}  // namespace

std::vector<uint8_t> synth_sine_table() {
  int t[721];
  for (int i = 0; i <= 720; i++) {
    // i/8 degree is i * pi / 1440 radians: i = 240 is 30 degrees, giving 8192, and i = 720 gives
    // 16384.
    const long double v = 16384.0L * std::sin(static_cast<long double>(i) * PI_L / 1440.0L);
    // Only 0, 1/2 and 1 are exact; every other value lies far from an
    // integer, so a value this close to one is that integer.
    const long double nearest = std::round(v);
    // Without the closeness test, a result such as 8191.99999 for i = 240 would floor to 8191.
    t[i] = std::fabs(v - nearest) < 1e-9L ? int(nearest) : int(std::floor(v));
  }
  // The formula gives 0 here, and the table stores 1.
  t[0] = 1;
  for (int i : ONE_LESS) t[i] -= 1;
  std::vector<uint8_t> out(2 * 721);
  for (int i = 0; i <= 720; i++) put16(out, 2 * size_t(i), unsigned(t[i]));
  return out;
}

std::vector<uint8_t> synth_atan_table() {
  std::vector<uint8_t> out(2 * 513);
  for (int i = 0; i <= 512; i++) {
    // Scales radians to eighths of a degree: i = 512 gives pi/4, which is 360.
    const long double eighths = std::atan(static_cast<long double>(i) / 512.0L) * 1440.0L / PI_L;
    put16(out, 2 * size_t(i), unsigned(std::lround(eighths)));
  }
  return out;
}

void synth_maths_tables_place(std::vector<uint8_t>& image) {
  const std::vector<uint8_t> sine = synth_sine_table(), atan = synth_atan_table();
  const size_t end = SYNTH_SINE_TABLE_AT + sine.size();
  // The arctangent table ends exactly where the sine table starts (0x2AB93 + 1026 = 0x2AF95), so
  // growing to the sine table's end covers both.
  if (image.size() < end) image.resize(end, 0);
  for (size_t k = 0; k < sine.size(); k++) image[SYNTH_SINE_TABLE_AT + k] = sine[k];
  for (size_t k = 0; k < atan.size(); k++) image[SYNTH_ATAN_TABLE_AT + k] = atan[k];
}
