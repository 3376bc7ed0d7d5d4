#include "sim/fmmath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "gameimage/exe.h"
#include "render/angle.h"
#include "render/mat.h"
#include "synthgame/maths_tables.h"

namespace {

// The synthetic game image with the sine and arctangent tables as the game
// image for one test; put() adds marker words.
class ImageScope {
 public:
  explicit ImageScope(size_t size = EXE_IMAGE_SIZE) : saved_(exe_image), bytes_(EXE_IMAGE_SIZE, 0) {
    synth_maths_tables_place(bytes_);
    bytes_.resize(size);
    exe_image = {bytes_.data(), bytes_.size()};
    angle_table_load();
  }
  ~ImageScope() { exe_image = saved_; }
  ImageScope(const ImageScope&) = delete;
  ImageScope& operator=(const ImageScope&) = delete;
  void put(uint32_t at, uint16_t v) {
    bytes_[at] = uint8_t(v);
    bytes_[at + 1] = uint8_t(v >> 8);
  }

 private:
  ExeImage saved_;
  std::vector<uint8_t> bytes_;
};

uint16_t atan_entry(int i) { return exe_word(MATH_ATAN_TABLE_AT + 2 * uint32_t(i)); }

}  // namespace

TEST(FmMath, SineOfTheGameImageInsideOneTurn) {
  ImageScope image;
  for (int a = 0; a <= 2880; a++) ASSERT_EQ(fm_sin(a), angle_sin(a)) << a;
  EXPECT_EQ(fm_sin(720), 16383);
  EXPECT_EQ(fm_sin(2160), -16383);
  EXPECT_EQ(fm_sin(2880), -1);
}

TEST(FmMath, SineOutsideOneTurnReadsTheNeighbouringWords) {
  ImageScope image;
  // Just below 0: the end of the arctangent table, which lies right before.
  EXPECT_EQ(fm_sin(-1), atan_entry(512));
  EXPECT_EQ(fm_sin(-1), 360);
  EXPECT_EQ(fm_sin(-2), atan_entry(511));
  // -3 wraps the segment offset to 0xFFFF; 2881 reads below the table too.
  image.put(0x2AF90 + 0xFFFF, 0x1234);
  EXPECT_EQ(fm_sin(-3), 0x1234);
  EXPECT_EQ(fm_sin(2881), -360);
  // 32767: 5 + 2 x (2880 - 32767) wraps to offset 5767.
  image.put(0x2AF90 + 5767, 100);
  EXPECT_EQ(fm_sin(32767), -100);
  EXPECT_EQ(fm_sin(65536 + 720), 16383);  // taken as int16
  // Words read as int16: a large word is negative.
  image.put(0x2AF90 + 5767, 0x9000);
  EXPECT_EQ(fm_sin(32767), int16_t(-0x9000));
}

TEST(FmMath, SineWordsPastTheImageReadZero) {
  ImageScope image(0x2AF95 + 3);  // the image ends inside the table's word 1
  EXPECT_EQ(fm_sin(0), 1);
  EXPECT_EQ(fm_sin(1), 35);   // its low byte is the image's last
  EXPECT_EQ(fm_sin(2), 0);
  EXPECT_EQ(fm_sin(1000), 0);
}

TEST(FmMath, Atan2AllQuadrants) {
  ImageScope image;
  struct Case {
    int x, y, x0, y0, want;
  };
  const Case cases[] = {
      {10, 0, 0, 0, 0},           // along +x
      {0, 10, 0, 0, 720},         // along +y
      {-10, 0, 0, 0, 1440},       // along -x
      {0, -10, 0, 0, 2159},       // along -y: 2879 - 720
      {5, 5, 0, 0, 360},          // 45 degrees: table word 512
      {-5, 5, 0, 0, 1080},
      {-5, -5, 0, 0, 1800},
      {5, -5, 0, 0, 2519},        // 2879 - 360
      {0, 0, 0, 0, 720},          // identical points
      {107, 203, 100, 200, atan_entry(3 * 512 / 7)},
      {103, 207, 100, 200, 720 - atan_entry(3 * 512 / 7)},
      {1000, 1, 0, 0, atan_entry(0)},
      {-1000, 1, 0, 0, 1440 - atan_entry(0)},
      {1000, -1, 0, 0, 2879 - atan_entry(0)},
      {-1000, -1, 0, 0, 1440 + atan_entry(0)},
      {65536 + 10, 0, 0, 0, 0},   // arguments taken as int16
  };
  for (const Case& c : cases) EXPECT_EQ(math_atan2(c.x, c.y, c.x0, c.y0), c.want) << c.x << "," << c.y;
  // A difference of 32768 or more compares as a negative 16-bit value: the
  // 1990 game then takes the other branch and an index far into the image.
  EXPECT_EQ(math_atan2(32767, 5, -7233, 0), 720);
}

TEST(FmMath, Atan2FollowsTheAngleOfTheVector) {
  ImageScope image;
  std::mt19937 gen(17);
  std::uniform_int_distribution<int> d(-16000, 16000);
  for (int i = 0; i < 3000; i++) {
    const int dx = d(gen), dy = d(gen);
    if (dx == 0 && dy == 0) continue;
    double want = std::atan2(double(dy), double(dx)) * 1440 / M_PI;
    if (want < 0) want += 2880;
    const int got = math_atan2(dx, dy, 0, 0);
    ASSERT_GE(got, 0);
    ASSERT_LT(got, 2880);
    double diff = std::fabs(got - want);
    diff = std::min(diff, 2880 - diff);
    ASSERT_LT(diff, 3) << dx << "," << dy << " got " << got << " want " << want;
  }
}

TEST(FmMath, SquareRootAs16Point16) {
  struct Case {
    uint32_t v, want;
  };
  const Case cases[] = {
      {0, 0},
      {1, 1u << 16},
      {4, 2u << 16},
      {0x3FFFF, 32767u << 10},           // no reduction: floor(sqrt(0x3FFFF x 4096)) << 10
      {65536u << 8, 4096u << 16},        // exact
      {0x80000000u, 23170u << 17},       // 2^31: seven reductions by 4
      {0xFFFFFFFFu, 32767u << 17},
      {0x7FFFFFFF, 23170u << 17},
  };
  for (const Case& c : cases) EXPECT_EQ(math_isqrt(c.v), c.want) << c.v;
  std::mt19937 gen(23);
  for (int i = 0; i < 20000; i++) {
    const uint32_t v = uint32_t(gen()) >> (gen() % 32);
    const double exact = std::sqrt(double(v)) * 65536;
    const double got = math_isqrt(v);
    ASSERT_LE(got, exact + 1e-6) << v;
    ASSERT_GE(got, exact * (1 - 1.0 / 8192) - 1024) << v;
  }
}

TEST(FmMath, TurnTowardTakesTheShortWay) {
  struct Case {
    int step, target, current, want;
  };
  const Case cases[] = {
      {10, 5, 2875, 5},       // 10 apart through 0: reached
      {10, 100, 0, 10},
      {10, 0, 100, 90},
      {10, 2870, 5, 2875},    // the short way down through 0
      {10, 5, 2870, 2880 - 0},  // 2870 + 10 wraps to 0
      {10, 1440, 0, 2870},    // exactly half a turn turns through 0
      {10, 0, 1440, 1450},
      {10, 10, 0, 10},        // within the step when below
      {10, 0, 10, 0},         // equal to the step from above: turned to it
      {10, 0, 11, 1},
      {2880, 1234, 5, 1234},
      {10, 77, 77, 77},
  };
  for (const Case& c : cases)
    EXPECT_EQ(math_turn_toward(c.step, c.target, c.current), c.want % 2880)
        << c.step << " " << c.target << " " << c.current;
}

TEST(FmMath, AngleNormAndMuldiv) {
  EXPECT_EQ(math_angle_norm(-1), 2879);
  EXPECT_EQ(math_angle_norm(2880), 0);
  EXPECT_EQ(math_angle_norm(-2880), 0);
  EXPECT_EQ(math_angle_norm(65535), 2879);  // taken as int16
  EXPECT_EQ(math_angle_norm(32767), 32767 % 2880);
  EXPECT_EQ(math_muldiv(7, -3, 2), -10);
  EXPECT_EQ(math_muldiv(123, 456, 0), 0);
  EXPECT_EQ(math_muldiv(-32768, -32768, -1), -1073741824);
  EXPECT_EQ(math_muldiv(36, 100, 25), 144);
  EXPECT_EQ(math_muldiv(65536 + 2, 3, 1), 6);
}

TEST(FmMath, BearingFromOnePointToAnother) {
  ImageScope image;
  const WorldPoint o = {1000, 2000, 3000};
  struct Case {
    int32_t dx, dy, dz, heading, elevation;
  };
  const Case cases[] = {
      {0, 0, 25600, 0, 0},          // +z is heading 0
      {-25600, 0, 0, 720, 0},       // -x
      {0, 0, -25600, 1439, 0},      // -z: the 2879 - r quadrant
      {25600, 0, 0, 2160, 0},       // +x
      {0, 25600, 25600, 0, 360},    // 45 degrees up
      {0, 1 << 30, 1 << 30, 0, 360},  // far apart: reduced by 256s
  };
  for (const Case& c : cases) {
    const WorldPoint t = {o.x + c.dx, o.y + c.dy, o.z + c.dz};
    int32_t h, e;
    math_bearing(&t, &o, &h, &e);
    EXPECT_EQ(h, c.heading) << c.dx << "," << c.dy << "," << c.dz;
    EXPECT_EQ(e, c.elevation) << c.dx << "," << c.dy << "," << c.dz;
  }
  // Below the origin the elevation lies just under a full turn.
  const WorldPoint below = {o.x, o.y - 25600, o.z + 25600};
  int32_t h, e;
  math_bearing(&below, &o, &h, &e);
  EXPECT_EQ(e, 2879 - 360);
  // Differences that overflow 32 bits wrap, as in the game.
  const WorldPoint a = {INT32_MIN, 0, 0}, b = {INT32_MAX, 0, 0};
  math_bearing(&b, &a, &h, &e);
  EXPECT_GE(h, 0);
  EXPECT_LT(h, 2880);
}

TEST(FmMath, MoveAlongHeadingAndPitch) {
  struct Case {
    int32_t distance;
    int pitch, heading;
    WorldPoint want;
  };
  const Case cases[] = {
      {0, 0, 0, {0, 0, 0}},
      {-100, 0, 0, {0, 0, 0}},
      {2560, 0, 0, {0, 0, 2560}},       // heading 0 is +z
      {2560, 0, 720, {-2560, 0, 0}},    // 720 is -x
      {2560, 720, 0, {0, 2560, 0}},     // straight up
      {100000, 0, 0, {0, 0, 390 * 256}},  // beyond 16384: in 256ths
      {100000, 720, 0, {0, 390 * 256, 0}},
      {16384, 0, 2160, {16383, 0, 1}},  // the table's cos 90 degrees is 1/16384
  };
  for (const Case& c : cases) {
    WorldPoint p = {0, 0, 0};
    math_move_along(&p, c.distance, c.pitch, c.heading);
    EXPECT_EQ(p.x, c.want.x) << c.distance << " " << c.pitch << " " << c.heading;
    EXPECT_EQ(p.y, c.want.y) << c.distance << " " << c.pitch << " " << c.heading;
    EXPECT_EQ(p.z, c.want.z) << c.distance << " " << c.pitch << " " << c.heading;
  }
  // 30 degrees up, 45 degrees round.
  WorldPoint p = {1 << 20, 0, 0};
  math_move_along(&p, 10000, 240, 360);
  EXPECT_NEAR(p.y, 5000, 2);
  EXPECT_NEAR(p.x - (1 << 20), -10000 * std::cos(M_PI / 6) * std::sqrt(0.5), 3);
  EXPECT_NEAR(p.z, 10000 * std::cos(M_PI / 6) * std::sqrt(0.5), 3);
  // Positions wrap in 32 bits.
  WorldPoint edge = {0, INT32_MAX, INT32_MAX};
  math_move_along(&edge, 256, 0, 0);
  EXPECT_EQ(edge.z, INT32_MIN + 255);
}

TEST(FmMath, ManhattanRotateAndMatrixApply) {
  const WorldPoint a = {10, 999, -20}, b = {-5, -999, 30};
  EXPECT_EQ(math_manhattan(&a, &b), 15 + 50);
  int16_t x = 100, z = 0;
  math_rotate2d(720, &x, &z);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(z, 100);
  x = 30000;
  z = 30000;
  math_rotate2d(1440, &x, &z);  // sin 180 degrees is -1/16384 in the built-in table
  EXPECT_EQ(x, -29996);
  EXPECT_EQ(z, -30000);

  const Mat3 identity = {{16384, 0, 0, 0, 16384, 0, 0, 0, 16384}};
  int32_t v[3] = {1000 << 16, -(5 << 16), -1};
  math_mat_apply(&identity, v);
  EXPECT_EQ(v[0], 1000 << 16);  // a Q14 matrix keeps the 16.16 scale
  EXPECT_EQ(v[1], -(5 << 16));
  EXPECT_EQ(v[2], -(1 << 16));  // only the high 16 bits take part
  const Mat3 swap = {{0, 0, 16384, 0, -16384, 0, 8192, 8192, 0}};
  int32_t w[3] = {2 << 16, 3 << 16, 4 << 16};
  math_mat_apply(&swap, w);
  EXPECT_EQ(w[0], 4 << 16);
  EXPECT_EQ(w[1], -(3 << 16));
  EXPECT_EQ(w[2], int32_t(2.5 * 65536));
  // Sums that overflow wrap.
  const Mat3 big = {{-32768, -32768, -32768, 0, 0, 0, 0, 0, 0}};
  int32_t u[3] = {INT32_MIN, INT32_MIN, INT32_MIN};
  math_mat_apply(&big, u);
  EXPECT_EQ(u[0], int32_t(uint32_t(3u << 30) << 2));
}
