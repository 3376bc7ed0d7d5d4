/*
 * Builds Q14 3×3 rotation matrices, stored row by row as m[3*i+j], from heading, pitch and roll
 * with the image angle table, multiplies them, and composes a view direction with an attitude.
 * Every product or sum of products is wrapped to 32 bits, shifted right 14 and wrapped to 16 bits,
 * so results keep the game's integer overflow. mat_compose_view turns two reference vectors by the
 * view and then by the attitude, and recovers heading, pitch and roll one at a time with
 * math_atan2 and mat_camera.
 */
#include "render/mat.h"

#include "core/fixed.h"
#include "render/angle.h"
#include "sim/fmmath.h"

namespace {

// A Q14 product or sum of products in 32 bits, shifted right 14, kept as int16.
int16_t q14(int64_t sum) { return fixed_wrap16(fixed_wrap32(sum) >> 14); }

// Wraps instead of overflowing: -(-32768) stays -32768.
int16_t neg16(int v) { return fixed_wrap16(-v); }

// The angle of the inverse rotation, kept in 0..2880.
int negate_angle(int a) { return a > 0 ? 2880 - a : -a; }

int16_t high16(int32_t v) { return int16_t(v >> 16); }

}  // namespace

void mat_scale_view_row(Mat3* m) {
  // Only row 1 (entries 3..5) changes: each is halved, then scaled by VIEW_Y_SCALE in Q14 and
  // wrapped to int16.
  for (int k = 3; k < 6; k++) m->m[k] = fixed_wrap16((int32_t(m->m[k] >> 1) * VIEW_Y_SCALE) >> 14);
}

// Stores a × b into b through the temporary r, so b is read in full before any of it is
// overwritten.
void mat_mul(const Mat3* a, Mat3* b) {
  Mat3 r;
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) {
      int64_t sum = 0;
      for (int k = 0; k < 3; k++) sum += int32_t(a->m[3 * i + k]) * b->m[3 * k + j];
      r.m[3 * i + j] = q14(sum);
    }
  *b = r;
}

// Starts from the roll rotation, then mixes rows 1 and 2 by pitch and rows 0 and 2 by heading.
// Each step rounds to Q14, so changing the order changes the low bits.
void mat_from_hpr(Mat3* m, int heading, int pitch, int roll) {
  const int32_t cr = angle_cos(roll), sr = angle_sin(roll);
  const int32_t cp = angle_cos(pitch), sp = angle_sin(pitch);
  const int32_t ch = angle_cos(heading), sh = angle_sin(heading);
  int16_t* e = m->m;
  // R(roll)
  e[0] = int16_t(cr), e[1] = int16_t(sr), e[2] = 0;
  e[3] = neg16(sr), e[4] = int16_t(cr), e[5] = 0;
  e[6] = 0, e[7] = 0, e[8] = int16_t(Q14_ONE);
  // P(pitch) x that: rows 1 and 2.
  for (int k = 0; k < 3; k++) {
    const int32_t r1 = e[3 + k], r2 = e[6 + k];
    e[3 + k] = q14(int64_t(cp) * r1 + int64_t(sp) * r2);
    e[6 + k] = q14(int64_t(cp) * r2 - int64_t(sp) * r1);
  }
  // H(heading) x that: rows 0 and 2.
  for (int k = 0; k < 3; k++) {
    const int32_t r0 = e[k], r2 = e[6 + k];
    e[k] = q14(int64_t(ch) * r0 - int64_t(sh) * r2);
    e[6 + k] = q14(int64_t(sh) * r0 + int64_t(ch) * r2);
  }
}

void mat_camera(int heading, int pitch, int roll, Mat3* full, Mat3* noyaw) {
  // Builds the inverse rotation from the negated angles; noyaw is the same rotation without the
  // heading, and either output may be null.
  const int h = negate_angle(heading), p = negate_angle(pitch), r = negate_angle(roll);
  const int32_t ch = angle_cos(h), sh = angle_sin(h);
  const int32_t cp = angle_cos(p), sp = angle_sin(p);
  const int32_t cr = angle_cos(r), sr = angle_sin(r);
  const int32_t u = q14(int64_t(sp) * sr);
  const int32_t E = q14(int64_t(sp) * cr);
  const int32_t C = q14(int64_t(cp) * sr);
  const int32_t F = q14(int64_t(cp) * cr);
  if (full) {
    int16_t* f = full->m;
    f[0] = q14(int64_t(sh) * u + int64_t(ch) * cr);
    f[1] = int16_t(C);
    f[2] = q14(int64_t(ch) * u - int64_t(sh) * cr);
    f[3] = q14(int64_t(sh) * E - int64_t(ch) * sr);
    f[4] = int16_t(F);
    f[5] = q14(int64_t(ch) * E + int64_t(sh) * sr);
    f[6] = q14(int64_t(sh) * cp);
    f[7] = neg16(sp);
    f[8] = q14(int64_t(ch) * cp);
  }
  if (noyaw) {
    int16_t* n = noyaw->m;
    n[0] = int16_t(cr), n[1] = int16_t(C), n[2] = int16_t(u);
    n[3] = neg16(sr), n[4] = int16_t(F), n[5] = int16_t(E);
    n[6] = 0, n[7] = neg16(sp), n[8] = int16_t(cp);
  }
}

void mat_compose_view(int heading, int pitch, int roll, int view_heading, int view_pitch,
                      int32_t* out_heading, int32_t* out_pitch, int32_t* out_roll) {
  // Without a view offset the attitude is returned unchanged and no rounding takes place.
  if (view_heading == 0 && view_pitch == 0) {
    *out_heading = heading;
    *out_pitch = pitch;
    *out_roll = roll;
    return;
  }
  // View angles are wrapped to int16, and negatives are moved into 0..2880, so -720 becomes 2160.
  int vh = fixed_wrap16(view_heading), vp = fixed_wrap16(view_pitch);
  if (vh < 0) vh += 2880;
  if (vp < 0) vp += 2880;
  // A forward vector along z and a right vector along x, each 1000 in 16.16, used to read the
  // composed rotation back as angles.
  int32_t f[3] = {0, 0, 1000 << 16};
  int32_t x[3] = {1000 << 16, 0, 0};
  Mat3 m;
  mat_from_hpr(&m, vh, vp, 0);
  math_mat_apply(&m, f);
  math_mat_apply(&m, x);
  mat_from_hpr(&m, heading, pitch, roll);
  math_mat_apply(&m, f);
  math_mat_apply(&m, x);
  // Heading comes from the forward vector; pitch is read after undoing that heading, and roll from
  // the right vector after undoing both.
  const int e = math_atan2(high16(f[2]), high16(fixed_wrap32(-int64_t(f[0]))), 0, 0);
  mat_camera(e, 0, 0, &m, nullptr);
  math_mat_apply(&m, f);
  const int q = math_atan2(high16(f[2]), high16(f[1]), 0, 0);
  mat_camera(e, q, 0, &m, nullptr);
  math_mat_apply(&m, x);
  const int r = math_atan2(high16(x[0]), fixed_wrap16(-int32_t(high16(x[1]))), 0, 0);
  *out_heading = int16_t(e);
  *out_pitch = int16_t(q);
  *out_roll = int16_t(r);
}
