// The 1990 game's small integer maths shared by the flight model, weapons,
// cameras and flight loop: the flight model's sine from the game image, the
// table arctangent, square root, bearings, moves along a heading, distances,
// the matrix product and a guarded multiply-divide. Bit for bit.
#pragma once

#include <cstdint>

struct Mat3;

// A world point: 1/256 ft, y the altitude.
struct WorldPoint {
  int32_t x, y, z;
};

constexpr uint32_t FM_SIN_SEGMENT = 0x2AF90;   // the sine table is this segment's offset 5
constexpr uint32_t MATH_ATAN_TABLE_AT = 0x2AB93;  // 513 u16, arctan(i/512) in 1/8 degree
constexpr int MATH_ATAN_ENTRIES = 513;

// The game image's sine word of angle a (taken as int16), Q14, sign-extended.
// Outside 0..2880 it reads the neighbouring image words as the 1990 game did.
int fm_sin(int a);

// The angle 0..2879 of the vector from (x0, y0) to (x, y), all int16.
int math_atan2(int x, int y, int x0, int y0);
// sqrt(v) as 16.16.
uint32_t math_isqrt(uint32_t v);
// (x, z) rotated about the origin by angle (angle_rotate_point).
void math_rotate2d(int angle, int16_t* x, int16_t* z);
// The int16 angle reduced into 0..2879.
int math_angle_norm(int angle);
// current turned toward target by at most max_step, the short way.
int math_turn_toward(int max_step, int target, int current);
// Heading and elevation of target seen from origin.
void math_bearing(const WorldPoint* target, const WorldPoint* origin, int32_t* heading,
                  int32_t* elevation);
// Moves *p by distance (1/256 ft) along pitch, then heading; nothing for
// distance <= 0.
void math_move_along(WorldPoint* p, int32_t distance, int pitch, int heading);
// |b.x - a.x| + |b.z - a.z|, in 32 bits.
int32_t math_manhattan(const WorldPoint* a, const WorldPoint* b);
// vec = m x vec with each component's high 16 bits, each row sum << 2.
void math_mat_apply(const Mat3* m, int32_t vec[3]);
// (int16)a x (int16)b / (int16)c truncated toward zero; 0 when c is 0.
int32_t math_muldiv(int a, int b, int c);
