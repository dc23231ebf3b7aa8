/*
 * Builds, combines, inverts and applies 3 × 3 matrices in the caller's arrays, keeping no changing
 * state. The translate, scale, rotate and shear steps update rows directly, which equals
 * multiplying by that step's matrix, so a caller starts from matrix3_identity and adds steps in
 * order.
 */
#include "tools/transform/matrix.h"

#include <math.h>
#include <string.h>

namespace {
const Matrix3 identity = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
}

void matrix3_identity(Matrix3 m) { memcpy(m, identity, sizeof(Matrix3)); }

void matrix3_duplicate(const Matrix3 src, Matrix3 dst) { memcpy(dst, src, sizeof(Matrix3)); }

void matrix3_mult(const Matrix3 a, Matrix3 b) {
  // b is both factor and result, so nothing is stored until all nine sums exist.
  Matrix3 t;
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) t[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
  memcpy(b, t, sizeof(Matrix3));
}

void matrix3_translate(Matrix3 m, double x, double y) {
  for (int c = 0; c < 3; c++) {
    // Adding x times the bottom row, not x to one cell, keeps this right for perspective matrices;
    // an affine bottom row (0, 0, 1) changes column 2 alone.
    m[0][c] += x * m[2][c];
    m[1][c] += y * m[2][c];
  }
}

void matrix3_scale(Matrix3 m, double x, double y) {
  for (int c = 0; c < 3; c++) {
    m[0][c] *= x;
    m[1][c] *= y;
  }
}

void matrix3_rotate(Matrix3 m, double theta) {
  double cs = cos(theta), sn = sin(theta);
  for (int c = 0; c < 3; c++) {
    // Both rows need both old values, so these are saved before either is overwritten.
    double t1 = m[0][c], t2 = m[1][c];
    m[0][c] = cs * t1 - sn * t2;
    m[1][c] = cs * t2 + sn * t1;
  }
}

void matrix3_xshear(Matrix3 m, double amount) {
  for (int c = 0; c < 3; c++) m[0][c] += amount * m[1][c];
}

void matrix3_yshear(Matrix3 m, double amount) {
  for (int c = 0; c < 3; c++) m[1][c] += amount * m[0][c];
}

double matrix3_determinant(const Matrix3 m) {
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
         m[1][0] * (m[0][1] * m[2][2] - m[0][2] * m[2][1]) +
         m[2][0] * (m[0][1] * m[1][2] - m[0][2] * m[1][1]);
}

void matrix3_invert(const Matrix3 m, Matrix3 inverse) {
  double det = matrix3_determinant(m);
  if (det == 0.0) return;
  det = 1.0 / det;
  // The cofactors are gathered, already transposed, in t, so inverse may be the same array as m.
  Matrix3 t;
  t[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) * det;
  t[1][0] = -(m[1][0] * m[2][2] - m[1][2] * m[2][0]) * det;
  t[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) * det;
  t[0][1] = -(m[0][1] * m[2][2] - m[0][2] * m[2][1]) * det;
  t[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * det;
  t[2][1] = -(m[0][0] * m[2][1] - m[0][1] * m[2][0]) * det;
  t[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * det;
  t[1][2] = -(m[0][0] * m[1][2] - m[0][2] * m[1][0]) * det;
  t[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * det;
  memcpy(inverse, t, sizeof(Matrix3));
}

void matrix3_transform_point(const Matrix3 m, double x, double y, double* newx, double* newy) {
  double w = m[2][0] * x + m[2][1] * y + m[2][2];
  // With a bottom row of (0, 0, 2), w is 2 and both coordinates are halved.
  w = w == 0.0 ? 1.0 : 1.0 / w;
  *newx = (m[0][0] * x + m[0][1] * y + m[0][2]) * w;
  *newy = (m[1][0] * x + m[1][1] * y + m[1][2]) * w;
}

double vector2d_inner_product(const Vector2D* a, const Vector2D* b) {
  return a->x * b->x + a->y * b->y;
}

double vector2d_length(const Vector2D* v) { return sqrt(v->x * v->x + v->y * v->y); }
