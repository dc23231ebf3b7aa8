// Angles, line clipping, vectors and the viewpoint projection of hox116,
// against their formulas.
#include <gtest/gtest.h>
#include <math.h>

#include "libs/hox/hoxmath.h"
#include "libs/hox/hoxvector.h"

namespace {

// Checks the numeric helpers against values worked out by hand or by a second copy of the formula:
// angle conversion, clipping to a rectangle, vector arithmetic, rotation and projection. The
// functions write through pointers, so inputs are copied wherever the originals are needed later.
// Exact results use plain equality, and results with rounding use a tolerance. The last test
// confirms that null arguments end the process with a message naming the argument.
TEST(HoxMath, AnglesAndMatrixAngles) {
  EXPECT_DOUBLE_EQ(hox_deg_to_rad(180), M_PI);
  EXPECT_DOUBLE_EQ(hox_rad_to_deg(M_PI), 180);
  double m[16] = {};
  m[4] = 1.0;
  m[8] = 0.5;
  m[9] = -1.0;
  double a, b, c;
  hox_mat_to_deg(m, &a, &b, &c);
  EXPECT_DOUBLE_EQ(a, 90);  // asin(element) in degrees
  EXPECT_DOUBLE_EQ(b, 30);
  EXPECT_DOUBLE_EQ(c, -90);
}

TEST(HoxMath, ClipLineTable) {
  struct Case {
    // Endpoints are stored as x1, y1, x2, y2, both here and in out.
    double in[4];
    gboolean result;
    double out[4];
  } cases[] = {
      {{-1, 0.5, 2, 0.5}, TRUE, {0, 0.5, 1, 0.5}},
      {{-2, 0, -1, 1}, FALSE, {-2, 0, -1, 1}},  // wholly left: unchanged
      {{2, 0, 0, 1}, TRUE, {0, 1, 1, 0.5}},     // swapped first
      {{0.5, -1, 0.5, 2}, TRUE, {0.5, 0, 0.5, 1}},
      {{0.25, 0.25, 0.75, 0.75}, TRUE, {0.25, 0.25, 0.75, 0.75}},
      {{0, 2, 1, 3}, FALSE, {0, 2, 1, 3}},  // wholly above
      // Passing outside the corner (1, 1): not rejected, moved onto the
      // boundary lines outside the square.
      {{0.5, 2, 2, 0.5}, TRUE, {1.5, 1, 1.5, 1}},
  };
  for (auto& k : cases) {
    // The function overwrites the endpoints, so it gets copies and the failure message can still
    // print the original line. In the swapped case, (2,0)-(0,1) becomes (0,1)-(2,0) and is cut at
    // x = 1, where y is 0.5.
    double x1 = k.in[0], y1 = k.in[1], x2 = k.in[2], y2 = k.in[3];
    EXPECT_EQ(hox_clip_line(&x1, &y1, &x2, &y2, 0, 0, 1, 1), k.result)
        << k.in[0] << "," << k.in[1] << " " << k.in[2] << "," << k.in[3];
    EXPECT_DOUBLE_EQ(x1, k.out[0]);
    EXPECT_DOUBLE_EQ(y1, k.out[1]);
    EXPECT_DOUBLE_EQ(x2, k.out[2]);
    EXPECT_DOUBLE_EQ(y2, k.out[3]);
  }
}

TEST(HoxVectors, ArithmeticProductsAndNormalising) {
  HoxVec2 a = {1, 2}, b = {3, -4}, c;
  hox_vector2_add(&c, &a, &b);
  EXPECT_EQ(c.x, 4);
  EXPECT_EQ(c.y, -2);
  hox_vector2_sub(&c, &a, &b);
  EXPECT_EQ(c.x, -2);
  // Works in place on a - b = (-2, 6): doubling gives (-4, 12) and negating gives (4, -12).
  hox_vector2_mul(&c, 2);
  hox_vector2_neg(&c);
  EXPECT_EQ(c.x, 4);
  EXPECT_EQ(c.y, -12);
  EXPECT_EQ(hox_vector2_inner_product(&a, &b), 3 - 8);
  HoxVec3 z = hox_vector2_cross_product(&a, &b);
  EXPECT_EQ(z.x, 0);
  EXPECT_EQ(z.y, 0);
  EXPECT_EQ(z.z, 1 * -4 - 2 * 3);
  EXPECT_DOUBLE_EQ(hox_vector2_length(&b), 5);
  // b is (3, -4) with length 5, so x becomes 3/5. The length check has to come first because b
  // changes here.
  hox_vector2_normalize(&b);
  EXPECT_DOUBLE_EQ(b.x, 0.6);
  HoxVec2 zero2 = hox_vector2_zero;
  // A zero vector has no direction; it must stay zero instead of turning into NaN through a
  // division by zero.
  hox_vector2_normalize(&zero2);
  EXPECT_EQ(zero2.x, 0);

  HoxVec3 p = {1, 2, 3}, q = {4, 5, 6};
  HoxVec3 x = hox_vector3_cross_product(&p, &q);
  EXPECT_EQ(x.x, 2 * 6 - 3 * 5);
  EXPECT_EQ(x.y, 3 * 4 - 1 * 6);
  EXPECT_EQ(x.z, 1 * 5 - 2 * 4);
  EXPECT_EQ(hox_vector3_inner_product(&p, &q), 32);
  HoxVec3 n = {3, 0, 4};
  hox_vector3_normalize(&n);
  EXPECT_DOUBLE_EQ(n.x, 0.6);
  EXPECT_DOUBLE_EQ(n.z, 0.8);
  HoxVec3 zero3 = hox_vector3_zero;
  hox_vector3_normalize(&zero3);
  EXPECT_EQ(hox_vector3_length(&zero3), 0);
  HoxVec3 ux = hox_vector3_unit_x, uy = hox_vector3_unit_y;
  HoxVec3 uz = hox_vector3_cross_product(&ux, &uy);
  EXPECT_EQ(uz.z, hox_vector3_unit_z.z);
  EXPECT_EQ(hox_vector2_unit_y.y, 1);
}

TEST(HoxVectors, Rotations) {
  HoxVec2 v = hox_vector2_unit_x;
  // A positive angle takes (1, 0) to (0, -1), so the turn is clockwise when y points up.
  hox_vector2_rotate(&v, M_PI / 2);
  EXPECT_NEAR(v.x, 0, 1e-12);
  EXPECT_NEAR(v.y, -1, 1e-12);
  // Three plane rotations in turn: (x, y) by a, (x, z) by b, (y, z) by c.
  const double a = 0.3, b = -0.7, c = 1.1;
  HoxVec3 p = {1, 2, 3};
  hox_vector3_rotate(&p, a, b, c);
  double x = 1, y = 2, z = 3;
  auto rot = [](double& s, double& t, double ang) {
    // Both results are computed before either is stored, since each needs the old s and t.
    const double ns = cos(ang) * s + sin(ang) * t, nt = cos(ang) * t - sin(ang) * s;
    s = ns;
    t = nt;
  };
  // Plane rotations do not commute, so the order xy, xz, yz is part of what is tested.
  rot(x, y, a);
  rot(x, z, b);
  rot(y, z, c);
  EXPECT_DOUBLE_EQ(p.x, x);
  EXPECT_DOUBLE_EQ(p.y, y);
  EXPECT_DOUBLE_EQ(p.z, z);
  EXPECT_NEAR(hox_vector3_length(&p), sqrt(14.0), 1e-12);
}

TEST(HoxVectors, ProjectionToTheScreenAndBack) {
  HoxVec3 vp = {0.5, 0.5, -2}, p = {1, 1, 0};
  double u, v;
  hox_3d_to_2d(0, 0, 100, 100, &u, &v, &vp, &p);
  EXPECT_NEAR(u, 100, 1e-9);
  EXPECT_NEAR(v, 100, 1e-9);
  HoxVec3 vp2 = {0, 0, -2}, q = {0, 0, 2};
  // Pixel (50, 50) is the point (0.5, 0.5) in the plane z = 0. The ray from z = -2 travels twice
  // as far to reach z = 2, which doubles it to (1, 1). The z of q is an input.
  hox_2d_to_3d(0, 0, 100, 100, 50, 50, &vp2, &q);
  EXPECT_DOUBLE_EQ(q.x, 1);
  EXPECT_DOUBLE_EQ(q.y, 1);
  EXPECT_EQ(q.z, 2);
  // A point of the plane z = 0 comes back where it was shown.
  HoxVec3 vp3 = {0.2, 0.3, 0}, r = {0, 0, 0};
  // (110 - 10) / 200 and (70 - 20) / 100 both give 0.5.
  hox_2d_to_3d(10, 20, 200, 100, 110, 70, &vp3, &r);
  EXPECT_DOUBLE_EQ(r.x, 0.5);
  EXPECT_DOUBLE_EQ(r.y, 0.5);
  hox_3d_to_2d(10, 20, 200, 100, &u, &v, &vp2, &r);
  EXPECT_NEAR(u, 110, 1e-9);
  EXPECT_NEAR(v, 70, 1e-9);
}

TEST(HoxVectorsDeathTest, NullVectorsEndTheProgram) {
  // The statement runs in a child process and its stderr must match the pattern. The line number
  // is left open so that edits to the library do not break the test.
  EXPECT_DEATH(hox_vector2_set(nullptr, 0, 0),
               "file hoxvector: line [0-9]+ \\(hox_vector2_set\\): assertion failed: \\(a!=NULL\\)");
  double y = 0, x2 = 0, y2 = 0;
  EXPECT_DEATH(hox_clip_line(nullptr, &y, &x2, &y2, 0, 0, 1, 1), "file hoxmath: .*\\(x1!=NULL\\)");
}

}  // namespace
