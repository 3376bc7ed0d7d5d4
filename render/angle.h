// Angles of 2880 units per turn and their Q14 sines: the 1990 game's quarter-
// wave table read out of the game image, a built-in copy for the cockpit and
// the point rotation, angle reduction and the rotation of a 2D point.
#pragma once

#include <cstdint>

constexpr int ANGLE_UNITS_PER_TURN = 2880;
constexpr int Q14_ONE = 16384;
constexpr int ANGLE_TABLE_ENTRIES = 721;        // a quarter turn, both ends included
constexpr uint32_t ANGLE_TABLE_AT = 0x2AF95;    // image offset of the game's sine table
constexpr uint32_t ANGLE_TABLE_END = 0x2B537;   // one past it; a shorter image has no table

// Copies the game image's sine table into the image table: 0, or -1 (table
// unchanged) when no image holding it is loaded.
int angle_table_load();

// Image table, angles 0..2880 (others are reduced first: the game never
// passes them).
int16_t angle_sin(int a);
int16_t angle_cos(int a);
// a reduced into 0..2879.
int angle_norm(int32_t a);

// Built-in table, angles taken as int16 with the game's range rules: below 0
// entry 0, above 2880 minus entry 0.
int angle_sin_builtin(int a);
int angle_cos_builtin(int a);

// Rotates (x, y) about (cx, cy) by angle with the built-in table; the results
// are int16 values sign-extended into *x and *y.
void angle_rotate_point(int angle, int cx, int cy, int32_t* x, int32_t* y);
