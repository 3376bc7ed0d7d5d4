// The AI's own copies of the game's fixed-point functions, so that its
// results follow the 1990 game's arithmetic bit for bit, and the obstacle
// height grid built from the scene at flight start, over which aircraft hold
// their height.
#pragma once

#include <cstdint>

struct World;

// Angles are 2880 a turn; heading 0 points along +z, 720 along -x, 1440
// along -z, 2160 along +x: moving along h changes x by -sin h, z by +cos h.
int ai_sin(int angle);
int ai_cos(int angle);
int ai_angle_norm(int angle);
int ai_atan2(int x, int y, int x0, int y0);
int ai_heading_to(int32_t x1, int32_t z1, int32_t x2, int32_t z2);
uint32_t ai_isqrt(uint32_t v);  // the integer part of the root
int ai_elevation_to(const int32_t from[3], const int32_t to[3]);
void ai_rotate2d(int angle, int16_t* x, int16_t* z);
int ai_turn_toward(int current, int target, int step);
// Moves position (x, y, z) by distance (1/256 ft) along pitch, then heading;
// nothing for distance <= 0.
void ai_move_along(int32_t position[3], int32_t distance, int pitch, int heading);
int32_t ai_manhattan(int32_t x1, int32_t z1, int32_t x2, int32_t z2);
// An angle difference folded into 0..1440.
int ai_angle_fold(int angle);

// The obstacle grid: per scene cell (2^24 raw units a side) the objects that
// stand higher than 250 ft, with their tops in feet.
void ai_obstacle_grid_build(const World* scene);
// The height (feet) to keep above at x, z: the highest of the obstacles'
// cones, one foot down for every four feet away; 0 off the grid.
int ai_obstacle_height_at(int32_t x, int32_t z);
void ai_obstacle_grid_free();
