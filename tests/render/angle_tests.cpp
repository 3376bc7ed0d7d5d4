/*
 * Checks fixed-point trigonometry in which a full turn is 2880 units and sines are scaled by
 * 16384. A 721-entry quarter-wave table covers angles 0 to 720 and is mirrored and negated for the
 * rest of the turn. The tests pin the builtin table against long double sine less the ONE_LESS
 * entries, and they check that the synthetic game image carries the same bytes and loads through
 * angle_table_load. ImageScope swaps the global exe_image for a test's own bytes and puts the old
 * one back on exit. angle_norm and angle_rotate_point are tested at known turns and over random
 * points.
 */
#include "render/angle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "gameimage/exe.h"
#include "synthgame/maths_tables.h"

namespace {

// Installs a synthetic load image as the game image for one test.
class ImageScope {
 public:
  // exe_image points into bytes_, so the scope must outlive every use of the image. The destructor
  // restores whatever image was there before.
  explicit ImageScope(std::vector<uint8_t> bytes) : saved_(exe_image), bytes_(std::move(bytes)) {
    exe_image = {bytes_.data(), bytes_.size()};
  }
  ~ImageScope() { exe_image = saved_; }
  ImageScope(const ImageScope&) = delete;
  ImageScope& operator=(const ImageScope&) = delete;

 private:
  ExeImage saved_;
  std::vector<uint8_t> bytes_;
};

// An all-zero image of EXE_IMAGE_SIZE bytes with the maths tables written in. That is enough for
// angle_table_load and for the layout words checked later.
std::vector<uint8_t> synthetic_image() {
  std::vector<uint8_t> image(EXE_IMAGE_SIZE, 0);
  synth_maths_tables_place(image);
  return image;
}

// Every entry the 1990 table holds one below floor(16384 sin).
const std::set<int> ONE_LESS = {
    47,  69,  72,  80,  86,  101, 107, 121, 128, 131, 135, 152, 156, 159, 167, 188, 207, 216, 217,
    229, 232, 238, 239, 240, 246, 249, 251, 253, 256, 260, 267, 271, 279, 283, 289, 290, 296, 298,
    305, 306, 309, 310, 314, 317, 319, 322, 333, 336, 338, 341, 346, 347, 348, 355, 357, 360, 370,
    373, 375, 378, 387, 390, 392, 395, 405, 407, 409, 412, 421, 427, 437, 443, 453, 455, 457, 460,
    461, 466, 469, 473, 477, 478, 479, 483, 489, 490, 496, 499, 501, 504, 511, 514, 521, 522, 529,
    532, 539, 542, 549, 550, 554, 561, 562, 563, 564, 565, 575, 576, 577, 578, 582, 584, 587, 593,
    596, 598, 602, 603, 604, 605, 615, 616, 617, 618, 628, 629, 630, 631, 635, 637, 640, 641, 645,
    652, 653, 659, 662, 665, 672, 675, 678, 685, 688, 691, 698, 704, 705, 710, 713, 715, 720};

}  // namespace

TEST(Angle, BuiltinTableHoldsTheGamesValues) {
  // Checks the list's own size first, so a lost or extra index fails here rather than as scattered
  // entry mismatches.
  ASSERT_EQ(ONE_LESS.size(), 151u);
  // The rows that tell a faithful table from a double-precision one.
  EXPECT_EQ(angle_sin_builtin(0), 1);
  EXPECT_EQ(angle_sin_builtin(1), 35);
  EXPECT_EQ(angle_sin_builtin(240), 8191);  // floor(8192) - 1; a double sin gives 8191 - 1
  EXPECT_EQ(angle_sin_builtin(480), 14188);
  EXPECT_EQ(angle_sin_builtin(720), 16383);
  const long double pi = 3.141592653589793238462643383279502884L;
  for (int i = 1; i <= 720; i++) {
    // Entry i lies at i/2880 of a turn, so 240 is 30 degrees, where v is exactly 8192, and 720 is
    // 90 degrees, where v is 16384.
    const long double v = 16384.0L * std::sin(static_cast<long double>(i) * pi / 1440.0L);
    long double whole = std::floor(v);
    if (i == 240 || i == 720) {
      whole = std::round(v);  // exactly 8192 and 16384
    } else {
      // Far enough from an integer that long double decides the floor.
      ASSERT_GT(v - whole, 1e-6L) << i;
      ASSERT_LT(v - whole, 1 - 1e-6L) << i;
    }
    // The expected value is the floor, less one when i is listed. For 720, which is listed, that
    // gives 16384 - 1 = 16383.
    const int want = int(whole) - (ONE_LESS.count(i) ? 1 : 0);
    EXPECT_EQ(angle_sin_builtin(i), want) << "entry " << i;
  }
}

TEST(Angle, SyntheticImageCarriesTheBuiltinTableAndPassesTheLayoutCheck) {
  // The table is 721 little-endian 16-bit words, low byte first, and the loop reassembles each
  // one.
  const std::vector<uint8_t> sine = synth_sine_table();
  ASSERT_EQ(sine.size(), 2u * 721);
  for (int i = 0; i <= 720; i++)
    EXPECT_EQ(int(sine[2 * i] | (sine[2 * i + 1] << 8)), angle_sin_builtin(i)) << i;
  ImageScope scope(synthetic_image());
  EXPECT_EQ(exe_word(EXE_LAYOUT_WORD1_AT), EXE_LAYOUT_WORD1);
  EXPECT_EQ(exe_word(EXE_LAYOUT_WORD2_AT), EXE_LAYOUT_WORD2);
}

// The cases show the mirroring. Angles 721 to 1440 read entry 1440 - a, so 960 gives entry 480,
// 14188. Angles past 1440 read the negated mirror, so 1441 and 2879 both give -35. The negatives
// tried give 1, those past 2880 give -1, and 65537 is cut to int16 1 before the lookup.
TEST(Angle, BuiltinLookupRangeRules) {
  struct Case {
    int a, want;
  };
  const Case cases[] = {
      {0, 1},         {720, 16383},    {1440, -1},     {2160, -16383}, {2880, -1},
      {-5, 1},        {-32768, 1},     {3000, -1},    {32767, -1},    {1439, 35},
      {1441, -35},    {2879, -35},     {960, 14188},  {65536 + 1, 35},  // taken as int16
  };
  for (const Case& c : cases) EXPECT_EQ(angle_sin_builtin(c.a), c.want) << c.a;
  EXPECT_EQ(angle_cos_builtin(0), 16383);
  EXPECT_EQ(angle_cos_builtin(720), -1);  // 1440 is minus entry 0
  EXPECT_EQ(angle_cos_builtin(2160), 1);   // 2880 -> 2160 - 2160 = 0
  EXPECT_EQ(angle_cos_builtin(2879), 16383);  // 3599 -> 719, entry 719
}

// Both -1 and -2881 land on 2879. INT32_MIN's result is not pinned, only its range, which is
// checked after the loop.
TEST(Angle, NormReducesIntoOneTurn) {
  struct Case {
    int32_t a, want;
  };
  const Case cases[] = {{-1, 2879}, {2880, 0}, {-2880, 0}, {5761, 1}, {0, 0}, {2879, 2879},
                        {INT32_MIN, angle_norm(INT32_MIN)}, {-2881, 2879}};
  for (const Case& c : cases) EXPECT_EQ(angle_norm(c.a), c.want) << c.a;
  EXPECT_GE(angle_norm(INT32_MIN), 0);
  EXPECT_LT(angle_norm(INT32_MIN), 2880);
}

TEST(Angle, ImageTableLoadsOnlyFromAWholeImage) {
  {
    // exe_image is set to null explicitly, since an empty vector's data() need not be null. The
    // scope still restores the old image when it ends.
    ImageScope none(std::vector<uint8_t>{});
    exe_image = {nullptr, 0};
    EXPECT_EQ(angle_table_load(), -1);
  }
  {
    std::vector<uint8_t> image = synthetic_image();
    // One byte short of 177463 is refused, while the all-zero image of exactly 177463 bytes next
    // is accepted. The check therefore rests on length, not contents.
    image.resize(177462);  // one byte short of the table's end
    ImageScope short_image(image);
    EXPECT_EQ(angle_table_load(), -1);
  }
  {
    // A whole image whose table is zero gives a zero table.
    ImageScope zero(std::vector<uint8_t>(177463, 0));
    EXPECT_EQ(angle_table_load(), 0);
    for (int a : {0, 1, 719, 720, 1000, 2880}) {
      EXPECT_EQ(angle_sin(a), 0);
      EXPECT_EQ(angle_cos(a), 0);
    }
  }
  ImageScope scope(synthetic_image());
  ASSERT_EQ(angle_table_load(), 0);
  // The loaded table follows the builtin mirroring: 1000 reads entry 1440 - 1000 = 440, and 2880
  // reads minus entry 0, -1.
  for (int a = 0; a <= 2880; a++) {
    int want;
    if (a <= 719)
      want = angle_sin_builtin(a);
    else if (a <= 1439)
      want = angle_sin_builtin(1440 - a);
    else if (a <= 2159)
      want = -angle_sin_builtin(a - 1440);
    else
      want = -angle_sin_builtin(2880 - a);
    ASSERT_EQ(angle_sin(a), want) << a;
  }
  EXPECT_EQ(angle_sin(0), 1);       // the table's entry 0
  EXPECT_EQ(angle_cos(0), 16383);   // its entry 720
  EXPECT_EQ(angle_cos(2160), 1);
  EXPECT_EQ(angle_cos(2880), 16383);
  // A reload copies the same values.
  EXPECT_EQ(angle_table_load(), 0);
  EXPECT_EQ(angle_sin(1), 35);
}

// At 240, which is 30 degrees, (1000, 0) becomes (866, 500), the cosine and sine of 30 degrees
// times 1000 in whole units. Angle 32767 applied to the origin still gives the origin.
TEST(Angle, RotatePointKnownTurns) {
  struct Case {
    int angle, cx, cy, x, y, want_x, want_y;
  };
  const Case cases[] = {
      {720, 0, 0, 100, 0, 0, 100},       // a quarter turn takes +x to +y
      {1440, 0, 0, 100, 0, -100, 0},
      {2160, 0, 0, 100, 0, 0, -100},
      {720, 10, 20, 110, 20, 10, 120},   // about a centre
      {240, 0, 0, 1000, 0, 866, 500},    // 30 degrees
      {-720, 0, 0, 100, 0, 0, -100},     // -720 is 2160
      {32767, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    int32_t x = c.x, y = c.y;
    angle_rotate_point(c.angle, c.cx, c.cy, &x, &y);
    EXPECT_EQ(x, c.want_x) << c.angle;
    EXPECT_EQ(y, c.want_y) << c.angle;
  }
}

TEST(Angle, RotatePointByAFullTurnKeepsSmallOffsets) {
  // Seed 3 keeps the 5000 random cases reproducible. Each point lies within ±8191 of its centre; a
  // full turn, 0 or 2880, must return it exactly, and -720 must match 2160.
  std::mt19937 gen(3);
  std::uniform_int_distribution<int> off(-8191, 8191), centre(-20000, 20000);
  for (int i = 0; i < 5000; i++) {
    const int cx = centre(gen), cy = centre(gen);
    const int32_t x0 = int16_t(cx + off(gen)), y0 = int16_t(cy + off(gen));
    for (int angle : {0, 2880}) {
      int32_t x = x0, y = y0;
      angle_rotate_point(angle, cx, cy, &x, &y);
      ASSERT_EQ(x, x0) << angle << " " << cx << "," << cy;
      ASSERT_EQ(y, y0);
    }
    int32_t xa = x0, ya = y0, xb = x0, yb = y0;
    angle_rotate_point(-720, cx, cy, &xa, &ya);
    angle_rotate_point(2160, cx, cy, &xb, &yb);
    ASSERT_EQ(xa, xb);
    ASSERT_EQ(ya, yb);
  }
  // Results are int16 values, sign-extended.
  int32_t x = 30000, y = 0;
  angle_rotate_point(1440, -30000, 0, &x, &y);
  EXPECT_EQ(x, int16_t(-30000 - 60000));
}
