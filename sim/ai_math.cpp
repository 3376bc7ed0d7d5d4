/*
 * Gives the AI thin wrappers over the game's fixed-point sine, atan2, square root, rotation and
 * turning, and builds on them headings and elevations between points, movement along pitch and
 * heading, L1 distances and angle folding. Vectors are shrunk by 256 at a time until every
 * component fits 17 bits and are then quartered, so the values handed to atan2 and the square root
 * stay in 16-bit range. A file-global obstacle grid holds, per scene cell, the objects whose tops
 * exceed 250 ft. ai_obstacle_grid_build fills it, ai_obstacle_height_at reads it and
 * ai_obstacle_grid_free empties it, after which every lookup returns 0.
 */
#include "sim/ai_math.h"

#include <algorithm>
#include <vector>

#include "core/fixed.h"
#include "gameimage/exe.h"
#include "render/world.h"
#include "sim/collide.h"
#include "sim/fmmath.h"

namespace {

constexpr uint16_t DESC_BOX_Y_MAX = 56;   // i32
constexpr int32_t OBSTACLE_MIN_TOP = 64000;  // 250 ft

struct Obstacle {
  // Holds the object's top in feet (top >> 8); the reader keeps only its low 16 bits, taken as
  // signed.
  int32_t height;  // feet, used as its low 16 bits
  int32_t x, z;
};

struct ObstacleGrid {
  int columns = 0, rows = 0;
  std::vector<std::vector<Obstacle>> cells;
};
// File-global grid: filled by ai_obstacle_grid_build and reset by ai_obstacle_grid_free. Before
// any build its zero columns make every lookup return 0.
ObstacleGrid g_grid;

// round(p / 32768), half up, as the game's rotations round.
int32_t rnd(int32_t p) { return (p >> 15) + ((p >> 14) & 1); }

int32_t abs64_32(int64_t v) { return fixed_wrap32(v < 0 ? -v : v); }

// True when v needs more than 17 signed bits; after the later >> 2 an accepted value lies in
// -16384..16383.
bool outside17(int32_t v) { return v < -65536 || v > 65535; }

}  // namespace

int ai_sin(int angle) { return fm_sin(angle); }

int ai_cos(int angle) {
  const int a = fixed_wrap16(angle);
  // Cosine as the sine a quarter turn (720) further on. Angle 0 reads sin 720 and angle 2500 reads
  // sin 340, so the argument stays inside one turn for angles 0..2879.
  return ai_sin(a >= 2160 ? a - 2160 : a + 720);
}

int ai_angle_norm(int angle) { return math_angle_norm(angle); }

int ai_atan2(int x, int y, int x0, int y0) { return math_atan2(x, y, x0, y0); }

int ai_heading_to(int32_t x1, int32_t z1, int32_t x2, int32_t z2) {
  int32_t dx = fixed_wrap32(int64_t(x2) - x1);
  int32_t dz = fixed_wrap32(int64_t(z2) - z1);
  // Both components shrink together by 256 until each fits 17 bits, which keeps their ratio for
  // atan2. For example, dx 200000 and dz 100000 become 781 and 390, then 195 and 97 after the
  // quartering.
  while (outside17(dx) || outside17(dz)) {
    dx >>= 8;
    dz >>= 8;
  }
  // A quarter turn is taken off atan2's angle, and a negative result gets a full turn (2880)
  // added.
  const int h = ai_atan2(dx >> 2, dz >> 2, 0, 0) - 720;
  return h < 0 ? h + 2880 : h;
}

uint32_t ai_isqrt(uint32_t v) { return math_isqrt(v) >> 16; }

int ai_elevation_to(const int32_t from[3], const int32_t to[3]) {
  int32_t d[3];
  for (int k = 0; k < 3; k++) d[k] = fixed_wrap32(int64_t(to[k]) - from[k]);
  while (outside17(d[0]) || outside17(d[1]) || outside17(d[2]))
    for (int32_t& v : d) v >>= 8;
  const int32_t a = fixed_wrap16(d[0] >> 2), b = fixed_wrap16(d[2] >> 2);
  // The horizontal length: a and b are each at most 16384 in size, so the sum of their squares
  // fits 32 unsigned bits before the root.
  const uint32_t flat = ai_isqrt(uint32_t(a * a) + uint32_t(b * b));
  return ai_atan2(int(flat), d[1] >> 2, 0, 0);
}

void ai_rotate2d(int angle, int16_t* x, int16_t* z) { collide_rotate(angle, x, z); }

int ai_turn_toward(int current, int target, int step) { return math_turn_toward(step, target, current); }

void ai_move_along(int32_t position[3], int32_t distance, int pitch, int heading) {
  if (distance <= 0) return;
  int32_t len;
  int k;
  // Distances up to 16384 are used whole. Longer ones are cut to 1/256 (k = 8), and each resulting
  // component is shifted back up by 8, which loses the low bits; 100000 becomes len 390.
  if (distance <= 16384) {
    len = distance;
    k = 0;
  } else {
    len = fixed_wrap16(distance >> 8);
    k = 8;
  }
  // The doubled table values are kept to 16 bits: 16384 doubles to -32768.
  if (fixed_wrap16(pitch) != 0) {
    const int32_t s2 = fixed_wrap16(2 * ai_sin(pitch)), c2 = fixed_wrap16(2 * ai_cos(pitch));
    position[1] = fixed_wrap32(int64_t(position[1]) + fixed_shl32(fixed_wrap16(rnd(s2 * len)), k));
    len = fixed_wrap16(rnd(c2 * len));
  }
  const int32_t s2 = fixed_wrap16(2 * ai_sin(heading)), c2 = fixed_wrap16(2 * ai_cos(heading));
  // x falls with sin(heading) and z rises with cos(heading), each product rounded by rnd before
  // the shift by k.
  position[0] = fixed_wrap32(int64_t(position[0]) - fixed_shl32(fixed_wrap16(rnd(s2 * len)), k));
  position[2] = fixed_wrap32(int64_t(position[2]) + fixed_shl32(fixed_wrap16(rnd(c2 * len)), k));
}

int32_t ai_manhattan(int32_t x1, int32_t z1, int32_t x2, int32_t z2) {
  return fixed_wrap32(int64_t(abs64_32(int64_t(x1) - x2)) + abs64_32(int64_t(z1) - z2));
}

int ai_angle_fold(int angle) {
  const int a = ai_angle_norm(angle);
  // A normalized angle past half a turn is measured the other way round: 2000 folds to 880.
  return a > 1440 ? 2880 - a : a;
}

void ai_obstacle_grid_build(const World* scene) {
  // Freed first, so a null scene leaves an empty grid rather than the previous one.
  ai_obstacle_grid_free();
  if (!scene) return;
  g_grid.columns = scene->cells_x;
  g_grid.rows = scene->cells_z;
  g_grid.cells.assign(size_t(g_grid.columns * g_grid.rows), {});
  for (int c = 0; c < g_grid.columns * g_grid.rows; c++) {
    for (const WorldObject* o = scene->cells[c]; o; o = o->next) {
      // The top is the base y plus the descriptor's box top; only tops above OBSTACLE_MIN_TOP are
      // kept, stored in feet.
      const int64_t top = int64_t(o->y) + exe_ds_i32(uint32_t(o->desc) + DESC_BOX_Y_MAX);
      if (top > OBSTACLE_MIN_TOP) g_grid.cells[size_t(c)].push_back({fixed_wrap32(top >> 8), o->x, o->z});
    }
  }
}

int ai_obstacle_height_at(int32_t x, int32_t z) {
  if (x < 0 || z < 0) return 0;
  // Cells are 2^24 raw units a side; negative coordinates and cells past the grid give 0.
  const int cx = x >> 24, cz = z >> 24;
  if (cx >= g_grid.columns || cz >= g_grid.rows) return 0;
  int best = 0;
  for (const Obstacle& o : g_grid.cells[size_t(cx + cz * g_grid.columns)]) {
    const int h = fixed_wrap16(o.height);
    // An obstacle no higher than the best so far cannot raise it, so its distance is not computed.
    if (h <= best) continue;
    const uint16_t feet = uint16_t(uint32_t(ai_manhattan(x, z, o.x, o.z)) >> 8);
    // The cone drops one foot per four feet of L1 distance. A 300 ft top 400 ft away gives 200,
    // and from 1200 ft on it no longer counts.
    if (feet < uint16_t(4 * h)) best = std::max(best, h - feet / 4);
  }
  return best;
}

void ai_obstacle_grid_free() { g_grid = ObstacleGrid{}; }
