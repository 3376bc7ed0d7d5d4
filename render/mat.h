// Q14 rotation matrices of the 3D world: the object orientation matrix, the
// classic renderer's two camera matrices, and the composition of a view offset
// with an attitude. Truncations follow the 1990 game at every step.
#pragma once

#include <cstdint>

// Nine int16 entries in Q14, row-major; rows 0, 1, 2 are the x (right),
// y (up) and z (forward) axes of the frame the matrix maps into.
struct Mat3 {
  int16_t m[9];
};

// The renderers' vertical pixel-aspect factor, 28493/32768, applied to row 1
// of the camera matrices.
constexpr int32_t VIEW_Y_SCALE = 28493;
// Row 1 of m scaled: each entry e becomes ((e >> 1) x VIEW_Y_SCALE) >> 14.
void mat_scale_view_row(Mat3* m);

// b = a x b (each entry's sum of products shifted right 14).
void mat_mul(const Mat3* a, Mat3* b);
// H(heading) x P(pitch) x R(roll) from the image sine table.
void mat_from_hpr(Mat3* m, int heading, int pitch, int roll);
// The inverse of a camera's orientation: full = R(-r) P(-p) H(-h), noyaw =
// R(-r) P(-p). Angles 0..2879.
void mat_camera(int heading, int pitch, int roll, Mat3* full, Mat3* noyaw);
// The attitude of a camera looking from (heading, pitch, roll) with the view
// offset (view_heading, view_pitch).
void mat_compose_view(int heading, int pitch, int roll, int view_heading, int view_pitch,
                      int32_t* out_heading, int32_t* out_pitch, int32_t* out_roll);
