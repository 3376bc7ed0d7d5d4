/*
 * Checks the fixed-point rotation matrices from render/mat against double-precision rotations
 * built from cos and sin. Angles run 2880 units to a turn and matrix entries are Q14, so 16384
 * stands for one. Each test first creates a TablesScope, which points exe_image at a synthetic
 * image holding the sine and arctangent tables and loads them. Its destructor restores the
 * previous image when the test ends.
 */
#include "render/mat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "gameimage/exe.h"
#include "render/angle.h"
#include "synthgame/maths_tables.h"

namespace {

// The synthetic game image with its sine and arctangent tables, loaded into
// the image sine table for one test.
class TablesScope {
 public:
  // saved_ is declared before bytes_, so the current image is copied before the zeroed
  // EXE_IMAGE_SIZE buffer replaces it.
  TablesScope() : saved_(exe_image), bytes_(EXE_IMAGE_SIZE, 0) {
    synth_maths_tables_place(bytes_);
    exe_image = {bytes_.data(), bytes_.size()};
    // A constructor cannot use ASSERT, so a failed table load is only recorded and the test goes
    // on.
    EXPECT_EQ(angle_table_load(), 0);
  }
  ~TablesScope() { exe_image = saved_; }
  // Copying is deleted so that the saved image is restored exactly once.
  TablesScope(const TablesScope&) = delete;
  TablesScope& operator=(const TablesScope&) = delete;

 private:
  ExeImage saved_;
  std::vector<uint8_t> bytes_;
};

// A row-major 3x3 matrix: entry (i, j) is m[3 * i + j].
struct M3 {
  double m[9];
};

M3 mul(const M3& a, const M3& b) {
  M3 r{};
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++)
      for (int k = 0; k < 3; k++) r.m[3 * i + j] += a.m[3 * i + k] * b.m[3 * k + j];
  return r;
}

// 2880 units make a full turn, so 720 is a quarter turn (pi / 2).
double rad(int a) { return a * 2 * M_PI / 2880; }

// H(h) P(p) R(r) in floating point, Q14 scale.
M3 reference_hpr(int h, int p, int r) {
  const double ch = std::cos(rad(h)), sh = std::sin(rad(h));
  const double cp = std::cos(rad(p)), sp = std::sin(rad(p));
  const double cr = std::cos(rad(r)), sr = std::sin(rad(r));
  // H turns about y, P about x and R about z, and they compose as H x (P x R).
  const M3 H{{ch, 0, -sh, 0, 1, 0, sh, 0, ch}};
  const M3 P{{1, 0, 0, 0, cp, sp, 0, -sp, cp}};
  const M3 R{{cr, sr, 0, -sr, cr, 0, 0, 0, 1}};
  M3 m = mul(H, mul(P, R));
  for (double& e : m.m) e *= 16384;
  return m;
}

M3 transpose(const M3& a) {
  M3 t;
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) t.m[3 * i + j] = a.m[3 * j + i];
  return t;
}

void expect_near(const Mat3& got, const M3& want, double tolerance, const char* what) {
  for (int k = 0; k < 9; k++) EXPECT_NEAR(got.m[k], want.m[k], tolerance) << what << " entry " << k;
}

}  // namespace

TEST(Mat, CameraAtZeroIsNearIdentityFromTheTablesEnds) {
  TablesScope tables;
  Mat3 full, noyaw;
  mat_camera(0, 0, 0, &full, &noyaw);
  // Built from sin 0 = 1 and cos 0 = 16383, the table's entries 0 and 720.
  const Mat3 want_full = {{16382, 0, -1, -1, 16382, 0, 0, -1, 16382}};
  const Mat3 want_noyaw = {{16383, 0, 0, -1, 16382, 0, 0, -1, 16383}};
  for (int k = 0; k < 9; k++) {
    EXPECT_EQ(full.m[k], want_full.m[k]) << k;
    EXPECT_EQ(noyaw.m[k], want_noyaw.m[k]) << k;
  }
}

TEST(Mat, OrientationMatchesTheRotationItStandsFor) {
  TablesScope tables;
  std::mt19937 gen(11);
  std::uniform_int_distribution<int> angle(0, 2879);
  for (int i = 0; i < 300; i++) {
    const int h = angle(gen), p = angle(gen), r = angle(gen);
    Mat3 m;
    mat_from_hpr(&m, h, p, r);
    const M3 want = reference_hpr(h, p, r);
    // A tolerance of 6 out of 16384 allows for table rounding in each product term.
    expect_near(m, want, 6, "hpr");
    // The camera matrices are the inverse of the orientation.
    Mat3 full, noyaw;
    mat_camera(h, p, r, &full, &noyaw);
    expect_near(full, transpose(want), 6, "full");
    // The no-yaw matrix is the inverse of the same orientation with heading 0.
    expect_near(noyaw, transpose(reference_hpr(0, p, r)), 6, "noyaw");
    // Stops at the first failing angle triple and names it, rather than reporting up to 300
    // failures.
    if (HasFailure()) {
      ADD_FAILURE() << "at h " << h << " p " << p << " r " << r;
      return;
    }
  }
}

TEST(Mat, ProductAndViewScale) {
  TablesScope tables;
  const Mat3 identity = {{16384, 0, 0, 0, 16384, 0, 0, 0, 16384}};
  Mat3 b;
  mat_from_hpr(&b, 100, 200, 300);
  const Mat3 before = b;
  // The product is written back into the second argument, so an identity on the left must leave b
  // unchanged.
  mat_mul(&identity, &b);
  for (int k = 0; k < 9; k++) EXPECT_EQ(b.m[k], before.m[k]);
  Mat3 a;
  mat_from_hpr(&a, 400, 0, 0);
  mat_from_hpr(&b, 300, 0, 0);
  mat_mul(&a, &b);  // two headings add up
  expect_near(b, reference_hpr(700, 0, 0), 6, "product");

  // Only the middle row (entries 3..5) is scaled. The other entries are given distinct values so a
  // change to any of them would show.
  Mat3 m = {{1, 2, 3, 16384, -1, -16384, 7, 8, 9}};
  mat_scale_view_row(&m);
  EXPECT_EQ(m.m[3], 14246);   // (8192 x 28493) >> 14
  EXPECT_EQ(m.m[4], -2);      // (-1 >> 1) x 28493 >> 14, arithmetic shifts
  // -16384 halves to -8192, and -8192 x 28493 = -233414656; the arithmetic shift by 14 floors
  // -14246.5 to -14247.
  EXPECT_EQ(m.m[5], -14247);
  EXPECT_EQ(m.m[0], 1);
  EXPECT_EQ(m.m[8], 9);
}

TEST(Mat, ComposeViewWithoutOffsetKeepsTheAttitude) {
  TablesScope tables;
  std::mt19937 gen(5);
  std::uniform_int_distribution<int> any(-40000, 40000);
  for (int i = 0; i < 200; i++) {
    // The angles lie outside 0..2879 and can be negative. With a zero offset they come back
    // unchanged, not normalised.
    const int h = any(gen), p = any(gen), r = any(gen);
    int32_t oh, op, orr;
    mat_compose_view(h, p, r, 0, 0, &oh, &op, &orr);
    ASSERT_EQ(oh, h);
    ASSERT_EQ(op, p);
    ASSERT_EQ(orr, r);
  }
}

TEST(Mat, ComposeViewAddsTheOffset) {
  TablesScope tables;
  struct Case {
    int h, p, r, vh, vp, want_h, want_p, want_r;
  };
  const Case cases[] = {
      {0, 0, 0, 720, 0, 720, 0, 0},      // looking left
      {100, 0, 0, 720, 0, 820, 0, 0},
      {0, 0, 0, -720, 0, 2160, 0, 0},    // a negative offset wraps
      {0, 0, 0, 0, 200, 0, 200, 0},      // looking up
      {2800, 0, 0, 160, 0, 80, 0, 0},    // across the wrap
      {500, 100, 0, 0, 100, 500, 200, 0},
  };
  for (const Case& c : cases) {
    int32_t oh, op, orr;
    mat_compose_view(c.h, c.p, c.r, c.vh, c.vp, &oh, &op, &orr);
    // Shortest distance around the circle. For example, 2879 against 0 normalises to 2879, which
    // is over 1440, so the result is 1.
    auto diff = [](int32_t a, int32_t b) {
      int d = angle_norm(a - b);
      return d > 1440 ? 2880 - d : d;
    };
    EXPECT_LE(diff(oh, c.want_h), 3) << c.h << "+" << c.vh << " got " << oh;
    EXPECT_LE(diff(op, c.want_p), 3) << c.p << "+" << c.vp << " got " << op;
    EXPECT_LE(diff(orr, c.want_r), 3) << "roll got " << orr;
    // With an offset the heading comes back in 0..2879; for example, 2800 + 160 = 2960 wraps to
    // 80.
    EXPECT_GE(oh, 0);
    EXPECT_LT(oh, 2880);
  }
}
