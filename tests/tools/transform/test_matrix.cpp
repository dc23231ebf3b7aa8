// The matrix library: the composing operations, products, inversion and
// the projective division.
#include <gtest/gtest.h>
#include <glib.h>
#include <math.h>

#include "tools/transform/matrix.h"

namespace {

// Goes through the projective division like any real use, not through the matrix elements, so an
// operation is judged by where it sends a point.
void expect_point(const Matrix3 m, double x, double y, double ex, double ey) {
  double nx, ny;
  matrix3_transform_point(m, x, y, &nx, &ny);
  EXPECT_NEAR(nx, ex, 1e-12);
  EXPECT_NEAR(ny, ey, 1e-12);
}

TEST(Matrix, OperationTable) {
  struct Case {
    const char* what;
    void (*build)(Matrix3 m);
    double x, y, ex, ey;
  } cases[] = {
      {"identity", [](Matrix3) {}, 7, -3, 7, -3},
      {"translate(3, 4)", [](Matrix3 m) { matrix3_translate(m, 3, 4); }, 1, 1, 4, 5},
      {"rotate(pi/2) turns x onto y", [](Matrix3 m) { matrix3_rotate(m, G_PI / 2); }, 1, 0, 0, 1},
      {"scale(2, -3)", [](Matrix3 m) { matrix3_scale(m, 2, -3); }, 1.5, 2, 3, -6},
      {"xshear(0.5)", [](Matrix3 m) { matrix3_xshear(m, 0.5); }, 1, 4, 3, 4},
      {"yshear(2)", [](Matrix3 m) { matrix3_yshear(m, 2); }, 1, 4, 1, 6},
      // Composition from the left: translate first, then rotate, then back.
      {"rotate pi about (10, 20)",
       [](Matrix3 m) {
         // The point (12, 20) goes to (2, 0), then to (−2, 0), and ends at (8, 20). In the
         // opposite order it would turn about another point.
         matrix3_translate(m, -10, -20);
         matrix3_rotate(m, G_PI);
         matrix3_translate(m, 10, 20);
       },
       12, 20, 8, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Matrix3 m;
    // Each operation multiplies onto what the matrix already holds, so it has to start as the
    // identity.
    matrix3_identity(m);
    c.build(m);
    expect_point(m, c.x, c.y, c.ex, c.ey);
  }
}

// Source and target are the same matrix here: the product must not read elements that it has
// already overwritten.
TEST(Matrix, ProductWithItselfSquares) {
  Matrix3 a = {{1, 2, 3}, {0, 1, 4}, {5, 6, 0}};
  Matrix3 copy;
  matrix3_duplicate(a, copy);
  // The first element, for example, is 1 · 1 + 2 · 0 + 3 · 5 = 16.
  const Matrix3 square = {{16, 22, 11}, {20, 25, 4}, {5, 16, 39}};
  matrix3_mult(a, a);
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) EXPECT_DOUBLE_EQ(a[r][c], square[r][c]) << r << c;
  // b := a × b with a left as it was.
  Matrix3 b;
  matrix3_identity(b);
  matrix3_translate(b, 1, 2);
  matrix3_mult(copy, b);
  EXPECT_DOUBLE_EQ(copy[0][0], 1);
  EXPECT_DOUBLE_EQ(b[0][2], 1 * 1 + 2 * 2 + 3);
  EXPECT_DOUBLE_EQ(b[2][2], 5 * 1 + 6 * 2 + 0 + 0);
}

TEST(Matrix, TimesItsInverseIsTheIdentity) {
  Matrix3 m;
  matrix3_identity(m);
  matrix3_translate(m, -31, 17);
  matrix3_rotate(m, 0.7);
  matrix3_scale(m, 1.5, 0.25);
  matrix3_xshear(m, 0.3);
  // With these two the bottom row is no longer 0, 0, 1, so an inversion made for affine matrices
  // only would fail.
  m[2][0] = 0.001;  // projective
  m[2][1] = -0.002;
  EXPECT_NE(matrix3_determinant(m), 0.0);
  Matrix3 inv;
  matrix3_invert(m, inv);
  // The product lands in the second argument, so inv is compared below and m is unchanged.
  matrix3_mult(m, inv);
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) EXPECT_NEAR(inv[r][c], r == c ? 1.0 : 0.0, 1e-12) << r << c;
}

TEST(Matrix, SingularLeavesTheTargetAndWZeroIsAffine) {
  // The second row is twice the first, so the determinant is exactly 0 and can be compared without
  // a tolerance.
  Matrix3 singular = {{1, 2, 3}, {2, 4, 6}, {0, 0, 1}};
  EXPECT_EQ(matrix3_determinant(singular), 0.0);
  Matrix3 target = {{9, 8, 7}, {6, 5, 4}, {3, 2, 1}};
  // A failed inversion reports nothing; the caller sees it only by checking the determinant or the
  // unchanged target.
  matrix3_invert(singular, target);
  EXPECT_EQ(target[0][0], 9);
  EXPECT_EQ(target[1][1], 5);
  EXPECT_EQ(target[2][2], 1);
  // w = x − 1 is 0 at x = 1: the affine part comes back undivided.
  Matrix3 p = {{2, 0, 1}, {0, 3, 0}, {1, 0, -1}};
  expect_point(p, 1, 2, 3, 6);
  // Here w is 2, so (7, 6) is divided to (3.5, 3).
  expect_point(p, 3, 2, 7.0 / 2, 6.0 / 2);
}

TEST(Vector2D, InnerProductAndLength) {
  Vector2D a = {3, 4}, b = {-2, 0.5};
  // 3 · −2 + 4 · 0.5 is −4: the sign has to survive.
  EXPECT_DOUBLE_EQ(vector2d_inner_product(&a, &b), -4);
  EXPECT_DOUBLE_EQ(vector2d_length(&a), 5);
}

}  // namespace
