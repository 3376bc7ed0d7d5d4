// The AI's maths and obstacle heights: headings and elevations toward
// points, moves along a heading (short and long, the doubled sine of 16384
// that turns into -32768), rotations, and the cones over tall objects.
#include "sim/ai_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gameimage/exe.h"
#include "render/world.h"
#include "sim/fmmath.h"
#include "synthgame/exe_builder.h"
#include "synthgame/model_builder.h"
#include "tests/render/render_fixture.h"

namespace {

constexpr int32_t FT = 256;

}  // namespace

TEST(AiMath, HeadingsAndElevations) {
  ImageScope image(synth_exe_blank());
  struct Case {
    int32_t dx, dz;
    int heading;
  };
  // 0 along +z, 720 along -x, 1440 along -z, 2160 along +x; far points are
  // brought into range first.
  for (const Case c : {Case{0, 1000, 0}, Case{-1000, 0, 720}, Case{0, -1000, 1439}, Case{1000, 0, 2160},
                       Case{0, 40000000, 0}, Case{-40000000, 0, 720}, Case{-1000, 1000, 360}}) {
    EXPECT_EQ(ai_heading_to(5000, 7000, 5000 + c.dx, 7000 + c.dz), c.heading) << c.dx << "," << c.dz;
  }
  const int32_t from[3] = {0, 0, 0};
  const int32_t level[3] = {100000, 0, 0}, up[3] = {100000, 100000, 0}, down[3] = {0, -100000, 100000};
  EXPECT_EQ(ai_elevation_to(from, level), 0);
  EXPECT_EQ(ai_elevation_to(from, up), 360);
  // 45 degrees down: the arithmetic shifts round the negative height down.
  EXPECT_EQ(ai_elevation_to(from, down), 2879 - 363);
  EXPECT_EQ(ai_isqrt(1000000), 1000u);
  EXPECT_EQ(ai_isqrt(999999), 999u);
  EXPECT_EQ(ai_cos(0), ai_sin(720));
  EXPECT_EQ(ai_cos(2200), ai_sin(40));
  EXPECT_EQ(ai_angle_fold(-100), 100);
  EXPECT_EQ(ai_angle_fold(1500), 1380);
  EXPECT_EQ(ai_turn_toward(2875, 5, 10), 5);
  EXPECT_EQ(ai_manhattan(-5, 10, 5, -10), 30);
}

TEST(AiMath, MovesAlongHeadingAndPitch) {
  ImageScope image(synth_exe_blank());
  struct Case {
    int32_t distance;
    int pitch, heading;
    int32_t dx, dy, dz;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0, 0},
      {-5, 0, 0, 0, 0, 0},
      {10000, 0, 0, 0, 0, 10000},       // short moves in units
      {10000, 0, 2160, 10000, 0, 0},
      {10000, 0, 720, -10000, 0, 0},
      {16384, 0, 1440, 0, 0, -16384},
      {256000, 0, 0, 0, 0, 256000},     // long moves in 256ths, scaled back
      {256100, 0, 0, 0, 0, 256000},
      {10000, 240, 0, 0, 5000, 8660},   // 30 degrees up
  };
  for (const Case& c : cases) {
    int32_t p[3] = {1000000, 2000, 3000000};
    ai_move_along(p, c.distance, c.pitch, c.heading);
    EXPECT_NEAR(p[0] - 1000000, c.dx, 2) << c.distance << " " << c.heading;
    EXPECT_NEAR(p[1] - 2000, c.dy, 2) << c.distance << " " << c.pitch;
    EXPECT_NEAR(p[2] - 3000000, c.dz, 2) << c.distance << " " << c.heading;
  }
  // A sine table whose quarter-turn word is 16384 doubles it to -32768: the
  // move goes the wrong way, as the 1990 game's would.
  SynthExe exe = synth_exe_blank();
  synth_exe_u16(exe, 0x2AF95 + 2 * 720, 16384);
  ImageScope odd(std::move(exe));
  int32_t p[3] = {1000000, 0, 3000000};
  ai_move_along(p, 10000, 0, 720);
  EXPECT_EQ(p[0], 1000000 + 10000);
  int32_t q[3] = {1000000, 0, 3000000};
  ai_move_along(q, 10000, 0, 0);
  EXPECT_EQ(q[2], 3000000 - 10000);
}

TEST(AiMath, RotationsAsTheCollisionWorldsOwn) {
  ImageScope image(synth_exe_blank());
  struct Case {
    int angle;
    int16_t x, z, rx, rz;
  };
  for (const Case c : {Case{0, 0, 1000, 0, 1000}, Case{720, 0, 1000, -1000, 0}, Case{-720, 0, 1000, 1000, 0},
                       Case{1440, 300, 1000, -300, -1000}, Case{2880 + 720, 0, 1000, -1000, 0}}) {
    int16_t x = c.x, z = c.z;
    ai_rotate2d(c.angle, &x, &z);
    EXPECT_NEAR(x, c.rx, 1) << c.angle;
    EXPECT_NEAR(z, c.rz, 1) << c.angle;
  }
}

TEST(AiObstacles, ConesOverTallObjects) {
  // A tower of 1000 ft and a shed of 100 ft (below 250 ft, no obstacle).
  SynthExe exe = synth_exe_blank();
  constexpr uint16_t TALL = 0x6000, LOW = 0x6080;
  synth_exe_ds_i32(exe, TALL + 56, 1000 * FT);
  synth_exe_ds_i32(exe, LOW + 56, 100 * FT);
  ImageScope image(std::move(exe));
  World w{};
  world_init(&w, 274560, 274560);
  world_push(&w, TALL, 40000 * FT, 0, 40000 * FT, 0, false);
  world_push(&w, LOW, 30000 * FT, 0, 30000 * FT, 0, false);
  world_link(&w);
  ai_obstacle_grid_build(&w);
  struct Case {
    int32_t x, z;  // feet
    int height;
  };
  const Case cases[] = {
      {40000, 40000, 1000}, {40010, 40000, 998},  {41000, 40000, 750},  {40000, 43000, 250},
      {41500, 41500, 250},  {42000, 42000, 0},     {44000, 40000, 0},    {30000, 30000, 0},
      {-5, 40000, 0},       {40000, 200000, 0},   {400000, 40000, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ai_obstacle_height_at(c.x * FT, c.z * FT), c.height) << c.x << "," << c.z;
  // Freed, it answers 0.
  ai_obstacle_grid_free();
  EXPECT_EQ(ai_obstacle_height_at(40000 * FT, 40000 * FT), 0);
  world_free(&w);
}
